// The requests that write records through a client's server cursor (singly,
// with the BLOB values the client changed, and in blocks), flush its table,
// and take and give back table, record and semaphore locks.
//
// A write right is checked before anything past the cursor handle is read,
// so a refused request never touches the table. Everything after it comes
// from outside: counts are checked against what their parameters carry,
// every packed value slot must be exactly as long as its field's, and a
// BLOB handle must name an open buffer of this very cursor.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/raise_error.h"
#include "engine/server/connections/base_session.h"
#include "engine/server/connections/server_thread.h"
#include "engine/storage/blobs/blob_field_image.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// One packed BLOB slot of a record block: null byte, length, the caller's word.
constexpr std::size_t kBlobSlotSize = TBlobFieldImage::kSize;

std::size_t ValueSlotSize(const TFieldDefinition& def) {
    return def.FieldType() == fieldtype::Blob ? kBlobSlotSize : def.StorageSize() + 1u;
}

}  // namespace

bool TServerThread::DispatchRecordRequest(uint16_t code) {
    switch (code) {
        case REQUEST_APPENDRECORD:
        case REQUEST_MODIFYRECORD:
            AppendOrModifyRecord(code);
            return true;
        case REQUEST_DELETERECORD:
            DeleteRecord();
            return true;
        case REQUEST_CANCELRECORD:
            CancelRecord();
            return true;
        case REQUEST_FLUSHBUFFERS:
        case REQUEST_FLUSHOSBUFFERS:
            FlushBuffers(code);
            return true;
        case REQUEST_LOCKTABLE:
        case REQUEST_UNLOCKTABLE:
        case REQUEST_UNLOCKRECORD:
        case REQUEST_LOCKSEMAPHORE:
        case REQUEST_UNLOCKSEMAPHORE:
            LockRequest(code);
            return true;
        case REQUEST_ADDRECORDBLOCK:
        case REQUEST_UPDATERECORDBLOCK:
            AddOrUpdateRecordBlock(code);
            return true;
        case REQUEST_DELETERECORDBLOCK:
            DeleteRecordBlock();
            return true;
        default:
            return false;
    }
}

std::shared_ptr<TDataCursor> TServerThread::ReadCursorWithRight(TDatabaseRight right) {
    std::shared_ptr<TDataCursor> cursor = ReadCursor();
    CheckDatabaseRight(cursor->Database(), right);
    return cursor;
}

void TServerThread::ReadBlobBuffers(TDataCursor& cursor, std::span<uint8_t> record) {
    const auto count = Params().ReadValue<int32_t>();
    // Each entry names a distinct open buffer: no list is longer than the buffers a cursor may hold.
    if (count < 0 || static_cast<std::size_t>(count) > TStorageCursor::kMaxOpenBlobs)
        RaiseBadParameter("Invalid BLOB count " + std::to_string(count));
    for (int32_t entry = 0; entry < count; ++entry) {
        const auto handle = Params().ReadValue<int32_t>();
        // Only this cursor's buffers: a handle of any other object is refused.
        std::size_t index = 0;
        if (!cursor.FindBlobBuffer(FlipHandle(handle), index)) RaiseEngineError(ZELTRA_REMOTEINVREQUEST);
        // The flag that follows the handle (one byte, or a word from older clients) has no use here.
        const std::size_t flagSize = Params().ReadParam().size();
        if (flagSize != 1 && flagSize != 4) RaiseBadParameter("Invalid BLOB flag");
        const auto size = Params().ReadValue<int32_t>();
        std::span<const uint8_t> data;
        if (size > 0) data = Params().ReadParam();
        if (size < 0 || data.size() != static_cast<std::size_t>(std::max(size, 0)))
            RaiseBadParameter("Invalid BLOB size " + std::to_string(size));
        TBlobBuffer& buffer = cursor.CheckBlobHandle(FlipHandle(handle), index);
        if (!TBlobFieldImage::Fits(record, buffer.FieldDef())) RaiseBadParameter("Invalid BLOB field");
        buffer.SetSize(0);
        buffer.SetSize(size);
        std::copy(data.begin(), data.end(), buffer.Data().begin());
        // The handle again in the record's field, NULL when the value is empty.
        TBlobFieldImage(record, buffer.FieldDef()).StoreHandle(buffer.BlobHandle(), buffer.Size());
        buffer.SetModified(true);
    }
}

// ---- Single records --------------------------------------------------------------------

void TServerThread::AppendOrModifyRecord(uint16_t code) {
    const bool append = code == REQUEST_APPENDRECORD;
    const std::shared_ptr<TDataCursor> cursor = ReadCursorWithRight(append ? drInsert : drUpdate);
    ReadClientPosition(*cursor);
    std::vector<uint8_t> record = ReadRecordImage(*cursor);
    if (append) {
        const bool reposition = Params().ReadBool();
        ReadBlobBuffers(*cursor, record);
        cursor->AppendRecord(record.data(), {.Reposition = reposition});
    } else {
        const bool releaseLock = Params().ReadBool();
        const bool reposition = Params().ReadBool();
        ReadBlobBuffers(*cursor, record);
        cursor->ModifyRecord(record.data(), {.ReleaseLock = releaseLock, .Reposition = reposition});
    }
    // The client lets go of its BLOB buffers after a post without a word:
    // the server's copies go too, or every post would keep one open for good.
    cursor->FreeAllBlobs(TBlobsToFree::All);
    ReplyCursorState(*cursor);
}

void TServerThread::DeleteRecord() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursorWithRight(drDelete);
    ReadClientPosition(*cursor);
    std::vector<uint8_t> record = ReadRecordImage(*cursor);
    cursor->DeleteRecord(record.data(), Params().ReadBool());
    ReplyCursorState(*cursor);
}

void TServerThread::CancelRecord() {
    ReadCursor()->CancelRecord();
    BeginReply(0);
    FinishReply();
}

void TServerThread::FlushBuffers(uint16_t code) {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    if (code == REQUEST_FLUSHOSBUFFERS) {
        cursor->FlushOSBuffers();
    } else {
        TDataCursor::TFlushOptions options;
        options.Force = Params().ReadBool();
        options.DropBuffers = Params().ReadBool();
        options.DataChanged = Params().ReadBool();
        options.IndexChanged = Params().ReadBool();
        options.BlobChanged = Params().ReadBool();
        cursor->FlushBuffers(options);
    }
    BeginReply(0);
    FinishReply();
}

// ---- Locks ---------------------------------------------------------------------------------

void TServerThread::LockRequest(uint16_t code) {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    switch (code) {
        case REQUEST_LOCKTABLE:
            cursor->LockTable();
            ReplyCursorState(*cursor);
            return;
        case REQUEST_UNLOCKTABLE:
            cursor->UnlockTable();
            break;
        case REQUEST_UNLOCKRECORD:
            ReadClientPosition(*cursor);
            cursor->UnlockRecord(Params().ReadValue<int32_t>());
            break;
        default: {
            // A slot held elsewhere is an answer, not an error.
            const auto slot = Params().ReadValue<int32_t>();
            const bool result =
                code == REQUEST_LOCKSEMAPHORE ? cursor->LockSemaphore(slot) : cursor->UnlockSemaphore(slot);
            BeginReply(0);
            Reply().WriteBool(result);
            FinishReply();
            return;
        }
    }
    BeginReply(0);
    FinishReply();
}

// ---- Record blocks -------------------------------------------------------------------------

void TServerThread::AddOrUpdateRecordBlock(uint16_t code) {
    const bool add = code == REQUEST_ADDRECORDBLOCK;
    const std::shared_ptr<TDataCursor> cursor = ReadCursorWithRight(add ? drInsert : drUpdate);
    std::vector<uint8_t> record = ReadRecordImage(*cursor);
    std::vector<uint8_t> bookmark = ReadBookmark(*cursor);
    // The slots are packed in field order; each BLOB slot's data follows it as a parameter of its own.
    std::vector<uint8_t> values;
    TDataCursor::TFieldValuesBlock block;
    for (const TFieldDefinition& def : cursor->FieldDefs()) {
        const std::span<const uint8_t> slot = Params().ReadParam();
        if (slot.size() != ValueSlotSize(def))
            RaiseBadParameter("Invalid value of field " + std::string(def.Name().view()));
        values.insert(values.end(), slot.begin(), slot.end());
        if (def.FieldType() != fieldtype::Blob) continue;
        const std::span<const uint8_t> data = Params().ReadParam();
        if (data.size() != rtl::LoadLE<uint32_t>(slot.data() + 1))
            RaiseBadParameter("Invalid BLOB length of field " + std::string(def.Name().view()));
        block.Blobs.push_back(data);
    }
    block.Values = values;
    int32_t count = 0;
    if (add)
        cursor->AddRecordBlock(count, block, bookmark.data(), record.data());
    else
        cursor->UpdateRecordBlock(count, block, bookmark.data(), record.data());
    BeginReply(0);
    WriteCursorState(*cursor);
    Reply().WriteValue<int32_t>(count);
    Reply().WriteParam(record);
    Reply().WriteParam(bookmark);
    FinishReply();
}

void TServerThread::DeleteRecordBlock() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursorWithRight(drDelete);
    const int32_t count = ReadRecordCount(*cursor);
    // The images are found in the message before anything is allocated for them: a count with
    // nothing behind it must not cost the server the block's size in memory.
    const std::span<const uint8_t> sentRecords = Params().ReadParam();
    const std::span<const uint8_t> sentBookmarks = Params().ReadParam();
    std::vector<uint8_t> records(sentRecords.size());
    std::vector<uint8_t> bookmarks(sentBookmarks.size());
    CopyExact(sentRecords, static_cast<std::size_t>(count) * cursor->RecordSize(), records.data());
    CopyExact(sentBookmarks, static_cast<std::size_t>(count) * static_cast<std::size_t>(cursor->GetKeyLength()),
              bookmarks.data());
    int32_t deleted = 0;
    cursor->DeleteRecordBlock(count, deleted, bookmarks.data(), records.data());
    BeginReply(0);
    WriteCursorState(*cursor);
    Reply().WriteValue<int32_t>(deleted);
    Reply().WriteParam(records);
    FinishReply();
}

}  // namespace zeltra
