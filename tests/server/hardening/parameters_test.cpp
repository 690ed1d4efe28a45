// Requests whose parameters do not fit what the server reads, sent to the
// program by a logged-in client with a cursor open: each gets an error reply
// and the connection goes on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server/hardening/hardened_server.h"

namespace zeltra::hardening {
namespace {

using TBytes = std::vector<uint8_t>;

// Session parameters by hand: six one-value parameters, the first one's
// length as given.
TBytes SessionParams(int32_t firstLength, int count = 6) {
    // Values are little-endian in rows of two bytes, of which sizes tells how many are sent. Six
    // parameters make 6 * 4 + 8 = 32 payload bytes. A seventh wraps round to the first value and
    // takes the last entry of sizes, so count may not exceed 7.
    const uint8_t values[][2] = {{0}, {0}, {3}, {100, 0}, {0}, {10, 0}};
    const int32_t sizes[] = {1, 1, 1, 2, 1, 2, 1};
    // Only the announced length of the first parameter changes, while one byte is still sent. With
    // 2 the reader would take the first byte of the next prefix as value, and every later prefix
    // would be read one byte late.
    TBytes payload;
    for (int n = 0; n < count; ++n)
        AppendParam(payload, n == 0 ? firstLength : sizes[n],
                    std::span<const uint8_t>(values[n % 6], sizes[n]));
    // Handmade sets the total and payload length from the bytes really built, so the framing is
    // true and only the parameters lie.
    return Handmade(REQUEST_SESSIONPARAMS, payload);
}

// A case that names no outcome must get the ZELTRA_UNCOMPRESS reply; the sound ones say
// Answers(0). Bytes builds the message when the case's turn comes.
struct ParameterCase {
    const char* Name;
    std::function<TBytes()> Bytes;
    TExpected Expected = Answers(ZELTRA_UNCOMPRESS);
};

// All cases share one connection, unlike the framing cases, so each answer also shows that the
// case before it left the connection usable.
TEST_F(HardenedServer, ParametersThatDoNotFitGetAnErrorReply) {
    const auto stalled = Stalled(mainPort);
    TOpenLeave open = OpenLeave();
    TServedCursor& cursor = *open.Cursor;
    // Must come before the copies below: it fetches a real record image and sets the cursor's
    // state, bookmark included, from the reply.
    const TFirstBlock first = ReadFirstBlock(cursor, 1);
    ASSERT_EQ(first.Code, 0);
    const TBytes record = first.Record;
    const TBytes bookmark = cursor.State.Bookmark;
    // The cases subtract one from these sizes, which would wrap round to a huge value if either
    // were empty.
    ASSERT_FALSE(record.empty());
    ASSERT_FALSE(bookmark.empty());

    // A request on the cursor whose record image or bookmark has this size.
    const auto currentRecord = [&](std::size_t size) {
        return Framed(REQUEST_GETCURRECORD, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(cursor.Handle);
            cursor.WritePosition(w);
            TBytes image = record;
            // Cuts the real image or pads it with zero bytes. At the full size it is unchanged,
            // which gives the sound case its message.
            image.resize(size);
            w.WriteParam(image);
            w.WriteBool(false);
        });
    };
    const auto toBookmark = [&](std::size_t size) {
        return Framed(REQUEST_SETTOBOOKMARK, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(cursor.Handle);
            // A copy, so that resizing leaves the real bookmark whole for the other cases.
            TBytes key = bookmark;
            key.resize(size);
            w.WriteParam(key);
            w.WriteBool(false);
            w.WriteBool(false);
        });
    };
    // A find key of this size, compared over the key length that its field
    // count and partial length ask for.
    const auto findKey = [&](std::size_t size, uint16_t partialLength) {
        return Framed(REQUEST_FIND, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(cursor.Handle);
            cursor.WritePosition(w);
            // The real bookmark serves as the key. At its full size with partial length 0 the find
            // must answer 0, so the failing cases differ only in size or partial length.
            TBytes key = bookmark;
            key.resize(size);
            w.WriteParam(key);
            w.WriteValue<int32_t>(1);
            w.WriteBool(false);
            w.WriteValue<uint16_t>(partialLength);
            w.WriteBool(true);
        });
    };
    const std::string longName(256, 'L');
    const ParameterCase cases[] = {
        {"session parameters as a client sends them", [] { return SessionParams(1); }, Answers(0)},
        {"a negative length", [] { return SessionParams(-1); }},
        {"a length of -2^31", [] { return SessionParams(INT32_MIN); }},
        {"a length past the message", [] { return SessionParams(1000); }},
        {"a length of 2^31-1", [] { return SessionParams(0x7FFFFFFF); }},
        {"a one-byte value two bytes long", [] { return SessionParams(2); }},
        {"the last parameter missing", [] { return SessionParams(1, 5); }},
        // Unread trailing parameters are ignored: newer clients send more than older servers read.
        {"one parameter more", [] { return SessionParams(1, 7); }, Answers(0)},
        {"a 256-byte database name",
         [&] { return Framed(REQUEST_OPENDATADIR, [&](TMessageWriter& w) { w.WriteText(longName); }); }},
        {"a 256-byte table name",
         [&] {
             return Framed(REQUEST_OPENCURSOR, [&](TMessageWriter& w) {
                 // A live handle of the session, which leaves the name as the only fault in the
                 // request.
                 w.WriteValue<uint32_t>(cursor.Handle);
                 w.WriteText(longName);
                 w.WriteBool(false);
                 w.WriteBool(false);
             });
         }},
        {"a 3-byte handle",
         [&] {
             return Framed(REQUEST_CREATECURSOR, [&](TMessageWriter& w) {
                 // Handles are sent as four bytes elsewhere. The expected code is the one for a
                 // misfit parameter, not the ZELTRA_REMOTEINVREQUEST that a full-size unknown
                 // handle gets, so the size has to be refused before the value is looked up.
                 const uint8_t handle[3] = {1, 0, 0};
                 w.WriteParam(handle, 3);
             });
         }},
        {"a 5-byte handle",
         [&] {
             return Framed(REQUEST_CREATECURSOR, [&](TMessageWriter& w) {
                 // The first four bytes alone would read as 1, so a reader that ignored the
                 // surplus byte would not give the expected answer for a misfit.
                 const uint8_t handle[5] = {1, 0, 0, 0, 0};
                 w.WriteParam(handle, 5);
             });
         }},
        {"a record as a client sends it", [&] { return currentRecord(record.size()); }, Answers(0)},
        {"a record one byte short", [&] { return currentRecord(record.size() - 1); }},
        {"a record one byte long", [&] { return currentRecord(record.size() + 1); }},
        {"an empty record", [&] { return currentRecord(0); }},
        {"a bookmark as a client sends it", [&] { return toBookmark(bookmark.size()); }, Answers(0)},
        {"a bookmark one byte short", [&] { return toBookmark(bookmark.size() - 1); }},
        {"a bookmark one byte long", [&] { return toBookmark(bookmark.size() + 1); }},
        {"a find key as a client sends it", [&] { return findKey(bookmark.size(), 0); }, Answers(0)},
        {"a find key one byte short", [&] { return findKey(bookmark.size() - 1, 0); }},
        {"a one-byte find key asking for the whole key", [&] { return findKey(1, 255); }},
        {"an empty find key", [&] { return findKey(0, 0); }},
    };
    for (const ParameterCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TOutcome outcome = open.Database->remote.SendRaw(c.Bytes());
        // A close is an empty outcome and holds for neither Answers(0) nor an error code. EXPECT
        // lets the remaining cases run after a failure, with the name traced above telling which
        // one it was.
        EXPECT_TRUE(c.Expected.Holds(outcome)) << Describe(outcome);
    }
    ExpectAnotherClientServed();
    // The stalled message announced 4096 bytes, so these eight fall inside its body and do not
    // complete it.
    EXPECT_TRUE(stalled->SendBytes(TBytes(8, 0)));
}

}  // namespace
}  // namespace zeltra::hardening
