// Writing a record from packed field values, as a record block carries them.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// Null flag, 32-bit length and the caller's word.
constexpr std::size_t kBlobValueSize = 9;
// States for a record's first byte when it does not come back as TRecord::kActive.
constexpr uint8_t kRecordMissing = 1;
constexpr uint8_t kRecordFailed = 2;

}  // namespace

// Unpacks the values in FieldDefs order, each one a null flag followed by its bytes. A 4-byte
// field and then a BLOB take 5 + 9 = 14 packed bytes, while the BLOB's data comes from the next
// entry of values.Blobs.
void TDataCursor::SetBlockValues(const TFieldValuesBlock& values, std::span<uint8_t> record) {
    std::size_t at = 0;
    std::size_t blob = 0;
    int16_t position = 0;
    auto take = [&](std::size_t size) {
        // The packed values come from outside: never read past them.
        if (values.Values.size() - at < size) RaiseTableError(ZELTRA_OUTOFRANGE);
        const uint8_t* bytes = values.Values.data() + at;
        at += size;
        return bytes;
    };
    for (const TFieldDefinition& def : FieldDefs()) {
        ++position;
        if (def.FieldType() == fieldtype::Blob) {
            const uint8_t* packed = take(kBlobValueSize);
            if (blob >= values.Blobs.size()) RaiseTableError(ZELTRA_OUTOFRANGE, def.Name().view());
            std::span<const uint8_t> data = values.Blobs[blob++];
            const auto length = static_cast<std::size_t>(rtl::LoadLE<uint32_t>(packed + 1));
            OpenBlob(position, record, {.Mode = TBlobMode::ReadWrite, .UseTableDef = false});
            // Cut to nothing first, so that a NULL or shorter value leaves no bytes of the old
            // one.
            TruncateBlob(position, record, false, 0);
            if (packed[0] != 0)
                PutBlob(position, record, false, 0, data.first(std::min(length, data.size())));
            continue;
        }
        const uint8_t* packed = take(def.StorageSize() + 1u);
        // The BLOB calls take the field's position in the cursor, this one its number in the
        // table; a null pointer stores NULL.
        SetTableFieldValue(def.FieldNumber(), record.data(), false, packed[0] != 0 ? packed + 1 : nullptr);
    }
}

// Appends one record. A local failure is reported in the record itself: count stays 0, byte 0 gets
// kRecordFailed and bytes 1 to 4 the error code.
void TDataCursor::AddRecordBlock(int32_t& count, const TFieldValuesBlock& values, uint8_t* bookmark,
                                 uint8_t* record) {
    if (IsRemote()) return RemoteWriteRecordBlock(REQUEST_ADDRECORDBLOCK, count, values, bookmark, record);
    count = 0;
    std::span<uint8_t> image(record, RecordSize());
    try {
        CheckForChangeDetection();
        ReadUnlockTable();
        SetBlockValues(values, image);
        AppendRecord(record, {});
        record[0] = TRecord::kActive;
        const std::vector<uint8_t> position = GetBookmark();
        std::copy(position.begin(), position.end(), bookmark);
        count = 1;
    } catch (const std::exception& error) {
        // The failure is the record's answer, not the caller's exception.
        try {
            // A failure while cleaning up is swallowed, so that the answer below is still written.
            FreeRecordBlobs(image, false);
            CancelRecord();
        } catch (const std::exception&) {
        }
        record[0] = kRecordFailed;
        rtl::StoreLE<int32_t>(record + 1, TDataEngine::GetErrorCode(error));
    }
}

void TDataCursor::MarkBlockRecordMissing(uint8_t* record) const {
    std::memset(record, 0, RecordSize());
    record[0] = kRecordMissing;
    rtl::StoreLE<int32_t>(record + 1, ZELTRA_KEYORRECDELETED);
}

// Changes the record at the bookmark. If the bookmark finds none, the record says so and count
// stays 0; later local failures are raised to the caller, unlike in AddRecordBlock.
void TDataCursor::UpdateRecordBlock(int32_t& count, const TFieldValuesBlock& values, uint8_t* bookmark,
                                    uint8_t* record) {
    if (IsRemote()) return RemoteWriteRecordBlock(REQUEST_UPDATERECORDBLOCK, count, values, bookmark, record);
    count = 0;
    if (!SetToBookmark(bookmark, false, true)) {
        MarkBlockRecordMissing(record);
        return;
    }
    // The record comes in as the caller's earlier copy. Unless the cursor is exclusive, a stored
    // record that has changed since is refused; otherwise the current image replaces the copy and
    // the packed values are laid over it.
    const uint16_t result = GetCurrentRecord(record, true);
    if (result != 0) RaiseTableError(result);
    try {
        SetBlockValues(values, {record, RecordSize()});
        ModifyRecord(record, {});
    } catch (...) {
        // Gives back the record lock that GetCurrentRecord took under the pessimistic protocol.
        CancelRecord();
        throw;
    }
    record[0] = TRecord::kActive;
    // The change may have altered the record's key, so the caller's bookmark is renewed.
    const std::vector<uint8_t> position = GetBookmark();
    std::copy(position.begin(), position.end(), bookmark);
    count = 1;
}

// Bookmarks are packed at the key length and records at the record size: with a key length of 12,
// entry 2 has its bookmark at byte 24. A missing record is skipped, but an error from DeleteRecord
// ends the loop, with deleted holding the number removed so far.
void TDataCursor::DeleteRecordBlock(int32_t count, int32_t& deleted, const uint8_t* bookmarks,
                                    uint8_t* records) {
    if (IsRemote()) return RemoteDeleteRecordBlock(count, deleted, bookmarks, records);
    deleted = 0;
    const auto keyLength = static_cast<std::size_t>(GetKeyLength());
    for (int32_t n = 0; n < count; ++n) {
        uint8_t* record = records + static_cast<std::size_t>(n) * RecordSize();
        if (!SetToBookmark(bookmarks + static_cast<std::size_t>(n) * keyLength, false, true)) {
            MarkBlockRecordMissing(record);
            continue;
        }
        DeleteRecord(record, true);
        // The position goes on from the record before the deleted one.
        GetPriorRecord(nullptr);
        record[0] = kRecordMissing;
        ++deleted;
    }
}

}  // namespace zeltra
