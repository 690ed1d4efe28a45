/*
 * Checks text functions on path names: changing extensions, extracting names, adding or removing
 * delimiters, and telling paths from plain names. They work on the characters alone, and results
 * are held to 255 characters. Most tests are tables whose rows pair a computed result with the
 * expected text.
 */
#include "engine/foundation/text/path_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeltra {
namespace {

// Rows are filled by position, so the field order matters. The call sits in the row itself, so all
// functions of a table run while it is built, before the first comparison.
struct Case {
    const char* what;
    ShortString got;
    const char* want;
};

TEST(PathNames, ExtensionsFollowTheLastDotOfTheFileName) {
    // Only a dot after the last delimiter starts an extension, so the one in data.old stays. An
    // empty extension argument stands for whichever is present. SetFileExt replaces just the named
    // old extension and otherwise appends, so tbl.blb becomes tbl.blb.idx.
    for (const auto& c : std::vector<Case>{
             {"dot in directory", RemoveFileExt("C:\\data.old\\file", ".dat"), "C:\\data.old\\file"},
             {"case ignored", RemoveFileExt("file.DAT", ".dat"), "file"},
             {"any extension", RemoveFileExt("file.idx", ""), "file"},
             {"other extension", RemoveFileExt("file.idx", ".dat"), "file.idx"},
             {"no extension", RemoveFileExt("file", ""), "file"},
             {"only the last", RemoveFileExt("a.b.c", ""), "a.b"},
             {"dot first", RemoveFileExt(".dat", ".dat"), ""},
             {"set trims", SetFileExt("  tbl.dat ", ".dat", ".idx"), "tbl.idx"},
             {"set appends", SetFileExt("tbl", ".dat", ".idx"), "tbl.idx"},
             {"set appends after other", SetFileExt("tbl.blb", ".dat", ".idx"), "tbl.blb.idx"},
             {"set case ignored", SetFileExt("TBL.DAT", ".dat", ".idx"), "TBL.idx"},
             {"base name", ExtractFileBaseName("C:\\db\\Employee.dat", ".dat"), "Employee"},
             {"base name after drive", ExtractFileBaseName("C:Employee.dat", ""), "Employee"},
             {"base name plain", ExtractFileBaseName("Employee", ".dat"), "Employee"},
             {"file name", ExtractFileName("C:\\db\\Employee.dat"), "Employee.dat"},
             {"file name after slash", ExtractFileName("/tmp/db\\x/Employee.idx"), "Employee.idx"},
             {"file name after drive", ExtractFileName("C:Employee.dat"), "Employee.dat"},
             {"file name plain", ExtractFileName("Employee"), "Employee"},
         }) {
        EXPECT_EQ(c.got.str(), c.want) << c.what;
    }
}

TEST(PathNames, DelimitersAreAddedAndRemovedAfterTrimming) {
    // Blanks are trimmed before delimiters are looked at. A blank path stays empty when a
    // delimiter is added, so it doesn't turn into the root directory.
    for (const auto& c : std::vector<Case>{
             {"normalize", NormalizePathDelimiters("/a/b\\c/"), "\\a\\b\\c\\"},
             {"add", AddPathDelimiter(" C:\\data "), "C:\\data\\"},
             {"add present", AddPathDelimiter("C:\\data\\"), "C:\\data\\"},
             {"add empty", AddPathDelimiter("   "), ""},
             {"remove one trailing", RemoveTrailingDelimiter(" a\\\\ "), "a\\"},
             {"remove one leading", RemoveLeadingDelimiter("\\\\a"), "\\a"},
             {"remove all trailing", RemoveTrailingDelimiters("a\\\\\\"), "a"},
             {"remove all leading", RemoveLeadingDelimiters("\\\\\\a"), "a"},
             {"trim both", TrimPathDelimiters(" \\\\a\\b\\ "), "a\\b"},
             {"trim only delimiters", TrimPathDelimiters("\\\\"), ""},
         }) {
        EXPECT_EQ(c.got.str(), c.want) << c.what;
    }
}

TEST(PathNames, PathNamesAndTheInMemoryDirectory) {
    EXPECT_FALSE(IsPathName("Sales"));
    EXPECT_FALSE(IsPathName(""));
    // A colon or a backslash is enough to make a name a path.
    EXPECT_TRUE(IsPathName("C:"));
    EXPECT_TRUE(IsPathName("data\\x"));
    // Case, outer blanks and outer delimiters don't count, but the rest must be the whole name, so
    // neither a drive prefix nor a trailing digit is accepted.
    EXPECT_TRUE(IsInMemoryDirectory("\\\\memory\\"));
    EXPECT_TRUE(IsInMemoryDirectory(" MEMORY "));
    EXPECT_FALSE(IsInMemoryDirectory("C:\\Memory"));
    EXPECT_FALSE(IsInMemoryDirectory("Memory2"));
}

TEST(PathNames, ResultsAreCutAt255Characters) {
    const std::string dir(255, 'd');
    // The delimiter would be character 256 and is lost, so a result of full length may lack it.
    // With 254 characters it still fits.
    EXPECT_EQ(AddPathDelimiter(dir).str(), dir);
    EXPECT_EQ(AddPathDelimiter(dir.substr(1)).str(), dir.substr(1) + "\\");
    // 253 + 4 = 257 characters are cut to 255, which leaves only ".i" of the new extension.
    EXPECT_EQ(SetFileExt(std::string(253, 't'), ".dat", ".idx").size(), 255u);
}

}  // namespace
}  // namespace zeltra
