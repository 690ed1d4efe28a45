#pragma once
// What the record, BLOB and search tests of server cursors share: the
// requests that read and write a served record, sent by hand, and a second
// client of the same user that takes part in lock tests.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/tables/data_session.h"
#include "server/support/served_cursors.h"

namespace zeltra::servedtest {

// The reply to a request that reads a record: its result, the state and the image.
struct TReadRecord {
    uint16_t Result = 0;
    std::vector<uint8_t> Image;
};

inline TReadRecord ReadRecordReply(TServedCursor& cursor, TReply reply) {
    EXPECT_EQ(reply.Code, 0);
    TReadRecord read;
    if (reply.Code != 0) return read;
    read.Result = reply.Params.ReadValue<uint16_t>();
    cursor.State = ReadState(reply.Params);
    read.Image = Bytes(reply.Params.ReadParam());
    return read;
}

// The next record after the client's position (250 with count 1).
inline TReadRecord NextRecord(TServedCursor& cursor) {
    return ReadRecordReply(cursor, cursor.Send(REQUEST_GETNEXTRECORD, [&](TMessageWriter& w) {
        cursor.WritePosition(w);
        w.WriteValue<int32_t>(1);
    }));
}

// The current record (230), for an edit with forUpdate; image is the client's copy.
inline TReply CurrentRecordReply(TServedCursor& cursor, const std::vector<uint8_t>& image, bool forUpdate) {
    return cursor.Send(REQUEST_GETCURRECORD, [&](TMessageWriter& w) {
        cursor.WritePosition(w);
        w.WriteParam(image);
        w.WriteBool(forUpdate);
    });
}

// Moves a cursor (190, 200, 210) and takes the state.
inline void Move(TServedCursor& cursor, uint16_t code, int32_t recNo = 0) {
    TReply reply = cursor.Send(code, [&](TMessageWriter& w) {
        if (code == REQUEST_SETTORECNO) w.WriteValue<int32_t>(recNo);
    });
    ASSERT_EQ(reply.Code, 0);
    cursor.State = ReadState(reply.Params);
}

// The session's lock retries and wait (request 40), under pessimistic locking.
inline void SetLockRetries(TRemote& remote, uint8_t retries, uint16_t waitTime) {
    TReply reply = remote.Exchange(REQUEST_SESSIONPARAMS, [&](TMessageWriter& w) {
        w.WriteBool(false);
        w.WriteBool(false);
        w.WriteValue<uint8_t>(retries);
        w.WriteValue<uint16_t>(waitTime);
        w.WriteValue<uint8_t>(lpPessimistic);
        w.WriteValue<uint16_t>(10);
    });
    EXPECT_EQ(reply.Code, 0);
}

// One client of bob with a server cursor open on a table, and a local
// cursor on the copy of that table.
class OneServedCursor : public ServerCursors {
protected:
    void OpenBoth(const std::string& table) {
        db = std::make_unique<TServedDatabase>(clientEngine, Port(), "bob", "pw");
        served = std::make_unique<TServedCursor>(*db, db->NewCursor());
        served->Open(table);
        localCursor = LocalCursor(table);
    }
    void TearDown() override {
        localCursor.reset();
        ServerCursors::TearDown();
    }

    std::unique_ptr<TServedDatabase> db;
    std::unique_ptr<TServedCursor> served;
    std::unique_ptr<TDataCursor> localCursor;
};

}  // namespace zeltra::servedtest
