#pragma once
// Streams of bytes: the abstract stream that BLOB values and stored
// parameters travel through, and the stream held in memory.
#include <cstdint>
#include <vector>

namespace dataset {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    // The bytes read or written, fewer than Count at the end of the data.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // The new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(int64_t newSize) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    // The size, with the position left where it was.
    virtual int64_t Size();

    // Exactly Count bytes or EReadError / EWriteError: for callers to whom a
    // short transfer is a failure, never a smaller result.
    void ReadBuffer(void* buffer, int32_t count);
    void WriteBuffer(const void* buffer, int32_t count);
    // Every byte from the position to the end.
    std::vector<uint8_t> ReadRest();
};

class TMemoryStream : public TStream {
public:
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }

    const std::vector<uint8_t>& Memory() const { return data_; }
    void Clear();
    // The whole of Source from its beginning; the position ends at 0.
    void LoadFromStream(TStream& source);
    // The whole of this stream, written at Dest's position.
    void SaveToStream(TStream& dest) const;

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};

}  // namespace dataset
