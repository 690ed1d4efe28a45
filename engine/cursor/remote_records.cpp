// The client half of a server cursor's writes and locks: reading a record
// for an edit, appending, changing and deleting it (with the BLOB values the
// client changed), record blocks, flushes, and the record, table and
// semaphore locks.
//
// The server takes and gives back the locks a write needs; the client's
// table only notes the record and table locks the server holds for it, so
// that its own checks (a record locked twice, a table lock over locked
// records) answer as the server's would.
//
// Every reply is outside input: records and bookmarks must be exactly the
// cursor's sizes and counts within what was asked (15002 otherwise), and
// nothing reaches the caller's buffers before the whole reply was read.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/storage/blobs/blob_field_image.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/wire/message_writer.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// A BLOB value of a record block: null flag, 32-bit length, the caller's word.
constexpr std::size_t kBlobSlotSize = 9;
constexpr uint8_t kRecordFailed = 2;

// The packed values of a record block as the request carries them: one
// parameter per field, each BLOB's data in the parameter after its slot, its
// length the data's.
struct TPackedValues {
    std::vector<std::span<const uint8_t>> Params;
    std::vector<std::array<uint8_t, kBlobSlotSize>> BlobSlots;
};

}  // namespace

// ---- Single records ---------------------------------------------------------------------------

uint16_t TDataCursor::RemoteGetCurrentRecord(uint8_t* buffer, bool forUpdate) {
    uint16_t result = 0;
    std::vector<uint8_t> record(recordSize_);
    ExchangeRequest(
        REQUEST_GETCURRECORD,
        [&](TMessageWriter& request) {
            WritePosition(request);
            request.WriteParam(buffer, recordSize_);
            request.WriteBool(forUpdate);
        },
        [&](TMessageReader& reply) {
            result = reply.ReadValue<uint16_t>();
            ReadPositionReply(reply);
            reply.ReadExact(record);
        });
    std::copy(record.begin(), record.end(), buffer);
    if (result == 0 && forUpdate && GetSession().LockProtocol() == lpPessimistic && !LocksSkipped()) {
        editRecordNo_ = GetCurrentRecordNo();
        table_->LockRecord(editRecordNo_);
    }
    return result;
}

uint16_t TDataCursor::RemoteCloneCurrentRecord(uint8_t* buffer) {
    uint16_t result = 0;
    std::vector<uint8_t> record(recordSize_);
    std::vector<std::vector<uint8_t>> values;
    ExchangeRequest(
        REQUEST_CLONECURRECORD, [&](TMessageWriter& request) { WritePosition(request); },
        [&](TMessageReader& reply) {
            result = reply.ReadValue<uint16_t>();
            ReadPositionReply(reply);
            reply.ReadExact(record);
            // One value for each BLOB field the server opened for the clone, each of its own.
            std::vector<int32_t> handles;
            for (const int16_t fieldNo : OpenBlobFields(record)) {
                handles.push_back(
                    TBlobFieldView(std::span<const uint8_t>(record), FieldDefs()[fieldNo - 1]).Reference());
                values.push_back(ReadServedBlobValue(reply));
            }
            std::ranges::sort(handles);
            if (std::ranges::adjacent_find(handles) != handles.end() || !reply.AtEnd()) RaiseMalformedReply();
        });
    // Without a current record the caller's buffer stays as it was.
    if (result != 0) return result;
    OpenClonedBlobs(record, std::move(values));
    std::copy(record.begin(), record.end(), buffer);
    return result;
}

void TDataCursor::RemoteAppendRecord(uint8_t* buffer, const TAppendOptions& options) {
    // The server keeps no link, takes auto-increment values anew and checks unique keys.
    RequestPosition(REQUEST_APPENDRECORD, [&](TMessageWriter& request) {
        WritePosition(request);
        request.WriteParam(buffer, recordSize_);
        request.WriteBool(options.Reposition);
        WriteBlobList(request);
    });
    FreeBlobsAfterPost(buffer);
}

void TDataCursor::RemoteModifyRecord(uint8_t* buffer, const TModifyOptions& options) {
    RequestPosition(REQUEST_MODIFYRECORD, [&](TMessageWriter& request) {
        WritePosition(request);
        request.WriteParam(buffer, recordSize_);
        request.WriteBool(options.ReleaseLock);
        request.WriteBool(options.Reposition);
        WriteBlobList(request);
    });
    FreeBlobsAfterPost(buffer);
    if (options.ReleaseLock) ForgetEditLock();
}

void TDataCursor::RemoteDeleteRecord(uint8_t* buffer, bool reposition) {
    RequestPosition(REQUEST_DELETERECORD, [&](TMessageWriter& request) {
        WritePosition(request);
        request.WriteParam(buffer, recordSize_);
        request.WriteBool(reposition);
    });
}

void TDataCursor::RemoteCancelRecord() {
    ExchangeRequest(REQUEST_CANCELRECORD, nullptr);
    ForgetEditLock();
}

void TDataCursor::ForgetEditLock() {
    if (GetSession().LockProtocol() == lpPessimistic && editRecordNo_ > 0)
        table_->UnlockRecord(std::exchange(editRecordNo_, 0));
}

void TDataCursor::RemoteFlushBuffers(const TFlushOptions& options) {
    ExchangeRequest(REQUEST_FLUSHBUFFERS, [&](TMessageWriter& request) {
        request.WriteBool(options.Force);
        request.WriteBool(options.DropBuffers);
        request.WriteBool(options.DataChanged);
        request.WriteBool(options.IndexChanged);
        request.WriteBool(options.BlobChanged);
    });
}

// ---- Record blocks --------------------------------------------------------------------------------

void TDataCursor::RemoteWriteRecordBlock(uint16_t code, int32_t& count, const TFieldValuesBlock& values,
                                         uint8_t* bookmark, uint8_t* record) {
    count = 0;
    TPackedValues packed;
    // Room for every slot at once: the parameters point into it.
    packed.BlobSlots.reserve(FieldDefs().size());
    try {
        std::size_t at = 0;
        std::size_t blob = 0;
        for (const TFieldDefinition& def : FieldDefs()) {
            const bool isBlob = def.FieldType() == fieldtype::Blob;
            const std::size_t size = isBlob ? kBlobSlotSize : def.StorageSize() + 1u;
            // The packed values come from the caller: never read past them.
            if (values.Values.size() - at < size) RaiseTableError(ZELTRA_OUTOFRANGE);
            const std::span<const uint8_t> slot = values.Values.subspan(at, size);
            at += size;
            if (!isBlob) {
                packed.Params.push_back(slot);
                continue;
            }
            if (blob >= values.Blobs.size()) RaiseTableError(ZELTRA_OUTOFRANGE, def.Name().view());
            const std::span<const uint8_t> given = values.Blobs[blob++];
            // What the local write would put: no more than the slot's length, nothing for NULL.
            const std::size_t length =
                slot[0] == 0 ? 0
                             : std::min<std::size_t>(rtl::LoadLE<uint32_t>(slot.data() + 1), given.size());
            std::array<uint8_t, kBlobSlotSize>& sent = packed.BlobSlots.emplace_back();
            std::copy(slot.begin(), slot.end(), sent.begin());
            rtl::StoreLE<uint32_t>(sent.data() + 1, static_cast<uint32_t>(length));
            packed.Params.push_back(sent);
            packed.Params.push_back(given.first(length));
        }
    } catch (const EZELTRAEngineError& error) {
        if (code != REQUEST_ADDRECORDBLOCK) throw;
        // An add answers for its record, as the local one does.
        record[0] = kRecordFailed;
        rtl::StoreLE<int32_t>(record + 1, error.ErrorCode);
        return;
    }
    const auto keyLength = static_cast<std::size_t>(GetKeyLength());
    std::vector<uint8_t> newRecord(recordSize_);
    std::vector<uint8_t> newBookmark(keyLength);
    int32_t written = 0;
    ExchangeRequest(
        code,
        [&](TMessageWriter& request) {
            request.WriteParam(record, recordSize_);
            request.WriteParam(bookmark, keyLength);
            for (const std::span<const uint8_t> param : packed.Params) request.WriteParam(param);
        },
        [&](TMessageReader& reply) {
            ReadPositionReply(reply);
            written = reply.ReadValue<int32_t>();
            if (written < 0 || written > 1) RaiseMalformedReply();
            reply.ReadExact(newRecord);
            reply.ReadExact(newBookmark);
        });
    std::copy(newRecord.begin(), newRecord.end(), record);
    std::copy(newBookmark.begin(), newBookmark.end(), bookmark);
    count = written;
}

void TDataCursor::RemoteDeleteRecordBlock(int32_t count, int32_t& deleted, const uint8_t* bookmarks,
                                          uint8_t* records) {
    deleted = 0;
    const std::size_t recordBytes = static_cast<std::size_t>(std::max(count, 0)) * recordSize_;
    const std::size_t bookmarkBytes =
        static_cast<std::size_t>(std::max(count, 0)) * static_cast<std::size_t>(GetKeyLength());
    std::vector<uint8_t> answered(recordBytes);
    int32_t gone = 0;
    ExchangeRequest(
        REQUEST_DELETERECORDBLOCK,
        [&](TMessageWriter& request) {
            request.WriteValue<int32_t>(count);
            request.WriteParam(records, recordBytes);
            request.WriteParam(bookmarks, bookmarkBytes);
        },
        [&](TMessageReader& reply) {
            ReadPositionReply(reply);
            gone = reply.ReadValue<int32_t>();
            if (gone < 0 || gone > count) RaiseMalformedReply();
            reply.ReadExact(answered);
        });
    std::copy(answered.begin(), answered.end(), records);
    deleted = gone;
}

// ---- Locks ------------------------------------------------------------------------------------------

void TDataCursor::RemoteUnlockRecord(int32_t recordNo) {
    ExchangeRequest(REQUEST_UNLOCKRECORD, [&](TMessageWriter& request) {
        WritePosition(request);
        request.WriteValue<int32_t>(recordNo);
    });
    table_->UnlockRecord(recordNo);
    if (editRecordNo_ == recordNo) editRecordNo_ = 0;
}

void TDataCursor::RemoteLockTable() {
    RequestPosition(REQUEST_LOCKTABLE);
    table_->LockTable();
}

void TDataCursor::RemoteUnlockTable() {
    ExchangeRequest(REQUEST_UNLOCKTABLE, nullptr);
    table_->UnlockTable();
}

bool TDataCursor::RemoteSemaphore(uint16_t code, int32_t slot) {
    bool result = false;
    ExchangeRequest(
        code, [&](TMessageWriter& request) { request.WriteValue<int32_t>(slot); },
        [&](TMessageReader& reply) { result = reply.ReadBool(); });
    return result;
}

int64_t TDataCursor::RemoteTableSize() {
    int64_t size = 0;
    ExchangeRequest(REQUEST_TABLESIZE, nullptr,
                    [&](TMessageReader& reply) { size = reply.ReadValue<int64_t>(); });
    return size;
}

}  // namespace zeltra
