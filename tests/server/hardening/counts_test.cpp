// Counts, sizes, offsets and field numbers that the requests carry, sent to
// the server program negative, oversized and overflowing: each gets an
// error reply before anything is sized by them, and the connection goes on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server/hardening/hardened_server.h"

namespace zeltra::hardening {
namespace {

using TBytes = std::vector<uint8_t>;
using TParams = std::function<void(TMessageWriter&)>;

// Sends hand-built requests whose counts, lengths, offsets or field numbers are out of range or do
// not fit the bytes that follow, and checks the outcome of each. One function per group of
// requests builds its cases as complete framed messages; the test at the end sends them one after
// another on a single open connection, and the login cases on new ones. The builders need cursors
// that have read a record, since many requests carry its image and bookmark, and handles that
// belong to that connection. Afterwards the first row of Leave is compared and another client is
// served.
constexpr int32_t kMax = 0x7FFFFFFF;
constexpr int16_t kNotes = 4;  // Absence's memo

// Name is what a failure shows, Bytes the finished request. An error reply is expected unless a
// case says kAnyReply, which is for values the server may also accept.
struct CountCase {
    std::string Name;
    TBytes Bytes;
    TExpected Expected = kErrorReply;
};

// A cursor with its first record read: the image and bookmark requests carry.
struct TReadCursor {
    // Held by reference: the served cursor has to outlive this struct, and its handle and bookmark
    // are read anew each time a request is built.
    TServedCursor& Cursor;
    TBytes Record;

    TBytes Request(uint16_t code, const TParams& params) const {
        return Framed(code, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(Cursor.Handle);
            params(w);
        });
    }
    int64_t PerRecord() const { return static_cast<int64_t>(Record.size() + Cursor.State.Bookmark.size()); }
};

TReadCursor ReadFirst(TServedCursor& cursor) {
    TFirstBlock first = ReadFirstBlock(cursor, 1);
    EXPECT_EQ(first.Code, 0);
    return {cursor, std::move(first.Record)};
}

// The counts of reads and blocks, the BLOB list of a post, and the field
// counts of finding, locating and ranges on Leave.
std::vector<CountCase> CursorCases(const TReadCursor& leave) {
    TServedCursor& cursor = leave.Cursor;
    // The smallest count whose records and bookmarks exceed the cap. With a cap of 1000 and 30
    // bytes per record, 1000 / 30 is 33, plus 1 is 34, and 34 * 30 = 1020. The division needs
    // PerRecord above 0, which the test makes sure of by asserting a non-empty record before it
    // calls this function.
    const auto pastCap = static_cast<int32_t>(kMessageCap / leave.PerRecord() + 1);
    // Two negative counts, the largest positive one, the one just past the cap, and 2^30, which
    // times a size of 4 is 2^32 and so 0 in 32 bits.
    const int32_t counts[] = {-1, INT32_MIN, kMax, pastCap, 0x40000000};
    std::vector<CountCase> cases;
    for (const int32_t count : counts) {
        const std::string of = " of " + std::to_string(count);
        for (const uint16_t code : {REQUEST_GETNEXTRECORD, REQUEST_GETPRIORRECORD})
            cases.push_back({"read " + std::to_string(code) + of, leave.Request(code, [&](TMessageWriter& w) {
                                 cursor.WritePosition(w);
                                 w.WriteValue<int32_t>(count);
                             })});
        for (const uint16_t code : {REQUEST_READFIRSTRECORDBLOCK, REQUEST_READLASTRECORDBLOCK})
            cases.push_back({"block " + std::to_string(code) + of,
                             leave.Request(code, [&](TMessageWriter& w) { w.WriteValue<int32_t>(count); })});
        cases.push_back(
            {"absolute block" + of, leave.Request(REQUEST_READABSOLUTERECORDBLOCK, [&](TMessageWriter& w) {
                 w.WriteValue<int32_t>(1);
                 w.WriteValue<int32_t>(count);
             })});
        cases.push_back(
            {"bookmark block" + of, leave.Request(REQUEST_READBOOKMARKRECORDBLOCK, [&](TMessageWriter& w) {
                 // An offset of 0 and the real bookmark leave only the count to refuse; the case
                 // at an offset further down swaps the roles, with the odd number here and one
                 // record asked for.
                 w.WriteValue<int32_t>(0);
                 w.WriteParam(cursor.State.Bookmark);
                 w.WriteBool(false);
                 w.WriteValue<int32_t>(count);
             })});
        // One image and one bookmark follow whatever the count says. A delete that worked through
        // the list before finding it short would remove Leave's first row, which the comparison at
        // the end of the test would show.
        for (const uint16_t code : {REQUEST_REFRESHRECORDBLOCK, REQUEST_DELETERECORDBLOCK})
            cases.push_back(
                {"block " + std::to_string(code) + of, leave.Request(code, [&](TMessageWriter& w) {
                     w.WriteValue<int32_t>(count);
                     w.WriteParam(leave.Record);
                     w.WriteParam(cursor.State.Bookmark);
                 })});
        cases.push_back({"BLOB list" + of, leave.Request(REQUEST_APPENDRECORD, [&](TMessageWriter& w) {
                             cursor.WritePosition(w);
                             w.WriteParam(leave.Record);
                             w.WriteBool(false);
                             w.WriteValue<int32_t>(count);
                         })});
        // Field counts of finding and ranges outside 1 .. the index's fields
        // stand for the whole key, as in a local cursor: nothing to refuse.
        cases.push_back({"find with a field count" + of,
                         leave.Request(REQUEST_FIND,
                                       [&](TMessageWriter& w) {
                                           cursor.WritePosition(w);
                                           w.WriteParam(cursor.State.Bookmark);
                                           w.WriteValue<int32_t>(count);
                                           w.WriteBool(false);
                                           w.WriteValue<uint16_t>(0);
                                           w.WriteBool(true);
                                       }),
                         kAnyReply});
        // Only one end of the range gets the odd count while the other has 1, so each end is
        // tested by itself.
        for (const bool atStart : {true, false})
            cases.push_back(
                {std::string("range with a field count at its ") + (atStart ? "start" : "end") + of,
                 leave.Request(REQUEST_SETRANGE,
                               [&](TMessageWriter& w) {
                                   cursor.WritePosition(w);
                                   w.WriteParam(cursor.State.Bookmark);
                                   w.WriteValue<int32_t>(atStart ? count : 1);
                                   w.WriteParam(cursor.State.Bookmark);
                                   w.WriteValue<int32_t>(atStart ? 1 : count);
                               }),
                 kAnyReply});
        cases.push_back({"bookmark block at an offset" + of,
                         leave.Request(REQUEST_READBOOKMARKRECORDBLOCK,
                                       [&](TMessageWriter& w) {
                                           // The count goes where the offset from the bookmark
                                           // belongs. An offset far outside the table need not be
                                           // an error, so any reply will do.
                                           w.WriteValue<int32_t>(count);
                                           w.WriteParam(cursor.State.Bookmark);
                                           w.WriteBool(false);
                                           w.WriteValue<int32_t>(1);
                                       }),
                         kAnyReply});
    }
    // The list of fields is 256 bytes, room for 128 numbers of two bytes, and each holds the same
    // field. A count of 129 is thus the first that would read past it, at bytes 256 and 257.
    const auto locate = [&](int16_t count, int16_t field) {
        return leave.Request(REQUEST_LOCATE, [&](TMessageWriter& w) {
            cursor.WritePosition(w);
            w.WriteValue<int16_t>(count);
            TBytes fields(256, 0);
            for (std::size_t n = 0; n < fields.size(); n += 2)
                rtl::StoreLE<int16_t>(fields.data() + n, field);
            w.WriteParam(fields);
            w.WriteParam(leave.Record);
            w.WriteBool(false);
            w.WriteValue<uint16_t>(0);
            w.WriteBool(true);
        });
    };
    cases.push_back({"locate on 129 fields", locate(129, 1)});
    cases.push_back({"locate on -1 fields", locate(-1, 1)});
    cases.push_back({"locate on -2^15 fields", locate(INT16_MIN, 1)});
    cases.push_back({"locate on field 0", locate(1, 0)});
    cases.push_back({"locate on field 999", locate(1, 999)});
    cases.push_back({"locate with a partial length of 65535",
                     leave.Request(REQUEST_LOCATE,
                                   [&](TMessageWriter& w) {
                                       cursor.WritePosition(w);
                                       w.WriteValue<int16_t>(1);
                                       TBytes fields(256, 0);
                                       fields[0] = 1;
                                       w.WriteParam(fields);
                                       w.WriteParam(leave.Record);
                                       w.WriteBool(false);
                                       w.WriteValue<uint16_t>(65535);
                                       w.WriteBool(true);
                                   }),
                     kAnyReply});
    cases.push_back({"find with a partial length of 65535",
                     leave.Request(REQUEST_FIND,
                                   [&](TMessageWriter& w) {
                                       cursor.WritePosition(w);
                                       w.WriteParam(cursor.State.Bookmark);
                                       w.WriteValue<int32_t>(1);
                                       w.WriteBool(false);
                                       w.WriteValue<uint16_t>(65535);
                                       w.WriteBool(true);
                                   }),
                     kAnyReply});
    // Four bytes follow in each case. The 8 is a plausible size that only a comparison with the
    // bytes sent can refuse.
    for (const int32_t size : {-1, kMax, 8})
        cases.push_back({"a filter tree said to be " + std::to_string(size) + " bytes",
                         leave.Request(REQUEST_ADDEXPRFILTER, [&](TMessageWriter& w) {
                             w.WriteValue<int32_t>(size);
                             w.WriteParam(TBytes(4, 0));
                             w.WriteBool(true);
                             w.WriteBool(false);
                             w.WriteBool(false);
                         })});
    return cases;
}

// Offsets, lengths and field numbers of the BLOB requests on Absence's memo.
std::vector<CountCase> BlobCases(const TReadCursor& absence) {
    const auto get = [&](int16_t field, int32_t offset, int32_t length) {
        return absence.Request(REQUEST_GETBLOB, [&](TMessageWriter& w) {
            w.WriteValue<int16_t>(field);
            w.WriteParam(absence.Record);
            w.WriteValue<int32_t>(offset);
            w.WriteValue<int32_t>(length);
            w.WriteBool(false);
        });
    };
    // length is what the request says and dataSize what it sends, so that the two can disagree, as
    // in the write of 5 bytes with 3.
    const auto put = [&](int32_t offset, int32_t length, std::size_t dataSize) {
        return absence.Request(REQUEST_PUTBLOB, [&](TMessageWriter& w) {
            w.WriteValue<int16_t>(kNotes);
            w.WriteParam(absence.Record);
            w.WriteValue<int32_t>(offset);
            w.WriteValue<int32_t>(length);
            w.WriteParam(TBytes(dataSize, 'x'));
            w.WriteBool(false);
        });
    };
    const auto truncate = [&](int32_t length) {
        return absence.Request(REQUEST_TRUNCATEBLOB, [&](TMessageWriter& w) {
            w.WriteValue<int16_t>(kNotes);
            w.WriteParam(absence.Record);
            w.WriteValue<int32_t>(length);
            w.WriteBool(false);
        });
    };
    const auto size = [&](int16_t field) {
        return absence.Request(REQUEST_GETBLOBSIZE, [&](TMessageWriter& w) {
            w.WriteValue<int16_t>(field);
            w.WriteParam(absence.Record);
            w.WriteBool(false);
        });
    };
    // Besides negative values, the ends of sums are covered: offset 2^31-1 plus length 1 is 2^31,
    // one too many for a signed 32-bit number, and offset kMessageCap plus 1 ends one byte past
    // the cap. Field 1 exists but is no BLOB, so it has to be refused for its type and not for its
    // number. A read far beyond the end of the memo may be answered with or without an error,
    // hence kAnyReply.
    return {
        {"a read at offset -1", get(kNotes, -1, 10)},
        {"a read of -1 bytes", get(kNotes, 0, -1)},
        {"a read of 2^31-1 bytes", get(kNotes, 0, kMax)},
        {"a read at offset 2^31-1", get(kNotes, kMax, 1), kAnyReply},
        {"a read of field 0", get(0, 0, 10)},
        {"a read of field -1", get(-1, 0, 10)},
        {"a read of field 999", get(999, 0, 10)},
        {"a read of a field that is no BLOB", get(1, 0, 10)},
        {"the size of field 0", size(0)},
        {"the size of field 999", size(999)},
        {"the size of a field that is no BLOB", size(1)},
        {"a write at offset 2^31-1", put(kMax, 1, 1)},
        {"a write ending one past the cap", put(static_cast<int32_t>(kMessageCap), 1, 1)},
        {"a write at offset -1", put(-1, 1, 1)},
        {"a write of -1 bytes", put(0, -1, 0)},
        {"a write of 5 bytes with 3", put(0, 5, 3)},
        {"a truncation to -1", truncate(-1)},
        {"a truncation to 2^31-1", truncate(kMax)},
    };
}

// The table lists of transactions, backups and restores: each name is
// held in a slot of its own, so a list of many empty names must not become
// many slots.
std::vector<CountCase> ListCases(uint32_t database) {
    // count is the number written and sent the number of names that really follow. The fields
    // around the list differ by request: a transaction has the list right after the database
    // handle, and a backup has a text and a byte more than a restore.
    const auto list = [&](uint16_t code, int32_t count, int32_t sent) {
        return Framed(code, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(database);
            if (code != REQUEST_STARTTRANS) w.WriteText("leave.bkp");
            if (code == REQUEST_BACKUP) {
                w.WriteText("");
                w.WriteValue<uint8_t>(0);
            }
            w.WriteValue<int32_t>(count);
            for (int32_t n = 0; n < sent; ++n) w.WriteText("");
            if (code != REQUEST_STARTTRANS) {
                w.WriteBool(false);
                w.WriteBool(false);
            }
        });
    };
    // As many empty names as the message holds.
    const auto many = static_cast<int32_t>((kMessageCap - 1024) / 4);
    std::vector<CountCase> cases;
    for (const uint16_t code : {REQUEST_STARTTRANS, REQUEST_BACKUP, REQUEST_RESTORE}) {
        const std::string name = "list of " + std::to_string(code);
        cases.push_back({name + " of -1", list(code, -1, 0)});
        cases.push_back({name + " of 2^31-1", list(code, kMax, 1)});
        // Count and names agree here, so a check of the count against the bytes sent would pass;
        // an error is expected all the same.
        cases.push_back({name + " of every empty name a message holds", list(code, many, many)});
    }
    return cases;
}

// The SQL text's length, a parameter block's count and a stream's size.
std::vector<CountCase> StatementCases(uint32_t statement, const TReadCursor& leave) {
    const std::string sql = "SELECT * FROM Leave";
    // said goes out ahead of the text itself and need not match it. The text has 19 bytes, so
    // length + 1 announces 20.
    const auto prepare = [&](int32_t said) {
        return Framed(REQUEST_PREPARESTMT, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(statement);
            w.WriteValue<int32_t>(said);
            w.WriteText(sql);
            w.WriteBool(false);
            w.WriteValue<int32_t>(0);
            w.WriteValue<int32_t>(1);
            w.WriteValue<int32_t>(1);
        });
    };
    // No parameters are sent for any count: four flags are all that follows, so 1024 and 2^15-1
    // promise far more than the message holds.
    const auto execute = [&](int16_t count) {
        return Framed(REQUEST_EXECUTESTMT, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(statement);
            w.WriteValue<int16_t>(count);
            for (int n = 0; n < 4; ++n) w.WriteBool(false);
        });
    };
    const auto load = [&](int32_t said, std::size_t sent) {
        return leave.Request(REQUEST_LOADFROMSTREAM, [&](TMessageWriter& w) {
            leave.Cursor.WritePosition(w);
            w.WriteValue<int32_t>(said);
            w.WriteParam(TBytes(sent, 0));
            w.WriteValue<uint8_t>(0);
            w.WriteBool(false);
            w.WriteBool(false);
        });
    };
    const auto length = static_cast<int32_t>(sql.size());
    return {{"an SQL text said to be -1 bytes", prepare(-1)},
            {"an SQL text said to be 2^31-1 bytes", prepare(kMax)},
            {"an SQL text said to be a byte longer", prepare(length + 1)},
            {"a parameter block of -1", execute(-1)},
            {"a parameter block of 1024", execute(1024)},
            {"a parameter block of 2^15-1", execute(INT16_MAX)},
            {"a stream said to be -1 bytes", load(-1, 8)},
            {"a stream said to be 2^31-1 bytes", load(kMax, 8)},
            {"a stream said to be 16 bytes with 8", load(16, 8)}};
}

// The login block's length, on connections of their own: a refused login
// each, never more than two on one connection.
std::vector<std::pair<std::string, TBytes>> LoginCases() {
    // In the 7-byte and the empty block the length is true, so the block itself has to be refused;
    // in the others said and sent differ.
    const auto login = [](int32_t said, std::size_t sent) {
        return Framed(REQUEST_LOGIN, [&](TMessageWriter& w) {
            w.WriteValue<int32_t>(said);
            w.WriteParam(TBytes(sent, 0x41));
        });
    };
    return {{"a login block said to be -1 bytes", login(-1, 8)},
            {"a login block said to be 2^31-1 bytes", login(kMax, 8)},
            {"a login block said to be 16 bytes with 8", login(16, 8)},
            {"a login block of 7 bytes", login(7, 7)},
            {"an empty login block", login(0, 0)},
            {"a login block past the cap", login(static_cast<int32_t>(kMessageCap), 8)}};
}

TEST_F(HardenedServer, CountsAndSizesPastTheirCapsGetAnErrorReply) {
    // Opened before the cases and used again on the last line, to show that nothing in between
    // made the server give it up.
    const auto stalled = Stalled(mainPort);
    TOpenLeave open = OpenLeave();
    const TReadCursor leave = ReadFirst(*open.Cursor);
    TServedCursor absenceCursor(*open.Database, open.Database->NewCursor());
    absenceCursor.Open("Absence");
    const TReadCursor absence = ReadFirst(absenceCursor);
    // Has to stop the test here: CursorCases divides by a record's size, and the requests need a
    // real image to carry.
    ASSERT_FALSE(leave.Record.empty());
    ASSERT_FALSE(absence.Record.empty());

    TReply created = open.Database->remote.Exchange(
        REQUEST_CREATESTMT, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(open.Database->Handle); });
    ASSERT_EQ(created.Code, 0);
    const auto statement = created.Params.ReadValue<uint32_t>();

    // The braces build all four lists before the first request goes out, so every case carries the
    // position and bookmark from this moment, even after earlier cases have moved the cursor on
    // the server.
    for (const auto& cases : {CursorCases(leave), BlobCases(absence), ListCases(open.Database->Handle),
                              StatementCases(statement, leave)}) {
        for (const CountCase& c : cases) {
            SCOPED_TRACE(c.Name);
            // All these cases share one connection, so a case that broke it would make those after
            // it fail too; the first failure in the output is the one to look at.
            const TOutcome outcome = open.Database->remote.SendRaw(c.Bytes);
            EXPECT_TRUE(c.Expected.Holds(outcome)) << Describe(outcome);
        }
    }
    for (const auto& [name, bytes] : LoginCases()) {
        SCOPED_TRACE(name);
        const auto remote = Connected("");
        const TOutcome outcome = remote->SendRaw(bytes);
        // The exact code is asked for, unlike the kErrorReply above: a malformed block must look
        // like any refused login. The valid login after it uses the same connection.
        EXPECT_EQ(outcome, ZELTRA_REMOTEINVLOGIN) << Describe(outcome);
        EXPECT_EQ(remote->Login("bob", "pw"), 0) << "the connection and its session go on";
    }
    // Leave is as it was: no case changed a row.
    EXPECT_EQ(ReadFirst(*open.Cursor).Record, leave.Record);
    ExpectAnotherClientServed();
    EXPECT_TRUE(stalled->SendBytes(TBytes(8, 0)));
}

}  // namespace
}  // namespace zeltra::hardening
