// Table maintenance sent by hand to the server object on the loopback, each
// operation compared with the same done locally where it applies: create
// and alter, repair's callbacks, text files and streams, copies, indexes,
// and what is refused before anything is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "cursor/support/cursor_fixture.h"
#include "engine/storage/files/data_header.h"
#include "server/support/callback_exchange.h"
#include "server/support/design_params.h"
#include "server/support/served_data.h"

namespace zeltra {
namespace {

using testing::TCollected;
using testing::TRemote;
using testing::TReply;
using testing::WriteDesign;

// What a positioned request sends: the cursor at its first record.
struct TPosition {
    // The bytes are copied out of the reply, so a position can be sent back long after the reply
    // it was read from is gone.
    std::vector<uint8_t> Bookmark;
    bool Bof = true;
    bool Eof = false;
};

// Leave's design with two more indexes, so that a create has more to carry than fields and the
// index the design already has. IndexCount is 1 although two entries are set: ByDays in slot 1 is
// the one counted, while the text index sits in its own slot, kTextIndexSlot, outside the count.
TTableDesign MadeDesign() {
    TTableDesign design = cursortest::LeaveDesign();
    design.IndexCount = 1;
    design.Indexes[1] = cursortest::Index("ByDays", {2});
    design.Indexes[kTextIndexSlot] = cursortest::Index("", {1});
    return design;
}

// Fixture for requests built by hand. A test sends an operation through a TRemote, repeats it
// where possible with the local engine on localFolder, then compares the two folders by opening
// their files directly with Digest and Count. Every client comes from Connect, which also records
// the database handle that NewCursor needs.
class ServedMaintenance : public ServedData {
protected:
    // ServeData comes first because the rest works on the running server's configuration. The
    // databases and users must be in place before the first Connect. The rights differ on purpose:
    // bob has all of them on Target but may only read Locked, and carol may only read Data, so a
    // refusal can be traced to one right.
    void SetUp() override {
        ServeData();
        // The second set of tables, on which the tests repeat locally what the server did to its
        // own.
        testing::MakeServedTables(localFolder);
        std::filesystem::create_directories(targetFolder);
        TConfiguration& configuration = server->Configuration();
        configuration.AddDatabase("Target", "", targetFolder);
        configuration.AddDatabaseUser("Target", "bob", kAllRights);
        configuration.AddDatabase("Locked", "", lockedFolder());
        configuration.AddDatabaseUser("Locked", "bob", drRead);
        configuration.AddUser("carol", TConfigUser{.Password = "pc", .MaxConnections = 2});
        configuration.AddDatabaseUser("Data", "carol", drRead);
        client = Connect("bob", "pw");
    }

    // Creates the folder on each call, which does nothing when it exists. SetUp and the later file
    // checks can therefore share it, and a check that a file is absent looks in a folder that is
    // really there.
    std::string lockedFolder() {
        const std::string locked = folder / "locked";
        std::filesystem::create_directories(locked);
        return locked;
    }

    // Connects, logs in and opens Data, leaving a session ready for NewCursor. The version is both
    // announced to the server and set on the client, since tests with 41600 or 42400 depend on the
    // two sides agreeing on the layout of what follows. The checks are EXPECT, because ASSERT
    // cannot be used in a function that returns a value.
    std::unique_ptr<TRemote> Connect(const std::string& user, const std::string& password,
                                     int64_t version = 43000) {
        auto remote = std::make_unique<TRemote>(clientEngine, Port());
        EXPECT_EQ(remote->Connect(version).Code, 0);
        // Frames as a client of that version does.
        remote->Client().SetServerVersion(version);
        EXPECT_EQ(remote->Login(user, password), 0);
        TReply opened = remote->Exchange(REQUEST_OPENDATADIR, [&](TMessageWriter& w) {
            w.WriteText("Data");
            w.WriteBool(false);
        });
        EXPECT_EQ(opened.Code, 0);
        // Keyed by the object's address. An entry outlives its client, but a new client at the
        // same address overwrites it here before NewCursor can look it up.
        databases[remote.get()] = opened.Params.ReadValue<uint32_t>();
        return remote;
    }

    // Makes a cursor on the client's Data handle without opening a table. Requests that name their
    // table themselves, such as create, repair, alter and rename, start from this. A client that
    // did not come from Connect has no entry in the map, and at() throws.
    uint32_t NewCursor(TRemote& remote) {
        TReply made = remote.Exchange(
            REQUEST_CREATECURSOR, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(databases.at(&remote)); });
        EXPECT_EQ(made.Code, 0);
        return made.Params.ReadValue<uint32_t>();
    }

    // A cursor open on the table, at its first record.
    uint32_t OpenCursor(TRemote& remote, const std::string& table, TPosition& position,
                        bool exclusive = false) {
        // Opens the table, moves to the first record and fills position from that reply, so the
        // caller can send a positioned request at once. The cursor stays open on the server unless
        // the caller frees it, which matters when it was opened exclusively.
        const uint32_t cursor = NewCursor(remote);
        TReply opened = remote.Exchange(REQUEST_OPENCURSOR, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(cursor);
            w.WriteText(table);
            w.WriteBool(exclusive);
            w.WriteBool(false);
        });
        EXPECT_EQ(opened.Code, 0) << table;
        TReply first =
            remote.Exchange(REQUEST_SETTOBEGIN, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(cursor); });
        // The reply is read strictly in order: five 32-bit values, a double and one more 32-bit
        // value stand before the bookmark. They are not needed here, but skipping one would shift
        // every read after it.
        for (int value = 0; value < 5; ++value) first.Params.ReadValue<int32_t>();
        first.Params.ReadValue<double>();
        first.Params.ReadValue<int32_t>();
        const std::span<const uint8_t> bookmark = first.Params.ReadParam();
        // Values in a braced list are evaluated left to right, so the first ReadBool gives Bof and
        // the second Eof. As arguments of an ordinary call their order would not be fixed.
        position = {{bookmark.begin(), bookmark.end()}, first.Params.ReadBool(), first.Params.ReadBool()};
        return cursor;
    }

    // Writes the cursor and the position in the order positioned requests share here: handle,
    // bookmark, Bof, Eof. Request-specific parameters follow it.
    static void WritePosition(TMessageWriter& w, uint32_t cursor, const TPosition& position) {
        w.WriteValue<uint32_t>(cursor);
        w.WriteParam(position.Bookmark);
        w.WriteBool(position.Bof);
        w.WriteBool(position.Eof);
    }

    // Returns the reply code instead of checking it, so the same helper serves creates that
    // succeed and creates that must be refused. A new cursor is made per call, so a refused create
    // leaves nothing behind for the next one to trip over. stopWords is the count sent with the
    // design; -1 asks for the defaults.
    uint16_t Create(TRemote& remote, const std::string& table, const TTableDesign& design,
                    int32_t stopWords = -1) {
        const uint32_t cursor = NewCursor(remote);
        return remote
            .Exchange(REQUEST_CREATETABLE,
                      [&](TMessageWriter& w) {
                          w.WriteValue<uint32_t>(cursor);
                          w.WriteText(table);
                          w.WriteBool(false);
                          WriteDesign(w, design, stopWords,
                                      [](TMessageWriter& form) { form.WriteBool(false); });
                      })
            .Code;
    }

    // Export (or import) of Leave's two fields; the reply code.
    uint16_t Transfer(TRemote& remote, uint16_t code, const std::string& table, const std::string& file) {
        // Each transfer opens its own cursor, so a refused one does not affect the position used
        // by the next.
        TPosition position;
        const uint32_t cursor = OpenCursor(remote, table, position);
        return remote
            .Exchange(code,
                      [&](TMessageWriter& w) {
                          WritePosition(w, cursor, position);
                          w.WriteText(file);
                          w.WriteValue<uint8_t>(',');
                          // The field list is Leave's whatever the table, so the helper fits Leave
                          // itself and tables made from LeaveDesign, such as Back. The count of 2
                          // must match the number of definitions the loop writes.
                          const TTableDesign design = cursortest::LeaveDesign();
                          w.WriteValue<uint16_t>(2);
                          for (const TFieldDefinition& field : design.Fields) w.WriteParam(field.bytes);
                          // Export and import send identical formats, which is what lets a file
                          // written by one be read back by the other.
                          w.WriteText("yyyy-mm-dd");
                          w.WriteText("hh:nn:ss");
                          w.WriteValue<uint8_t>('.');
                          w.WriteBool(true);
                          w.WriteBool(false);
                      })
            .Code;
    }

    // Counts through a local engine opened on the folder, not by asking the server, so the number
    // is what the files hold. The cursor is declared after its database and is therefore destroyed
    // before it.
    int32_t Count(const std::string& folderName, const std::string& table) {
        cursortest::TDatabase local(folderName);
        std::unique_ptr<TDataCursor> cursor = local.NewCursor(table, false);
        cursor->OpenCursor();
        return cursor->GetRecordCount();
    }

    // A string standing for the table's definition, compared between the served and the local
    // folder. The tests check record counts separately, through Count.
    std::string Digest(const std::string& folderName, const std::string& table) {
        cursortest::TDatabase local(folderName);
        std::unique_ptr<TDataCursor> cursor = local.NewCursor(table, false);
        cursor->OpenCursor();
        return cursortest::DefinitionDigest(*cursor);
    }

    // Built from the base fixture's folder, which is initialised before these members, so both
    // paths are ready when SetUp runs.
    const std::string localFolder = folder / "local";
    const std::string targetFolder = folder / "target";
    // The handle of Data on each client's session.
    std::map<const TRemote*, uint32_t> databases;
    std::unique_ptr<TRemote> client;
};

TEST_F(ServedMaintenance, ATableIsCreatedAsLocallyWithTheDefaultStopWordsForMinusOne) {
    ASSERT_EQ(Create(*client, "Made", MadeDesign()), 0);
    {
        // The block closes the local cursor and database before Digest opens the same table again.
        cursortest::TDatabase local(localFolder);
        std::unique_ptr<TDataCursor> cursor = local.NewCursor("Made", true);
        TTableDesign design = MadeDesign();
        cursor->CreateTable(design, false);
    }
    EXPECT_EQ(Digest(dataFolder, "Made"), Digest(localFolder, "Made"));
    // The same request a second time: an existing table is reported, not replaced.
    EXPECT_EQ(Create(*client, "Made", MadeDesign()), ZELTRA_TABLEEXISTS);
}

TEST_F(ServedMaintenance, CountsOutsideTheirBoundsAreRefusedBeforeAnythingIsMade) {
    TTableDesign tooManyIndexes = MadeDesign();
    // Only the count is raised; no further index is filled in. The refusal has to come from the
    // number itself.
    tooManyIndexes.IndexCount = 31;
    EXPECT_EQ(Create(*client, "Bad1", tooManyIndexes), ZELTRA_REMOTEUNKNOWN);
    // One below -1, the lowest value with a meaning: -1 stands for the default stop words, and -2
    // is neither that nor a count.
    EXPECT_EQ(Create(*client, "Bad2", MadeDesign(), -2), ZELTRA_REMOTEUNKNOWN);
    TTableDesign tooManyFields = MadeDesign();
    // Grows the list to 1024 definitions by repeating the first field, so the count sent is
    // matched by that many entries.
    tooManyFields.Fields.resize(1024, tooManyFields.Fields[0]);
    EXPECT_EQ(Create(*client, "Bad3", tooManyFields), ZELTRA_REMOTEUNKNOWN);
    // The reply code alone would not show that nothing was started, so the table file itself is
    // looked for.
    for (const char* name : {"Bad1", "Bad2", "Bad3"})
        EXPECT_FALSE(std::filesystem::exists(dataFolder + "/" + name + ".dat")) << name;
}

TEST_F(ServedMaintenance, RepairSendsItsStepsAndLogBeforeItsResultAndNothingWhenNotAsked) {
    // The same table is repaired twice, once with both kinds of callback asked for and once with
    // neither. The second round shows that silence follows from the flags and not from the table.
    for (const bool asked : {true, false}) {
        const uint32_t cursor = NewCursor(*client);
        const TCollected repaired =
            testing::ExchangeCollecting(*client, REQUEST_REPAIRTABLE, [&](TMessageWriter& w) {
                w.WriteValue<uint32_t>(cursor);
                w.WriteText("Leave");
                w.WriteBool(false);
                w.WriteBool(false);
                // The two flags asked together: one for the steps, one for the log.
                w.WriteBool(asked);
                w.WriteBool(asked);
                w.WriteBool(false);
            });
        ASSERT_EQ(repaired.Reply.Code, 0);
        // The collected reply is const and reading advances the reader, so the result is read from
        // a copy.
        TMessageReader result = repaired.Reply.Params;
        EXPECT_TRUE(result.ReadBool());
        // Callbacks are told apart by their code: 4 is a step and 5 a log line.
        const bool steps = std::count(repaired.Callbacks.begin(), repaired.Callbacks.end(), 4) > 0;
        const bool log = std::count(repaired.Callbacks.begin(), repaired.Callbacks.end(), 5) > 0;
        EXPECT_EQ(steps, asked);
        EXPECT_EQ(log, asked);
        // Catches any other kind of callback too: when nothing was asked, the list must be empty.
        EXPECT_EQ(repaired.Callbacks.size() > 0, asked);
    }
    EXPECT_EQ(Count(dataFolder, "Leave"), 3);
}

TEST_F(ServedMaintenance, TextFilesArePlainNamesInTheDatabasesFolderAndExportNeedsAWriteRight) {
    ASSERT_EQ(Transfer(*client, REQUEST_EXPORTTABLE, "Leave", "leave.txt"), 0);
    EXPECT_TRUE(std::filesystem::exists(dataFolder + "/leave.txt"));
    // The import needs an existing table of the same shape, so Back is made from Leave's design
    // before the file is read into it.
    ASSERT_EQ(Create(*client, "Back", cursortest::LeaveDesign()), 0);
    ASSERT_EQ(Transfer(*client, REQUEST_IMPORTTABLE, "Back", "leave.txt"), 0);
    EXPECT_EQ(Count(dataFolder, "Back"), 3) << "the round trip";
    // Taken before the refused transfers, because an export named after a table's file would
    // otherwise overwrite it. The size is compared again afterwards.
    const auto secretSize = std::filesystem::file_size(dataFolder + "/Secret.dat");
    const std::string outside = folder / "outside.txt";
    // Four ways out of a plain text name: a path to the parent folder, an absolute path, the file
    // of an existing table, and the parent folder itself. Each is tried as an export and as an
    // import.
    for (const std::string& refused :
         {std::string("../leave2.txt"), outside, std::string("Secret.dat"), std::string("..")}) {
        EXPECT_NE(Transfer(*client, REQUEST_EXPORTTABLE, "Leave", refused), 0) << refused;
        EXPECT_NE(Transfer(*client, REQUEST_IMPORTTABLE, "Back", refused), 0) << refused;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "leave2.txt"));
    EXPECT_FALSE(std::filesystem::exists(outside));
    // Still the three rows of the good import, so none of the refused ones added any.
    EXPECT_EQ(Count(dataFolder, "Back"), 3);
    EXPECT_EQ(std::filesystem::file_size(dataFolder + "/Secret.dat"), secretSize)
        << "the table's file is untouched";
    // carol may read Leave, yet exporting it would put a new file into the database's folder,
    // which her read right does not cover.
    std::unique_ptr<TRemote> carol = Connect("carol", "pc");
    EXPECT_EQ(Transfer(*carol, REQUEST_EXPORTTABLE, "Leave", "carol.txt"), ZELTRA_REMOTENOTAUTH);
    EXPECT_FALSE(std::filesystem::exists(dataFolder + "/carol.txt"));
}

TEST_F(ServedMaintenance, ACopyGoesOnlyIntoAServedDatabaseTheUserMayCreateTablesIn) {
    // Copies Leave into the database named by target and returns the reply code. The source is
    // always readable by bob, so a refusal concerns the target or the new name.
    auto copy = [&](const std::string& target, const std::string& table) {
        TPosition position;
        const uint32_t cursor = OpenCursor(*client, "Leave", position);
        return client
            ->Exchange(REQUEST_COPYTABLE,
                       [&](TMessageWriter& w) {
                           w.WriteValue<uint32_t>(cursor);
                           w.WriteText(target);
                           w.WriteText(table);
                           w.WriteBool(true);
                           w.WriteBool(false);
                       })
            .Code;
    };
    EXPECT_EQ(copy("Target", "Copied"), 0);
    EXPECT_EQ(Count(targetFolder, "Copied"), 3);
    EXPECT_EQ(copy("Locked", "Copied"), ZELTRA_REMOTENOTAUTH);
    EXPECT_FALSE(std::filesystem::exists(lockedFolder() + "/Copied.dat"));
    // Seen from the target folder, "../x" would become x.dat one level up, in folder, which is
    // where the next check looks.
    EXPECT_NE(copy("Target", "../x"), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "x.dat"));
    // The path is that of Target itself and bob may create tables there, but a target is looked up
    // by its configured name, not by its location.
    EXPECT_EQ(copy(targetFolder, "Copied2"), ZELTRA_REMOTENODB) << "a folder is no served database";
}

TEST_F(ServedMaintenance, AStreamOfA416ClientCarriesNoModeBytes) {
    std::unique_ptr<TRemote> old = Connect("bob", "pw", 41600);
    TPosition position;
    const uint32_t source = OpenCursor(*old, "Leave", position);
    TReply saved = old->Exchange(REQUEST_SAVETOSTREAM, [&](TMessageWriter& w) {
        WritePosition(w, source, position);
        w.WriteBool(false);
    });
    ASSERT_EQ(saved.Code, 0);
    // The size is sent ahead of the bytes, and the two must agree. The same pair goes back in the
    // load below.
    const auto size = saved.Params.ReadValue<int32_t>();
    const std::span<const uint8_t> bytes = saved.Params.ReadParam();
    ASSERT_EQ(static_cast<std::size_t>(size), bytes.size());
    const std::vector<uint8_t> stream(bytes.begin(), bytes.end());
    ASSERT_EQ(Create(*old, "Loaded", cursortest::LeaveDesign()), 0);
    // position is overwritten with that of Loaded. The source cursor is finished with by now, so
    // its position is no longer needed.
    const uint32_t target = OpenCursor(*old, "Loaded", position);
    // Takes the size apart from the bytes, so that the test can send one that does not match them.
    auto load = [&](int32_t sentSize) {
        return old
            ->Exchange(REQUEST_LOADFROMSTREAM,
                       [&](TMessageWriter& w) {
                           WritePosition(w, target, position);
                           w.WriteValue<int32_t>(sentSize);
                           w.WriteParam(stream);
                           w.WriteBool(false);
                       })
            .Code;
    };
    // The mismatch comes first and the correct load then uses the same cursor, which shows that
    // the refusal left it usable.
    EXPECT_EQ(load(size + 1), ZELTRA_REMOTEUNKNOWN) << "a size other than the stream's";
    EXPECT_EQ(load(size), 0);
    EXPECT_EQ(Count(dataFolder, "Loaded"), 3);
}

TEST_F(ServedMaintenance, IndexesAreAddedAndDeletedAndA424ClientSendsNoDataLostByte) {
    std::unique_ptr<TRemote> old = Connect("bob", "pw", 42400);
    TPosition position;
    // Sends one index change on Leave through an exclusively opened cursor. The cursor is freed
    // before returning, whatever the reply, since it would otherwise keep the table from the next
    // exclusive open and from Digest.
    auto change = [&](uint16_t code, const std::function<void(TMessageWriter&)>& params) {
        const uint32_t cursor = OpenCursor(*old, "Leave", position, true);
        TReply reply = old->Exchange(code, [&](TMessageWriter& w) {
            WritePosition(w, cursor, position);
            params(w);
        });
        old->Exchange(REQUEST_FREECURSOR, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(cursor); });
        return reply.Code;
    };
    ASSERT_EQ(change(REQUEST_ADDSECONDARYINDEX,
                     [](TMessageWriter& w) {
                         w.WriteParam(cursortest::Index("ByDays", {2}).bytes);
                         w.WriteBool(false);
                     }),
              0);
    {
        // The same index is added to the local copy, and the digests must then agree. The delete
        // below is mirrored in the same way, so both copies pass through the same two states.
        cursortest::TDatabase local(localFolder);
        std::unique_ptr<TDataCursor> same = local.NewCursor("Leave", true);
        same->OpenCursor();
        same->AddSecondaryIndex(cursortest::Index("ByDays", {2}), false);
    }
    EXPECT_EQ(Digest(dataFolder, "Leave"), Digest(localFolder, "Leave"));
    EXPECT_EQ(change(REQUEST_DELETEINDEX, [](TMessageWriter& w) { w.WriteText("ByDays"); }), 0);
    {
        cursortest::TDatabase local(localFolder);
        std::unique_ptr<TDataCursor> same = local.NewCursor("Leave", true);
        same->OpenCursor();
        same->DeleteIndex("ByDays");
    }
    EXPECT_EQ(Digest(dataFolder, "Leave"), Digest(localFolder, "Leave"));
}

TEST_F(ServedMaintenance, AnAlterNarrowingAFieldAsksAboutTheValuesItLosesAndEndsAsLocally) {
    TTableDesign narrowed = cursortest::LeaveDesign();
    // Names cut to three characters: "Annabel" becomes a second "Ann" in the unique primary index.
    narrowed.Fields[0] = cursortest::Field(1, "Name", fieldtype::String, 3);
    // Both copies get the extra row through the local engine before anything is altered, so they
    // start equal. Each pass closes its database, which leaves the served table free for the
    // server's alter.
    for (const std::string& where : {dataFolder, localFolder}) {
        cursortest::TDatabase local(where);
        std::unique_ptr<TDataCursor> cursor = local.NewCursor("Leave", true);
        cursor->OpenCursor();
        cursortest::PostLeaveRow(*cursor, "Annabel", 9);
    }
    const uint32_t cursor = NewCursor(*client);
    const TCollected altered =
        testing::ExchangeCollecting(*client, REQUEST_ALTERTABLE, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(cursor);
            w.WriteText("Leave");
            WriteDesign(w, narrowed, -1, [](TMessageWriter& form) {
                // The same three flags, in the same order, as the local AlterTable call below
                // receives.
                form.WriteBool(true);
                form.WriteBool(false);
                form.WriteBool(true);
            });
        });
    EXPECT_EQ(altered.Reply.Code, 0);
    // Code 6 is the question about lost data. The server must have put it to the client instead of
    // deciding by itself.
    EXPECT_NE(std::find(altered.Callbacks.begin(), altered.Callbacks.end(), 6), altered.Callbacks.end());
    {
        cursortest::TDatabase local(localFolder);
        std::unique_ptr<TDataCursor> same = local.NewCursor("Leave", true);
        // The local counterpart of the client's answer: go on although data is lost. Without it
        // the two runs would not be given the same decision.
        same->SetDataLostCallback(
            {.Code = [](void*, TDataLoss, const std::string&, bool&, bool& goOn) { goOn = true; }});
        same->AlterTable(narrowed, true, false, true);
    }
    EXPECT_EQ(Digest(dataFolder, "Leave"), Digest(localFolder, "Leave"));
    // Three rows plus Annabel make four. Cut to three characters, her name collides with Ann's,
    // and three remain.
    EXPECT_EQ(Count(dataFolder, "Leave"), 3) << "the clashing row went, as the answer allowed";
    EXPECT_EQ(Count(localFolder, "Leave"), 3);
}

TEST_F(ServedMaintenance, TablesAreEmptiedOptimisedRenamedAndDeletedWithTheirRights) {
    TPosition position;
    const uint32_t opened = OpenCursor(*client, "Absence", position, true);
    EXPECT_EQ(
        client->Exchange(REQUEST_EMPTYTABLE, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(opened); }).Code,
        0);
    // Frees the exclusive cursor so that Count, and the rename further down, can get at the table.
    client->Exchange(REQUEST_FREECURSOR, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(opened); });
    EXPECT_EQ(Count(dataFolder, "Absence"), 0);
    // Runs an operation that names its table in the request, on a cursor that has none open. It
    // collects callbacks as well as the code, because optimising reports progress before its
    // result.
    auto named = [&](TRemote& remote, uint16_t code, const std::function<void(TMessageWriter&)>& more) {
        const uint32_t cursor = NewCursor(remote);
        const TCollected done = testing::ExchangeCollecting(remote, code, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(cursor);
            more(w);
        });
        return std::make_pair(done.Reply.Code, done.Callbacks);
    };
    const auto optimised = named(*client, REQUEST_OPTIMIZETABLE, [](TMessageWriter& w) {
        w.WriteText("Leave");
        w.WriteText("");
        w.WriteBool(false);
        w.WriteBool(true);
    });
    EXPECT_EQ(optimised.first, 0);
    EXPECT_FALSE(optimised.second.empty()) << "progress asked for";
    EXPECT_EQ(Count(dataFolder, "Leave"), 3);
    auto rename = [&](TRemote& remote, const std::string& from, const std::string& to) {
        return named(remote, REQUEST_RENAMETABLE,
                     [&](TMessageWriter& w) {
                         w.WriteText(from);
                         w.WriteText(to);
                     })
            .first;
    };
    EXPECT_EQ(rename(*client, "Absence", "Gone"), 0);
    EXPECT_TRUE(std::filesystem::exists(dataFolder + "/Gone.dat"));
    // From the data folder this name would lead to Up.dat in folder, one level above.
    EXPECT_NE(rename(*client, "Gone", "../Up"), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "Up.dat"));
    std::unique_ptr<TRemote> carol = Connect("carol", "pc");
    // Gone exists at this point, so the answer comes from carol's missing right and not from a
    // missing table.
    EXPECT_EQ(rename(*carol, "Gone", "Back"), ZELTRA_REMOTENOTAUTH);
    auto drop = [&](TRemote& remote, const std::string& table) {
        return named(remote, REQUEST_DELETETABLE, [&](TMessageWriter& w) { w.WriteText(table); }).first;
    };
    EXPECT_EQ(drop(*carol, "Gone"), ZELTRA_REMOTENOTAUTH);
    // The refused delete must leave the file for bob's delete, which then succeeds.
    EXPECT_TRUE(std::filesystem::exists(dataFolder + "/Gone.dat"));
    EXPECT_EQ(drop(*client, "Gone"), 0);
    EXPECT_FALSE(std::filesystem::exists(dataFolder + "/Gone.dat"));
}

}  // namespace
}  // namespace zeltra
