// Writes the seed inputs of every fuzz target into a corpus folder (as
// tools/fuzz/corpus holds them), from real messages, blocks, files and
// streams made by the engine's own writers over the served fixture tables:
//   build/test/tests/helpers/seed_corpus tools/fuzz/corpus
// Each seed is in its target's input layout (see the target's comment).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/server/configuration/config_image.h"
#include "engine/server/configuration/configuration.h"
#include "engine/server/server_log.h"
#include "engine/sql/remote/param_blocks.h"
#include "engine/wire/error_fields.h"
#include "engine/wire/message_writer.h"
#include "engine/wire/text_lists.h"
#include "engine/wire/wire_cipher.h"
#include "platform/rtl/endian.h"
#include "server/support/served_tables.h"
#include "support/admin_session.h"
#include "support/dispatch_codes.h"
#include "support/fuzz_wire.h"
#include "support/temp_folder.h"

namespace zeltra::fuzz {

namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<uint8_t>;

// Seeds are numbered by one counter across all targets, not one per target: wire_decode gets seed1
// to seed5, and client_reply starts at seed6. A run into the same folder writes over files of the
// same name and removes nothing, so a seed added in the middle shifts every later name and leaves
// the earlier files beside the new ones.
class TCorpus {
public:
    explicit TCorpus(fs::path folder) : folder_(std::move(folder)) {}
    // The first byte picks the variant or request, and the rest is the input proper. Each call
    // writes one whole file, so the span need only live until the call returns, and temporaries
    // may be passed.
    void Add(const std::string& target, uint8_t first, std::span<const uint8_t> rest) {
        // An output stream makes no folders, so the target's folder must exist before the open;
        // when it already does, this changes nothing.
        fs::create_directories(folder_ / target);
        std::ofstream out(folder_ / target / ("seed" + std::to_string(++count_)), std::ios::binary);
        out.put(static_cast<char>(first));
        out.write(reinterpret_cast<const char*>(rest.data()), static_cast<std::streamsize>(rest.size()));
    }

private:
    fs::path folder_;
    int count_ = 0;
};

// A message as its writer frames it.
TBytes Message(uint16_t code, const std::function<void(TMessageWriter&)>& params,
               const TFramingOptions& options = {}) {
    TMessageWriter writer(WireEngine());
    writer.Begin(code);
    params(writer);
    // The span owns no bytes and the writer ends with this function, so the message is copied into
    // a vector of its own before returning.
    const std::span<const uint8_t> message = writer.Finish(options);
    return {message.begin(), message.end()};
}

// Parameters in the framed layout of fuzz_wire.h.
class TParams {
public:
    // A run shorter than 0xEF has its length in one byte; a longer one has the mark 0xEF and then
    // two length bytes, high byte first. So 25 bytes start with 19, 239 bytes with EF 00 EF, and
    // 512 bytes with EF 02 00. One-byte lengths stay below 0xEF, which keeps them apart from the
    // mark and from the handle bytes at 0xF0 and up. Two bytes hold a length of at most 65535.
    TParams& Bytes(std::span<const uint8_t> bytes) {
        if (bytes.size() < 0xEF) {
            bytes_.push_back(static_cast<uint8_t>(bytes.size()));
        } else {
            bytes_.insert(bytes_.end(), {0xEF, static_cast<uint8_t>(bytes.size() >> 8),
                                         static_cast<uint8_t>(bytes.size())});
        }
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The text goes in without a terminator, since its length stands before it. An empty text is
    // therefore a single zero byte.
    TParams& Text(std::string_view text) {
        return Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    }
    // The width written is the size of T, so callers name T rather than let it follow from the
    // literal: Value<int16_t>(4) gives 02 04 00, while a plain 4 would be an int and give 04 04 00
    // 00 00. The value is little-endian, unlike the two-byte lengths.
    template <typename T>
    TParams& Value(T value) {
        uint8_t bytes[sizeof(T)];
        rtl::StoreLE<T>(bytes, value);
        return Bytes(bytes);
    }
    TParams& Bool(bool value) { return Value<uint8_t>(value ? 1 : 0); }
    // Handles: 0 the database, 1 the Leave cursor, 2 the Absence cursor, 3 the statement, 4 the last reply's.
    TParams& Handle(int index) {
        // A handle is one byte with no length before it, F0 for index 0 up to F4 for index 4. It
        // stands for a handle known only when the input runs, so a seed file never holds a real
        // one.
        bytes_.push_back(static_cast<uint8_t>(0xF0 + index));
        return *this;
    }
    const TBytes& bytes() const { return bytes_; }

private:
    TBytes bytes_;
};

// Two messages in several framings. Bit 0 of the first byte is set in just the two seeds framed
// with the cipher, and a further number sits from bit 2 up: 1 | (5 << 2) is 21, the cipher bit
// with 5 above it.
void WireSeeds(TCorpus& corpus) {
    const auto connect = [](TMessageWriter& w) {
        w.WriteValue<int64_t>(43000);
        w.WriteBool(true);
        w.WriteText("HOST12345");
        w.WriteValue<uint32_t>(4711);
    };
    // The statement's length goes in as a number of its own and again as part of the text. Both
    // come from the same string, so the statement can be edited without recounting; here it is 57.
    const auto prepare = [](TMessageWriter& w) {
        const std::string sql = "SELECT Name, Days FROM Leave WHERE Days > 3 ORDER BY Name";
        w.WriteValue<uint32_t>(7);
        w.WriteValue<int32_t>(static_cast<int32_t>(sql.size()));
        w.WriteText(sql);
        w.WriteBool(true);
        w.WriteValue<int32_t>(-1);
        w.WriteValue<int32_t>(1);
        w.WriteValue<int32_t>(1);
    };
    // The key is derived from the shared password constant rather than a literal here. The framing
    // options below hold only a pointer to this cipher, so it has to outlive those calls.
    TWireCipher cipher(WireEngine(), WireKeyOf(kFuzzWirePassword));
    corpus.Add("wire_decode", 0, Message(REQUEST_CONNECTPARAMS, connect));
    corpus.Add("wire_decode", 2 | (3 << 2), Message(REQUEST_PREPARESTMT, prepare));
    // With the default framing above, this message is framed four ways: plain, cipher at Level 0,
    // Level 6 without cipher, and Level 9 with cipher. Each of the two options is thus met both
    // alone and together with the other.
    corpus.Add("wire_decode", 1,
               Message(REQUEST_PREPARESTMT, prepare, {.Level = 0, .PeerVersion = 43000, .Cipher = &cipher}));
    corpus.Add("wire_decode", 0, Message(REQUEST_PREPARESTMT, prepare, {.Level = 6, .PeerVersion = 43000}));
    corpus.Add("wire_decode", 1 | (5 << 2),
               Message(REQUEST_PREPARESTMT, prepare, {.Level = 9, .PeerVersion = 43000, .Cipher = &cipher}));
}

// Up to three replies, each after its two length bytes.
TBytes Replies(std::initializer_list<TBytes> messages) {
    TBytes bytes;
    for (const TBytes& message : messages) {
        // The length is stored high byte first, so a reply of 300 bytes starts with 01 2C. A
        // message must stay within 65535 bytes for its length to fit.
        bytes.push_back(static_cast<uint8_t>(message.size() >> 8));
        bytes.push_back(static_cast<uint8_t>(message.size()));
        bytes.insert(bytes.end(), message.begin(), message.end());
    }
    return bytes;
}

// The first byte carries a number from bit 2 up, and the low two bits stay clear in all these
// seeds. The error reply is written under two of those numbers, so the same bytes are read in two
// settings.
void ClientSeeds(TCorpus& corpus) {
    // Replies that carry a result have the code 0, while the error reply below has the error
    // itself as its code.
    const TBytes accepted = Message(0, [](TMessageWriter& w) {
        w.WriteValue<uint32_t>(0x12345678);
        w.WriteValue<int64_t>(43000);
        w.WriteValue<int32_t>(2);
        w.WriteText("ZELTRA 4.30");
    });
    // The last argument is the same 43000 that the framing options call PeerVersion. The index
    // name is left empty, so the reply also holds a text of no length.
    const TBytes error = Message(ZELTRA_REMOTEINVREQUEST, [](TMessageWriter& w) {
        WriteErrorFields(w,
                         {.UserName = "bob",
                          .DatabaseName = "Data",
                          .TableName = "Leave",
                          .FieldName = "Days",
                          .IndexName = "",
                          .Message = "Invalid request",
                          .Line = 3,
                          .Column = 7},
                         43000);
    });
    const TBytes names = Message(0, [](TMessageWriter& w) {
        WriteTextList(w, std::vector<std::string>{"Leave", "Absence", "Entry"});
    });
    // This and the filter reply share one message code, and their first number, 7 here and 1
    // there, tells them apart. The fields after it differ, so the number has to come first.
    const TBytes progress = Message(ZELTRA_REMOTECALLBACK, [](TMessageWriter& w) {
        w.WriteValue<uint16_t>(7);
        w.WriteText("Copying");
        w.WriteValue<int16_t>(40);
        w.WriteBool(false);
    });
    const TBytes filter = Message(ZELTRA_REMOTECALLBACK, [](TMessageWriter& w) {
        w.WriteValue<uint16_t>(1);
        // Parentheses matter here: this is 25 bytes of 'x', where braces would make a vector of
        // the two bytes 25 and 'x'.
        w.WriteParam(TBytes(25, 'x'));
        w.WriteValue<int32_t>(1);
    });
    corpus.Add("client_reply", 3 << 2, Replies({accepted}));
    corpus.Add("client_reply", 0, Replies({error}));
    corpus.Add("client_reply", 2 << 2, Replies({error}));
    // Replies keep the order of this list, so the progress callback comes ahead of the names that
    // answer the request.
    corpus.Add("client_reply", 1 << 2, Replies({progress, names}));
    corpus.Add("client_reply", 0, Replies({filter}));
}

TFieldDefinition ParamDefinition(int16_t number, uint8_t type, uint16_t size, uint16_t offset) {
    TFieldDefinition definition;
    definition.SetFieldNumber(number);
    definition.SetFieldType(type);
    definition.SetStorageSize(size);
    definition.SetOffset(offset);
    return definition;
}

// Two seeds for the two input forms: with first byte 1 the rest is a block as WriteParamBlock
// wrote it, and with 0 it is parameters framed by hand.
void ParamBlockSeeds(TCorpus& corpus) {
    TParamBlock block;
    // A slot is one flag byte and then the value, and each offset is where the last slot ended.
    // The string takes 1 + 21 bytes from 0, so the integer starts at 22; that takes 1 + 4, so the
    // BLOB starts at 27. Changing a size means moving every later offset and the buffer positions
    // below.
    block.Definitions = {ParamDefinition(1, fieldtype::String, 21, 0),
                         ParamDefinition(2, fieldtype::Integer, 4, 22),
                         ParamDefinition(3, fieldtype::Blob, 10, 27)};
    const std::vector<TFieldDefinition>& definitions = block.Definitions;
    // The buffer ends with the last slot, whose size is asked for rather than written out. The
    // zero fill also ends the string after "Fay", as only its three letters are copied in.
    block.Buffer.assign(27 + ParamSlotSize(definitions[2]), 0);
    TBytes& buffer = block.Buffer;
    buffer[0] = 1;
    std::copy_n("Fay", 3, buffer.begin() + 1);
    // The flag sits at the slot's own offset and the value one byte after it, hence 22 and 23.
    buffer[22] = 1;
    rtl::StoreLE<int32_t>(buffer.data() + 23, 6);
    buffer[27] = 1;
    // The BLOB's slot gets only its flag in the buffer; its 40 bytes are held here, one entry for
    // the one BLOB parameter.
    block.BlobValues = {TBytes(40, 'n')};
    TMessageWriter writer(WireEngine());
    writer.Begin(0);
    WriteParamBlock(writer, block.View());
    TMessageReader raw = FinishedParams(writer);
    corpus.Add("param_block", 1, raw.Remaining());
    TParams framed;
    // The five bytes are the integer's slot exactly as in the buffer above: flag 1, then 6 as a
    // little-endian 32-bit number.
    framed.Value<int16_t>(1).Bytes(definitions[1].bytes).Bytes(TBytes{1, 6, 0, 0, 0});
    corpus.Add("param_block", 0, framed.bytes());
}

// The low two bits of the first byte name the form: 0 a plain image, 1 a compressed one, 2 a whole
// file as the configuration saves it. The first two seeds hold the same image and differ just in
// the number from bit 2 up, 6 against 3.
void ConfigSeeds(TCorpus& corpus) {
    TConfigState state;
    state.Users["bob"] = TConfigUser{.Password = "pw", .Description = "Bob", .MaxConnections = 3};
    state.Users["carol"] = TConfigUser{.Password = "secret", .Administrator = true};
    state.Databases["Data"] = TConfigDatabase{};
    corpus.Add("config_file", 0 | (6 << 2), WriteConfigImage(state));
    corpus.Add("config_file", 0 | (3 << 2), WriteConfigImage(state));
    corpus.Add("config_file", 1 | (6 << 2), WireEngine().CompressBuffer(WriteConfigImage(state), 9));
    // Declared first and so destroyed last, after the configuration that keeps its file in this
    // folder.
    ostest::TempFolder folder;
    TServerLog log(WireEngine());
    TConfiguration configuration(log, WireEngine());
    // The name and the password are set before Load, so that loading and the later save both work
    // with them. The file itself is made by Save, and the seed is then read back from disk.
    configuration.SetFileName(folder / "dbsrvr.scf");
    configuration.SetPassword("config secret");
    configuration.Load();
    configuration.AddUser("bob", TConfigUser{.Password = "pw"});
    (void)configuration.Save();
    std::ifstream in(folder / "dbsrvr.scf", std::ios::binary);
    const TBytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    corpus.Add("config_file", 2, file);
}

// Two tables in three modes give six seeds. Bit 0 of the first byte is the table and the mode
// starts at bit 1, so Absence in mode 2 is 1 | (2 << 1), which is 5.
void StreamSeeds(TCorpus& corpus, const std::string& data) {
    cursortest::TDatabase database(data);
    for (int table = 0; table < 2; ++table) {
        std::unique_ptr<TDataCursor> cursor = database.NewCursor(table == 0 ? "Leave" : "Absence");
        cursor->OpenCursor();
        for (uint8_t mode = 0; mode < 3; ++mode) {
            const TBytes stream = cursor->SaveToStream(static_cast<TStreamMode>(mode), false);
            // The target puts the digest in place itself.
            corpus.Add("table_stream", static_cast<uint8_t>(table | (mode << 1)),
                       std::span(stream).subspan(16));
        }
    }
}

// The request's index in its target's list of codes, then its parameters.
void Request(TCorpus& corpus, const std::string& group, std::span<const uint16_t> codes, uint16_t code,
             const TParams& params) {
    // The index is stored, not the request code. Reordering a list of codes therefore makes seeds
    // already written select other requests, and they have to be written anew.
    corpus.Add("dispatch_" + group, IndexOfCode(codes, code), params.bytes());
}

// The record and bookmark are read from the real Leave table, so requests that need a position
// carry bytes the engine made itself. Each seed holds a single request.
void DispatchSeeds(TCorpus& corpus, const std::string& data) {
    cursortest::TDatabase database(data);
    std::unique_ptr<TDataCursor> leave = database.NewCursor("Leave");
    leave->OpenCursor();
    // The cursor goes before the first record, so the next read returns that record, and the
    // bookmark taken after the read belongs to it.
    leave->SetToBegin();
    TBytes record(leave->RecordSize());
    leave->GetNextRecord(record.data());
    const TBytes bookmark = leave->GetBookmark();
    // The opening that positioned requests share: handle, bookmark and two flags. It is returned
    // by value, so each request adds its own fields to a fresh copy. The bookmark is Leave's, so
    // it fits handle 1 and no other cursor.
    const auto positioned = [&](int cursor) {
        TParams params;
        params.Handle(cursor).Bytes(bookmark).Bool(false).Bool(false);
        return params;
    };
    // Database requests: table names, open, table exists, server name.
    Request(corpus, "database", kDatabaseCodes, REQUEST_GETTABLENAMES, TParams().Handle(0));
    Request(corpus, "database", kDatabaseCodes, REQUEST_OPENDATADIR, TParams().Text("Data").Bool(false));
    Request(corpus, "database", kDatabaseCodes, REQUEST_TABLEEXISTS, TParams().Handle(0).Text("Leave"));
    // With no parameters the seed is just the one byte of the request's index.
    Request(corpus, "database", kDatabaseCodes, REQUEST_GETSERVERNAME, TParams());
    Request(corpus, "database", kDatabaseCodes, REQUEST_STARTTRANS,
            TParams().Handle(0).Value<int32_t>(0).Bool(false));
    // Cursor requests: create, open, to begin, record number, current record, blocks.
    Request(corpus, "cursor", kCursorCodes, REQUEST_CREATECURSOR, TParams().Handle(0));
    // Handle 4 names the cursor a create request would have just answered with, instead of one of
    // the two fixed cursors.
    Request(corpus, "cursor", kCursorCodes, REQUEST_OPENCURSOR,
            TParams().Handle(4).Text("Entry").Bool(false).Bool(true));
    Request(corpus, "cursor", kCursorCodes, REQUEST_SETTOBEGIN, TParams().Handle(1));
    Request(corpus, "cursor", kCursorCodes, REQUEST_SETTORECNO, TParams().Handle(1).Value<int32_t>(2));
    Request(corpus, "cursor", kCursorCodes, REQUEST_GETCURRECORD, positioned(1).Bytes(record).Bool(true));
    Request(corpus, "cursor", kCursorCodes, REQUEST_READFIRSTRECORDBLOCK,
            TParams().Handle(1).Value<int32_t>(50).Bool(false));
    Request(corpus, "cursor", kCursorCodes, REQUEST_READNEXTRECORDBLOCK,
            positioned(1).Value<int32_t>(500).Bool(true));
    Request(corpus, "cursor", kCursorCodes, REQUEST_SETINDEXNAME,
            TParams().Handle(1).Text("ByDays").Text("").Value<int16_t>(0));
    // Record requests: append, modify, delete, locks.
    Request(corpus, "record", kRecordCodes, REQUEST_APPENDRECORD, positioned(1).Bytes(record).Bool(true));
    Request(corpus, "record", kRecordCodes, REQUEST_MODIFYRECORD, positioned(1).Bytes(record).Bool(true));
    Request(corpus, "record", kRecordCodes, REQUEST_DELETERECORD, positioned(1));
    Request(corpus, "record", kRecordCodes, REQUEST_LOCKTABLE, TParams().Handle(1).Bool(true));
    Request(corpus, "record", kRecordCodes, REQUEST_LOCKSEMAPHORE, TParams().Handle(1).Value<int32_t>(3));
    // The number 1 goes with the one record that follows it.
    Request(corpus, "record", kRecordCodes, REQUEST_ADDRECORDBLOCK,
            positioned(1).Value<int32_t>(1).Bytes(record));
    // BLOB requests on Absence's notes.
    TBytes absence(512, 0);
    // The BLOB requests share this start: cursor handle, number and record. The record is 512 zero
    // bytes rather than one read from the table, and is framed as EF 02 00 and the bytes.
    Request(corpus, "blob", kBlobCodes, REQUEST_OPENBLOB,
            TParams().Handle(2).Value<int16_t>(4).Bytes(absence).Value<uint8_t>(1).Bool(true));
    Request(
        corpus, "blob", kBlobCodes, REQUEST_GETBLOB,
        TParams().Handle(2).Value<int16_t>(4).Bytes(absence).Value<int32_t>(0).Value<int32_t>(64).Bool(true));
    Request(corpus, "blob", kBlobCodes, REQUEST_GETBLOBSIZE,
            TParams().Handle(2).Value<int16_t>(4).Bytes(absence).Bool(true));
    // Searches: find key, locate, range, filters.
    Request(corpus, "search", kSearchCodes, REQUEST_FIND,
            positioned(1).Bytes(bookmark).Value<int32_t>(1).Bool(true).Value<uint16_t>(0).Bool(true));
    Request(corpus, "search", kSearchCodes, REQUEST_LOCATE,
            positioned(1).Value<int16_t>(1).Value<int16_t>(1).Bytes(record).Bool(false).Bool(true));
    // The same bookmark is used three times: in the position and for both ends of the range, where
    // a number of its own follows each.
    Request(corpus, "search", kSearchCodes, REQUEST_SETRANGE,
            positioned(1).Bytes(bookmark).Value<int32_t>(1).Bytes(bookmark).Value<int32_t>(1).Bool(true).Bool(
                true));
    Request(corpus, "search", kSearchCodes, REQUEST_ADDCALLBACKFILTER,
            TParams().Handle(1).Value<uint8_t>(1).Value<int32_t>(1));
    Request(corpus, "search", kSearchCodes, REQUEST_DROPFILTER, TParams().Handle(1).Value<uint32_t>(0));
    // Statements: prepare, execute, free, a procedure.
    const std::string sql = "SELECT Name, Days FROM Leave WHERE Days > 3";
    // The layout is that of the prepare message in WireSeeds, but with a handle byte in place of
    // the leading number. The length 43 is written as 04 2B 00 00 00, and then 2B comes again as
    // the text's own prefix.
    Request(corpus, "statement", kStatementCodes, REQUEST_PREPARESTMT,
            TParams()
                .Handle(3)
                .Value<int32_t>(static_cast<int32_t>(sql.size()))
                .Text(sql)
                .Bool(true)
                .Value<int32_t>(-1)
                .Value<int32_t>(1)
                .Value<int32_t>(1));
    Request(corpus, "statement", kStatementCodes, REQUEST_EXECUTESTMT,
            TParams().Handle(3).Value<int16_t>(0).Bool(false).Bool(false).Bool(false).Bool(false));
    const std::string update = "UPDATE Leave SET Days = Days + 1 WHERE Name = 'Ann'";
    // The flag after the text is false for this UPDATE and true for the SELECT above, so both
    // values are met.
    Request(corpus, "statement", kStatementCodes, REQUEST_PREPARESTMT,
            TParams()
                .Handle(3)
                .Value<int32_t>(static_cast<int32_t>(update.size()))
                .Text(update)
                .Bool(false)
                .Value<int32_t>(-1)
                .Value<int32_t>(1)
                .Value<int32_t>(1));
    Request(corpus, "statement", kStatementCodes, REQUEST_CREATESTMT, TParams().Handle(0));
    // A procedure goes by its name, so no handle is sent.
    Request(corpus, "statement", kStatementCodes, REQUEST_PROCEDURE,
            TParams().Text("Nightly").Value<int16_t>(0));
    // Maintenance: header, size, empty, save to stream, indexes.
    Request(corpus, "maintenance", kMaintenanceCodes, REQUEST_GETDATAHEADER,
            TParams().Handle(1).Text("Leave"));
    Request(corpus, "maintenance", kMaintenanceCodes, REQUEST_TABLESIZE, TParams().Handle(1));
    Request(corpus, "maintenance", kMaintenanceCodes, REQUEST_SAVETOSTREAM,
            TParams().Handle(1).Value<uint8_t>(0).Bool(false));
    // The stream is eight zero bytes, shorter than the 16-byte digest that a saved stream starts
    // with.
    Request(corpus, "maintenance", kMaintenanceCodes, REQUEST_LOADFROMSTREAM,
            TParams().Handle(1).Value<uint8_t>(0).Bool(false).Bool(false).Bytes(TBytes(8, 0)));
    // The connection's own requests: session parameters, a stray callback answer, connect again.
    Request(corpus, "session", kSessionCodes, REQUEST_SESSIONPARAMS,
            TParams().Value<int32_t>(30).Value<uint8_t>(6));
    Request(corpus, "session", kSessionCodes, REQUEST_CALLBACKRESPONSE, TParams().Bool(true));
    Request(corpus, "session", kSessionCodes, REQUEST_CONNECTPARAMS,
            TParams().Value<int64_t>(43000).Bool(false).Text("HOST12345").Value<uint32_t>(4711));
    // The block's length is given twice, as a number and as the framing's own prefix, so the two
    // eights change together.
    Request(corpus, "session", kSessionCodes, REQUEST_LOGIN, TParams().Value<int32_t>(8).Bytes(TBytes(8, 1)));
}

void LoginSeeds(TCorpus& corpus) {
    // The block is a length byte and the name, then a length byte and the password, seven bytes in
    // all. The literals are split because a hex escape takes in every hex digit after it:
    // "\x03bob" would begin with the escape \x03b and lose the name's first letter.
    const std::string plain = std::string(
        "\x03"
        "bob"
        "\x02"
        "pw");
    const TBytes block(plain.begin(), plain.end());
    corpus.Add("login_block", 1 | 2, block);
    corpus.Add("login_block", 2, block);
    // The value 4 in the first byte goes with a four-byte little-endian number, here 8, put ahead
    // of the block. No other login seed sets it.
    corpus.Add("login_block", 1 | 2 | 4, [&] {
        TBytes sized = {8, 0, 0, 0};
        sized.insert(sized.end(), block.begin(), block.end());
        return sized;
    }());
    // Sixteen equal bytes in place of a name and a password. Read as a length, 0x41 is 65, more
    // than the seed holds.
    corpus.Add("login_block", 1, TBytes(16, 0x41));
}

// The admin server's requests, as the built-in administrator sends them.
void AdminSeeds(TCorpus& corpus) {
    const auto request = [&](uint16_t code, const TParams& params) {
        corpus.Add("admin_dispatch", IndexOfCode(kAdminCodes, code), params.bytes());
    };
    // The chain ends in a reference to a temporary, but the lambda's deduced return type is a
    // plain TParams, so a copy is returned. Declaring a reference as the return type would leave
    // callers with a dead object.
    const auto user = [](std::string_view name) {
        return TParams().Text(name).Text("secret").Text("Keeps the books").Bool(false).Value<uint16_t>(3);
    };
    // Adding and modifying an event share this layout and differ only in the request's index. The
    // types are spelled out because 46000 alone would go in as a four-byte int rather than an
    // eight-byte double.
    const auto schedule = [](std::string_view name) {
        return TParams()
            .Text(name)
            .Text("Every night")
            .Value<uint8_t>(1)
            .Value<double>(46000)
            .Value<double>(47000)
            .Value<double>(0.1)
            .Value<double>(0.2)
            .Value<uint16_t>(60)
            .Bytes(TBytes(7, 1))
            .Value<uint8_t>(1)
            .Value<uint8_t>(1)
            .Bytes(TBytes(12, 1));
    };
    request(REQUEST_GETUSERNAMES, TParams());
    request(REQUEST_ADDUSER, user("carol"));
    request(REQUEST_MODIFYUSER, user("bob"));
    request(REQUEST_GETUSER, TParams().Text("Admin"));
    request(REQUEST_DELETEUSER, TParams().Text("bob"));
    request(REQUEST_ADDDB, TParams().Text("Data").Text("Leave data").Text("data"));
    request(REQUEST_GETDB, TParams().Text("Data"));
    request(REQUEST_ADDDBUSER, TParams().Text("Data").Text("bob").Value<uint32_t>(kAllRights));
    request(REQUEST_ADDPROC, TParams().Text("Nightly").Text("The night's run"));
    request(REQUEST_ADDPROCUSER, TParams().Text("Nightly").Text("bob").Value<uint32_t>(1));
    request(REQUEST_ADDEVENT, schedule("Nightly"));
    request(REQUEST_MODIFYEVENT, schedule("Nightly"));
    // Near the end, each number 1 stands before a list of one text, so adding a text to a list
    // means raising the number before it.
    request(REQUEST_MODIFYCONFIG, TParams()
                                      .Bool(false)
                                      .Value<uint16_t>(100)
                                      .Value<uint16_t>(30)
                                      .Value<uint16_t>(0)
                                      .Value<uint16_t>(300)
                                      .Value<uint16_t>(64)
                                      .Text("")
                                      .Value<int32_t>(1)
                                      .Text("127.0.0.1")
                                      .Value<int32_t>(1)
                                      .Text("127.0.0.2"));
    request(REQUEST_GETCONFIG, TParams());
    request(REQUEST_GETLOGRECORD, TParams().Value<int32_t>(1));
    request(REQUEST_GETSESSIONINFO, TParams().Value<int32_t>(1));
    // This and the next request are the admin seeds that carry a handle byte; the others go by
    // name, number or nothing.
    request(REQUEST_DISCONNECTSESSION, TParams().Handle(0));
    request(REQUEST_REMOVESESSION, TParams().Handle(0));
    request(REQUEST_STARTSERVER, TParams());
}

}  // namespace

}  // namespace zeltra::fuzz

// The order of the seed calls fixes the file names, since they share one counter: the dispatch
// seeds, for example, start at seed23 after the 22 written before them. A new group is best added
// at the end, where it renames nothing.
int main(int argc, char** argv) {
    using namespace zeltra::fuzz;
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_corpus <corpus folder>\n");
        return 2;
    }
    // The engine is started before the tables are made and before any seed is written, as both use
    // it.
    zeltra::cursortest::StartedEngine();
    ostest::TempFolder folder;
    const std::string data = folder / "data";
    // The tables have to be on disk before StreamSeeds and DispatchSeeds open them from this same
    // folder.
    zeltra::testing::MakeServedTables(data);
    TCorpus corpus(argv[1]);
    WireSeeds(corpus);
    ClientSeeds(corpus);
    ParamBlockSeeds(corpus);
    ConfigSeeds(corpus);
    StreamSeeds(corpus, data);
    DispatchSeeds(corpus, data);
    LoginSeeds(corpus);
    AdminSeeds(corpus);
    return 0;
}
