#pragma once
// Where a report snapshot lives while it is written and replayed: in memory,
// in a temporary file that goes with the stream, or in a named file opened to
// be read. Reads never reach past the end; a short read or write is an error.
#include <QFile>
#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace report {

class TSnapshotStream {
public:
    virtual ~TSnapshotStream() = default;
    virtual uint64_t Size() const = 0;
    // ESnapshotError when the range is not wholly inside the stream.
    virtual void ReadAt(uint64_t offset, std::span<uint8_t> into) const = 0;
    // Writes at offset, growing the stream when it ends there.
    virtual void WriteAt(uint64_t offset, std::span<const uint8_t> bytes) = 0;
};

class TMemorySnapshotStream : public TSnapshotStream {
public:
    TMemorySnapshotStream() = default;
    explicit TMemorySnapshotStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    uint64_t Size() const override { return bytes_.size(); }
    void ReadAt(uint64_t offset, std::span<uint8_t> into) const override;
    void WriteAt(uint64_t offset, std::span<const uint8_t> bytes) override;
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

class TFileSnapshotStream : public TSnapshotStream {
public:
    // A new empty file in folder (the system's temporary folder when empty),
    // removed when the stream is destroyed.
    static std::unique_ptr<TFileSnapshotStream> CreateTemporary(const std::string& folder = {});
    // An existing snapshot file, read only.
    static std::unique_ptr<TFileSnapshotStream> OpenForReading(const std::string& path);

    uint64_t Size() const override;
    void ReadAt(uint64_t offset, std::span<uint8_t> into) const override;
    void WriteAt(uint64_t offset, std::span<const uint8_t> bytes) override;
    std::string FileName() const;

private:
    explicit TFileSnapshotStream(std::unique_ptr<QFile> file) : file_(std::move(file)) {}
    std::unique_ptr<QFile> file_;
};

}  // namespace report
