// The client's cursor of a remote database against the server object on
// the loopback: what it asks of the server (counted through the trace), the
// table properties it keeps, and its errors. The comparison of every step
// with a local cursor runs through a client process (CompareSessions).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"
#include "engine/wire/remote_connection.h"
#include "server/support/served_tables.h"
#include "server/support/server_fixture.h"

namespace zeltra {
namespace {

// Drives client cursors against a server started for each test and checks both what they return
// and how many requests they needed. The fixture builds the tables, lets bob only read the
// database, logs in with a list that records request codes, and opens the database. Tests open
// cursors through Open and compare totals from Sent. Where the right answer is not a fixed value,
// a local cursor on the same folder supplies it.
constexpr int32_t kEntries = 120;

class RemoteCursors : public DataServer {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        testing::MakeServedTables(dataFolder);
        testing::MakeEntryTable(dataFolder, kEntries);
        Start();
        server->Configuration().AddDatabase("Data", "", dataFolder);
        server->Configuration().AddDatabaseUser("Data", "bob", drRead);
        LoggedInSession(session, {.Port = Port(), .Requests = &requests});
        data = &session.OpenDataDirectory("Data", "", false, false);
    }
    void TearDown() override {
        cursors.clear();
        // The cursors were built on this directory, so they are destroyed before it is closed, and
        // the session is freed last.
        session.CloseDataDirectory(data);
        clientEngine.FreeSession(&session);
    }

    TDataCursor& Open(const char* table) {
        cursors.push_back(std::make_unique<TDataCursor>(*data));
        TDataCursor& cursor = *cursors.back();
        cursor.SetTableName(table);
        cursor.OpenCursor();
        return cursor;
    }
    // Counts from the login on. The list is not cleared between steps, so expected values are
    // running totals.
    std::size_t Sent(uint16_t code) const { return std::count(requests.begin(), requests.end(), code); }

    const std::string dataFolder = folder / "data";
    TDataSession& session = *clientEngine.CreateSession<TDataSession>();
    TDataDirectory* data = nullptr;
    std::vector<uint16_t> requests;
    // Held by pointer so that a reference returned by Open stays valid when a later Open makes the
    // vector grow.
    std::vector<std::unique_ptr<TDataCursor>> cursors;
};

TEST_F(RemoteCursors, NextAndPriorAreServedFromTheLastReplyUntilAnotherMoveOrItRunsOut) {
    TDataCursor& cursor = Open("Entry");
    EXPECT_EQ(Sent(REQUEST_CREATECURSOR), 1u);
    EXPECT_EQ(Sent(REQUEST_OPENCURSOR), 1u);
    EXPECT_EQ(cursor.GetRecordCount(), kEntries);
    // With blocks of 10, reads 1, 11 and 21 ask the server. The 25 reads below therefore cost
    // three requests and leave records 26 to 30 unread in the last reply.
    cursor.RecordBlockSize = 10;
    std::vector<uint8_t> record(cursor.RecordSize());
    for (int32_t n = 1; n <= 25; ++n) {
        ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
        EXPECT_EQ(cursor.GetRecordNumber(), n);
    }
    EXPECT_EQ(Sent(REQUEST_GETNEXTRECORD), 3u);
    // Full-text parameters leave the cache as it is; a set-to-begin does not.
    {
        const cursortest::TDatabase local(dataFolder);
        std::unique_ptr<TDataCursor> mirror = local.NewCursor("Entry");
        mirror->OpenCursor();
        EXPECT_EQ(cursor.GetTextIndexStopWords().Count(), mirror->GetTextIndexStopWords().Count());
        EXPECT_EQ(CharSetToText(cursor.GetTextIndexSpaceChars()),
                  CharSetToText(mirror->GetTextIndexSpaceChars()));
        EXPECT_EQ(Sent(REQUEST_TEXTINDEXPARAMS), 1u);
    }
    // This is the 26th read. It still comes from the third block, so the count stays at three.
    ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
    EXPECT_EQ(Sent(REQUEST_GETNEXTRECORD), 3u);
    EXPECT_EQ(cursor.GetCachedRequestCode(), REQUEST_GETNEXTRECORD);
    // Drops the records still cached, so the next read costs a fourth request and starts again at
    // record 1.
    cursor.SetToBegin();
    ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
    EXPECT_EQ(cursor.GetRecordNumber(), 1);
    EXPECT_EQ(Sent(REQUEST_GETNEXTRECORD), 4u);
    // A prior read asks again and starts where the client stands, not where the server read ahead to.
    ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
    // The client stands on record 2 although the server has sent a whole block, so the prior
    // record must be 1.
    ASSERT_EQ(cursor.GetPriorRecord(record.data()), 0);
    EXPECT_EQ(cursor.GetRecordNumber(), 1);
    EXPECT_EQ(Sent(REQUEST_GETPRIORRECORD), 1u);
    EXPECT_EQ(cursor.GetPriorRecord(record.data()), ZELTRA_BOF);
    // Reading before the first record also clears the caller's buffer, so no bytes of the last
    // record remain in it.
    EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(cursor.Bof());
}

TEST_F(RemoteCursors, TheFirstCursorOfATableTakesItsPropertiesAndASecondSharesThem) {
    TDataCursor& first = Open("Leave");
    // The name differs only in case and must still lead to the same table object, whose access
    // count then is 2.
    TDataCursor& second = Open("leave");
    EXPECT_EQ(first.Table(), second.Table());
    EXPECT_EQ(first.Table()->AccessCount(), 2);
    for (TDataCursor* cursor : {&first, &second}) {
        EXPECT_EQ(cursor->FieldCount(), 2);
        EXPECT_EQ(cursor->FieldDefs()[0].Name().str(), "Name");
        EXPECT_EQ(cursor->GetRecordCount(), 3);
        EXPECT_EQ(cursor->GetTableRecordCount(), 3);
        // Bob may only read Data.
        EXPECT_TRUE(cursor->ReadOnly);
    }
    const cursortest::TDatabase local(dataFolder);
    std::unique_ptr<TDataCursor> mirror = local.NewCursor("Leave");
    mirror->OpenCursor();
    EXPECT_EQ(cursortest::DefinitionDigest(first), cursortest::DefinitionDigest(*mirror));
    second.SetToEnd();
    std::vector<uint8_t> record(second.RecordSize());
    ASSERT_EQ(second.GetPriorRecord(record.data()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + 26), "Cleo");
}

// A client's table opens no file, so its size is the server's files'.
TEST_F(RemoteCursors, TheTableSizeIsTheSizeOfTheServersFiles) {
    TDataCursor& entries = Open("Entry");
    const cursortest::TDatabase local(dataFolder);
    std::unique_ptr<TDataCursor> mirror = local.NewCursor("Entry");
    mirror->OpenCursor();
    // Rules out a match between two sizes of zero in the next check.
    EXPECT_GT(mirror->GetTableSize(), 0);
    EXPECT_EQ(entries.GetTableSize(), mirror->GetTableSize());
}

TEST_F(RemoteCursors, AFailedOpenLeavesTheCursorClosedAndTheTableUnused) {
    cursors.push_back(std::make_unique<TDataCursor>(*data));
    TDataCursor& cursor = *cursors.back();
    cursor.SetTableName("Secret");
    try {
        cursor.OpenCursor();
        ADD_FAILURE() << "opened without its password";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_NOTSUFFTABLERIGHTS) << e.what();
    }
    EXPECT_FALSE(cursor.Active());
    EXPECT_EQ(cursor.Table(), nullptr);
    // The same cursor object is opened again after its failure, this time with the password known
    // to the session.
    session.AddPassword(testing::kSecretPassword);
    cursor.OpenCursor();
    EXPECT_EQ(cursor.GetRecordCount(), 1);
    EXPECT_TRUE(cursor.Table()->DataFile().IsEncrypted());
}

}  // namespace
}  // namespace zeltra
