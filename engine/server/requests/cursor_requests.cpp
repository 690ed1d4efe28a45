// The requests that create, open, move and read a client's server cursors.
// A client moves inside records it already received without telling the
// server, so positioned requests carry the client's position, restored
// before the work, and most replies end with the cursor's state, so that
// both sides agree after each round trip.
//
// Counts, bookmarks and record images come from outside: a count is checked
// against the message cap before anything is allocated for it, and every
// bookmark and record image must be exactly as long as the cursor's.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/server/requests/bad_parameter.h"
#include "engine/server/connections/base_session.h"
#include "engine/server/data_server.h"
#include "engine/server/connections/server_thread.h"
#include "engine/storage/blobs/blob_field_image.h"
#include "engine/storage/files/blob_header.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/files/index_file_header.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

// From this client version the table properties carry the table's password.
constexpr int64_t kPropertiesPassword = 41600;

// The cursor's database rights that writing needs; without any, a table is read-only to the client.
constexpr uint32_t kWriteRights = drInsert | drUpdate | drDelete;

// The three stages of a failed next-record read, each named in front of the failure's own message.
constexpr const char* kUnpackStage = "GetNextRecord exception when unpacking cursor object ";
constexpr const char* kPositionStage = "GetNextRecord exception when verifying bookmark position ";
constexpr const char* kPackStage = "GetNextRecord exception when packing cursor info ";

template <typename Step>
void RunNextRecordStage(const char* stage, Step&& step) {
    const auto withStage = [stage](const char* message) { return std::string(stage) + "\r\n\r\n" + message; };
    try {
        step();
    } catch (const EZELTRAEngineError& error) {
        // The code stays the failure's own; the message only gains the stage.
        EZELTRAEngineError staged = error;
        staged.Detail = withStage(error.what()).substr(0, 255);
        throw staged;
    } catch (const std::exception& error) {
        throw rtl::Exception(withStage(error.what()));
    }
}

}  // namespace

bool TServerThread::DispatchCursorRequest(uint16_t code) {
    switch (code) {
        case REQUEST_CREATECURSOR:
            CreateCursor();
            return true;
        case REQUEST_OPENCURSOR:
            OpenCursor();
            return true;
        case REQUEST_CLOSECURSOR:
        case REQUEST_FREECURSOR:
            CloseOrFreeCursor(code);
            return true;
        case REQUEST_SETINDEXNAME:
            SetIndexName();
            return true;
        case REQUEST_SETTOBEGIN:
        case REQUEST_SETTOEND:
        case REQUEST_SETTORECNO:
        case REQUEST_REFRESH:
            MoveCursor(code);
            return true;
        case REQUEST_SETTOCURSOR:
            SetToCursor();
            return true;
        case REQUEST_GETCURRECORD:
        case REQUEST_CLONECURRECORD:
            GetCurrentRecord(code);
            return true;
        case REQUEST_GETNEXTRECORD:
        case REQUEST_GETPRIORRECORD:
            GetNextOrPriorRecords(code);
            return true;
        case REQUEST_SETTOBOOKMARK:
            SetToBookmark();
            return true;
        case REQUEST_TEXTINDEXPARAMS:
            TextIndexParams();
            return true;
        case REQUEST_READFIRSTRECORDBLOCK:
        case REQUEST_READNEXTRECORDBLOCK:
        case REQUEST_READPRIORRECORDBLOCK:
        case REQUEST_READLASTRECORDBLOCK:
        case REQUEST_READABSOLUTERECORDBLOCK:
        case REQUEST_READBOOKMARKRECORDBLOCK:
            ReadRecordBlock(code);
            return true;
        case REQUEST_REFRESHRECORDBLOCK:
            RefreshRecordBlock();
            return true;
        default:
            return false;
    }
}

// ---- What the handlers share -----------------------------------------------------------

std::shared_ptr<TDataCursor> TServerThread::ReadCursor(bool mustBeOpen) {
    std::shared_ptr<TDataCursor> cursor =
        Session()->Handles().Get<TDataCursor>(Params().ReadValue<uint32_t>(), THandleKind::Cursor);
    // A closed cursor has no table to work on: the client is told, the server stays up.
    if (mustBeOpen) cursor->CheckOpen();
    return cursor;
}

std::vector<uint8_t> TServerThread::ReadBookmark(const TDataCursor& cursor) {
    std::vector<uint8_t> bookmark(static_cast<std::size_t>(cursor.GetKeyLength()));
    Params().ReadExact(bookmark);
    return bookmark;
}

std::vector<uint8_t> TServerThread::ReadRecordImage(const TDataCursor& cursor) {
    std::vector<uint8_t> record(cursor.RecordSize());
    Params().ReadExact(record);
    return record;
}

void TServerThread::ReadClientPosition(TDataCursor& cursor) {
    const std::vector<uint8_t> bookmark = ReadBookmark(cursor);
    const bool bof = Params().ReadBool();
    const bool eof = Params().ReadBool();
    cursor.FollowClientPosition(bookmark.data(), bof, eof);
}

int32_t TServerThread::ReadRecordCount(const TDataCursor& cursor) {
    const auto count = Params().ReadValue<int32_t>();
    const int64_t perRecord = static_cast<int64_t>(cursor.RecordSize()) + cursor.GetKeyLength();
    if (count < 0 || static_cast<int64_t>(count) * perRecord > Host().MaxMessageSize())
        RaiseBadParameter("Invalid record count " + std::to_string(count));
    return count;
}

void TServerThread::RaiseBadParameter(const std::string& detail) {
    zeltra::RaiseBadParameter(Host().Engine(), detail, RemoteAddress());
}

void TServerThread::WriteCursorState(TDataCursor& cursor) {
    TMessageWriter& reply = Reply();
    reply.WriteValue<int32_t>(cursor.GetRecordNumber());
    reply.WriteValue<int32_t>(cursor.GetCurrentRecordNo());
    reply.WriteValue<int32_t>(cursor.GetRecordCount());
    reply.WriteValue<int32_t>(cursor.GetPhysicalRecordCount());
    reply.WriteValue<uint32_t>(cursor.GetLastAutoIncValue());
    reply.WriteValue<double>(cursor.GetLastUpdated());
    reply.WriteValue<int32_t>(cursor.GetTableRecordCount());
    reply.WriteParam(cursor.GetBookmark());
    reply.WriteBool(cursor.Bof());
    reply.WriteBool(cursor.Eof());
}

void TServerThread::WriteTableProperties(TDataCursor& cursor) {
    WriteTableProperties(cursor, DatabaseRights(cursor.Database().DatabaseName()));
}

void TServerThread::WriteTableProperties(TDataCursor& cursor, uint32_t rights) {
    TDataTable& table = *cursor.Table();
    TMessageWriter& reply = Reply();
    const bool mayWrite = (rights & kWriteRights) != 0;
    reply.WriteBool(table.ReadOnly() || !mayWrite);
    reply.WriteBool(table.ReadOnlyAttribute());
    TDataHeader header;
    rtl::ShortString password;
    cursor.GetDataHeader(header, password, 255);
    reply.WriteParam(header.bytes);
    if (ClientVersion >= kPropertiesPassword) reply.WriteText(password.view());
    for (int16_t field = 1; field <= static_cast<int16_t>(header.FieldCount()); ++field)
        reply.WriteParam(cursor.GetTableFieldDefAt(field)->bytes);
    TIndexFileHeader indexHeader;
    cursor.GetIndexHeader(indexHeader);
    reply.WriteParam(indexHeader.bytes);
    for (int slot = 0; slot <= indexHeader.SecondaryIndexCount(); ++slot)
        reply.WriteParam(cursor.GetIndexDesc(static_cast<uint8_t>(slot)).bytes);
    reply.WriteParam(cursor.GetIndexDesc(kTextIndexSlot).bytes);
    TBlobHeader blobHeader;
    cursor.GetBlobHeader(blobHeader);
    reply.WriteParam(blobHeader.bytes);
}

void TServerThread::ReplyCursorState(TDataCursor& cursor) {
    BeginReply(0);
    WriteCursorState(cursor);
    FinishReply();
}

// ---- Life of a cursor ------------------------------------------------------------------

void TServerThread::CreateCursor() {
    std::shared_ptr<TDataDirectory> database = ReadDatabase();
    // The cursor keeps its database open: it is registered there until it goes.
    auto cursor = std::make_unique<TDataCursor>(*database);
    // As the session hands its thread to its cursors: as the base every callback is made through.
    cursor->SetCallbackThread(static_cast<TBaseThread*>(this));
    std::shared_ptr<TDataCursor> held(cursor.release(), [database](TDataCursor* freed) { delete freed; });
    const uint32_t handle = Session()->Handles().Add(THandleKind::Cursor, std::move(held));
    BeginReply(0);
    Reply().WriteValue<uint32_t>(handle);
    FinishReply();
}

void TServerThread::OpenCursor() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor(false);
    const rtl::ShortString tableName = Params().ReadShortString();
    const bool exclusive = Params().ReadBool();
    const bool readOnly = Params().ReadBool();
    CheckDatabaseRight(cursor->Database(), drRead);
    NameTable(*cursor, tableName);
    cursor->Exclusive = exclusive;
    cursor->ReadOnly = readOnly;
    cursor->OpenCursor();
    BeginReply(0);
    if (cursor->Table()->AccessCount() == 1) WriteTableProperties(*cursor);
    WriteCursorState(*cursor);
    Reply().WriteValue<uint8_t>(cursor->ActiveIndex());
    FinishReply();
}

void TServerThread::CloseOrFreeCursor(uint16_t code) {
    const auto handle = Params().ReadValue<uint32_t>();
    const auto cursor = Session()->Handles().Get<TDataCursor>(handle, THandleKind::Cursor);
    // Closing or freeing a cursor ends its filters, so their handles go too.
    FreeFilterHandles(*cursor);
    if (code == REQUEST_FREECURSOR)
        Session()->Handles().Free(handle, THandleKind::Cursor);
    else
        cursor->CloseCursor(true);
    BeginReply(0);
    FinishReply();
}

// ---- Positioning -----------------------------------------------------------------------

void TServerThread::SetIndexName() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    ReadClientPosition(*cursor);
    cursor->SetIndexName(Params().ReadShortString());
    ReplyCursorState(*cursor);
}

void TServerThread::MoveCursor(uint16_t code) {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    if (code == REQUEST_SETTOBEGIN) {
        cursor->SetToBegin();
    } else if (code == REQUEST_SETTOEND) {
        cursor->SetToEnd();
    } else if (code == REQUEST_SETTORECNO) {
        // The client learns the outcome from the state's record number.
        cursor->SetToRecordNumber(Params().ReadValue<int32_t>());
    } else {
        ReadClientPosition(*cursor);
        cursor->Refresh();
    }
    ReplyCursorState(*cursor);
}

void TServerThread::SetToCursor() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    ReadClientPosition(*cursor);
    // Only a cursor of this session: its handle table knows no other.
    const std::shared_ptr<TDataCursor> source = ReadCursor();
    ReadClientPosition(*source);
    cursor->SetToCursor(*source);
    ReplyCursorState(*cursor);
}

void TServerThread::SetToBookmark() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    const std::vector<uint8_t> bookmark = ReadBookmark(*cursor);
    const bool keepCrack = Params().ReadBool();
    const bool noChangeCheck = Params().ReadBool();
    const bool found = cursor->SetToBookmark(bookmark.data(), keepCrack, noChangeCheck);
    BeginReply(0);
    Reply().WriteBool(found);
    WriteCursorState(*cursor);
    FinishReply();
}

// ---- Records ---------------------------------------------------------------------------

void TServerThread::GetCurrentRecord(uint16_t code) {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    ReadClientPosition(*cursor);
    // The current-record request sends the client's image; the clone starts from an empty one.
    std::vector<uint8_t> record =
        code == REQUEST_GETCURRECORD ? ReadRecordImage(*cursor) : std::vector<uint8_t>(cursor->RecordSize());
    const uint16_t result = code == REQUEST_GETCURRECORD
                                ? cursor->GetCurrentRecord(record.data(), Params().ReadBool())
                                : cursor->CloneCurrentRecord(record.data());
    BeginReply(0);
    Reply().WriteValue<uint16_t>(result);
    WriteCursorState(*cursor);
    Reply().WriteParam(record);
    if (code == REQUEST_CLONECURRECORD) {
        // The clone's own values, in its field order. Values the cursor holds
        // open besides them would come unnamed among them, and the client
        // could not tell them apart from the clone's.
        for (const int16_t fieldNo : cursor->OpenBlobFields(record)) {
            std::size_t index = 0;
            const TBlobFieldView field(std::span<const uint8_t>(record), cursor->FieldDefs()[fieldNo - 1]);
            const std::span<const uint8_t> data = cursor->CheckBlobHandle(field.Reference(), index).Data();
            Reply().WriteValue<int32_t>(static_cast<int32_t>(data.size()));
            if (!data.empty()) Reply().WriteParam(data);
        }
    }
    FinishReply();
}

void TServerThread::GetNextOrPriorRecords(uint16_t code) {
    std::shared_ptr<TDataCursor> cursor;
    int32_t count = 0;
    const auto stage = [&](const char* text, auto&& step) {
        // Only the next-record read names its stages; the prior one fails plainly.
        if (code == REQUEST_GETNEXTRECORD)
            RunNextRecordStage(text, step);
        else
            step();
    };
    stage(kUnpackStage, [&] { cursor = ReadCursor(); });
    stage(kPositionStage, [&] {
        ReadClientPosition(*cursor);
        count = ReadRecordCount(*cursor);
        // The client moves through the records of this reply without the server.
        if (count > 1) cursor->PositionInSync = false;
    });
    stage(kPackStage, [&] {
        std::vector<uint8_t> record(cursor->RecordSize());
        BeginReply(0);
        for (int32_t read = 0; read < count; ++read) {
            const uint16_t result = code == REQUEST_GETNEXTRECORD ? cursor->GetNextRecord(record.data())
                                                                  : cursor->GetPriorRecord(record.data());
            Reply().WriteValue<uint16_t>(result);
            WriteCursorState(*cursor);
            Reply().WriteParam(record);
            if (result != 0) break;
        }
        FinishReply();
    });
}

void TServerThread::ReadRecordBlock(uint16_t code) {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    TDataCursor& c = *cursor;
    int32_t recNo = 0;
    int32_t offset = 0;
    std::vector<uint8_t> bookmark;
    bool restoreBookmark = false;
    if (code == REQUEST_READABSOLUTERECORDBLOCK) recNo = Params().ReadValue<int32_t>();
    if (code == REQUEST_READBOOKMARKRECORDBLOCK) {
        offset = Params().ReadValue<int32_t>();
        bookmark = ReadBookmark(c);
        restoreBookmark = Params().ReadBool();
    }
    int32_t count = ReadRecordCount(c);
    std::vector<uint8_t> records(static_cast<std::size_t>(count) * c.RecordSize());
    std::vector<uint8_t> bookmarks(static_cast<std::size_t>(count) *
                                   static_cast<std::size_t>(c.GetKeyLength()));
    uint16_t result = 0;
    switch (code) {
        case REQUEST_READFIRSTRECORDBLOCK:
            result = c.ReadFirstRecordBlock(count, records.data(), bookmarks.data());
            break;
        case REQUEST_READNEXTRECORDBLOCK:
            result = c.ReadNextRecordBlock(count, records.data(), bookmarks.data());
            break;
        case REQUEST_READPRIORRECORDBLOCK:
            result = c.ReadPriorRecordBlock(count, records.data(), bookmarks.data());
            break;
        case REQUEST_READLASTRECORDBLOCK:
            result = c.ReadLastRecordBlock(count, records.data(), bookmarks.data());
            break;
        case REQUEST_READABSOLUTERECORDBLOCK:
            result = c.ReadAbsoluteRecordBlock(recNo, count, records.data(), bookmarks.data());
            break;
        default:
            result = c.ReadBookmarkRecordBlock(offset, bookmark.data(), records.data(), bookmarks.data(),
                                               count, restoreBookmark);
            break;
    }
    BeginReply(0);
    Reply().WriteValue<uint16_t>(result);
    WriteCursorState(c);
    Reply().WriteValue<int32_t>(count);
    Reply().WriteParam(std::span(records).first(static_cast<std::size_t>(count) * c.RecordSize()));
    Reply().WriteParam(std::span(bookmarks).first(static_cast<std::size_t>(count) * c.GetKeyLength()));
    FinishReply();
}

void TServerThread::RefreshRecordBlock() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    const int32_t count = ReadRecordCount(*cursor);
    std::vector<uint8_t> records(static_cast<std::size_t>(count) * cursor->RecordSize());
    std::vector<uint8_t> bookmarks(static_cast<std::size_t>(count) *
                                   static_cast<std::size_t>(cursor->GetKeyLength()));
    Params().ReadExact(records);
    Params().ReadExact(bookmarks);
    cursor->RefreshRecordBlock(count, records.data(), bookmarks.data());
    BeginReply(0);
    WriteCursorState(*cursor);
    Reply().WriteParam(records);
    Reply().WriteParam(bookmarks);
    FinishReply();
}

// ---- Full-text parameters --------------------------------------------------------------

void TServerThread::TextIndexParams() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    cursor->LoadTextIndexParams();
    const TLocaleStringList& stopWords = cursor->GetTextIndexStopWords();
    BeginReply(0);
    Reply().WriteValue<int32_t>(stopWords.Count());
    for (int32_t word = 0; word < stopWords.Count(); ++word) Reply().WriteText(stopWords.Strings(word));
    // The character sets travel as texts of their characters.
    Reply().WriteText(CharSetToText(cursor->GetTextIndexSpaceChars()));
    Reply().WriteText(CharSetToText(cursor->GetTextIndexIncludeChars()));
    FinishReply();
}

}  // namespace zeltra
