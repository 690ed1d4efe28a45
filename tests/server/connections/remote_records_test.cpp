// A client's append over a connection that breaks under it, through a proxy
// that cuts: after the server got the whole request, or before its last
// byte. Either way the table holds the row exactly once.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/wire/remote_connection.h"
#include "server/support/recording_proxy.h"
#include "server/support/served_data.h"

namespace zeltra {
namespace {

using testing::TRecordingProxy;

constexpr int16_t kNotes = 4;

class RemoteRecords : public ServedData {
protected:
    void SetUp() override { ServeData(); }
    void TearDown() override {
        cursor.reset();
        if (session != nullptr) clientEngine.FreeSession(session);
    }

    // Bob's cursor on Absence through the proxy (in clear, so the proxy reads the codes).
    void OpenAbsence(uint16_t port) {
        session = &LoggedInSession(*clientEngine.CreateSession<TDataSession>(), {.Port = port});
        database = &session->OpenDataDirectory("Data", "", false, false);
        cursor = std::make_unique<TDataCursor>(*database);
        cursor->SetTableName("Absence");
        cursor->OpenCursor();
    }

    // A new record named Name, with a memo of Size bytes that do not compress.
    std::vector<uint8_t> NewRecord(const char* name, std::size_t size) {
        std::vector<uint8_t> record(cursor->RecordSize());
        cursor->InitRecord(record.data());
        std::vector<uint8_t> text(cursor->FieldDefs()[0].StorageSize() + 1u);
        std::memcpy(text.data(), name, std::strlen(name));
        cursor->SetFieldValue(1, record.data(), false, false, text.data());
        std::vector<uint8_t> memo(size);
        uint32_t seed = 12345;
        for (uint8_t& byte : memo) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        cursor->OpenBlob(kNotes, record, {.Mode = TBlobMode::ReadWrite, .UseTableDef = false});
        cursor->PutBlob(kNotes, record, false, 0, memo);
        return record;
    }

    // The rows a new cursor of the session counts.
    int32_t RowCount() {
        TDataCursor counter(*database);
        counter.SetTableName("Absence");
        counter.OpenCursor();
        return counter.GetRecordCount();
    }

    static std::size_t CountOf(const std::vector<TRecordingProxy::TMessage>& messages, uint16_t code) {
        std::size_t count = 0;
        for (const auto& message : messages) count += message.ClearCode() == code;
        return count;
    }

    TDataSession* session = nullptr;
    TDataDirectory* database = nullptr;
    std::unique_ptr<TDataCursor> cursor;
};

TEST_F(RemoteRecords, AnAppendWhoseReplyIsLostRaises11276AndStoresExactlyOneRow) {
    TRecordingProxy proxy(Port());
    OpenAbsence(proxy.Port());
    const int32_t before = RowCount();
    std::vector<uint8_t> record = NewRecord("Eve", 1000);
    proxy.CutAfterRequest(REQUEST_APPENDRECORD);
    try {
        cursor->AppendRecord(record.data(), {});
        FAIL() << "the reply came through";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_REMOTECOMMLOST);
    }
    // The server may still be writing the row when the client learns that
    // the reply is lost; sent once, it is stored once.
    EXPECT_TRUE(WaitUntil([&] { return RowCount() == before + 1; })) << RowCount() << " rows";
    EXPECT_EQ(CountOf(proxy.Messages(), REQUEST_APPENDRECORD), 1u) << "never sent again";
}

// The request is far larger than what the client's socket and the proxy's
// can hold before the proxy stops reading, so the client is still sending
// when the connection is reset.
TEST_F(RemoteRecords, AnAppendCutBeforeItsLastByteIsSentOnceMoreAndStoresOneRow) {
    TRecordingProxy proxy(Port());
    OpenAbsence(proxy.Port());
    const int32_t before = RowCount();
    std::vector<uint8_t> record = NewRecord("Eve", 12u << 20);
    proxy.CutBeforeLastByte(REQUEST_APPENDRECORD);
    cursor->AppendRecord(record.data(), {});
    EXPECT_EQ(RowCount(), before + 1);
    const auto messages = proxy.Messages();
    EXPECT_EQ(CountOf(messages, REQUEST_APPENDRECORD), 2u) << "the cut request and its one resend";
    EXPECT_EQ(CountOf(messages, REQUEST_RECONNECT), 1u);
}

}  // namespace
}  // namespace zeltra
