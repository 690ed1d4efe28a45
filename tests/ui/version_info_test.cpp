/*
 * Looks up version texts by name in the running test executable, then in an empty file and at a
 * path where no file exists, and expects an empty string when there is no text to give.
 */
#include "app/ui/version_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/temp_folder.h"

namespace {

TEST(VersionInfo, TheProgramFileCarriesItsVersionTexts) {
    // The link resolves to the test binary itself, so the texts checked are its own.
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

}  // namespace
