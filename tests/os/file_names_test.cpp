#include "platform/os/file_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/os/os_file_counters.h"
#include "platform/os/os_files.h"
#include "support/temp_folder.h"

namespace {

using ostest::TempFolder;

TEST(FileNames, EngineTextAndDelimitersConvertBothWays) {
    // "Café\€uro" in Windows-1252 with a "\" delimiter.
    const std::string engine = "Caf\xE9\\\x80uro";
    const std::string native =
        "Caf\xC3\xA9/\xE2\x82\xAC"
        "uro";
    EXPECT_EQ(os::EngineToNativeName(engine), native);
    EXPECT_EQ(os::NativeToEngineName(native), engine);
    EXPECT_EQ(os::EngineToNativeName("a/b\\c"), "a/b/c");
    // Characters the code page lacks, and broken UTF-8, never turn into a delimiter.
    EXPECT_EQ(os::NativeToEngineName("\xE4\xB8\xAD\xFF"), "??");
}

TEST(FileNames, MalformedUTF8NeverSpellsAnEngineCharacter) {
    struct Case {
        const char* what;
        std::string native;
        std::string engine;
    };
    const Case cases[] = {
        // Overlong forms of ".", "/" and "\" in two, three and four bytes.
        {"two-byte overlong",
         "\xC0\xAE\xC0\xAE\xC0\xAF"
         "secret",
         "??????secret"},
        {"three-byte overlong", "\xE0\x80\xAE\xE0\x80\xAF", "??????"},
        {"four-byte overlong", "\xF0\x80\x81\x9C", "????"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"lead without room", "ab\xF8\x80", "ab??"},
        {"cut short", "a\xC3", "a?"},
        {"stray continuation",
         "\x80"
         "a",
         "?a"},
        // The shortest forms still decode.
        {"shortest forms", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80.", "\xE9\x80?."},
    };
    for (const auto& c : cases) EXPECT_EQ(os::NativeToEngineName(c.native), c.engine) << c.what;
}

TEST(FileNames, ExistingPartsResolveWhateverTheirCase) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "Data");
    ostest::WriteText(folder / "Data/Employee.dat", "x");
    ostest::WriteText(folder / "Data/caf\xC3\xA9.dat", "x");

    EXPECT_EQ(os::ResolveOSFileName(folder.Path() + "\\DATA\\EMPLOYEE.DAT"), folder / "Data/Employee.dat");
    EXPECT_EQ(os::ResolveOSFileName(folder.Path() + "/data/employee.DAT"), folder / "Data/Employee.dat");
    EXPECT_EQ(os::ResolveOSFileName(folder.Path() + "\\data\\CAF\xC9.DAT"), folder / "Data/caf\xC3\xA9.dat");
    // From the first missing part on, the name stays as written.
    EXPECT_EQ(os::ResolveOSFileName(folder.Path() + "\\DATA\\New\\Table.dat"), folder / "Data/New/Table.dat");
    // Among names that differ only in case the exact spelling wins.
    ostest::WriteText(folder / "Data/EMPLOYEE.DAT", "y");
    EXPECT_EQ(os::ResolveOSFileName(folder.Path() + "/Data/Employee.dat"), folder / "Data/Employee.dat");
    EXPECT_EQ(os::ResolveOSFileName(folder.Path() + "/Data/EMPLOYEE.DAT"), folder / "Data/EMPLOYEE.DAT");
}

TEST(FileNames, AMissingNameInAFolderThatIsThereResolvesThereAndKeepsItsSpelling) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "Data");
    ostest::WriteText(folder / "Data/Employee.dat", "x");
    const std::string data = folder.Path() + "/Data";
    EXPECT_EQ(os::ResolveOSFileName(data + "//EMPLOYEE.DAT"), data + "/Employee.dat");
    // A file about to be created gets the name it is opened by once it is there.
    EXPECT_EQ(os::ResolveOSFileName(data + "//Employee.dbk"), data + "//Employee.dbk");
    EXPECT_EQ(os::ResolveOSFileName(folder.Path() + "\\Data\\\\Employee.dbk"), data + "//Employee.dbk");
}

TEST(FileNames, AFileMissingAsWrittenIsLookedForInOneListingOfItsFolder) {
    TempFolder folder;
    ostest::WriteText(folder / "Employee.dat", "x");
    ostest::WriteText(folder / "TABLE.DBK", "x");
    std::filesystem::create_symlink(folder / "gone", folder / "Table.dbk");
    struct TCase {
        const char* Name;
        bool Exists;
        uint64_t Lookups;  // statuses asked and folders listed
    };
    const TCase cases[] = {
        {"Employee.dat", true, 1},   // there as written
        {"EMPLOYEE.DAT", true, 3},   // in another case: one listing finds it
        {"Employee.dbk", false, 2},  // in no case
        {"Table.dbk", false, 2},     // the exact spelling wins, a dangling link too
        {"table.dbk", true, 3},      // the first in byte order, the file
    };
    for (const TCase& c : cases) {
        const uint64_t before = os::FileCounters().NameLookups;
        EXPECT_EQ(os::OSFileExists(folder / c.Name), c.Exists) << c.Name;
        EXPECT_EQ(os::FileCounters().NameLookups - before, c.Lookups) << c.Name;
    }
}

TEST(FileNames, PatternsMatchCaseInsensitively) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.dat", "Employee.DAT", true},
        {"*.dat", "Employee.idx", false},
        {"emp*", "Employee.dat", true},
        {"E?ployee.*", "employee.dat", true},
        {"*.*", "README", true},
        {"abc.*", "abc", true},
        {"*", "", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbYcd", false},
        {"\xC9*", "\xE9t\xE9", true},
        {"?", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::MatchesFilePattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    }
}

TEST(FileNames, FoldersComeInEngineForm) {
    EXPECT_EQ(os::PathDelimiter().view(), "\\");
    EXPECT_EQ(os::AltPathDelimiter().view(), "/");
    EXPECT_EQ(os::DriveDelimiter().view(), ":");
    EXPECT_EQ(os::ExtensionDelimiter().view(), ".");
    EXPECT_EQ(os::GetCurrentDir().view(), os::NativeToEngineName(std::filesystem::current_path().string()));
    std::string temp(os::GetTempDir().view());
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '\\');
    struct stat st;
    EXPECT_EQ(stat(os::EngineToNativeName(temp).c_str(), &st), 0);
}

}  // namespace
