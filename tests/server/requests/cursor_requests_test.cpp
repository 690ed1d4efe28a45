// Server cursors driven by hand over the loopback, each step compared with a
// local cursor on a copy of the same files: the state every reply carries
// (record number, physical record, counts, bookmark, cracks) and the
// records must be the local cursor's, after every step.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/files/index_file_header.h"
#include "server/support/served_cursors.h"
#include "storage/support/process_probes.h"

namespace zeltra {
namespace {

using namespace servedtest;

// ---- The comparison table -----------------------------------------------------------------

enum class TStep : uint8_t {
    Begin,
    End,
    Next,
    Prior,
    RecNo,
    // The client moves back to the Arg-th record of the last multi-record reply on its own.
    Within,
    FirstBlock,
    LastBlock,
    NextBlock,
    PriorBlock,
    // Arg is the record number the block starts at.
    AbsoluteBlock,
    // The block Arg records on from the saved bookmark.
    BookmarkBlock,
    SaveBookmark,
    GotoBookmark,
    Index,
    Refresh,
};

// One row of the table. Arg is read by Within, RecNo, AbsoluteBlock and BookmarkBlock, Count by
// Next, Prior and the block steps, and Name by Index alone; the other steps ignore all three. So
// {AbsoluteBlock, 300, 50} asks for fifty records from record 300.
struct TRow {
    TStep Step;
    int32_t Arg = 0;
    int32_t Count = 0;
    std::string Name;
};

// Applies each step to both cursors and keeps the client's side of the position in served_.State.
// It holds references, so both cursors must outlive it, and they must stand at the same place
// before the first Run, since every later comparison builds on the step before.
class TComparison {
public:
    TComparison(TServedCursor& served, TDataCursor& local) : served_(served), local_(local) {}

    // Carries out one row on both sides, then compares the whole state, even for steps that send
    // nothing. A fatal assertion inside Move, Records or Block leaves that helper only, so Run
    // still goes on to the comparison at its end.
    void Run(const TRow& row, const std::string& label) {
        SCOPED_TRACE(label);
        switch (row.Step) {
            case TStep::Begin:
            case TStep::End:
                Move(row.Step == TStep::Begin ? REQUEST_SETTOBEGIN : REQUEST_SETTOEND, nullptr);
                row.Step == TStep::Begin ? local_.SetToBegin() : local_.SetToEnd();
                break;
            case TStep::RecNo:
                Move(REQUEST_SETTORECNO, [&](TMessageWriter& w) { w.WriteValue<int32_t>(row.Arg); });
                local_.SetToRecordNumber(row.Arg);
                break;
            case TStep::Refresh:
                // The position the client holds travels with the request, so the refresh starts
                // from served_.State and not from wherever the server's cursor was last left.
                Move(REQUEST_REFRESH, [&](TMessageWriter& w) { served_.WritePosition(w); });
                local_.Refresh();
                break;
            case TStep::Index:
                Move(REQUEST_SETINDEXNAME, [&](TMessageWriter& w) {
                    served_.WritePosition(w);
                    w.WriteText(row.Name);
                });
                local_.SetIndexName(rtl::ShortString(row.Name));
                break;
            case TStep::Next:
            case TStep::Prior:
                Records(row.Step == TStep::Next, row.Count);
                break;
            case TStep::Within: {
                // Arg counts from 1 and must not exceed the groups of the last Next or Prior.
                // Block steps leave lastGroups_ alone, so a Within after a block still refers to
                // that earlier reply.
                ASSERT_GE(lastGroups_.size(), static_cast<std::size_t>(row.Arg));
                // No request is sent here: only the client's state moves. The server learns of it
                // when the next Records call writes the position, which is what a Within followed
                // by a Next or Prior puts to the test.
                served_.State = lastGroups_[row.Arg - 1];
                // The local cursor has no such client copy and has to be moved for real, or the
                // comparison below and all later rows would start from different records.
                ASSERT_TRUE(local_.SetToBookmark(served_.State.Bookmark.data(), false, false));
                break;
            }
            case TStep::SaveBookmark:
                // The bytes come from the served cursor and are later given to both sides, so a
                // bookmark made by the server must also be good for the local cursor.
                saved_ = served_.State.Bookmark;
                break;
            case TStep::GotoBookmark: {
                TReply reply = served_.Send(REQUEST_SETTOBOOKMARK, [&](TMessageWriter& w) {
                    w.WriteParam(saved_);
                    w.WriteBool(false);
                    w.WriteBool(false);
                });
                ASSERT_EQ(reply.Code, 0);
                // The found flag stands before the state in this reply, so it has to be read
                // first.
                const bool found = reply.Params.ReadBool();
                served_.State = ReadState(reply.Params);
                EXPECT_EQ(found, local_.SetToBookmark(saved_.data(), false, false));
                EXPECT_TRUE(found);
                break;
            }
            // All the block steps land here; Block picks the request by row.Step.
            default:
                Block(row);
                break;
        }
        EXPECT_EQ(served_.State, LocalState(local_));
    }

private:
    // For the requests whose reply starts with the state and has no result code of its own. The
    // new state replaces the client's, so the next position written is the one the server just
    // reported.
    void Move(uint16_t code, const std::function<void(TMessageWriter&)>& params) {
        TReply reply = served_.Send(code, params);
        ASSERT_EQ(reply.Code, 0);
        served_.State = ReadState(reply.Params);
    }

    // Fetches count records with one request while the local cursor makes count single steps. The
    // reply holds a group for each record, made of result, state and record image, and it ends
    // early after the first group whose result is not 0.
    void Records(bool forward, int32_t count) {
        TReply reply =
            served_.Send(forward ? REQUEST_GETNEXTRECORD : REQUEST_GETPRIORRECORD, [&](TMessageWriter& w) {
                served_.WritePosition(w);
                w.WriteValue<int32_t>(count);
            });
        ASSERT_EQ(reply.Code, 0);
        // Within may only reach the groups of the latest reply, so those of the one before go
        // first.
        lastGroups_.clear();
        // One buffer serves all groups. When the local step reports the end, the last image is
        // compared with whatever that call left in the buffer.
        std::vector<uint8_t> record(local_.RecordSize());
        for (int32_t group = 1; group <= count; ++group) {
            const auto result = reply.Params.ReadValue<uint16_t>();
            served_.State = ReadState(reply.Params);
            // The group that ends the run is kept as well, so its state counts as one of the
            // places Within can go back to.
            lastGroups_.push_back(served_.State);
            const std::vector<uint8_t> image = Bytes(reply.Params.ReadParam());
            const uint16_t localResult =
                forward ? local_.GetNextRecord(record.data()) : local_.GetPriorRecord(record.data());
            EXPECT_EQ(result, localResult) << "group " << group;
            EXPECT_EQ(served_.State, LocalState(local_)) << "group " << group;
            EXPECT_EQ(image, record) << "group " << group;
            // Nothing may follow a result other than 0. With three records left and a count of 5,
            // the loop reads 0, 0, 0 and the end code, then stops at group 4; the check below
            // proves that group 5 was not sent.
            if (result != 0) break;
        }
        EXPECT_TRUE(reply.Params.AtEnd()) << "no group after the first that is not 0";
    }

    // Reads a block locally, then the same block from the server, and compares result, count,
    // records and bookmarks. The state is only stored here; Run compares it afterwards.
    void Block(const TRow& row) {
        const int32_t size = local_.RecordSize();
        const int32_t keyLength = local_.GetKeyLength();
        // A copy, because the local read is handed this variable and it is taken afterwards as the
        // number of records read. The request below must still carry row.Count, the number asked
        // for.
        int32_t count = row.Count;
        // Both buffers have room for the full count asked for, since the local read may fill all
        // of it; they are cut to size after the call.
        std::vector<uint8_t> records(static_cast<std::size_t>(count * size));
        std::vector<uint8_t> bookmarks(static_cast<std::size_t>(count * keyLength));
        uint16_t code = 0;
        uint16_t localResult = 0;
        // Writes what a request carries ahead of the count, and stays empty for the first, last,
        // next and prior blocks. It captures by reference, which is fine as it is called before
        // Block returns.
        std::function<void(TMessageWriter&)> params;
        switch (row.Step) {
            case TStep::FirstBlock:
                code = REQUEST_READFIRSTRECORDBLOCK;
                localResult = local_.ReadFirstRecordBlock(count, records.data(), bookmarks.data());
                break;
            case TStep::LastBlock:
                code = REQUEST_READLASTRECORDBLOCK;
                localResult = local_.ReadLastRecordBlock(count, records.data(), bookmarks.data());
                break;
            case TStep::NextBlock:
                code = REQUEST_READNEXTRECORDBLOCK;
                localResult = local_.ReadNextRecordBlock(count, records.data(), bookmarks.data());
                break;
            case TStep::PriorBlock:
                code = REQUEST_READPRIORRECORDBLOCK;
                localResult = local_.ReadPriorRecordBlock(count, records.data(), bookmarks.data());
                break;
            case TStep::AbsoluteBlock:
                code = REQUEST_READABSOLUTERECORDBLOCK;
                params = [&](TMessageWriter& w) { w.WriteValue<int32_t>(row.Arg); };
                localResult =
                    local_.ReadAbsoluteRecordBlock(row.Arg, count, records.data(), bookmarks.data());
                break;
            // BookmarkBlock is the one step left. It needs an earlier SaveBookmark row, and its
            // offset, bookmark and flag go out in this order before the count.
            default:
                code = REQUEST_READBOOKMARKRECORDBLOCK;
                params = [&](TMessageWriter& w) {
                    w.WriteValue<int32_t>(row.Arg);
                    w.WriteParam(saved_);
                    w.WriteBool(false);
                };
                localResult = local_.ReadBookmarkRecordBlock(row.Arg, saved_.data(), records.data(),
                                                             bookmarks.data(), count, false);
                break;
        }
        // The count comes last in all six block requests, so the step's own parameters, if there
        // are any, are written first.
        TReply reply = served_.Send(code, [&](TMessageWriter& w) {
            if (params) params(w);
            w.WriteValue<int32_t>(row.Count);
        });
        ASSERT_EQ(reply.Code, 0);
        // The reads follow the layout of the reply: result, state, count, records, bookmarks.
        // Taking them in another order would misread every value after the first.
        EXPECT_EQ(reply.Params.ReadValue<uint16_t>(), localResult);
        served_.State = ReadState(reply.Params);
        EXPECT_EQ(reply.Params.ReadValue<int32_t>(), count);
        // Trims the local buffers to the records really read, as the reply carries no padding. If
        // 50 were asked for and 3 came, they shrink from 50 to 3 records and 3 bookmarks; without
        // this the unused tail would make the vectors differ.
        records.resize(static_cast<std::size_t>(count * size));
        bookmarks.resize(static_cast<std::size_t>(count * keyLength));
        EXPECT_EQ(Bytes(reply.Params.ReadParam()), records);
        EXPECT_EQ(Bytes(reply.Params.ReadParam()), bookmarks);
    }

    TServedCursor& served_;
    TDataCursor& local_;
    // The states of the last Next or Prior reply in order, the first group at index 0.
    std::vector<TCursorState> lastGroups_;
    // Empty until a SaveBookmark row has run; GotoBookmark and BookmarkBlock rows must come after
    // one.
    std::vector<uint8_t> saved_;
};

TEST_F(ServerCursors, EveryStepLeavesTheServedCursorWhereTheLocalOneIs) {
    TServedDatabase db(clientEngine, Port(), "bob", "pw");
    TServedCursor served(db, db.NewCursor());
    served.Open("Entry");
    std::unique_ptr<TDataCursor> localCursor = LocalCursor("Entry");
    // Checked before any step, because a difference at the open would show up again in every row.
    EXPECT_EQ(served.State, LocalState(*localCursor)) << "after the open";
    EXPECT_EQ(served.ActiveIndex, 0);
    TComparison comparison(served, *localCursor);
    // The order of the rows matters, as each starts where the one before ended. From the
    // beginning, 1, 5 and 50 records lead to the 56th; Within 20 then goes back to the 20th of the
    // last fifty, the 26th record, and Prior must give the 25th. A bookmark is saved anew after
    // the change to ByDays, so each one is used only under the index it was saved in.
    const std::vector<TRow> rows = {
        {TStep::Begin},
        {TStep::Next, 0, 1},
        {TStep::Next, 0, 5},
        {TStep::Next, 0, 50},
        // Back inside the fifty records received, then the server is asked again.
        {TStep::Within, 20},
        {TStep::Prior, 0, 1},
        {TStep::Next, 0, 5},
        {TStep::End},
        {TStep::Prior, 0, 1},
        {TStep::Prior, 0, 5},
        {TStep::Prior, 0, 50},
        {TStep::Within, 3},
        {TStep::Next, 0, 50},
        {TStep::SaveBookmark},
        {TStep::FirstBlock, 0, 1},
        {TStep::FirstBlock, 0, 50},
        {TStep::NextBlock, 0, 50},
        {TStep::PriorBlock, 0, 50},
        {TStep::FirstBlock, 0, 500},
        {TStep::NextBlock, 0, 500},
        {TStep::LastBlock, 0, 1},
        {TStep::LastBlock, 0, 50},
        {TStep::LastBlock, 0, 500},
        {TStep::PriorBlock, 0, 500},
        {TStep::AbsoluteBlock, 1, 1},
        {TStep::AbsoluteBlock, 300, 50},
        {TStep::AbsoluteBlock, 450, 500},
        {TStep::BookmarkBlock, 1, 1},
        {TStep::BookmarkBlock, 10, 50},
        {TStep::BookmarkBlock, 2, 500},
        {TStep::GotoBookmark},
        {TStep::Next, 0, 5},
        {TStep::RecNo, 250},
        {TStep::RecNo, kEntries + 5},
        {TStep::Index, 0, 0, "ByDays"},
        {TStep::Begin},
        {TStep::Next, 0, 50},
        {TStep::Within, 7},
        {TStep::Next, 0, 5},
        {TStep::SaveBookmark},
        {TStep::LastBlock, 0, 50},
        {TStep::BookmarkBlock, 1, 50},
        {TStep::GotoBookmark},
        {TStep::Index, 0, 0, ""},
        {TStep::Next, 0, 5},
        {TStep::Refresh},
        {TStep::FirstBlock, 0, 0},
    };
    // The label counts from 0, so "row 0" in a failure is the first Begin.
    for (std::size_t i = 0; i < rows.size(); ++i) comparison.Run(rows[i], "row " + std::to_string(i));
}

// The append is made by a helper process with its own cursor, so neither the server nor this
// process takes part in it; the served cursor can only learn of the record from the files.
TEST_F(ServerCursors, ARefreshShowsWhatAnotherProcessAppended) {
    TServedDatabase db(clientEngine, Port(), "bob", "pw");
    TServedCursor served(db, db.NewCursor());
    served.Open("Entry");
    ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
    // The helper needs the folder open before the cursor and the cursor before the append, and
    // each answer is awaited, so the record is written before the refresh is sent.
    ASSERT_EQ(other.Ask("open " + dataFolder), "ok");
    ASSERT_EQ(other.Ask("opencursor Entry"), "ok");
    ASSERT_EQ(other.Ask("append Z9999 4"), "ok");
    TReply reply = served.Send(REQUEST_REFRESH, [&](TMessageWriter& w) { served.WritePosition(w); });
    ASSERT_EQ(reply.Code, 0);
    served.State = ReadState(reply.Params);
    // Both counts must grow by one, the cursor's and the table's.
    EXPECT_EQ(served.State.Count, kEntries + 1);
    EXPECT_EQ(served.State.TableCount, kEntries + 1);
    // Going to the end and stepping back once fetches the last record. The state from the first
    // reply must be stored, because the second request writes its position from it.
    reply = served.Send(REQUEST_SETTOEND);
    served.State = ReadState(reply.Params);
    reply = served.Send(REQUEST_GETPRIORRECORD, [&](TMessageWriter& w) {
        served.WritePosition(w);
        w.WriteValue<int32_t>(1);
    });
    ASSERT_EQ(reply.Code, 0);
    EXPECT_EQ(reply.Params.ReadValue<uint16_t>(), 0);
    // The new record is the last in the cursor's order, so its number equals the new count.
    EXPECT_EQ(ReadState(reply.Params).RecNo, kEntries + 1);
    const std::vector<uint8_t> record = Bytes(reply.Params.ReadParam());
    // The five characters from byte 26 of the record image are the text the helper was told to
    // append.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + 26, 5), "Z9999");
}

// ---- The open reply and its table properties -------------------------------------------

TEST_F(ServerCursors, TheFirstUserOfATableGetsItsPropertiesWithTheRightsReadOnlyByte) {
    // The local cursor works on a copy of the files, so opening it first does not make it a user
    // of the served table; the first served cursor still gets the properties.
    std::unique_ptr<TDataCursor> localCursor = LocalCursor("Entry");
    TDataHeader header;
    rtl::ShortString password;
    localCursor->GetDataHeader(header, password, 255);
    TIndexFileHeader indexHeader;
    localCursor->GetIndexHeader(indexHeader);

    TServedDatabase bob(clientEngine, Port(), "bob", "pw");
    TServedCursor first(bob, bob.NewCursor());
    // Open returns true when the reply brought the table's properties, which is the case for the
    // first user only.
    ASSERT_TRUE(first.Open("Entry"));
    // Read-only, file access, data header, password, two fields, index
    // header, slots 0 and 1, slot 31, BLOB header.
    const std::vector<std::vector<uint8_t>>& p = first.Properties;
    // Four entries up to the password, two fields, the index header, three index descriptors and
    // the BLOB header: 4 + 2 + 1 + 3 + 1 = 11. It is fatal because the checks below index up to
    // p[10].
    ASSERT_EQ(p.size(), 11u);
    EXPECT_EQ(p[0], std::vector<uint8_t>{0});
    EXPECT_EQ(p[1], std::vector<uint8_t>{0});
    EXPECT_EQ(p[2], Bytes(header.bytes));
    EXPECT_TRUE(p[3].empty()) << "a plain table's password is empty";
    // Fields are numbered from 1, while the index descriptors below start at slot 0.
    EXPECT_EQ(p[4], Bytes(localCursor->GetTableFieldDefAt(1)->bytes));
    EXPECT_EQ(p[5], Bytes(localCursor->GetTableFieldDefAt(2)->bytes));
    // For the index header, as for the BLOB header in p[10], only the length is compared and not
    // the bytes.
    EXPECT_EQ(p[6].size(), TIndexFileHeader::kSize);
    EXPECT_EQ(p[7], Bytes(localCursor->GetIndexDesc(0).bytes));
    EXPECT_EQ(p[8], Bytes(localCursor->GetIndexDesc(1).bytes));
    EXPECT_EQ(p[9], Bytes(localCursor->GetIndexDesc(kTextIndexSlot).bytes));
    EXPECT_EQ(p[10].size(), 512u);

    // The first cursor is still open here, so this one is a second user of the same table.
    TServedCursor second(bob, bob.NewCursor());
    EXPECT_FALSE(second.Open("Entry")) << "the table's second user gets no properties";
}

TEST_F(ServerCursors, AUserWhoMayOnlyReadGetsTheReadOnlyByte) {
    TServedDatabase carol(clientEngine, Port(), "carol", "pc");
    TServedCursor cursor(carol, carol.NewCursor());
    ASSERT_TRUE(cursor.Open("Leave"));
    // The byte follows the user's rights: 1 for carol here, where bob gets 0 for Entry.
    EXPECT_EQ(cursor.Properties[0], std::vector<uint8_t>{1});
}

// Three sessions open the same table: one from before the password entry, one that gets it, and
// one that never gave the password and is refused.
TEST_F(ServerCursors, ThePasswordTextComesFromVersion416AndOnlyToASessionThatGaveIt) {
    struct Case {
        int64_t version;
        bool givesPassword;
        // Entry has 11 properties with one secondary index; without that index 10 remain, and a
        // peer below 41600 gets no password entry, which leaves 9. The 0 of the refused case is
        // never compared.
        std::size_t properties;  // Secret: Leave's two fields and no secondary index
        std::string password;
    };
    for (const Case& c : {Case{41500, true, 9, ""}, Case{41600, true, 10, testing::kSecretPassword},
                          Case{41600, false, 0, ""}}) {
        SCOPED_TRACE(c.version);
        TServedDatabase bob(clientEngine, Port(), "bob", "pw", c.version);
        if (c.givesPassword) {
            // The password belongs to the session, so it has to be added before the cursor is
            // opened.
            const auto add = [](TMessageWriter& w) { w.WriteText(testing::kSecretPassword); };
            EXPECT_EQ(bob.remote.Exchange(REQUEST_ADDPASSWORD, add).Code, 0);
        }
        TServedCursor cursor(bob, bob.NewCursor());
        if (!c.givesPassword) {
            // The open request is written by hand here, so that the code of the refusal can be
            // read from the reply.
            TReply refused = cursor.Send(REQUEST_OPENCURSOR, [](TMessageWriter& w) {
                w.WriteText("Secret");
                w.WriteBool(false);
                w.WriteBool(false);
            });
            EXPECT_EQ(refused.Code, ZELTRA_NOTSUFFTABLERIGHTS);
            // A refused open brings no properties, so the checks below do not apply.
            continue;
        }
        ASSERT_TRUE(cursor.Open("Secret"));
        ASSERT_EQ(cursor.Properties.size(), c.properties);
        // Only from 41600 on is entry 3 the password; in the shorter list that place holds
        // something else.
        if (c.version >= 41600) {
            EXPECT_EQ(std::string(cursor.Properties[3].begin(), cursor.Properties[3].end()), c.password);
        }
    }
}

// ---- Counts, bookmarks and handles from outside -----------------------------------------

TEST_F(ServerCursors, CountFiveWithThreeRecordsLeftGivesFourGroupsTheLastAtTheEnd) {
    // Leave holds three records and a new cursor stands before the first, so a count of 5 runs
    // into the end at the fourth step.
    TServedDatabase db(clientEngine, Port(), "bob", "pw");
    TServedCursor cursor(db, db.NewCursor());
    cursor.Open("Leave");
    TReply reply = cursor.Send(REQUEST_GETNEXTRECORD, [&](TMessageWriter& w) {
        cursor.WritePosition(w);
        w.WriteValue<int32_t>(5);
    });
    ASSERT_EQ(reply.Code, 0);
    std::vector<uint16_t> results;
    // Each group must be read whole, state and image included, even though only the result is
    // kept; otherwise the next result would be read from the middle of a group.
    while (!reply.Params.AtEnd()) {
        results.push_back(reply.Params.ReadValue<uint16_t>());
        ReadState(reply.Params);
        reply.Params.ReadParam();
    }
    EXPECT_EQ(results, (std::vector<uint16_t>{0, 0, 0, ZELTRA_EOF}));
}

// A count of zero is a valid request: the reply keeps its full shape, with both blocks present but
// empty. The result code is read only to get past it.
TEST_F(ServerCursors, ABlockOfNoRecordsGivesCountZeroAndTwoEmptyBlocks) {
    TServedDatabase db(clientEngine, Port(), "bob", "pw");
    TServedCursor cursor(db, db.NewCursor());
    cursor.Open("Leave");
    TReply reply =
        cursor.Send(REQUEST_READFIRSTRECORDBLOCK, [](TMessageWriter& w) { w.WriteValue<int32_t>(0); });
    ASSERT_EQ(reply.Code, 0);
    reply.Params.ReadValue<uint16_t>();
    ReadState(reply.Params);
    EXPECT_EQ(reply.Params.ReadValue<int32_t>(), 0);
    EXPECT_TRUE(reply.Params.ReadParam().empty());
    EXPECT_TRUE(reply.Params.ReadParam().empty());
    EXPECT_TRUE(reply.Params.AtEnd());
}

// Counts out of range must give ZELTRA_REMOTEUNKNOWN, and bytes of the wrong length
// ZELTRA_UNCOMPRESS. The two codes show which check refused the request.
TEST_F(ServerCursors, CountsAndBookmarksFromOutsideAreCheckedBeforeAnythingIsAllocated) {
    TServedDatabase db(clientEngine, Port(), "bob", "pw");
    TServedCursor cursor(db, db.NewCursor());
    cursor.Open("Entry");
    // One byte less than the bookmark the server itself sent at the open, so it is the nearest
    // wrong length whatever the key length of the index.
    const std::vector<uint8_t> shortBookmark(cursor.State.Bookmark.size() - 1, 0);
    struct Case {
        std::string what;
        uint16_t code;
        std::function<void(TMessageWriter&)> params;
        uint16_t expected;
    };
    // Writes a good position, so that the count after it is the only thing wrong in the request.
    // No reply below is stored in cursor.State, so this stays the position after the open for all
    // cases.
    const auto position = [&](TMessageWriter& w) { cursor.WritePosition(w); };
    const std::vector<Case> cases = {
        {"next -1", REQUEST_GETNEXTRECORD,
         [&](TMessageWriter& w) {
             position(w);
             w.WriteValue<int32_t>(-1);
         },
         ZELTRA_REMOTEUNKNOWN},
        {"prior 2^31-1", REQUEST_GETPRIORRECORD,
         [&](TMessageWriter& w) {
             position(w);
             w.WriteValue<int32_t>(INT32_MAX);
         },
         ZELTRA_REMOTEUNKNOWN},
        {"block -1", REQUEST_READNEXTRECORDBLOCK, [](TMessageWriter& w) { w.WriteValue<int32_t>(-1); },
         ZELTRA_REMOTEUNKNOWN},
        {"block 2^31-1", REQUEST_READFIRSTRECORDBLOCK,
         [](TMessageWriter& w) { w.WriteValue<int32_t>(INT32_MAX); }, ZELTRA_REMOTEUNKNOWN},
        {"absolute 2^31-1", REQUEST_READABSOLUTERECORDBLOCK,
         [](TMessageWriter& w) {
             w.WriteValue<int32_t>(1);
             w.WriteValue<int32_t>(INT32_MAX);
         },
         ZELTRA_REMOTEUNKNOWN},
        {"refresh block 2^31-1", REQUEST_REFRESHRECORDBLOCK,
         [](TMessageWriter& w) {
             // The empty images do not fit the count either, but the expected code is that of the
             // count, so the count has to be checked before the lengths.
             w.WriteValue<int32_t>(INT32_MAX);
             w.WriteParam(std::vector<uint8_t>{});
             w.WriteParam(std::vector<uint8_t>{});
         },
         ZELTRA_REMOTEUNKNOWN},
        {"refresh block of short images", REQUEST_REFRESHRECORDBLOCK,
         [&](TMessageWriter& w) {
             w.WriteValue<int32_t>(1);
             // Three bytes cannot be one whole record image, while the count and the bookmark are
             // both good.
             w.WriteParam(std::vector<uint8_t>(3));
             w.WriteParam(cursor.State.Bookmark);
         },
         ZELTRA_UNCOMPRESS},
        {"bookmark one byte short", REQUEST_SETTOBOOKMARK,
         [&](TMessageWriter& w) {
             w.WriteParam(shortBookmark);
             w.WriteBool(false);
             w.WriteBool(false);
         },
         ZELTRA_UNCOMPRESS},
        {"bookmark block one byte short", REQUEST_READBOOKMARKRECORDBLOCK,
         [&](TMessageWriter& w) {
             w.WriteValue<int32_t>(1);
             w.WriteParam(shortBookmark);
             w.WriteBool(false);
             w.WriteValue<int32_t>(1);
         },
         ZELTRA_UNCOMPRESS},
        {"position one byte short", REQUEST_GETNEXTRECORD,
         [&](TMessageWriter& w) {
             // A position spelled out by hand, bookmark and then two flags, as WritePosition would
             // always use the bookmark of the right length.
             w.WriteParam(shortBookmark);
             w.WriteBool(false);
             w.WriteBool(false);
             w.WriteValue<int32_t>(1);
         },
         ZELTRA_UNCOMPRESS},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorCode(cursor.Send(c.code, c.params)), c.expected) << c.what;
    // The cursor serves on as before.
    TReply reply = cursor.Send(REQUEST_SETTOBEGIN);
    // Ten refused requests must leave the cursor open and usable.
    EXPECT_EQ(reply.Code, 0);
}

TEST_F(ServerCursors, AFailedNextRecordKeepsItsCodeWithTheStageInFrontOfItsMessage) {
    TServedDatabase db(clientEngine, Port(), "bob", "pw");
    TServedCursor cursor(db, db.NewCursor());
    cursor.Open("Entry");
    TReply reply = cursor.Send(REQUEST_GETNEXTRECORD, [&](TMessageWriter& w) {
        cursor.WritePosition(w);
        w.WriteValue<int32_t>(-1);
    });
    EXPECT_EQ(reply.Code, ZELTRA_REMOTEUNKNOWN);
    // Five fields stand before the message in an error reply; they are read only to reach it.
    for (int text = 0; text < 5; ++text) reply.Params.ReadParam();
    const std::string message = reply.Params.ReadText();
    EXPECT_TRUE(message.starts_with("GetNextRecord exception when verifying bookmark position \r\n\r\n"))
        << message;
    // A handle this session was not given. The position is borrowed from the good cursor, so that
    // only the handle can be the reason for the refusal.
    TServedCursor wrong(db, 999999);
    reply = wrong.Send(REQUEST_GETNEXTRECORD, [&](TMessageWriter& w) {
        cursor.WritePosition(w);
        w.WriteValue<int32_t>(1);
    });
    EXPECT_EQ(reply.Code, ZELTRA_REMOTEINVREQUEST);
}

// Both sessions log in as the same user, which shows that a handle belongs to the session and not
// to the user.
TEST_F(ServerCursors, ASourceCursorOfAnotherSessionIsAnInvalidHandle) {
    TServedDatabase mine(clientEngine, Port(), "bob", "pw");
    TServedDatabase theirs(clientEngine, Port(), "bob", "pw");
    TServedCursor cursor(mine, mine.NewCursor());
    cursor.Open("Entry");
    TServedCursor other(theirs, theirs.NewCursor());
    other.Open("Entry");
    TServedCursor own(mine, mine.NewCursor());
    own.Open("Entry");
    // Moves cursor to the place of source. The request holds the cursor's own position, then the
    // source's handle and the source's position as the client knows it.
    const auto setToCursor = [&](const TServedCursor& source) {
        return cursor.Send(REQUEST_SETTOCURSOR, [&](TMessageWriter& w) {
            cursor.WritePosition(w);
            w.WriteValue<uint32_t>(source.Handle);
            source.WritePosition(w);
        });
    };
    EXPECT_EQ(setToCursor(other).Code, ZELTRA_REMOTEINVREQUEST);
    TReply moved = own.Send(REQUEST_SETTORECNO, [](TMessageWriter& w) { w.WriteValue<int32_t>(42); });
    // The source's position is written from this state, so it must be brought up to date;
    // otherwise the request would still carry the place after the open and not record 42.
    own.State = ReadState(moved.Params);
    TReply reply = setToCursor(own);
    ASSERT_EQ(reply.Code, 0);
    EXPECT_EQ(ReadState(reply.Params).RecNo, 42);
    // A freed cursor is gone; its table's close is given back.
    EXPECT_EQ(own.Send(REQUEST_FREECURSOR).Code, 0);
    // Once freed, even a handle of the same session is as invalid as a foreign one.
    EXPECT_EQ(setToCursor(own).Code, ZELTRA_REMOTEINVREQUEST);
    EXPECT_EQ(cursor.Send(REQUEST_CLOSECURSOR).Code, 0);
    // Closing is not freeing: the handle is still known, so the code is that of a closed file and
    // not ZELTRA_REMOTEINVREQUEST.
    EXPECT_EQ(cursor.Send(REQUEST_SETTOBEGIN).Code, ZELTRA_OSEBADF);
}

TEST_F(ServerCursors, TheFullTextParametersAreTheLocalOnes) {
    std::unique_ptr<TDataCursor> localCursor = LocalCursor("Entry");
    // The parameters have to be loaded before the getters below are asked for them.
    localCursor->LoadTextIndexParams();
    TServedDatabase db(clientEngine, Port(), "bob", "pw");
    TServedCursor cursor(db, db.NewCursor());
    cursor.Open("Entry");
    TReply reply = cursor.Send(REQUEST_TEXTINDEXPARAMS);
    ASSERT_EQ(reply.Code, 0);
    const TLocaleStringList& stopWords = localCursor->GetTextIndexStopWords();
    // Fatal on a difference, because the loop reads exactly this many texts and a wrong number
    // would shift all the reads after it.
    ASSERT_EQ(reply.Params.ReadValue<int32_t>(), stopWords.Count());
    for (int32_t word = 0; word < stopWords.Count(); ++word)
        EXPECT_EQ(reply.Params.ReadText(), stopWords.Strings(word));
    // The character sets travel as text and are turned back into sets before the comparison, space
    // characters first and then the include characters.
    EXPECT_EQ(TextToCharSet(reply.Params.ReadText()), localCursor->GetTextIndexSpaceChars());
    EXPECT_EQ(TextToCharSet(reply.Params.ReadText()), localCursor->GetTextIndexIncludeChars());
    EXPECT_TRUE(reply.Params.AtEnd());
}

// ---- Every request and reply at the peer versions around the changes ----------------------

class ServerCursorsAcrossVersions : public ServerCursors, public ::testing::WithParamInterface<int64_t> {};

// Sends the requests in one fixed session and takes each reply apart in the order of its fields.
// The steps depend on each other: most readers store the new state, which the next request's
// position is written from.
TEST_P(ServerCursorsAcrossVersions, EveryRequestIsAnsweredInItsShape) {
    const int64_t version = GetParam();
    TServedDatabase db(clientEngine, Port(), "bob", "pw", version);
    TServedCursor cursor(db, db.NewCursor());
    ASSERT_TRUE(cursor.Open("Absence"));
    std::unique_ptr<TDataCursor> localCursor = LocalCursor("Absence");
    TIndexFileHeader indexHeader;
    localCursor->GetIndexHeader(indexHeader);
    // Flags, data header, fields, index header, primary, secondary and
    // full-text descriptors, BLOB header; the password text from 4.16.
    EXPECT_EQ(cursor.Properties.size(),
              6u + (version >= 41600) + localCursor->FieldCount() + indexHeader.SecondaryIndexCount() + 1u);
    const std::size_t size = localCursor->RecordSize();
    // Besides reading the state, this makes it the client's current one.
    const auto state = [&](TMessageReader& r) { cursor.State = ReadState(r); };
    const auto position = [&](TMessageWriter& w) { cursor.WritePosition(w); };
    ExpectWhole(cursor.Send(REQUEST_SETTOBEGIN), "190", state);
    ExpectWhole(cursor.Send(REQUEST_SETTOEND), "200", state);
    ExpectWhole(cursor.Send(REQUEST_SETTORECNO, [](TMessageWriter& w) { w.WriteValue<int32_t>(1); }), "210",
                state);
    // The cursor stands on record 1 after the step above, so the result must be 0 and the image a
    // full record.
    ExpectWhole(cursor.Send(REQUEST_GETCURRECORD,
                            [&](TMessageWriter& w) {
                                position(w);
                                w.WriteParam(std::vector<uint8_t>(size));
                                w.WriteBool(false);
                            }),
                "230", [&](TMessageReader& r) {
                    EXPECT_EQ(r.ReadValue<uint16_t>(), 0);
                    state(r);
                    EXPECT_EQ(r.ReadParam().size(), size);
                });
    ExpectWhole(cursor.Send(REQUEST_CLONECURRECORD, position), "240", [&](TMessageReader& r) {
        EXPECT_EQ(r.ReadValue<uint16_t>(), 0);
        state(r);
        EXPECT_EQ(r.ReadParam().size(), size);
        // The memo's copy: its length and its bytes.
        const auto length = r.ReadValue<int32_t>();
        EXPECT_GT(length, 0);
        EXPECT_EQ(r.ReadParam().size(), static_cast<std::size_t>(length));
    });
    // Back to the start, so that the single record of Absence is read again: a count of 3 then
    // gives one group with 0 and a second with ZELTRA_EOF.
    ExpectWhole(cursor.Send(REQUEST_SETTOBEGIN), "190", state);
    ExpectWhole(cursor.Send(REQUEST_GETNEXTRECORD,
                            [&](TMessageWriter& w) {
                                position(w);
                                w.WriteValue<int32_t>(3);
                            }),
                "250", [&](TMessageReader& r) {
                    EXPECT_EQ(r.ReadValue<uint16_t>(), 0);
                    state(r);
                    r.ReadParam();
                    EXPECT_EQ(r.ReadValue<uint16_t>(), ZELTRA_EOF);
                    state(r);
                    r.ReadParam();
                });
    // From the end one step back finds the record again, so the cursor is on a real record for the
    // refresh and the bookmark below.
    ExpectWhole(cursor.Send(REQUEST_GETPRIORRECORD,
                            [&](TMessageWriter& w) {
                                position(w);
                                w.WriteValue<int32_t>(1);
                            }),
                "260", [&](TMessageReader& r) {
                    EXPECT_EQ(r.ReadValue<uint16_t>(), 0);
                    state(r);
                    r.ReadParam();
                });
    ExpectWhole(cursor.Send(REQUEST_REFRESH, position), "330", state);
    // A copy, since cursor.State changes with nearly every reply that follows, while the later
    // requests need this one bookmark.
    const std::vector<uint8_t> bookmark = cursor.State.Bookmark;
    ExpectWhole(cursor.Send(REQUEST_SETTOBOOKMARK,
                            [&](TMessageWriter& w) {
                                w.WriteParam(bookmark);
                                w.WriteBool(false);
                                w.WriteBool(false);
                            }),
                "340", [&](TMessageReader& r) {
                    EXPECT_TRUE(r.ReadBool());
                    state(r);
                });
    ExpectWhole(cursor.Send(REQUEST_SETINDEXNAME,
                            [&](TMessageWriter& w) {
                                position(w);
                                w.WriteText("");
                            }),
                "180", state);
    // The number of stop words comes first and says how many texts to read before the two
    // character sets.
    ExpectWhole(cursor.Send(REQUEST_TEXTINDEXPARAMS), "710", [](TMessageReader& r) {
        const auto words = r.ReadValue<int32_t>();
        for (int32_t word = 0; word < words; ++word) r.ReadText();
        r.ReadText();
        r.ReadText();
    });
    // Reads the count out of the reply and measures both blocks by it: with a count of 1 they must
    // be exactly one record and one bookmark long, whatever number was asked for.
    const auto block = [&](TMessageReader& r) {
        r.ReadValue<uint16_t>();
        state(r);
        const auto count = r.ReadValue<int32_t>();
        EXPECT_EQ(r.ReadParam().size(), count * size);
        EXPECT_EQ(r.ReadParam().size(), count * bookmark.size());
    };
    // Asks for two records; the absolute and bookmark blocks append it after their own parameters.
    const auto count = [](TMessageWriter& w) { w.WriteValue<int32_t>(2); };
    ExpectWhole(cursor.Send(REQUEST_READFIRSTRECORDBLOCK, count), "1290", block);
    ExpectWhole(cursor.Send(REQUEST_READNEXTRECORDBLOCK, count), "1270", block);
    ExpectWhole(cursor.Send(REQUEST_READPRIORRECORDBLOCK, count), "1280", block);
    ExpectWhole(cursor.Send(REQUEST_READLASTRECORDBLOCK, count), "1300", block);
    ExpectWhole(cursor.Send(REQUEST_READABSOLUTERECORDBLOCK,
                            [&](TMessageWriter& w) {
                                w.WriteValue<int32_t>(1);
                                count(w);
                            }),
                "1310", block);
    ExpectWhole(cursor.Send(REQUEST_READBOOKMARKRECORDBLOCK,
                            [&](TMessageWriter& w) {
                                w.WriteValue<int32_t>(1);
                                w.WriteParam(bookmark);
                                w.WriteBool(true);
                                count(w);
                            }),
                "1320", block);
    // Here the count comes first, before the image and the bookmark, and the reply has neither a
    // result nor a count: only the state and the two blocks, with the bookmark unchanged.
    ExpectWhole(cursor.Send(REQUEST_REFRESHRECORDBLOCK,
                            [&](TMessageWriter& w) {
                                w.WriteValue<int32_t>(1);
                                w.WriteParam(std::vector<uint8_t>(size));
                                w.WriteParam(bookmark);
                            }),
                "1330", [&](TMessageReader& r) {
                    state(r);
                    EXPECT_EQ(r.ReadParam().size(), size);
                    EXPECT_EQ(Bytes(r.ReadParam()), bookmark);
                });
    ExpectWhole(cursor.Send(REQUEST_CLOSECURSOR), "160", [](TMessageReader&) {});
    // The free must come last, as it ends the handle; the request after it relies on that to get
    // its error reply.
    ExpectWhole(cursor.Send(REQUEST_FREECURSOR), "170", [](TMessageReader&) {});
    // An error reply carries the fields of the peer's version.
    TReply refused = cursor.Send(REQUEST_SETTOBEGIN);
    EXPECT_EQ(refused.Code, ZELTRA_REMOTEINVREQUEST);
    int fields = 0;
    // The fields are only counted, so each is read as a plain parameter whatever it holds.
    for (; !refused.Params.AtEnd(); ++fields) refused.Params.ReadParam();
    // The limit lies between the first two tested versions: 40800 gets 8 fields, 41500 and later
    // get 10.
    EXPECT_EQ(fields, version >= 40900 ? 10 : 8);
}

// 40800 lies below the 40900 change of the error reply, 41500 and 41600 on either side of the
// password entry, and 43000 well above both.
INSTANTIATE_TEST_SUITE_P(PeerVersions, ServerCursorsAcrossVersions,
                         ::testing::Values(40800, 41500, 41600, 43000),
                         [](const ::testing::TestParamInfo<int64_t>& info) {
                             // Puts the version into the test name, such as V41600, instead of the
                             // bare index of the value.
                             return "V" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace zeltra
