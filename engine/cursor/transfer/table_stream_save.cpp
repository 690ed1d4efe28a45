// Saving a cursor's records as a table stream (table_stream_format.h): its
// visible records in its order, or, for a change stream, every record slot
// whose status is not 0, in physical order.
#include <cstring>
#include <span>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/transfer/field_text.h"
#include "engine/cursor/transfer/table_stream_format.h"
#include "engine/storage/files/record.h"
#include "engine/storage/progress_report.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// Collects the stream in one growing buffer. Each call appends at the end, so the order of the
// calls is the layout of the stream, and nothing written can be changed later.
class TStreamWriter {
public:
    void Bytes(std::span<const uint8_t> bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
    void Byte(uint8_t value) { data_.push_back(value); }
    template <typename T>
    void Number(T value) {
        // The bytes go out low byte first on any host: a uint16_t of 300 becomes 0x2C, 0x01.
        uint8_t bytes[sizeof(T)];
        rtl::StoreLE<T>(bytes, value);
        Bytes(bytes);
    }
    // Moves the buffer out instead of copying it, so this is the last call on a writer.
    std::vector<uint8_t> Take() {
        data_.shrink_to_fit();
        return std::move(data_);
    }

private:
    std::vector<uint8_t> data_;
};

}  // namespace

std::vector<uint8_t> TDataCursor::SaveToStream(TStreamMode mode, bool remoteProgress) {
    CheckOpen();
    if (IsRemote()) return RemoteSaveToStream(mode, remoteProgress);
    TStreamWriter out;
    out.Bytes(GetDataEngine().SignatureDigest());
    out.Number<int64_t>(kStreamVersion);
    out.Number<uint16_t>(FieldCount());
    for (const TFieldDefinition& def : FieldDefs()) {
        out.Byte(def.FieldType());
        // The reader takes the width of this size from the version written above, so the two have
        // to change together.
        out.Number<uint16_t>(def.StorageSize());
        out.Byte(def.Decimals());
        const rtl::ShortString name = def.Name();
        out.Byte(static_cast<uint8_t>(name.size()));
        out.Bytes({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
    }

    // Both walks below write through this. The image it is given is not left intact: its bytes 1
    // to 4 are overwritten with the record's number.
    const auto writeRecord = [&](int32_t recordNo, std::span<uint8_t> record) {
        // Byte 0 of an image is its status. Only the value 1 counts as deleted; any other status
        // is passed on as it is, with the record's BLOBs.
        const bool deleted = record[0] == kStreamRecordDeleted;
        if (mode != TStreamMode::Records) {
            out.Number<int32_t>(recordNo);
            out.Bytes(record.subspan(TRecord::kRecordIDOffset, 4));
            out.Bytes(record.subspan(TRecord::kRecordHashOffset, sizeof(TMD5Digest)));
            out.Byte(record[0]);
        }
        // A BLOB value rewritten by another session meanwhile is found again through its record's slot.
        rtl::StoreLE<int32_t>(&record[1], recordNo);
        for (const TFieldDefinition& def : FieldDefs()) {
            const bool isBlob = def.FieldType() == fieldtype::Blob;
            // A deleted record's BLOB values went with it; its values are not loaded.
            if (record[def.Offset()] == 0 || (isBlob && deleted)) {
                // A NULL takes this one byte only, with no size or padding after it.
                out.Byte(0);
                continue;
            }
            out.Byte(kStreamValueFollows);
            if (!isBlob) {
                // A field's first byte is its NULL flag and the value starts one further: at
                // offset 40 with size 4, the flag is byte 40 and the value bytes 41 to 44.
                out.Bytes(record.subspan(def.Offset() + 1u, def.StorageSize()));
                continue;
            }
            const int16_t position = FieldPosition(*this, def);
            const int32_t size = OpenBlob(position, record,
                                          {.Mode = TBlobMode::Read, .UseTableDef = false, .Temporary = true});
            std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
            // The BLOB opened above has to be freed on both ways out, so a failed read frees it
            // before the error goes on.
            try {
                GetBlob(position, record, false, 0, bytes);
            } catch (...) {
                FreeBlob(position, record, false);
                throw;
            }
            FreeBlob(position, record, false);
            out.Number<int32_t>(size);
            out.Bytes(bytes);
        }
    };

    TProgressReport progress(ProgressCallback(), GetProgressPercentStep());
    std::vector<uint8_t> record(RecordSize());
    if (mode == TStreamMode::ChangedRecords) {
        // The slots themselves, whatever the order, range and filters show.
        const int32_t slots = GetRecordSlotCount();
        for (int32_t recordNo = 1; recordNo <= slots; ++recordNo) {
            const bool live = ReadRecordImage(recordNo, record);
            if (record[0] != 0) {
                // Calculated fields are among those written, so a live record gets their values
                // first.
                if (live) CalculateFields(record.data());
                writeRecord(recordNo, record);
            }
            progress.Record(recordNo, slots);
        }
    } else {
        // Only the progress uses this count; the walk ends when GetNextRecord returns something
        // other than 0.
        const int32_t count = GetRecordCount();
        int32_t handled = 0;
        SetToBegin();
        while (GetNextRecord(record.data()) == 0) {
            writeRecord(GetCurrentRecordNo(), record);
            progress.Record(++handled, count);
        }
    }
    progress.Finish();
    return out.Take();
}

}  // namespace zeltra
