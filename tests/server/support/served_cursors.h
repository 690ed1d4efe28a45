#pragma once
// Server cursors driven by hand over the loopback: a server object serving
// the folder "data" (Leave, Absence, Secret and Entry, 600 rows with a
// second index), a copy of it in "local" for local cursors to compare with,
// the users bob (read and write) and carol (read only), and the client's
// half of a server cursor: the position it last heard of and the state
// every reply carries.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "server/support/served_requests.h"
#include "server/support/served_tables.h"
#include "server/support/server_fixture.h"

namespace zeltra::servedtest {

using testing::TRemote;
using testing::TReply;

inline constexpr int32_t kEntries = 600;

// Leave's fields with a second, non-unique index on Days.
inline TTableDesign EntryDesign() {
    TTableDesign design = cursortest::LeaveDesign();
    design.IndexCount = 1;
    design.Indexes[1] = cursortest::Index("ByDays", {2});
    return design;
}

inline std::string EntryName(int32_t n) {
    std::string name = std::to_string(n);
    return "E" + std::string(4 - name.size(), '0') + name;
}

// Appended as the program appends them, so every index is kept by the cursor itself.
inline void MakeEntries(const std::string& folder) {
    cursortest::TDatabase database(folder);
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Entry", true);
    TTableDesign design = EntryDesign();
    cursor->CreateTable(design, true);
    for (int32_t n = 1; n <= kEntries; ++n)
        cursor->AppendRecord(cursortest::LeaveRecord(*cursor, EntryName(n), n * 37 % 50).data(), {});
}

inline std::vector<uint8_t> Bytes(std::span<const uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

struct TCursorState {
    int32_t RecNo = 0;
    int32_t RecordNo = 0;
    int32_t Count = 0;
    int32_t Slots = 0;
    uint32_t AutoInc = 0;
    int32_t TableCount = 0;
    std::vector<uint8_t> Bookmark;
    bool Bof = false;
    bool Eof = false;
    friend bool operator==(const TCursorState&, const TCursorState&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const TCursorState& s) {
    return out << "recno " << s.RecNo << " record " << s.RecordNo << " count " << s.Count << " slots "
               << s.Slots << " table " << s.TableCount << " bof " << s.Bof << " eof " << s.Eof << " bookmark "
               << s.Bookmark.size() << " bytes";
}

inline TCursorState ReadState(TMessageReader& reply) {
    TCursorState state;
    state.RecNo = reply.ReadValue<int32_t>();
    state.RecordNo = reply.ReadValue<int32_t>();
    state.Count = reply.ReadValue<int32_t>();
    state.Slots = reply.ReadValue<int32_t>();
    state.AutoInc = reply.ReadValue<uint32_t>();
    reply.ReadValue<double>();  // the last update: the two copies differ in time only
    state.TableCount = reply.ReadValue<int32_t>();
    state.Bookmark = Bytes(reply.ReadParam());
    state.Bof = reply.ReadBool();
    state.Eof = reply.ReadBool();
    return state;
}

inline TCursorState LocalState(TDataCursor& cursor) {
    return {.RecNo = cursor.GetRecordNumber(),
            .RecordNo = cursor.GetCurrentRecordNo(),
            .Count = cursor.GetRecordCount(),
            .Slots = cursor.GetPhysicalRecordCount(),
            .AutoInc = cursor.GetLastAutoIncValue(),
            .TableCount = cursor.GetTableRecordCount(),
            .Bookmark = cursor.GetBookmark(),
            .Bof = cursor.Bof(),
            .Eof = cursor.Eof()};
}

// One connection of a user, logged in, with a database open.
class TServedDatabase {
public:
    TServedDatabase(TDataEngine& engine, uint16_t port, const std::string& user, const std::string& password,
                    int64_t version = 43000)
        : remote(engine, port) {
        EXPECT_EQ(remote.Connect(version).Code, 0);
        EXPECT_EQ(remote.Login(user, password), 0);
        TReply opened = testing::OpenDatabase(remote, "Data", version);
        EXPECT_EQ(opened.Code, 0);
        Handle = opened.Params.ReadValue<uint32_t>();
    }
    uint32_t NewCursor() {
        TReply reply = testing::CreateCursor(remote, Handle);
        EXPECT_EQ(reply.Code, 0);
        return reply.Params.ReadValue<uint32_t>();
    }

    TRemote remote;
    uint32_t Handle = 0;
};

// The client's half of a server cursor as the tests drive it: the position
// it last heard of goes with every positioned request.
class TServedCursor {
public:
    TServedCursor(TServedDatabase& database, uint32_t handle) : db_(database), Handle(handle) {}

    // Sends the request with the cursor's handle first; the reply's code must be 0 unless allowed.
    TReply Send(uint16_t code, const std::function<void(TMessageWriter&)>& params = nullptr) {
        return testing::CursorRequest(db_.remote, Handle, code, params);
    }
    void WritePosition(TMessageWriter& w) const {
        w.WriteParam(State.Bookmark);
        w.WriteBool(State.Bof);
        w.WriteBool(State.Eof);
    }
    // The open reply: whether it carried the table properties.
    bool Open(const std::string& table, bool exclusive = false, bool readOnly = false) {
        TReply reply = testing::OpenCursor(db_.remote, Handle, table, exclusive, readOnly);
        EXPECT_EQ(reply.Code, 0);
        std::vector<std::vector<uint8_t>> params;
        while (!reply.Params.AtEnd()) params.push_back(Bytes(reply.Params.ReadParam()));
        // The state's ten parameters and the index byte end every open reply.
        const std::size_t tail = 11;
        EXPECT_GE(params.size(), tail);
        Properties.assign(params.begin(), params.end() - tail);
        TMessageWriter rewritten(GetDataEngine());
        rewritten.Begin(0);
        for (auto it = params.end() - tail; it != params.end(); ++it) rewritten.WriteParam(*it);
        const std::span<const uint8_t> message = rewritten.Finish({});
        TMessageReader state(message.subspan(wire_header::kSize));
        State = ReadState(state);
        ActiveIndex = state.ReadValue<uint8_t>();
        return !Properties.empty();
    }

    TCursorState State;
    uint8_t ActiveIndex = 0;
    std::vector<std::vector<uint8_t>> Properties;

private:
    TServedDatabase& db_;

public:
    const uint32_t Handle;
};

inline uint16_t ErrorCode(const TReply& reply) {
    return reply.Code;
}

class ServerCursors : public DataServer {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        testing::MakeServedTables(dataFolder);
        MakeEntries(dataFolder);
        std::filesystem::copy(dataFolder, localFolder);
        Start();
        TConfiguration& configuration = server->Configuration();
        configuration.AddDatabase("Data", "", dataFolder);
        configuration.AddDatabaseUser("Data", "bob", drRead | drInsert | drUpdate | drDelete);
        configuration.AddUser("carol", TConfigUser{.Password = "pc", .MaxConnections = 2});
        configuration.AddDatabaseUser("Data", "carol", drRead);
        local = std::make_unique<cursortest::TDatabase>(localFolder);
    }
    void TearDown() override { local.reset(); }

    // A local cursor on the copy, opened.
    std::unique_ptr<TDataCursor> LocalCursor(const std::string& table) {
        std::unique_ptr<TDataCursor> cursor = local->NewCursor(table);
        cursor->OpenCursor();
        return cursor;
    }

    const std::string dataFolder = folder / "data";
    const std::string localFolder = folder / "local";
    std::unique_ptr<cursortest::TDatabase> local;
};

// Reads a reply to its end: every parameter the request's reply must hold, nothing more.
template <typename Read>
void ExpectWhole(TReply reply, const std::string& request, Read&& read) {
    ASSERT_EQ(reply.Code, 0) << request;
    read(reply.Params);
    EXPECT_TRUE(reply.Params.AtEnd()) << request;
}

}  // namespace zeltra::servedtest
