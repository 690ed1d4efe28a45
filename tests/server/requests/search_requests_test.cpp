// Searches, ranges and filters of server cursors driven by hand over the
// loopback, each compared with the same operation on a local cursor over a
// copy of the same files; expression filters arrive as trees, callback
// filters ask the client record by record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/expr/expression_buffer.h"
#include "engine/foundation/core/error_codes.h"
#include "platform/rtl/endian.h"
#include "server/support/served_records.h"

namespace zeltra {
namespace {

using namespace servedtest;

// Entry's Days of a record image: after the header, Name's null byte and 20 characters, its null byte.
int32_t DaysOf(std::span<const uint8_t> record, const TDataCursor& cursor) {
    // A field's offset points at its null byte, so the value starts one byte later; both accessors
    // here rely on that. Days is the second field definition, index 1.
    const TFieldDefinition& days = cursor.FieldDefs()[1];
    return rtl::LoadLE<int32_t>(record.data() + days.Offset() + 1);
}

// Builds the image from zeroed bytes: a null byte of 1 marks the field as holding a value, and a
// name shorter than the field leaves zeros behind it. An empty name is still marked as a value,
// not as null. The copy takes the name's whole length, so callers must pass one that fits the
// field.
std::vector<uint8_t> EntryImage(const TDataCursor& cursor, const std::string& name, int32_t days) {
    std::vector<uint8_t> record(cursor.RecordSize());
    const TFieldDefinition& nameDef = cursor.FieldDefs()[0];
    const TFieldDefinition& daysDef = cursor.FieldDefs()[1];
    record[nameDef.Offset()] = 1;
    std::copy(name.begin(), name.end(), record.begin() + nameDef.Offset() + 1);
    record[daysDef.Offset()] = 1;
    rtl::StoreLE<int32_t>(record.data() + daysDef.Offset() + 1, days);
    return record;
}

// Runs the same operation on two cursors over Entry, one reached by requests and one in this
// process, and takes the local result as the expected one. The state in a reply is put into
// served->State before the next positioned request, so the two cursors have to move in step
// through a whole test.
class ServerSearches : public OneServedCursor {
protected:
    void SetUp() override {
        OneServedCursor::SetUp();
        OpenBoth("Entry");
    }

    // The key of the active index for a record image, built as the client builds it.
    std::vector<uint8_t> KeyOf(const std::vector<uint8_t>& record) const {
        // The length comes from the index that is active on the local cursor, so a test that wants
        // another index calls SetIndex before it builds a key. BuildKey fills a buffer of fixed
        // size, and just the key's own bytes are copied out of it.
        std::vector<uint8_t> key(static_cast<std::size_t>(localCursor->GetKeyLength()));
        TKeyBuffer built{};
        localCursor->BuildKey(record.data(), built.data());
        std::copy_n(built.begin(), key.size(), key.begin());
        return key;
    }
    // A reply of found byte, state and record, compared with the local result.
    void ExpectFound(TReply reply, bool localFound, const std::vector<uint8_t>& localRecord,
                     const std::string& what) {
        // Run the local operation before calling this, since the state compared is the one
        // localCursor has now. The reads follow the order of the reply, and the final AtEnd shows
        // that nothing came after the record. A failed ASSERT leaves this helper but not the test
        // that called it.
        SCOPED_TRACE(what);
        ASSERT_EQ(reply.Code, 0);
        EXPECT_EQ(reply.Params.ReadBool(), localFound);
        served->State = ReadState(reply.Params);
        EXPECT_EQ(served->State, LocalState(*localCursor));
        EXPECT_EQ(Bytes(reply.Params.ReadParam()), localRecord);
        EXPECT_TRUE(reply.Params.AtEnd());
    }
    // Switches both cursors; changing just one would make later keys and states differ for reasons
    // that have nothing to do with the search under test.
    void SetIndex(const std::string& name) {
        TReply reply = served->Send(REQUEST_SETINDEXNAME, [&](TMessageWriter& w) {
            served->WritePosition(w);
            w.WriteText(name);
        });
        ASSERT_EQ(reply.Code, 0);
        served->State = ReadState(reply.Params);
        localCursor->SetIndexName(rtl::ShortString(name));
    }
    // The tree of a filter text as a client sends it, old token classes for old peers.
    std::vector<uint8_t> FilterTree(std::string_view text, bool oldClasses) {
        // The text is compiled by the local cursor, so the server receives a finished tree and no
        // filter text. The conversion for old peers changes the tree in place and so must come
        // before it is written out.
        ExpressionHolder tree = localCursor->PrepareFilterExpression(text, {});
        if (oldClasses) ExpressionToOldTokenClasses(tree.get());
        std::vector<uint8_t> buffer;
        // The writer's return value becomes the buffer's size, so tree.size() is exactly the
        // length that AddExpressionFilter announces.
        buffer.resize(WriteExpressionToBuffer(tree.get(), buffer));
        return buffer;
    }
    // 720 on a cursor: the filter's handle.
    uint32_t AddExpressionFilter(TServedCursor& cursor, const std::vector<uint8_t>& tree, int64_t version) {
        // The length goes ahead of the tree as a number of its own. Peers below 41100 send one
        // flag more: 40500 and 40600 write four booleans, 43000 writes three. The version passed
        // must therefore be that of the connection the cursor belongs to, or the server reads the
        // flags out of step.
        TReply reply = cursor.Send(REQUEST_ADDEXPRFILTER, [&](TMessageWriter& w) {
            w.WriteValue<int32_t>(static_cast<int32_t>(tree.size()));
            w.WriteParam(tree);
            w.WriteBool(true);
            w.WriteBool(false);
            if (version < 41100) w.WriteBool(false);
            w.WriteBool(false);
        });
        // EXPECT and not ASSERT, because a gtest ASSERT can only be used in a function that
        // returns void.
        EXPECT_EQ(reply.Code, 0);
        const auto handle = reply.Params.ReadValue<uint32_t>();
        EXPECT_LE(reply.Params.ReadValue<uint8_t>(), 2);
        return handle;
    }
    // Activating, deactivating and dropping share this layout: position, then handle. The reply is
    // returned unread, as its content depends on the request.
    TReply FilterRequest(TServedCursor& cursor, uint16_t code, uint32_t filter) {
        return cursor.Send(code, [&](TMessageWriter& w) {
            cursor.WritePosition(w);
            w.WriteValue<uint32_t>(filter);
        });
    }
    // Answers each filter callback with Accept until the request's own reply comes.
    TReply AnswerCallbacks(TServedDatabase& database, TReply reply,
                           const std::function<bool(std::span<const uint8_t>, int32_t)>& accept) {
        // A reply with the callback code is a question, not a result: it carries a record and its
        // number, and the server waits for a yes or no. After each answer the next message is
        // either another question or the reply to the original request, which is returned with its
        // parameters unread. A reply that is no callback passes straight through.
        TWireClient& client = database.remote.Client();
        while (reply.Code == ZELTRA_REMOTECALLBACK) {
            // The record is copied out of the reply first, because accept may send requests of its
            // own over the same connection before the answer goes out.
            const std::vector<uint8_t> record = Bytes(reply.Params.ReadParam());
            const auto recordNo = reply.Params.ReadValue<int32_t>();
            // Accept runs after BeginCallbackAnswer has returned and before the answer is sent, so
            // a request made inside accept travels while this answer is merely begun.
            client.BeginCallbackAnswer().WriteBool(accept(record, recordNo));
            client.SendCallbackAnswer();
            uint16_t callbackType = 0;
            client.ReceiveReply(callbackType);
            reply = TReply{client.ReplyCode(), client.Reply()};
        }
        return reply;
    }
    // Every record the cursor shows, read in one block from the start; a
    // callback filter tested again on the way is answered by Accept.
    std::vector<uint8_t> AllRecords(TServedCursor& cursor,
                                    const std::function<bool(std::span<const uint8_t>, int32_t)>& accept) {
        // Asking for ten records more than the table holds lets one block take them all. Callbacks
        // are answered on db, so the cursor must belong to that connection. The call also replaces
        // the cursor's state, and the result is the raw block, fit for comparing byte by byte.
        TReply reply =
            AnswerCallbacks(*db,
                            cursor.Send(REQUEST_READFIRSTRECORDBLOCK,
                                        [](TMessageWriter& w) { w.WriteValue<int32_t>(kEntries + 10); }),
                            accept);
        EXPECT_EQ(reply.Code, 0);
        reply.Params.ReadValue<uint16_t>();
        cursor.State = ReadState(reply.Params);
        reply.Params.ReadValue<int32_t>();
        return Bytes(reply.Params.ReadParam());
    }
};

TEST_F(ServerSearches, FindsExactNearestAndPartialAsTheLocalCursor) {
    // No expected outcome is listed, since the local cursor supplies it. E03005 sorts directly
    // behind E0300, which separates exact from nearest searches; a partial of 3 is the length of
    // E04; X and A lie beyond either end of names that begin with E.
    struct Case {
        std::string name;
        int32_t fieldCount;
        bool nearest;
        uint16_t partial;
    };
    const std::vector<Case> cases = {
        {"E0300", 0, false, 0}, {"E0300", 0, true, 0}, {"E03005", 0, false, 0}, {"E03005", 0, true, 0},
        {"E04", 0, false, 3},   {"E04", 0, true, 3},   {"X", 0, true, 0},       {"A", 0, false, 0},
    };
    const std::size_t size = localCursor->RecordSize();
    for (const Case& c : cases) {
        const std::vector<uint8_t> key = KeyOf(EntryImage(*localCursor, c.name, 0));
        for (bool recordWanted : {true, false}) {
            TReply reply = served->Send(REQUEST_FIND, [&](TMessageWriter& w) {
                served->WritePosition(w);
                w.WriteParam(key);
                w.WriteValue<int32_t>(c.fieldCount);
                w.WriteBool(c.nearest);
                w.WriteValue<uint16_t>(c.partial);
                w.WriteBool(recordWanted);
            });
            // An empty buffer is the local counterpart of asking for no record, so both sides run
            // the same kind of search.
            std::vector<uint8_t> record(recordWanted ? size : 0);
            const bool found =
                localCursor->FindKey(true, key.data(), c.fieldCount, c.nearest, c.partial, record);
            if (recordWanted) {
                ExpectFound(reply, found, record, c.name);
            } else {
                ASSERT_EQ(reply.Code, 0);
                EXPECT_EQ(reply.Params.ReadBool(), found);
                served->State = ReadState(reply.Params);
                EXPECT_TRUE(reply.Params.AtEnd()) << "no record image when none is asked for";
            }
        }
    }
}

TEST_F(ServerSearches, LocatesOnTwoFieldsWithoutCaseAsTheLocalCursor) {
    const std::vector<int16_t> fields = {1, 2};
    for (int32_t n : {42, 599, 7}) {
        std::string name = EntryName(n);
        // Lowering the first letter means that a search that minds case would miss the entry.
        name[0] = 'e';
        // Days is worked out from the entry's number: 42 gives 1554 % 50 = 4, 599 gives 13 and 7
        // gives 9. Both fields take part in the search, so a wrong Days would miss the row even
        // with the right name.
        const std::vector<uint8_t> values = EntryImage(*localCursor, name, n * 37 % 50);
        TReply reply = served->Send(REQUEST_LOCATE, [&](TMessageWriter& w) {
            served->WritePosition(w);
            w.WriteValue<int16_t>(2);
            // The field list has a fixed size of 256 bytes, room for 128 numbers of two bytes. The
            // count sent before it tells how many are meant; the rest stay zero.
            std::vector<uint8_t> list(256);
            rtl::StoreLE<int16_t>(list.data(), 1);
            rtl::StoreLE<int16_t>(list.data() + 2, 2);
            w.WriteParam(list);
            w.WriteParam(values);
            w.WriteBool(true);
            w.WriteValue<uint16_t>(0);
            w.WriteBool(true);
        });
        std::vector<uint8_t> record(localCursor->RecordSize());
        const bool found = localCursor->Locate(fields, values.data(), true, 0, record);
        ExpectFound(reply, found, record, name);
    }
}

TEST_F(ServerSearches, RangesSetAndResetCountAsTheLocalCursor) {
    SetIndex("ByDays");
    // Built after SetIndex, so these are ByDays keys. The field count of 1 sent with each bound
    // limits the comparison to the index's first field.
    const std::vector<uint8_t> low = KeyOf(EntryImage(*localCursor, "", 10));
    const std::vector<uint8_t> high = KeyOf(EntryImage(*localCursor, "", 20));
    TReply reply = served->Send(REQUEST_SETRANGE, [&](TMessageWriter& w) {
        served->WritePosition(w);
        w.WriteParam(low);
        w.WriteValue<int32_t>(1);
        w.WriteParam(high);
        w.WriteValue<int32_t>(1);
    });
    ASSERT_EQ(reply.Code, 0);
    served->State = ReadState(reply.Params);
    localCursor->SetRange(true, low.data(), 1, high.data(), 1);
    EXPECT_EQ(served->State, LocalState(*localCursor));
    // Both bounds belong to the range, so 10 to 20 is eleven values; 600 entries, for example,
    // would give 11 * 600 / 50 = 132.
    EXPECT_EQ(served->State.Count, 11 * kEntries / 50) << "Days 10 to 20 of fifty values";
    reply = served->Send(REQUEST_RESETRANGE, [&](TMessageWriter& w) { served->WritePosition(w); });
    ASSERT_EQ(reply.Code, 0);
    served->State = ReadState(reply.Params);
    localCursor->ResetRange();
    EXPECT_EQ(served->State, LocalState(*localCursor));
    EXPECT_EQ(served->State.Count, kEntries);
}

TEST_F(ServerSearches, AnExpressionFilterAndACallbackFilterShowTheSameRows) {
    const uint32_t expression = AddExpressionFilter(*served, FilterTree("Days < 10", false), 43000);
    TReply reply = FilterRequest(*served, REQUEST_ACTIVATEFILTER, expression);
    ASSERT_EQ(reply.Code, 0);
    // The evaluation time stands before the state and must be read even though it is not used, or
    // ReadState would start at the wrong byte.
    reply.Params.ReadValue<double>();
    served->State = ReadState(reply.Params);
    EXPECT_EQ(served->State.Count, 10 * kEntries / 50);
    // The same condition as the filter text, tested on the raw record, so both filters should pass
    // the same rows.
    const auto fewDays = [&](std::span<const uint8_t> record, int32_t) {
        return DaysOf(record, *localCursor) < 10;
    };
    const std::vector<uint8_t> byExpression = AllRecords(*served, fewDays);
    // The expression filter has to go before the callback filter is tried; left active, it would
    // take part in the second result. Dropping it again shows that its handle died with it.
    reply = FilterRequest(*served, REQUEST_DROPFILTER, expression);
    ASSERT_EQ(reply.Code, 0);
    EXPECT_EQ(FilterRequest(*served, REQUEST_DROPFILTER, expression).Code, ZELTRA_NOSUCHFILTER);

    TReply added = served->Send(REQUEST_ADDCALLBACKFILTER, [](TMessageWriter& w) {
        w.WriteBool(false);
        w.WriteBool(false);
    });
    ASSERT_EQ(added.Code, 0);
    const auto callback = added.Params.ReadValue<uint32_t>();
    int32_t asked = 0;
    reply = AnswerCallbacks(*db, FilterRequest(*served, REQUEST_ACTIVATEFILTER, callback),
                            [&](std::span<const uint8_t> record, int32_t recordNo) {
                                ++asked;
                                return fewDays(record, recordNo);
                            });
    ASSERT_EQ(reply.Code, 0);
    // A lower bound only, because a record may be asked about more than once.
    EXPECT_GE(asked, kEntries) << "every record is asked about";
    reply.Params.ReadValue<double>();
    served->State = ReadState(reply.Params);
    EXPECT_EQ(served->State.Count, 10 * kEntries / 50);
    EXPECT_EQ(AllRecords(*served, fewDays), byExpression);
    reply = FilterRequest(*served, REQUEST_DEACTIVATEFILTER, callback);
    ASSERT_EQ(reply.Code, 0);
    // Deactivating brings all rows back, and its reply starts with the state, with no time before
    // it.
    EXPECT_EQ(ReadState(reply.Params).Count, kEntries);
}

TEST_F(ServerSearches, AFilterHandleNamesOnlyALiveFilterOfItsOwnCursor) {
    const std::vector<uint8_t> tree = FilterTree("Days < 10", false);
    const uint32_t first = AddExpressionFilter(*served, tree, 43000);
    const uint32_t second = AddExpressionFilter(*served, tree, 43000);
    TServedCursor other(*db, db->NewCursor());
    other.Open("Entry");
    const uint32_t othersFilter = AddExpressionFilter(other, tree, 43000);
    // The handle is live, but on another cursor of the same connection, and that is enough for it
    // to be refused.
    EXPECT_EQ(FilterRequest(*served, REQUEST_ACTIVATEFILTER, othersFilter).Code, ZELTRA_NOSUCHFILTER);

    // Handle 0 stands for all filters of the cursor, so both earlier handles must be refused
    // afterwards.
    ASSERT_EQ(FilterRequest(*served, REQUEST_DROPFILTER, 0).Code, 0) << "drop every filter";
    for (const uint32_t gone : {first, second})
        EXPECT_EQ(FilterRequest(*served, REQUEST_ACTIVATEFILTER, gone).Code, ZELTRA_NOSUCHFILTER);
    // A new filter may take a dropped one's memory; the old handles still name nothing.
    const uint32_t third = AddExpressionFilter(*served, tree, 43000);
    EXPECT_EQ(FilterRequest(*served, REQUEST_DROPFILTER, first).Code, ZELTRA_NOSUCHFILTER);
    EXPECT_EQ(FilterRequest(*served, REQUEST_ACTIVATEFILTER, third).Code, 0);

    // The same cursor is closed and opened again on the same table, so only the closing can have
    // ended the filter.
    ASSERT_EQ(other.Send(REQUEST_CLOSECURSOR).Code, 0);
    other.Open("Entry");
    EXPECT_EQ(FilterRequest(other, REQUEST_ACTIVATEFILTER, othersFilter).Code, ZELTRA_NOSUCHFILTER)
        << "a closed cursor's filters are gone with their handles";
}

TEST_F(ServerSearches, AnOldClientsTreeFiltersAsANewOnesAndGetsNoEvaluationTime) {
    struct Case {
        int64_t version;
        bool time;
    };
    // The versions fall on either side of two changes: 40500 sends old token classes and gets no
    // time, 40600 gets the time but still sends the extra flag, and 43000 has neither old form.
    for (const Case& c : {Case{40500, false}, Case{40600, true}, Case{43000, true}}) {
        SCOPED_TRACE(c.version);
        // The user's connections are two: the last peer's must have gone.
        ASSERT_TRUE(WaitUntil([&] { return server->GetConnectedSessionCount() == 1; }));
        TServedDatabase peer(clientEngine, Port(), "bob", "pw", c.version);
        TServedCursor cursor(peer, peer.NewCursor());
        cursor.Open("Entry");
        const std::vector<uint8_t> tree =
            FilterTree("(Days >= 5 AND Days < 8) OR Name = 'E0001'", c.version <= 40500);
        const uint32_t filter = AddExpressionFilter(cursor, tree, c.version);
        TReply reply = FilterRequest(cursor, REQUEST_ACTIVATEFILTER, filter);
        ASSERT_EQ(reply.Code, 0);
        if (c.time) {
            EXPECT_GE(reply.Params.ReadValue<double>(), 0.0);
        }
        cursor.State = ReadState(reply.Params);
        EXPECT_TRUE(reply.Params.AtEnd());
        // Days 5, 6 and 7 are three of the fifty values, and E0001 adds one row. The sum holds
        // only while E0001's own Days lies outside 5 to 7; otherwise the OR would count it once.
        EXPECT_EQ(cursor.State.Count, 3 * kEntries / 50 + 1);
    }
}

TEST_F(ServerSearches, MalformedSearchParametersAreRefused) {
    const std::vector<uint8_t> record(localCursor->RecordSize());
    const auto locate = [&](int16_t count, int16_t field) {
        return served
            ->Send(REQUEST_LOCATE,
                   [&](TMessageWriter& w) {
                       served->WritePosition(w);
                       w.WriteValue<int16_t>(count);
                       std::vector<uint8_t> list(256);
                       // All 128 places hold the same number, so whatever count is sent, the
                       // fields it covers are the one under test.
                       for (int n = 0; n < 128; ++n) rtl::StoreLE<int16_t>(list.data() + 2 * n, field);
                       w.WriteParam(list);
                       w.WriteParam(record);
                       w.WriteBool(false);
                       w.WriteValue<uint16_t>(0);
                       w.WriteBool(false);
                   })
            .Code;
    };
    EXPECT_EQ(locate(129, 1), ZELTRA_REMOTEUNKNOWN) << "129 fields";
    EXPECT_EQ(locate(-1, 1), ZELTRA_REMOTEUNKNOWN);
    EXPECT_EQ(locate(1, 3), ZELTRA_REMOTEUNKNOWN) << "a field the cursor does not have";
    EXPECT_EQ(locate(1, 0), ZELTRA_REMOTEUNKNOWN);
    // The largest count that fits the list is accepted. Code 0 says only that the request was
    // valid; whether a row was found is a separate value in the reply.
    EXPECT_EQ(locate(128, 1), 0) << "128 fields";

    const std::vector<uint8_t> shortKey(served->State.Bookmark.size() - 1);
    TReply find = served->Send(REQUEST_FIND, [&](TMessageWriter& w) {
        served->WritePosition(w);
        w.WriteParam(shortKey);
        w.WriteValue<int32_t>(0);
        w.WriteBool(false);
        w.WriteValue<uint16_t>(0);
        w.WriteBool(false);
    });
    EXPECT_EQ(find.Code, ZELTRA_UNCOMPRESS) << "a key one byte short";

    std::vector<uint8_t> tree = FilterTree("Days < 10", false);
    // The announced length is separate from the bytes, so the two can be made to disagree. The
    // three flags are the layout of peers from 41100 on.
    const auto addFilter = [&](int32_t announced, const std::vector<uint8_t>& bytes) {
        return served
            ->Send(REQUEST_ADDEXPRFILTER,
                   [&](TMessageWriter& w) {
                       w.WriteValue<int32_t>(announced);
                       w.WriteParam(bytes);
                       w.WriteBool(true);
                       w.WriteBool(false);
                       w.WriteBool(false);
                   })
            .Code;
    };
    EXPECT_EQ(addFilter(static_cast<int32_t>(tree.size()) + 1, tree), ZELTRA_REMOTEUNKNOWN);
    // Here length and bytes agree and the tree itself is incomplete. Any error will do, as the
    // test does not fix which one.
    EXPECT_NE(
        addFilter(static_cast<int32_t>(tree.size()) - 1, std::vector<uint8_t>(tree.begin(), tree.end() - 1)),
        0)
        << "a tree cut short";
    // The opposite case: a whole tree with one byte left over, correctly announced, is refused
    // too.
    std::vector<uint8_t> longer = tree;
    longer.push_back(0);
    EXPECT_EQ(addFilter(static_cast<int32_t>(longer.size()), longer), ZELTRA_REMOTEUNKNOWN);
    EXPECT_EQ(FilterRequest(*served, REQUEST_ACTIVATEFILTER, 987654).Code, ZELTRA_NOSUCHFILTER);
}

TEST_F(ServerSearches, ARequestDuringACallbackWaitIsServedAndADroppedClientCrashesNothing) {
    TServedCursor other(*db, db->NewCursor());
    other.Open("Leave");
    TReply added = served->Send(REQUEST_ADDCALLBACKFILTER, [](TMessageWriter& w) {
        w.WriteBool(false);
        w.WriteBool(false);
    });
    const auto filter = added.Params.ReadValue<uint32_t>();
    bool servedInside = false;
    TReply reply = AnswerCallbacks(*db, FilterRequest(*served, REQUEST_ACTIVATEFILTER, filter),
                                   [&](std::span<const uint8_t>, int32_t recordNo) {
                                       // A full request and reply on another cursor of the same
                                       // connection take place while the server still waits for
                                       // the answer about record 1.
                                       if (recordNo == 1) {
                                           TReply inside = other.Send(REQUEST_SETTOEND);
                                           servedInside = inside.Code == 0 && ReadState(inside.Params).Eof;
                                       }
                                       return true;
                                   });
    ASSERT_EQ(reply.Code, 0);
    EXPECT_TRUE(servedInside);

    // A second client drops at its first callback: the evaluation rejects the rest and ends.
    TServedDatabase leaving(clientEngine, Port(), "bob", "pw");
    TServedCursor gone(leaving, leaving.NewCursor());
    gone.Open("Entry");
    TReply second = gone.Send(REQUEST_ADDCALLBACKFILTER, [](TMessageWriter& w) {
        w.WriteBool(false);
        w.WriteBool(false);
    });
    const auto secondFilter = second.Params.ReadValue<uint32_t>();
    // Sent without AnswerCallbacks on purpose: the question stays open, so the drop below hits the
    // server in the middle of the evaluation.
    EXPECT_EQ(FilterRequest(gone, REQUEST_ACTIVATEFILTER, secondFilter).Code, ZELTRA_REMOTECALLBACK);
    leaving.remote.Drop();
    // One session left means the server has ended the dropped one; only then does checking the
    // first client say anything about the aftermath.
    ASSERT_TRUE(WaitUntil([&] { return server->GetConnectedSessionCount() == 1; }));
    Move(*served, REQUEST_SETTOBEGIN);
    EXPECT_EQ(served->State.Count, kEntries) << "the first client's filter and cursor are as they were";
}

}  // namespace
}  // namespace zeltra
