#pragma once
// One open BLOB value of one cursor, held whole in memory. While it is open,
// the record image in the cursor's buffer holds the buffer's handle in place
// of the first block of its chain: a negative number that names the buffer in
// its cursor's table of open buffers, never its address. Handles come from the
// engine's registry of live objects, so one names no other buffer while this
// one lives, and a freed buffer's handle is found in no table.
//
// The buffer holds the value as the caller sees it; a field with a
// compression level stores it compressed (Compress, Decompress).
#include <cstdint>
#include <span>
#include <vector>

#include "engine/foundation/values/field_types.h"
#include "engine/foundation/core/safe_object.h"

namespace zeltra {

enum class TBlobMode : uint8_t {
    Read = 1,
    ReadWrite = 2,
    WholeRecord = 3,  // opened with every BLOB of a record; never written back
};

class TBlobBuffer : public TSafeObject {
public:
    // Def is the field's definition in the list it was opened by.
    TBlobBuffer(const TFieldDefinition& def, TBlobMode mode, bool temporary);

    int32_t BlobHandle() const { return FlipHandle(Handle()); }
    const TFieldDefinition& FieldDef() const { return def_; }
    TBlobMode Mode() const { return mode_; }
    bool Writable() const { return mode_ == TBlobMode::ReadWrite; }
    // Opened by the engine itself for one operation.
    bool Temporary() const { return temporary_; }
    void SetTemporary(bool temporary) { temporary_ = temporary; }
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    uint32_t Stamp() const { return stamp_; }
    void SetStamp(uint32_t stamp) { stamp_ = stamp; }
    // The first block of the value's chain; 0 for none.
    int32_t FirstBlock() const { return firstBlock_; }
    void SetFirstBlock(int32_t blockNo) { firstBlock_ = blockNo; }
    // The record slot the value was opened from.
    int32_t RecordNo() const { return recordNo_; }
    void SetRecordNo(int32_t recordNo) { recordNo_ = recordNo; }
    // A remote cursor's copy: the server's name for its own buffer of the
    // value, sent back with every post and free; 0 in a local cursor.
    int32_t ServerHandle() const { return serverHandle_; }
    void SetServerHandle(int32_t handle) { serverHandle_ = handle; }

    int32_t Size() const { return static_cast<int32_t>(data_.size()); }
    std::span<uint8_t> Data() { return data_; }
    std::span<const uint8_t> Data() const { return data_; }
    // Grows with zero bytes or cuts; modified when the size changes.
    void SetSize(int32_t size);
    // The value as loaded, without marking it modified.
    void Load(std::vector<uint8_t> value) { data_ = std::move(value); }

    // Raises 9494 when the count would pass its 16 bits.
    void AddRef();
    // Never below 0.
    void Release();
    uint16_t UseCount() const { return useCount_; }

    // Keeps a copy of the value as it is now, for the full-text index.
    void SavePrevious() { previous_ = data_; }
    std::span<const uint8_t> Previous() const { return previous_; }

    // Whether the field stores its values compressed.
    bool Compressed() const { return def_.CompressionLevel() != 0; }
    // The value compressed at the field's level.
    std::vector<uint8_t> Compress() const;
    // Replaces the compressed bytes read from the file by the value they hold.
    // What they inflate to is bounded by what so many compressed bytes can
    // hold, so a damaged value cannot expand without limit (15002).
    void Decompress();

private:
    TFieldDefinition def_;
    TBlobMode mode_;
    bool temporary_;
    bool modified_ = false;
    uint32_t stamp_ = 0;
    int32_t firstBlock_ = 0;
    int32_t recordNo_ = 0;
    int32_t serverHandle_ = 0;
    uint16_t useCount_ = 0;
    std::vector<uint8_t> data_;
    std::vector<uint8_t> previous_;
};

}  // namespace zeltra
