// The requests that open, read, change and free the BLOB values of a
// client's server cursor, addressed by field number and record image.
//
// The record image comes from outside. Opening a stored value therefore
// takes its first block and stamp from the live record as stored that has
// the image's RecordID in the slot the image's link names, never from the
// image alone: else a crafted image would read any chain of the file,
// deleted records' too.
// Offsets and lengths are checked in 64 bits against the value and the
// message cap before anything is allocated, and a value that no reply could
// carry is refused instead of sent.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/server/server_host.h"
#include "engine/server/connections/server_thread.h"
#include "engine/storage/blobs/blob_field_image.h"
#include "engine/storage/files/record_image.h"
#include "engine/storage/read_unlock_guard.h"
#include "engine/wire/wire_format.h"

namespace zeltra {
namespace {

const TFieldDefinition* BlobFieldDef(const TDataCursor& cursor, int16_t fieldNo, bool useTableDef) {
    if (useTableDef) return cursor.GetTableFieldDef(fieldNo);
    if (fieldNo < 1 || fieldNo > cursor.FieldCount()) return nullptr;
    return &cursor.FieldDefs()[fieldNo - 1];
}

[[noreturn]] void RaiseRecordChanged(TDataCursor& cursor) {
    GetDataEngine().RaiseError(ZELTRA_KEYORRECDELETED, {.DatabaseName = cursor.GetDatabaseName(),
                                                        .TableName = cursor.GetDisplayName()});
}

// The stored record an image was read from: the live record in the slot its
// link names, with the image's RecordID; 8708 when that slot holds no such record.
std::vector<uint8_t> StoredRecordOf(TDataCursor& cursor, std::span<const uint8_t> record) {
    std::vector<uint8_t> stored;
    const int32_t recordNo = RecordLink(record);
    if (recordNo < 1 || recordNo > cursor.GetRecordSlotCount() || !cursor.ReadRecordImage(recordNo, stored) ||
        RecordIDOf(stored) != RecordIDOf(record))
        RaiseRecordChanged(cursor);
    return stored;
}

// Puts the stored value's first block and stamp into the image's field. A
// new image (no RecordID yet) may name no chain at all.
void TakeStoredBlobReference(TDataCursor& cursor, const TFieldDefinition& def, std::span<uint8_t> record) {
    TBlobFieldImage field(record, def);
    if (field.HoldsHandle()) return;  // an open buffer: the cursor checks it is its own
    if (RecordIDOf(record) == 0 && RecordLink(record) == 0) {
        if (field.Reference() != 0) RaiseRecordChanged(cursor);
        return;
    }
    cursor.CheckForChangeDetection();
    TReadUnlockGuard unlock(cursor);
    const std::vector<uint8_t> storedRecord = StoredRecordOf(cursor, record);
    const std::span<const uint8_t> stored(storedRecord);
    if (!TBlobFieldView::Fits(stored, def)) RaiseRecordChanged(cursor);
    const TBlobFieldView storedField(stored, def);
    field.StoreBlockNo(storedField.Reference());
    field.SetStamp(storedField.Stamp());
}

}  // namespace

bool TServerThread::DispatchBlobRequest(uint16_t code) {
    switch (code) {
        case REQUEST_OPENBLOB:
            OpenBlob();
            return true;
        case REQUEST_FREEBLOB:
        case REQUEST_FREEALLBLOBS:
            FreeBlob(code);
            return true;
        case REQUEST_GETBLOB:
            GetBlob();
            return true;
        case REQUEST_PUTBLOB:
        case REQUEST_TRUNCATEBLOB:
            PutOrTruncateBlob(code);
            return true;
        case REQUEST_GETBLOBSIZE:
            GetBlobSize();
            return true;
        default:
            return false;
    }
}

void TServerThread::OpenBlob() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    const auto fieldNo = Params().ReadValue<int16_t>();
    std::vector<uint8_t> record = ReadRecordImage(*cursor);
    const auto mode = Params().ReadValue<uint8_t>();
    const bool useTableDef = Params().ReadBool();
    if (mode < static_cast<uint8_t>(TBlobMode::Read) || mode > static_cast<uint8_t>(TBlobMode::WholeRecord))
        RaiseBadParameter("Invalid BLOB mode " + std::to_string(mode));
    const TFieldDefinition* def = BlobFieldDef(*cursor, fieldNo, useTableDef);
    // A field that is no BLOB, or lies outside the image, is the open's own error.
    if (def != nullptr && def->FieldType() == fieldtype::Blob && TBlobFieldImage::Fits(record, *def))
        TakeStoredBlobReference(*cursor, *def, record);
    const int32_t size =
        cursor->OpenBlob(fieldNo, record, {.Mode = static_cast<TBlobMode>(mode), .UseTableDef = useTableDef});
    // The reply: the image, the size and the whole value, each with its length word.
    const int64_t replySize = static_cast<int64_t>(wire_header::kSize) + 12 + record.size() + 4 + size;
    if (replySize > Host().MaxMessageSize()) {
        cursor->FreeBlob(fieldNo, record, useTableDef);
        RaiseBadParameter("BLOB of " + std::to_string(size) + " bytes is larger than a message may be");
    }
    BeginReply(0);
    Reply().WriteParam(record);
    Reply().WriteValue<int32_t>(size);
    if (size > 0) {
        std::vector<uint8_t> data(static_cast<std::size_t>(size));
        cursor->GetBlob(fieldNo, record, useTableDef, 0, data);
        Reply().WriteParam(data);
    }
    FinishReply();
}

void TServerThread::FreeBlob(uint16_t code) {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    if (code == REQUEST_FREEALLBLOBS) {
        cursor->FreeAllBlobs(Params().ReadBool() ? TBlobsToFree::All : TBlobsToFree::TemporaryOnly);
    } else {
        const auto fieldNo = Params().ReadValue<int16_t>();
        std::vector<uint8_t> record = ReadRecordImage(*cursor);
        cursor->FreeBlob(fieldNo, record, Params().ReadBool());
    }
    BeginReply(0);
    FinishReply();
}

void TServerThread::GetBlob() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    const auto fieldNo = Params().ReadValue<int16_t>();
    std::vector<uint8_t> record = ReadRecordImage(*cursor);
    const auto offset = Params().ReadValue<int32_t>();
    const auto length = Params().ReadValue<int32_t>();
    const bool useTableDef = Params().ReadBool();
    if (offset < 0 || length < 0 || length > static_cast<int64_t>(Host().MaxMessageSize()))
        RaiseBadParameter("Invalid BLOB range " + std::to_string(offset) + ", " + std::to_string(length));
    // Room for what the value holds from the offset on, never more than asked.
    const int64_t left =
        std::max<int64_t>(int64_t{cursor->GetBlobSize(fieldNo, record, useTableDef)} - offset, 0);
    std::vector<uint8_t> data(static_cast<std::size_t>(std::min<int64_t>(left, length)));
    const int32_t read = cursor->GetBlob(fieldNo, record, useTableDef, offset, data);
    BeginReply(0);
    Reply().WriteValue<int32_t>(read);
    Reply().WriteParam(std::span(data).first(static_cast<std::size_t>(read)));
    FinishReply();
}

void TServerThread::PutOrTruncateBlob(uint16_t code) {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    const auto fieldNo = Params().ReadValue<int16_t>();
    std::vector<uint8_t> record = ReadRecordImage(*cursor);
    const bool put = code == REQUEST_PUTBLOB;
    const int32_t offset = put ? Params().ReadValue<int32_t>() : 0;
    const auto length = Params().ReadValue<int32_t>();
    const std::span<const uint8_t> data = put ? Params().ReadParam() : std::span<const uint8_t>();
    const bool useTableDef = Params().ReadBool();
    // A value that no reply could carry whole again is never grown to.
    const int64_t end = int64_t{offset} + length;
    if (offset < 0 || length < 0 || end > static_cast<int64_t>(Host().MaxMessageSize()) ||
        (put && data.size() != static_cast<std::size_t>(length)))
        RaiseBadParameter("Invalid BLOB range " + std::to_string(offset) + ", " + std::to_string(length));
    if (put)
        cursor->PutBlob(fieldNo, record, useTableDef, offset, data);
    else
        cursor->TruncateBlob(fieldNo, record, useTableDef, length);
    BeginReply(0);
    Reply().WriteParam(record);
    FinishReply();
}

void TServerThread::GetBlobSize() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    const auto fieldNo = Params().ReadValue<int16_t>();
    std::vector<uint8_t> record = ReadRecordImage(*cursor);
    const int32_t size = cursor->GetBlobSize(fieldNo, record, Params().ReadBool());
    BeginReply(0);
    Reply().WriteValue<int32_t>(size);
    FinishReply();
}

}  // namespace zeltra
