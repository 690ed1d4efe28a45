// Backup and restore of a database's tables: the backup file's layout, what
// a restore takes from it and what it refuses, and that a restore that fails
// leaves every table either as it was or wholly restored.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/backup/database_backup.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/endian.h"
#include "storage/support/backup_fixture.h"
#include "storage/support/data_file_fixture.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::PatternBytes;
using fixtures::TReportingDatabase;
using ostest::HelperProcess;
using ostest::ReadText;
using ostest::TempFolder;
using ostest::WriteText;

// The fraction .75 is exact in binary, so the time can be compared with == after it has been
// written to a backup and read back.
constexpr rtl::TDateTime kNow = 46000.75;

// The whole contents of a table's files, used both to write a table and to check it afterwards.
struct TTableFiles {
    std::string Data, Index, Blobs;  // no BLOB file when empty
};

// A section of a backup as the layout gives it, for crafted backups.
struct TSection {
    // The names stand as they are written into the section. They need not agree with each other or
    // with the header, which is what the crafted backups rely on.
    std::string DataName, IndexName, BlobName;  // no BLOB part when BlobName is empty
    TTableFiles Files;
};

// Lowest byte first whatever the machine: 1 becomes the bytes 01 00 00 00.
std::string LE32(int32_t value) {
    std::string bytes(4, '\0');
    rtl::StoreLE<int32_t>(bytes.data(), value);
    return bytes;
}

// As LE32 but eight bytes, used for sizes: 150000 becomes F0 49 02 and five zero bytes.
std::string LE64(int64_t value) {
    std::string bytes(8, '\0');
    rtl::StoreLE<int64_t>(bytes.data(), value);
    return bytes;
}

// One length byte, then the characters, so text can have at most 255 of them; "Leave" takes six
// bytes.
std::string Short(const std::string& text) {
    return static_cast<char>(text.size()) + text;
}

// Digest, an eight-byte number, the time, the description, the number of tables and their names,
// in that order. With the description "Nightly" and no tables this comes to 16 + 8 + 8 + 8 + 4 =
// 44 bytes. The digest is asked of the running engine, so the engine must be started first.
std::string HeaderImage(const std::string& description, const std::vector<std::string>& names) {
    const TMD5Digest& digest = GetDataEngine().SignatureDigest();
    std::string image(reinterpret_cast<const char*>(digest.data()), digest.size());
    image += LE64(43000);
    uint64_t bits = 0;
    // The time is stored as the bits of its floating-point value, not rounded to a whole number;
    // the detour through an integer lets LE64 put the bytes in order.
    std::memcpy(&bits, &kNow, sizeof bits);
    image += LE64(static_cast<int64_t>(bits));
    image += Short(description) + LE32(static_cast<int32_t>(names.size()));
    for (const auto& name : names) image += Short(name);
    return image;
}

// A plain backup: each copy is the file's bytes after its size.
std::string BackupImage(const std::vector<std::string>& names, const std::vector<TSection>& sections) {
    // The same description that the fixture's BackUp passes, so an image can be compared with a
    // backup written there.
    std::string image = HeaderImage("Nightly", names);
    for (const TSection& section : sections) {
        const TTableFiles& files = section.Files;
        // The number after the data file's name is 0 without a BLOB part and 1 with one. The test
        // that compares a real backup with this image therefore sets BlobFields for Staff to 1.
        image += Short(section.DataName) + LE32(section.BlobName.empty() ? 0 : 1) +
                 LE64(static_cast<int64_t>(files.Data.size())) + files.Data;
        image += Short(section.IndexName) + LE64(static_cast<int64_t>(files.Index.size())) + files.Index;
        if (!section.BlobName.empty())
            image += Short(section.BlobName) + LE64(static_cast<int64_t>(files.Blobs.size())) + files.Blobs;
    }
    return image;
}

// A set, because a directory is listed in no particular order. Subfolders are included by name,
// but not what is in them.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Formatted with the default settings at run time, so the expected log lines hold whatever date
// format those settings give.
std::string NowText() {
    return rtl::FormatDateTime("c", kNow, rtl::DefaultFormatSettings());
}

// Stops the clock at kNow and offers two folders, source_ to back up from and target_ to restore
// into, with the backup file beside them. A test calls MakeFolders first, then opens a
// TReportingDatabase on a folder and looks at the files and at the lines it logged.
class Backup : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::StartedEngine();
        rtl::SetClock(&clock_);
    }
    // The clock is a member of the fixture, so the pointer to it must not outlast the test.
    void TearDown() override { rtl::SetClock(nullptr); }

    // An empty Blobs writes no BLOB file, but does not remove one that is already there.
    static void WriteTable(const std::string& folder, const std::string& name, const TTableFiles& files) {
        WriteText(folder + "/" + name + ".dat", files.Data);
        WriteText(folder + "/" + name + ".idx", files.Index);
        if (!files.Blobs.empty()) WriteText(folder + "/" + name + ".blb", files.Blobs);
    }
    // A table without BLOBs must have no BLOB file at all, so one left from an older table counts
    // as a failure.
    static void ExpectTable(const std::string& folder, const std::string& name, const TTableFiles& files) {
        EXPECT_EQ(ReadText(folder + "/" + name + ".dat"), files.Data) << name;
        EXPECT_EQ(ReadText(folder + "/" + name + ".idx"), files.Index) << name;
        if (files.Blobs.empty()) {
            EXPECT_FALSE(std::filesystem::exists(folder + "/" + name + ".blb")) << name;
        } else {
            EXPECT_EQ(ReadText(folder + "/" + name + ".blb"), files.Blobs) << name;
        }
    }
    // Compression 0 stores the files as they are. A failure comes back as false, with the reason
    // in the database's last log line.
    static bool BackUp(TReportingDatabase& database, const std::string& backupFile,
                       const std::vector<rtl::ShortString>& tables, uint8_t compression) {
        return TDatabaseBackup(database.Database(), database.Tables())
            .Backup(backupFile, "Nightly", tables, compression);
    }
    static bool Restore(TReportingDatabase& database, const std::string& backupFile,
                        const std::vector<rtl::ShortString>& tables) {
        return TDatabaseBackup(database.Database(), database.Tables()).Restore(backupFile, tables);
    }

    rtl::TFixedClock clock_{kNow};
    // Declared before the paths below, whose initial values are built from it.
    TempFolder folder_;
    const std::string source_ = folder_ / "source";
    const std::string target_ = folder_ / "target";
    const std::string backupFile_ = folder_ / "nightly.zbk";
    // Leave compresses well; Staff has BLOB fields; Reasons is empty.
    const TTableFiles leave_{std::string(150000, 'L'), PatternBytes(70000, 1), ""};
    // Here the BLOB file is the largest part.
    const TTableFiles staff_{PatternBytes(4096, 2), PatternBytes(2048, 3), PatternBytes(200000, 4)};
    const TTableFiles reasons_{"", PatternBytes(1024, 5), ""};
    // Differs from leave_ in every file and has a BLOB file where leave_ has none, so a restore
    // over it must also take a file away.
    const TTableFiles oldLeave_{PatternBytes(5000, 6), PatternBytes(3000, 7), PatternBytes(100, 8)};

    // Fills only the source; the target folder stays empty, and tests that need an older table
    // there write it themselves.
    void MakeFolders() {
        std::filesystem::create_directories(source_);
        std::filesystem::create_directories(target_);
        WriteTable(source_, "Leave", leave_);
        WriteTable(source_, "Staff", staff_);
        WriteTable(source_, "Reasons", reasons_);
    }
};

// The files of the three tables hold 220,000 + 206,144 + 1,024 = 427,168 bytes. The backup must
// stay below 287,168, which it can only do if Leave's data is compressed.
TEST_F(Backup, ThreeTablesBackedUpCompressedAndOneRestoredIntoAFreshFolderReadAlikeFromAnotherProcess) {
    MakeFolders();
    TReportingDatabase source(source_);
    source.Tables().BlobFields["Staff"] = 2;
    // Names may carry a path and the data extension.
    ASSERT_TRUE(BackUp(source, backupFile_, {"Leave", source_ + "/Staff.dat", "Reasons"}, 6))
        << source.LastLine();
    // Leave's 150,000 equal bytes take a few hundred; the other files' bytes hardly compress.
    EXPECT_LT(std::filesystem::file_size(backupFile_), 427168u - 140000u) << "the copies are compressed";

    TBackupHeader info;
    ASSERT_TRUE(GetBackupInfo(backupFile_, info));
    EXPECT_EQ(info.Description, "Nightly");
    EXPECT_EQ(info.BackupDateTime, kNow);
    // The path and extension given for Staff are gone: the header lists plain table names.
    EXPECT_EQ(info.Tables, (std::vector<rtl::ShortString>{"Leave", "Staff", "Reasons"}));

    TReportingDatabase target(target_);
    // Asked for in capitals, the table is still found. Its files keep the spelling in the backup,
    // while Released has the name as it was asked for.
    ASSERT_TRUE(Restore(target, backupFile_, {"STAFF"})) << target.LastLine();
    // The exact list also shows that Leave and Reasons, though in the same backup, were not
    // restored.
    EXPECT_EQ(FilesIn(target_), (std::set<std::string>{"Staff.blb", "Staff.dat", "Staff.idx", "zeltra.lck"}));
    EXPECT_EQ(target.Tables().Released, std::vector<std::string>{"STAFF"});

    // A second process sees only what is really in the files, not anything this process may still
    // hold in memory.
    HelperProcess reader(fixtures::HelperPath("table_file_reader"));
    for (const char* extension : {".dat", ".idx", ".blb"}) {
        const std::string restored = reader.Ask("digest " + target_ + "/Staff" + extension);
        // Checked first, since two equal error answers would pass the comparison that follows.
        EXPECT_EQ(restored.substr(0, 3), "ok ") << restored;
        EXPECT_EQ(restored, reader.Ask("digest " + source_ + "/Staff" + extension)) << extension;
    }
}

TEST_F(Backup, APlainBackupHoldsTheRawBytesAfterEachSize) {
    MakeFolders();
    TReportingDatabase source(source_);
    source.Tables().BlobFields["Staff"] = 1;
    ASSERT_TRUE(BackUp(source, backupFile_, {"Staff", "Reasons"}, 0)) << source.LastLine();
    // Reasons has an empty data file, so its section holds a size of 0 with no bytes after it,
    // directly followed by the index file's name.
    const std::string expected = BackupImage(
        {"Staff", "Reasons"},
        {{"Staff.dat", "Staff.idx", "Staff.blb", staff_}, {"Reasons.dat", "Reasons.idx", "", reasons_}});
    const std::string written = ReadText(backupFile_);
    // Stops here on a wrong size; the next check then tells a wrong start from a difference
    // further on. The 24 bytes are 16 of digest and 8 of version.
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written.compare(0, 24, expected, 0, 24) == 0) << "digest and version";
    EXPECT_EQ(written, expected);
}

TEST_F(Backup, ABackupOfNoTablesIsAHeaderAlone) {
    MakeFolders();
    TReportingDatabase source(source_);
    ASSERT_TRUE(BackUp(source, backupFile_, {}, 6)) << source.LastLine();
    // Level 6 was asked for, yet the bytes equal the plain image: the header itself is not
    // compressed.
    EXPECT_EQ(ReadText(backupFile_), HeaderImage("Nightly", {}));
}

// Checks the exact log of a backup and of a restore, then the progress of the restore. The clock
// stands still, so the start and end lines carry the same time.
TEST_F(Backup, TheLogAndTheProgressReportsFollowEachFile) {
    MakeFolders();
    TReportingDatabase source(source_);
    ASSERT_TRUE(BackUp(source, backupFile_, {"Leave"}, 0));
    const std::string database = source.Database().GetDisplayName().str();
    EXPECT_EQ(source.Lines, (std::vector<std::string>{
                                "Backup of database " + database + " started at " + NowText(),
                                "Backup file " + backupFile_ + " created",
                                "Starting backup of table Leave",
                                "Backing up table Leave (data) 150000 bytes",
                                "Backing up table Leave (index) 70000 bytes",
                                "Backup of table Leave completed",
                                "Backup of database " + database + " completed at " + NowText(),
                            }));

    TReportingDatabase target(target_);
    // Four steps over 100 percent make the distance between reports 25.
    target.Database().Session().SetProgressSteps(4);
    ASSERT_TRUE(Restore(target, backupFile_, {"Leave"}));
    const std::string restoredInto = target.Database().GetDisplayName().str();
    EXPECT_EQ(target.Lines, (std::vector<std::string>{
                                "Restore of database " + restoredInto + " started at " + NowText(),
                                "Backup file " + backupFile_ + " read",
                                "Starting restore of table Leave",
                                "Restoring table Leave (data) 150000 bytes",
                                "Restoring table Leave (indexes) 70000 bytes",
                                "Restore of table Leave completed",
                                "Restore of database " + restoredInto + " completed at " + NowText(),
                            }));
    // A report at 0, one whenever 25 percent more are done, and one at the end.
    using TReports = std::vector<std::pair<std::string, uint16_t>>;
    TReports data, index;
    // Whatever is not labelled as Leave's data lands in index, so a report with an unexpected
    // label would show up in the checks of that list.
    for (const auto& report : target.Progress)
        (report.first == "Leave (data)" ? data : index).push_back(report);
    // Reports come after a block of bytes, not exactly at 25 or 50: 43 and 87 are what 65,536 and
    // 131,072 of the 150,000 bytes make, cut to whole percents.
    EXPECT_EQ(
        data,
        (TReports{{"Leave (data)", 0}, {"Leave (data)", 43}, {"Leave (data)", 87}, {"Leave (data)", 100}}));
    // front and back may not be called on an empty vector, so the test has to stop here if there
    // are no reports.
    ASSERT_FALSE(index.empty());
    EXPECT_EQ(index.front(), (std::pair<std::string, uint16_t>{"Leave (indexes)", 0}));
    EXPECT_EQ(index.back(), (std::pair<std::string, uint16_t>{"Leave (indexes)", 100}));
}

// The label comes from the name alone: either kind of slash ends the folder part, the extension's
// case does not matter, and a name with another extension or none is not reported.
TEST_F(Backup, ProgressIsLabelledByTheFilesExtension) {
    MakeFolders();
    TReportingDatabase database(source_);
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\data\\Leave.dat", "Leave (data)"},
        {"/data/Leave.IDX", "Leave (indexes)"},
        {"Staff.blb", "Staff (BLOBs)"},
        {"Staff.bak", nullptr},
        {"Staff", nullptr},
    };
    for (const auto& [file, label] : cases) {
        // Reports pile up in the list, so those of the case before are removed.
        database.Progress.clear();
        database.Database().DoProgress(file, 40);
        if (label == nullptr) {
            EXPECT_TRUE(database.Progress.empty()) << file;
        } else {
            EXPECT_EQ(database.Progress, (std::vector<std::pair<std::string, uint16_t>>{{label, 40}}))
                << file;
        }
    }
}

// Asking for tables that are not in the backup is no error: the restore succeeds and does nothing.
// Reasonsx begins with the name of a table that is there, so names have to match as a whole.
TEST_F(Backup, RestoringNamesTheBackupDoesNotHoldChangesNothing) {
    MakeFolders();
    TReportingDatabase source(source_);
    source.Tables().BlobFields["Staff"] = 1;
    ASSERT_TRUE(BackUp(source, backupFile_, {"Leave", "Staff", "Reasons"}, 9));
    WriteTable(target_, "Leave", oldLeave_);
    TReportingDatabase target(target_);
    // Taken once the database is open, so files made by opening it do not count as a change.
    const std::set<std::string> before = FilesIn(target_);
    EXPECT_TRUE(Restore(target, backupFile_, {"Holidays", "Reasonsx"})) << target.LastLine();
    EXPECT_EQ(FilesIn(target_), before);
    ExpectTable(target_, "Leave", oldLeave_);
}

TEST_F(Backup, AForeignFileIsNoBackup) {
    MakeFolders();
    // A text longer than the digest, one shorter than it, and an empty file.
    const std::string foreign[] = {"this is a text file and no backup at all", "short", ""};
    for (const std::string& content : foreign) {
        WriteText(backupFile_, content);
        // Filled beforehand, so that the check on Tables shows that a refused file clears what the
        // caller had in it.
        TBackupHeader info{.BackupDateTime = 1, .Description = "x", .Tables = {"y"}};
        EXPECT_FALSE(GetBackupInfo(backupFile_, info)) << content;
        EXPECT_TRUE(info.Tables.empty());

        TReportingDatabase target(target_);
        const std::set<std::string> before = FilesIn(target_);
        EXPECT_FALSE(Restore(target, backupFile_, {"Leave"}));
        // rfind from position 0 can only match at the start, so this asks whether the line begins
        // with that text.
        EXPECT_EQ(
            target.LastLine().rfind(
                "Error during restore of database " + target.Database().GetDisplayName().str() + " - ", 0),
            0u)
            << target.LastLine();
        // The error number is checked apart from the wording; refused table names, tested below,
        // give the same one.
        EXPECT_NE(target.LastLine().find("12036"), std::string::npos) << target.LastLine();
        EXPECT_NE(target.LastLine().find("nightly.zbk' is not valid"), std::string::npos)
            << target.LastLine();
        EXPECT_EQ(FilesIn(target_), before);
    }
    // A file that does not exist is answered with false as well, not with an exception.
    EXPECT_FALSE(GetBackupInfo(folder_ / "missing.zbk", *std::make_unique<TBackupHeader>()));
}

TEST_F(Backup, NamesFromTheBackupThatAreNoPlainTableFileNamesAreRefusedWithNothingWritten) {
    MakeFolders();
    // The database lies one folder down, so a file written to "../x" would land in target_, which
    // the test watches as well.
    const std::string database = target_ + "/db";
    std::filesystem::create_directories(database);
    const std::string outside = target_ + "/abs";
    std::filesystem::create_directories(outside);
    const TTableFiles files{PatternBytes(300, 9), PatternBytes(200, 10), PatternBytes(100, 11)};
    // Names goes into the header and Section after it, so a case can make the two disagree. Wanted
    // is the table the restore asks for.
    struct TCase {
        const char* Why;
        std::vector<std::string> Names;  // in the header
        TSection Section;
        rtl::ShortString Wanted;
    };
    // The first five cases have a bad name in the header itself; the others have a plain header,
    // but a section that does not fit it. In some cases Wanted is the bare x, so that a restore
    // that cut the path off a name would be caught.
    const TCase cases[] = {
        {"parent folder", {"../x"}, {"../x.dat", "../x.idx", "../x.blb", files}, "../x"},
        {"parent folder, asked plainly", {"../x"}, {"../x.dat", "../x.idx", "", files}, "x"},
        {"absolute path", {outside + "/x"}, {outside + "/x.dat", outside + "/x.idx", "", files}, "x"},
        {"backslash", {"abs\\x"}, {"abs\\x.dat", "abs\\x.idx", "", files}, "x"},
        {"control character", {"x\x01"}, {"x\x01.dat", "x\x01.idx", "", files}, "x\x01"},
        {"not in the header", {"y"}, {"x.dat", "x.idx", "", files}, "x"},
        {"index of another table", {"x"}, {"x.dat", "y.idx", "", files}, "x"},
        {"index with a path", {"x"}, {"x.dat", "../x.idx", "", files}, "x"},
        {"BLOB file as a data file", {"x"}, {"x.dat", "x.idx", "x.dat", files}, "x"},
        {"no data extension", {"x"}, {"x.txt", "x.idx", "", files}, "x.txt"},
    };
    for (const TCase& test : cases) {
        WriteText(backupFile_, BackupImage(test.Names, {test.Section}));
        TReportingDatabase target(database);
        // The three folders are listed after the database is opened and again after the restore,
        // so a file created inside or outside the database is noticed.
        const std::set<std::string> inDatabase = FilesIn(database);
        const std::set<std::string> around = FilesIn(target_);
        const std::set<std::string> inOutside = FilesIn(outside);
        EXPECT_FALSE(Restore(target, backupFile_, {test.Wanted})) << test.Why;
        EXPECT_NE(target.LastLine().find("12036"), std::string::npos)
            << test.Why << ": " << target.LastLine();
        EXPECT_EQ(FilesIn(database), inDatabase) << test.Why;
        EXPECT_EQ(FilesIn(target_), around) << test.Why;
        EXPECT_EQ(FilesIn(outside), inOutside) << test.Why;
    }
}

TEST_F(Backup, ABackupCutShortLeavesTheTableAsItWasBeforeTheRestore) {
    MakeFolders();
    TReportingDatabase source(source_);
    // Both ways of storing are tried, as the end of the file is met while copying plain bytes in
    // one and while unpacking in the other.
    for (uint8_t compression : {0, 6}) {
        ASSERT_TRUE(BackUp(source, backupFile_, {"Leave"}, compression));
        const std::string whole = ReadText(backupFile_);
        // Within the data copy, right after it, within the index copy, one byte short.
        for (double cut : {0.3, 0.6, 0.9, 1.0}) {
            SCOPED_TRACE(testing::Message() << "level " << int{compression} << " cut at " << cut);
            // 1.0 stands for one byte short. At level 0 the whole file is 50 bytes of header,
            // 150,022 for the data part and 70,018 for the index part, 220,090 in all, so this cut
            // keeps 220,089.
            std::size_t length = cut == 1.0 ? whole.size() - 1 : static_cast<std::size_t>(whole.size() * cut);
            WriteText(backupFile_, whole.substr(0, length));
            // Written anew for each cut, so a cut does not depend on what the one before left.
            WriteTable(target_, "Leave", oldLeave_);
            TReportingDatabase target(target_);
            EXPECT_FALSE(Restore(target, backupFile_, {"Leave"}));
            EXPECT_NE(target.LastLine().find("9217"), std::string::npos) << target.LastLine();
            ExpectTable(target_, "Leave", oldLeave_);
            // The exact list shows that no partly restored or temporary file stays behind.
            EXPECT_EQ(FilesIn(target_),
                      (std::set<std::string>{"Leave.blb", "Leave.dat", "Leave.idx", "zeltra.lck"}));
        }
        // The whole backup restores over what the failures left.
        WriteText(backupFile_, whole);
        // A newly opened database, on the folder as the failed restores left it.
        TReportingDatabase target(target_);
        EXPECT_TRUE(Restore(target, backupFile_, {"Leave"})) << target.LastLine();
        // The old table's BLOB file goes with it: the restored table has none.
        ExpectTable(target_, "Leave", leave_);
    }
}

// One held file of the three is enough to refuse the restore. That includes the BLOB file, which
// the backup does not contain but the restore would have to remove.
TEST_F(Backup, ARestoreNeverReplacesATableThatAnotherProcessHoldsOpen) {
    MakeFolders();
    TReportingDatabase source(source_);
    ASSERT_TRUE(BackUp(source, backupFile_, {"Leave"}, 6));
    WriteTable(target_, "Leave", oldLeave_);
    for (const char* held : {"Leave.dat", "Leave.idx", "Leave.blb"}) {
        // Made inside the loop, so the holder of one file is gone before the next file is tried.
        HelperProcess holder(fixtures::HelperPath("os_file_holder"));
        ASSERT_EQ(holder.Ask("open 0 0 " + target_ + "/" + held), "ok");
        TReportingDatabase target(target_);
        EXPECT_FALSE(Restore(target, backupFile_, {"Leave"})) << held;
        EXPECT_NE(target.LastLine().find("11013"), std::string::npos) << target.LastLine();
        // The two files that nobody holds must be unchanged too, not just the held one.
        ExpectTable(target_, "Leave", oldLeave_);
        EXPECT_EQ(FilesIn(target_),
                  (std::set<std::string>{"Leave.blb", "Leave.dat", "Leave.idx", "zeltra.lck"}));
    }
    // With no holder left the same restore succeeds, which shows that the held file was the reason
    // for the refusals.
    TReportingDatabase target(target_);
    EXPECT_TRUE(Restore(target, backupFile_, {"Leave"})) << target.LastLine();
    ExpectTable(target_, "Leave", leave_);
}

TEST_F(Backup, AFailedBackupLeavesAnOlderBackupAsItWas) {
    MakeFolders();
    TReportingDatabase source(source_);
    ASSERT_TRUE(BackUp(source, backupFile_, {"Leave"}, 6));
    const std::string older = ReadText(backupFile_);
    // Reasons exists and Holidays does not, so the backup fails on its second table, after a valid
    // first one.
    EXPECT_FALSE(BackUp(source, backupFile_, {"Reasons", "Holidays"}, 6));
    EXPECT_EQ(source.LastLine().rfind(
                  "Error during backup of database " + source.Database().GetDisplayName().str() + " - ", 0),
              0u);
    EXPECT_NE(source.LastLine().find("11010"), std::string::npos) << source.LastLine();
    EXPECT_EQ(ReadText(backupFile_), older);
    // No unfinished backup remains beside the older one.
    EXPECT_EQ(FilesIn(folder_.Path()), (std::set<std::string>{"nightly.zbk", "source", "target"}));
    // A new file of that name is not left behind either.
    std::filesystem::remove(backupFile_);
    // With no older file to keep, a failed backup must leave nothing under that name.
    EXPECT_FALSE(BackUp(source, backupFile_, {"Holidays"}, 0));
    EXPECT_EQ(FilesIn(folder_.Path()), (std::set<std::string>{"source", "target"}));
}

}  // namespace
}  // namespace zeltra
