/*
 * Serves byte ranges of a report snapshot by absolute offset, from a growable vector or a Qt file.
 * Each call names its own offset, so callers keep no position between calls. Reads must lie wholly
 * inside the stream, while writes may overwrite bytes or extend the end but never leave a gap. A
 * range that breaks this, or a failed file operation, ends in ESnapshotError.
 */
#include "platform/report/snapshot_stream.h"

#include <QDir>
#include <algorithm>
#include <cstring>

#include "platform/report/report_errors.h"

namespace report {

namespace {

// Comparing against size - offset avoids the sum offset + length, which could wrap for a huge
// offset. The first test must stay first, or the subtraction would wrap. With size 100 and offset
// 90, length 10 passes and 11 fails.
bool InsideStream(uint64_t offset, size_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}

std::string FileError(const QFile& file, const char* what) {
    return std::string("Cannot ") + what + " the report snapshot " + file.fileName().toStdString() + ": " +
           file.errorString().toStdString();
}

}  // namespace

void TMemorySnapshotStream::ReadAt(uint64_t offset, std::span<uint8_t> into) const {
    if (!InsideStream(offset, into.size(), bytes_.size()))
        throw ESnapshotError("The report snapshot ends before the data it refers to");
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
}

void TMemorySnapshotStream::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
    if (offset > bytes_.size()) throw ESnapshotError("A report snapshot is written past its end");
    const uint64_t end = offset + bytes.size();
    // Ten bytes at offset 24 of a 30-byte stream overwrite six and grow it to 34. The resize may
    // move the storage, so it precedes taking the iterator.
    if (end > bytes_.size()) bytes_.resize(end);
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::unique_ptr<TFileSnapshotStream> TFileSnapshotStream::CreateTemporary(const std::string& folder) {
    const QString base = folder.empty() ? QDir::tempPath() : QString::fromStdString(folder);
    auto file = std::make_unique<QTemporaryFile>(base + "/reportXXXXXX.ndr");
    if (!file->open()) throw ESnapshotError(FileError(*file, "create"));
    return std::unique_ptr<TFileSnapshotStream>(new TFileSnapshotStream(std::move(file)));
}

std::unique_ptr<TFileSnapshotStream> TFileSnapshotStream::OpenForReading(const std::string& path) {
    auto file = std::make_unique<QFile>(QString::fromStdString(path));
    if (!file->open(QIODevice::ReadOnly)) throw ESnapshotError(FileError(*file, "open"));
    return std::unique_ptr<TFileSnapshotStream>(new TFileSnapshotStream(std::move(file)));
}

uint64_t TFileSnapshotStream::Size() const {
    return static_cast<uint64_t>(file_->size());
}

void TFileSnapshotStream::ReadAt(uint64_t offset, std::span<uint8_t> into) const {
    if (!InsideStream(offset, into.size(), Size()))
        throw ESnapshotError("The report snapshot ends before the data it refers to");
    if (!file_->seek(static_cast<qint64>(offset)) ||
        file_->read(reinterpret_cast<char*>(into.data()), static_cast<qint64>(into.size())) !=
            static_cast<qint64>(into.size()))
        throw ESnapshotError(FileError(*file_, "read"));
}

void TFileSnapshotStream::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
    if (offset > Size()) throw ESnapshotError("A report snapshot is written past its end");
    // The flush pushes Qt's buffer out now, so that a failure is reported by this call and not
    // lost later. A stream from OpenForReading fails here, its file being read-only.
    if (!file_->seek(static_cast<qint64>(offset)) ||
        file_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file_->flush())
        throw ESnapshotError(FileError(*file_, "write"));
}

std::string TFileSnapshotStream::FileName() const {
    return file_->fileName().toStdString();
}

}  // namespace report
