// Handles that name nothing of the session, sent to the server program in
// database, cursor and statement requests: freed ones, ones of another
// kind, another session's, 0 and FFFFFFFF. Each gets 11308 and the
// session's own objects stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/hardening/hardened_server.h"

namespace zeltra::hardening {
namespace {

// Two logged-in sessions, bob's and carol's, supply live handles, and bob's adds a freed cursor
// and a live statement. These are sorted into one list for each kind of object they are not, and a
// shared lambda sends each entry over bob's connection with requests that expect that kind. The
// connection is kept from case to case, so a close would fail the cases after it too. Both
// sessions then read their tables again, which shows that no refused request freed or closed a
// live object.
struct HandleCase {
    std::string Name;
    uint32_t Handle;
};

TEST_F(HardenedServer, HandlesThatAreNotTheSessionsOwnGet11308) {
    const auto stalled = Stalled(mainPort);
    TOpenLeave own = OpenLeave();
    TOpenLeave others = OpenLeave("carol", "pc");
    TRemote& remote = own.Database->remote;

    // Freed before the cases run, and bob's session makes no further cursor before the cursor
    // cases, so this number cannot name a live cursor of his again.
    const uint32_t freedCursor = own.Database->NewCursor();
    ASSERT_EQ(
        remote.Exchange(REQUEST_FREECURSOR, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(freedCursor); })
            .Code,
        0);
    TReply created = remote.Exchange(
        REQUEST_CREATESTMT, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(own.Database->Handle); });
    ASSERT_EQ(created.Code, 0);
    const auto statement = created.Params.ReadValue<uint32_t>();

    const std::vector<HandleCase> notCursors{
        {"a freed cursor", freedCursor},
        {"a database as a cursor", own.Database->Handle},
        {"a statement as a cursor", statement},
        {"another session's cursor", others.Cursor->Handle},
        {"0", 0},
        {"FFFFFFFF", 0xFFFFFFFF},
    };
    const std::vector<HandleCase> notDatabases{
        {"a cursor as a database", own.Cursor->Handle},
        {"a statement as a database", statement},
        {"another session's database", others.Database->Handle},
        {"0", 0},
        {"FFFFFFFF", 0xFFFFFFFF},
    };
    const std::vector<HandleCase> notStatements{
        {"a cursor as a statement", own.Cursor->Handle},
        {"a database as a statement", own.Database->Handle},
        {"0", 0},
        {"FFFFFFFF", 0xFFFFFFFF},
    };
    // Writes the handle first, then whatever rest adds. A nullptr becomes an empty std::function,
    // which would throw if called, hence the check. The three lists make 6 * 4 + 5 * 3 + 4 * 2 =
    // 47 messages.
    const auto expect11308 = [&](const std::vector<HandleCase>& cases, uint16_t code,
                                 const std::function<void(TMessageWriter&)>& rest) {
        for (const HandleCase& c : cases) {
            const TOutcome outcome = remote.SendRaw(Framed(code, [&](TMessageWriter& w) {
                w.WriteValue<uint32_t>(c.Handle);
                if (rest) rest(w);
            }));
            // A closed connection is an empty outcome, which equals no code, so it fails here as
            // well.
            EXPECT_EQ(outcome, ZELTRA_REMOTEINVREQUEST)
                << c.Name << " in " << code << ": " << Describe(outcome);
        }
    };
    // The position comes from a live cursor, leaving the handle as the only thing wrong.
    const auto position = [&](TMessageWriter& w) { own.Cursor->WritePosition(w); };
    expect11308(notCursors, REQUEST_SETTOBEGIN, position);
    expect11308(notCursors, REQUEST_FREECURSOR, nullptr);
    expect11308(notCursors, REQUEST_READFIRSTRECORDBLOCK,
                [](TMessageWriter& w) { w.WriteValue<int32_t>(1); });
    expect11308(notCursors, REQUEST_ADDCALLBACKFILTER, [](TMessageWriter& w) {
        w.WriteBool(false);
        w.WriteBool(false);
    });
    expect11308(notDatabases, REQUEST_CREATECURSOR, nullptr);
    expect11308(notDatabases, REQUEST_CREATESTMT, nullptr);
    expect11308(notDatabases, REQUEST_CLOSEDATADIR, nullptr);
    expect11308(notStatements, REQUEST_FREESTMT, nullptr);
    expect11308(notStatements, REQUEST_PREPARESTMT, [](TMessageWriter& w) {
        const std::string sql = "SELECT * FROM Leave";
        w.WriteValue<int32_t>(static_cast<int32_t>(sql.size()));
        w.WriteText(sql);
    });
    // The source cursor of 220 too must be the session's own.
    const TOutcome source = remote.SendRaw(Framed(REQUEST_SETTOCURSOR, [&](TMessageWriter& w) {
        // The target is bob's own cursor with its own position, so only the source can earn the
        // refusal.
        w.WriteValue<uint32_t>(own.Cursor->Handle);
        own.Cursor->WritePosition(w);
        w.WriteValue<uint32_t>(others.Cursor->Handle);
        others.Cursor->WritePosition(w);
    }));
    EXPECT_EQ(source, ZELTRA_REMOTEINVREQUEST) << "another session's source cursor: " << Describe(source);

    // Both sessions' own objects still serve them.
    for (TOpenLeave* open : {&own, &others}) {
        // Asks for up to 10 records and gets the 3 that Leave holds.
        const TFirstBlock block = ReadFirstBlock(*open->Cursor, 10);
        ASSERT_EQ(block.Code, 0);
        EXPECT_EQ(block.Count, 3);
    }
    ExpectAnotherClientServed();
    // Eight bytes more still leave the announced 4096 unfinished, so the message stays incomplete.
    EXPECT_TRUE(stalled->SendBytes(std::vector<uint8_t>(8, 0)));
}

}  // namespace
}  // namespace zeltra::hardening
