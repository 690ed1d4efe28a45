// The cursor's open BLOB values: opening, freeing, reading and changing them
// through the handles a record image holds.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/blobs/blob_field_image.h"
#include "engine/storage/files/blob_file.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/record_image.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/read_unlock_guard.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {

// Buffer refers to an object that blobBuffers_ owns, so it is good only until that buffer is
// freed. Field works on the caller's record, so storing through it changes that record.
struct TStorageCursor::TOpenedBlob {
    TBlobBuffer& Buffer;
    TBlobFieldImage Field;
};

TStorageCursor::TStorageCursor() = default;
TStorageCursor::~TStorageCursor() = default;

void TStorageCursor::RaiseBlobError(uint16_t code) {
    const TDataFile& file = TableDataFile();
    GetDataEngine().RaiseError(
        code, TErrorContext{.DatabaseName = file.GetDatabaseName(), .TableName = file.GetTableName()});
}

// Field numbers count from 1, in the table's own definitions or in the cursor's: with three cursor
// fields, 3 picks defs[2] and 4 leaves def null, which raises.
const TFieldDefinition& TStorageCursor::ResolveBlobField(int16_t fieldNo, std::span<const uint8_t> record,
                                                         bool useTableDef) {
    const TFieldDefinition* def = nullptr;
    if (useTableDef) {
        if (fieldNo >= 1) def = TableDataFile().GetFieldDef(fieldNo);
    } else {
        const std::span<const TFieldDefinition> defs = CursorFieldDefs();
        if (fieldNo >= 1 && static_cast<std::size_t>(fieldNo) <= defs.size()) def = &defs[fieldNo - 1];
    }
    // The null test comes first because the others read def. Fits must pass before a caller builds
    // a field image over the record.
    if (def == nullptr || def->FieldType() != fieldtype::Blob || record.size() < TRecord::kHeaderSize ||
        !TBlobFieldView::Fits(record, *def))
        RaiseBlobError(ZELTRA_NOTABLOB);
    return *def;
}

// ---- The table of open buffers ---------------------------------------------------------

bool TStorageCursor::FindBlobBuffer(int32_t handle, std::size_t& index) const {
    // Only negative references are handles; zero and positive ones are block numbers and match
    // nothing. On False, index equals the table's size and must not be used.
    for (index = 0; index < blobBuffers_.size(); ++index)
        if (handle < 0 && blobBuffers_[index]->BlobHandle() == handle) return true;
    return false;
}

TBlobBuffer& TStorageCursor::CheckBlobHandle(int32_t reference, std::size_t& index) {
    if (!FindBlobBuffer(reference, index)) RaiseBlobError(ZELTRA_INVALIDBLOBHANDLE);
    return *blobBuffers_[index];
}

// Opens nothing: the record must already hold a handle from OpenBlob, otherwise this raises.
TStorageCursor::TOpenedBlob TStorageCursor::OpenedBuffer(int16_t fieldNo, std::span<uint8_t> record,
                                                         bool useTableDef) {
    TBlobFieldImage field(record, ResolveBlobField(fieldNo, record, useTableDef));
    std::size_t index;
    return {CheckBlobHandle(field.Reference(), index), field};
}

// Later buffers move down one place, so an index found earlier no longer holds. A modified value
// is dropped here without being written.
void TStorageCursor::FreeBlobAt(std::size_t index) {
    blobBuffers_.erase(blobBuffers_.begin() + static_cast<std::ptrdiff_t>(index));
}

// With two uses, the first release leaves the handle in the record. The last one puts the first
// block number back, and must do so before the buffer that supplies it is erased.
void TStorageCursor::ReleaseBlobUse(TBlobFieldImage& field, std::size_t index) {
    TBlobBuffer& buffer = *blobBuffers_[index];
    buffer.Release();
    if (buffer.UseCount() > 0) return;
    field.StoreBlockNo(buffer.FirstBlock());
    FreeBlobAt(index);
}

// ---- Opening and freeing -----------------------------------------------------------------

int32_t TStorageCursor::OpenBlob(int16_t fieldNo, std::span<uint8_t> record,
                                 const TBlobOpenOptions& options) {
    CheckForChangeDetection();
    TReadUnlockGuard unlock(*this);
    const TFieldDefinition& def = ResolveBlobField(fieldNo, record, options.UseTableDef);
    return OpenBlobBuffer(fieldNo, def, record, options);
}

// Returns the value's size. The handle enters the record only after the load has succeeded, so a
// failed load leaves a block number there and the new buffer goes with its unique_ptr.
int32_t TStorageCursor::OpenBlobBuffer(int16_t fieldNo, const TFieldDefinition& def,
                                       std::span<uint8_t> record, const TBlobOpenOptions& options) {
    TBlobFieldImage field(record, def);
    if (field.HoldsHandle()) {
        std::size_t index;
        if (!FindBlobBuffer(field.Reference(), index)) RaiseBlobError(ZELTRA_INVALIDBLOBOFFSET);
        TBlobBuffer& open = *blobBuffers_[index];
        // A caller's own read-write open takes over the engine's temporary use: a count of 1 stays
        // 1. Any other repeated open adds a use, which needs its own free.
        if (options.Mode == TBlobMode::ReadWrite && open.Temporary() && !options.Temporary)
            open.SetTemporary(false);
        else
            open.AddRef();
        return open.Size();
    }
    // Only a new buffer counts against the limit; a value already open was handled above.
    if (blobBuffers_.size() >= kMaxOpenBlobs) RaiseBlobError(ZELTRA_OPENBLOBLIMIT);
    auto buffer = std::make_unique<TBlobBuffer>(def, options.Mode, options.Temporary);
    // The reference is still a block number here. LoadBlobData starts from it and compares the
    // stamp with the one in that block.
    buffer->SetFirstBlock(field.Reference());
    buffer->SetRecordNo(RecordLink(record));
    buffer->SetStamp(field.Stamp());
    if (served_) {
        RequestOpenBlob(fieldNo, record, options, *buffer);
    } else if (!LoadBlobData(*buffer)) {
        // Another session rewrote the value since the record was read.
        RereadBlobReference(*buffer, record);
        // One retry only: a second mismatch, now with the stored record's own reference, is
        // reported as corruption.
        if (!LoadBlobData(*buffer)) RaiseBlobError(ZELTRA_MEMOCORRUPT);
    }
    buffer->AddRef();
    // Taken before the handle is given out, so it holds the value as it was before any PutBlob or
    // TruncateBlob.
    if (IsTextIndexedField(def.FieldNumber())) buffer->SavePrevious();
    const int32_t size = buffer->Size();
    field.StoreHandle(buffer->BlobHandle(), size);
    blobBuffers_.push_back(std::move(buffer));
    return size;
}

// Takes the block number and stamp from the record now stored in the same slot and puts them in
// both the caller's record and the buffer, ready for a second load.
void TStorageCursor::RereadBlobReference(TBlobBuffer& buffer, std::span<uint8_t> record) {
    TDataFile& file = TableDataFile();
    const int32_t recordNo = buffer.RecordNo();
    if (recordNo < 1 || recordNo > file.GetUnitCount()) RaiseBlobError(ZELTRA_KEYORRECDELETED);
    TRecord* current = nullptr;
    file.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, current);
    const std::span<const uint8_t> stored(current->Data(), static_cast<std::size_t>(current->Size()));
    // A slot can hold a different record by now, so the record's ID is compared as well as its
    // deleted mark.
    const bool replaced = current->IsDeleted() || current->GetRecordID() != RecordIDOf(record);
    const bool fits = TBlobFieldView::Fits(stored, buffer.FieldDef());
    int32_t reference = 0;
    uint32_t stamp = 0;
    if (!replaced && fits) {
        const TBlobFieldView storedField(stored, buffer.FieldDef());
        reference = storedField.Reference();
        stamp = storedField.Stamp();
    }
    // Reference and stamp were copied out above, so the record buffer is released before either
    // error is raised, and stored is not used after this.
    file.ReleaseRecordBuffer(current);
    if (replaced) RaiseBlobError(ZELTRA_KEYORRECDELETED);
    if (!fits) RaiseBlobError(ZELTRA_MEMOCORRUPT);
    TBlobFieldImage field(record, buffer.FieldDef());
    field.StoreBlockNo(reference);
    field.SetStamp(stamp);
    buffer.SetFirstBlock(reference);
    buffer.SetStamp(stamp);
}

void TStorageCursor::FreeBlob(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef) {
    TBlobFieldImage field(record, ResolveBlobField(fieldNo, record, useTableDef));
    std::size_t index;
    const TBlobBuffer& buffer = CheckBlobHandle(field.Reference(), index);
    // Only the last use is reported to the server. The handle is swapped in a copy, because
    // ReleaseBlobUse still works on the caller's record.
    if (served_ && buffer.UseCount() <= 1) {
        // The server knows the value by its own handle.
        std::vector<uint8_t> sent(record.begin(), record.end());
        TBlobFieldImage(sent, buffer.FieldDef()).StoreBlockNo(FlipHandle(buffer.ServerHandle()));
        RequestFreeBlob(fieldNo, sent, useTableDef);
    }
    ReleaseBlobUse(field, index);
}

// Frees whatever the use counts are and touches no record image: a handle left in one is then
// found in no table.
void TStorageCursor::FreeAllBlobs(TBlobsToFree which, bool tellServer) {
    if (served_ && tellServer) RequestFreeAllBlobs(which);
    // Runs from the end because erasing shifts the later entries: with three buffers it visits 2,
    // 1, 0, and none is skipped.
    for (std::size_t index = blobBuffers_.size(); index-- > 0;)
        if (which == TBlobsToFree::All || blobBuffers_[index]->Temporary()) FreeBlobAt(index);
}

// ---- Reading and changing an open value ----------------------------------------------------

int32_t TStorageCursor::GetBlob(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef, int64_t offset,
                                std::span<uint8_t> dest) {
    const TBlobBuffer& buffer = OpenedBuffer(fieldNo, record, useTableDef).Buffer;
    if (offset < 0) RaiseBlobError(ZELTRA_INVALIDBLOBOFFSET);
    if (offset >= buffer.Size()) return 0;
    // Cuts the read at the value's end: size 10, offset 8 and room for 5 bytes copies 2.
    const auto count = static_cast<int32_t>(std::min<int64_t>(buffer.Size() - offset, dest.size()));
    std::copy_n(buffer.Data().begin() + offset, count, dest.begin());
    return count;
}

void TStorageCursor::PutBlob(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef, int64_t offset,
                             std::span<const uint8_t> source) {
    auto [buffer, field] = OpenedBuffer(fieldNo, record, useTableDef);
    // A buffer not opened for read-write ignores the change without an error, even when the offset
    // is out of range.
    if (!buffer.Writable()) return;
    // The offset is checked first and then subtracted from the limit, so no sum can overflow.
    if (offset < 0 || offset > kMaxBlobSize || static_cast<int64_t>(source.size()) > kMaxBlobSize - offset)
        RaiseBlobError(ZELTRA_INVALIDBLOBOFFSET);
    const int64_t end = offset + static_cast<int64_t>(source.size());
    // Set explicitly, since SetSize marks a change only when the size differs and an overwrite in
    // place keeps it.
    buffer.SetModified(true);
    // Grows before copying, and any gap becomes zeros: 2 bytes written at offset 6 of a 4-byte
    // value give size 8, with bytes 4 and 5 zero.
    if (end > buffer.Size()) buffer.SetSize(static_cast<int32_t>(end));
    std::copy(source.begin(), source.end(), buffer.Data().begin() + offset);
    field.StoreHandle(buffer.BlobHandle(), buffer.Size());
}

// Sets the length in either direction: a length beyond the present size extends the value with
// zero bytes.
void TStorageCursor::TruncateBlob(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef,
                                  int64_t length) {
    auto [buffer, field] = OpenedBuffer(fieldNo, record, useTableDef);
    if (!buffer.Writable()) return;
    if (length < 0 || length > kMaxBlobSize) RaiseBlobError(ZELTRA_INVALIDBLOBOFFSET);
    buffer.SetModified(true);
    buffer.SetSize(static_cast<int32_t>(length));
    field.StoreHandle(buffer.BlobHandle(), buffer.Size());
}

// Reads the size from the open buffer, so changes not yet written count; a value that is not open
// raises.
int32_t TStorageCursor::GetBlobSize(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef) {
    return OpenedBuffer(fieldNo, record, useTableDef).Buffer.Size();
}

void TStorageCursor::ReadBlobIntoToken(const TFieldDefinition& def, std::span<uint8_t> record,
                                       TExpToken& token) {
    const bool memo = def.SubType() == fieldsubtype::Memo;
    // A zero byte at the field's offset marks null. A null memo becomes an empty string that is
    // not null: one byte, the terminator.
    token.IsNull = record[def.Offset()] == 0;
    if (token.IsNull) {
        token.SetDataSize(memo ? 1 : 0);
        if (memo) {
            token.Value()[0] = 0;
            token.IsNull = false;
        }
        return;
    }
    const int16_t fieldNo = def.FieldNumber();
    // If the value is already open, this shares its buffer, so the token sees changes not yet
    // written.
    const int32_t size =
        OpenBlob(fieldNo, record, {.Mode = TBlobMode::Read, .UseTableDef = true, .Temporary = true});
    std::vector<uint8_t> content(static_cast<std::size_t>(size));
    try {
        GetBlob(fieldNo, record, true, 0, content);
    } catch (...) {
        // Each open needs its free on the failure path too; otherwise the use would stay counted
        // and the record would keep the handle.
        FreeBlob(fieldNo, record, true);
        throw;
    }
    FreeBlob(fieldNo, record, true);
    // A memo has one more byte for its terminator: 5 characters give a data size of 6, with the
    // zero at index 5.
    token.SetDataSize(static_cast<uint32_t>(size) + (memo ? 1 : 0));
    if (size > 0) std::memcpy(token.Value(), content.data(), content.size());
    if (memo) token.Value()[size] = 0;
}

}  // namespace zeltra
