#pragma once
// The stream over one BLOB field of a dataset's current record. Reads and
// writes go straight to the value the dataset's cursor holds open for the
// record buffer; the stream keeps only its position. A value changed through
// a stream stays open with the record buffer until the record is posted or
// cancelled, so a second stream in the same edit sees the same value.
#include <cstdint>
#include <span>

#include "platform/dataset/field_type.h"
#include "platform/dataset/values/stream.h"

namespace dataset {
class TField;
}

namespace zeltra {

class TZELTRADataSet;

class TZELTRABlobStream : public dataset::TStream {
public:
    // A write stream outside edit, insert and key editing raises "Table is
    // not in edit or insert mode"; on a read-only field "Field '%s' cannot be
    // modified". Writing replaces the old value.
    TZELTRABlobStream(dataset::TField& field, TZELTRADataSet& dataSet, dataset::TBlobStreamMode mode);
    ~TZELTRABlobStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    // The position is not held to the value's size; reading beyond the end
    // gives nothing, and writing or sizing beyond the largest value the
    // engine holds raises its error 9998 (never a write at a wrapped offset).
    int64_t Seek(int64_t offset, dataset::TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    // Cuts the value at the position.
    void Truncate();
    int32_t GetBlobSize();

private:
    // The record image the value belongs to.
    std::span<uint8_t> Image() const;
    // Whether the stream's use of the value ends with the stream.
    bool UsesOwnOpen() const;

    dataset::TField& field_;
    TZELTRADataSet& dataSet_;
    uint8_t* record_ = nullptr;
    int16_t fieldNo_ = 0;
    bool opened_ = false;
    bool modified_ = false;
    int64_t position_ = 0;
};

}  // namespace zeltra
