/*
 * Checks how version texts are read from a program file and how a four-part number becomes the
 * version line and the build text. The first tests read real files; the last one works on strings
 * alone.
 */
#include "app/ui/dialogs/version_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

TEST(VersionInfo, TheProgramFileCarriesItsVersionTexts) {
    // The link names the running test program itself, which needs a system with /proc, such as
    // Linux.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_TRUE(std::regex_match(holvane::GetVersionInfoString(program, "FileVersion"),
                                 std::regex(R"(\d+\.\d+\.\d+\.\d+)")));
    EXPECT_EQ(holvane::GetVersionInfoString(program, "ProductName"), "Holvane 2");
    EXPECT_FALSE(holvane::GetVersionInfoString(program, "LegalCopyright").empty());
    EXPECT_EQ(holvane::GetVersionInfoString(program, "CompanyName"), "");
}

TEST(VersionInfo, OtherFilesHaveNone) {
    ostest::TempFolder folder;
    ostest::WriteText(folder / "other", "");
    EXPECT_EQ(holvane::GetVersionInfoString(folder / "other", "FileVersion"), "");
    EXPECT_EQ(holvane::GetVersionInfoString(folder / "missing", "FileVersion"), "");
}

TEST(VersionInfo, TheVersionLineShowsTheReleaseOnlyAboveZero) {
    struct TCase {
        std::string FileVersion, Line, Build;
    };
    // A third part equal to zero is dropped, "00" included, while the 10 in "3.0.10" stays whole.
    // A lone "2" gets ".0" as its second part and is also the build, being the last part. The long
    // build is cut to its first 15 characters.
    const std::vector<TCase> cases = {
        {"2.8.6.41", "Version 2.8.6", "41"},
        {"2.8.0.41", "Version 2.8", "41"},
        {"3.0.10.7", "Version 3.0.10", "7"},
        {"2.8.00.5", "Version 2.8", "5"},
        {"2", "Version 2.0", "2"},
        {"2.8.6.1234567890123456789", "Version 2.8.6", "123456789012345"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(holvane::VersionLine(c.FileVersion), c.Line) << c.FileVersion;
        EXPECT_EQ(holvane::BuildText(c.FileVersion), c.Build) << c.FileVersion;
    }
}

}  // namespace
