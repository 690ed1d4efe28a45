// A user who may only read the tables (their files he cannot write, the lock
// file he can) beside writers in other processes: he waits for a live
// writer's commit as every reader does, reads past a stopped commit whose
// files hold it whole, and is told to have a user who may write open the
// table when the commit is to be put back; also for a journal made after he
// opened the table. He really runs as another user, also when the tests run
// as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/repair_messages.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "storage/support/process_probes.h"
#include "storage/support/table_fixture.h"
#include "support/helper_process.h"
#include "support/only_as_root.h"
#include "support/other_user.h"
#include "support/temp_folder.h"
#include "support/users_files.h"

namespace zeltra {
namespace {

using ostest::HelperProcess;

std::string CountReply(uint32_t count) {
    return "ok " + std::to_string(count);
}

// The reply of a reader refused a stopped commit that only a user who may write can put back.
std::string RefusalReply(const std::string& table) {
    return "error " + StoppedCommitNeedsWriterText(table);
}

class ReadOnlyReaders : public ::testing::Test {
protected:
    void SetUp() override {
        ONLY_AS_ROOT("only root can act as another user");
        fixtures::StartedEngine();
    }

    // Tables of one row each, in a fresh folder where others may read them
    // and write only the lock file; no journal file is there yet, as after
    // a create, a restore or a copy.
    void MakeTables(const std::vector<std::string>& tables) {
        folder_ = std::make_unique<ostest::TempFolder>();
        TDataSession& session = *GetDataEngine().CreateSession();
        for (const std::string& table : tables)
            fixtures::CreateLeaveTable(session.OpenDataDirectory("Holvane", Folder(), false, false), table,
                                       1);
        GetDataEngine().FreeSession(&session);
        ostest::OpenToAll(Folder(), 0755);
        ASSERT_EQ(chmod((*folder_ / "zeltra.lck").c_str(), 0666), 0);
        for (const std::string& table : tables) {
            std::filesystem::remove(*folder_ / (table + ".rjn"));
            for (const char* extension : {".dat", ".idx"})
                ASSERT_EQ(chmod((*folder_ / (table + extension)).c_str(), 0644), 0);
        }
    }
    const std::string& Folder() const { return folder_->Path(); }

    // A table_user process as the other user, the database open.
    static std::unique_ptr<HelperProcess> StartReader(const std::string& folder) {
        auto reader = std::make_unique<HelperProcess>(fixtures::HelperPath("table_user"));
        EXPECT_EQ(reader->Ask("user " + std::to_string(ostest::kOtherUser)), "ok");
        EXPECT_EQ(reader->Ask("open " + folder), "ok");
        return reader;
    }
    // The table opened by the reader, which may really only read it.
    static void OpenAsReader(HelperProcess& reader, const std::string& table) {
        ASSERT_EQ(reader.Ask("table " + table), "ok");
        ASSERT_EQ(reader.Ask("readonly"), "ok 1");
    }

    // The rows a user who may write finds: his open puts back a stopped commit.
    uint32_t RowsForAWriter(const std::string& table) const {
        TDataSession& session = *GetDataEngine().CreateSession();
        const uint32_t rows = fixtures::CountRows(
            session.OpenDataDirectory("Holvane", Folder(), false, false).OpenTable(table, {}));
        GetDataEngine().FreeSession(&session);
        return rows;
    }

    std::unique_ptr<ostest::TempFolder> folder_;
};

// A writer in another process is held just before each write of its commit
// in turn. The reader's open waits on the read lock like any reader's: with
// no retries it is refused the lock, never the table; with them it reads the
// rows once the writer has gone on.
TEST_F(ReadOnlyReaders, AnOpenWaitsForALiveWritersCommitAndReadsItsRows) {
    MakeTables({"Leave"});
    uint32_t rows = 1;
    uint32_t pauses = 0;
    for (uint32_t write = 1;; ++write) {
        SCOPED_TRACE(testing::Message() << "the writer is held before write " << write);
        HelperProcess writer(fixtures::HelperPath("table_user"));
        ASSERT_EQ(writer.Ask("open " + Folder()), "ok");
        ASSERT_EQ(writer.Ask("table Leave"), "ok");
        ASSERT_EQ(writer.Ask("start"), "ok");
        ASSERT_EQ(writer.Ask("append Brown 1"), "ok");
        ASSERT_EQ(writer.Ask("append Green 2"), "ok");
        ASSERT_EQ(writer.Ask("pauseat " + std::to_string(write)), "ok");
        rows += 2;
        if (writer.Ask("commit") == "ok") break;
        ++pauses;

        std::unique_ptr<HelperProcess> reader = StartReader(Folder());
        ASSERT_EQ(reader->Ask("retries 0 1"), "ok");
        EXPECT_EQ(reader->Ask("table Leave"), "fail " + std::to_string(ZELTRA_READLOCK));
        ASSERT_EQ(reader->Ask("retries 32768 1"), "ok");
        std::string opened;
        std::thread open([&] { opened = reader->Ask("table Leave"); });
        EXPECT_EQ(writer.Ask("go"), "ok");
        open.join();
        ASSERT_EQ(opened, "ok");
        EXPECT_EQ(reader->Ask("readonly"), "ok 1");
        EXPECT_EQ(reader->Ask("count"), CountReply(rows));
    }
    EXPECT_GT(pauses, 2u);
}

// A writer killed at each step of its commit in turn. A reader who opens the
// table then reads what the table holds for good when its files hold that
// whole, and is otherwise told that a user who may write must open it.
TEST_F(ReadOnlyReaders, AStoppedCommitIsReadPastWhenWholeAndOtherwiseRefusedWithWhatToDo) {
    MakeTables({"Leave"});
    uint32_t refusals = 0;
    uint32_t stops = 0;
    for (uint32_t step = 1;; ++step) {
        SCOPED_TRACE(testing::Message() << "the writer stops at step " << step);
        if (!fixtures::KillWriterInCommit({.Folder = Folder()}, {"Brown", "Green"}, step)) break;
        ++stops;
        std::unique_ptr<HelperProcess> reader = StartReader(Folder());
        const std::string opened = reader->Ask("table Leave");
        const std::string seen = opened == "ok" ? reader->Ask("count") : opened;
        // After the reader: this open puts back what the journal holds.
        const uint32_t rows = RowsForAWriter("Leave");
        if (seen == RefusalReply("Leave")) {
            ++refusals;
        } else {
            EXPECT_EQ(seen, CountReply(rows));
        }
        std::unique_ptr<HelperProcess> later = StartReader(Folder());
        OpenAsReader(*later, "Leave");
        EXPECT_EQ(later->Ask("count"), CountReply(rows));
    }
    EXPECT_GT(stops, 3u);
    EXPECT_GT(refusals, 0u);
}

// The reader opened two tables before either had a journal; a writer then
// opened them and was killed at each step of a commit over both in turn. The
// reader finds the journals made meanwhile: both tables as before the
// commit or both as after, a table that cannot be read so refused, never a
// commit in part.
TEST_F(ReadOnlyReaders, AJournalMadeAfterTheReadersOpenIsFoundAtItsNextRead) {
    const std::vector<std::string> tables{"Leave", "Other"};
    uint32_t stops = 0;
    for (uint32_t step = 1;; ++step) {
        SCOPED_TRACE(testing::Message() << "the writer stops at step " << step);
        MakeTables(tables);
        std::unique_ptr<HelperProcess> reader = StartReader(Folder());
        for (const std::string& table : tables) {
            OpenAsReader(*reader, table);
            ASSERT_EQ(reader->Ask("count"), CountReply(1));
        }
        if (!fixtures::KillWriterInCommit({.Folder = Folder(), .Tables = tables}, {"Brown"}, step)) break;
        ++stops;
        std::vector<std::string> seen;
        for (const std::string& table : tables) {
            ASSERT_EQ(reader->Ask("table " + table), "ok");
            seen.push_back(reader->Ask("count"));
        }
        // After the reader: these opens put back what the journals hold.
        const uint32_t rows = RowsForAWriter("Leave");
        EXPECT_EQ(RowsForAWriter("Other"), rows);
        for (std::size_t n = 0; n < tables.size(); ++n) {
            // Refused, the table would have read as before the commit.
            if (seen[n] != RefusalReply(tables[n]) || rows != 1) {
                EXPECT_EQ(seen[n], CountReply(rows)) << tables[n];
            }
            ASSERT_EQ(reader->Ask("table " + tables[n]), "ok");
            EXPECT_EQ(reader->Ask("count"), CountReply(rows)) << tables[n];
        }
    }
    EXPECT_GT(stops, 3u);
}

}  // namespace
}  // namespace zeltra
