#include "engine/foundation/files/file_copy.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

// One open handle of a shared file, as the copy routines move bytes through it.
struct TFileSide {
    TBaseFile& File;
    int32_t Handle;

    int32_t Read(void* buffer, int32_t count) { return File.ReadFile(Handle, buffer, count); }
    // Reads all count bytes or reports failure.
    bool ReadAll(void* buffer, int32_t count) { return Read(buffer, count) == count; }
    bool Write(const void* buffer, int32_t count) { return File.WriteFile(Handle, buffer, count) == count; }
    int64_t Seek(int32_t origin, int64_t offset) { return File.SeekFile(Handle, origin, offset); }
    // Ends the file at the position, so nothing of an older, longer content stays.
    bool Truncate() { return File.WriteFile(Handle, nullptr, 0) == 0; }
};

class TCopyProgress {
public:
    TCopyProgress(uint16_t step, const TFileProgressEvent& onProgress, void* data, const ShortString& name)
        : step_(step), onProgress_(onProgress), data_(data), name_(name) {}

    void Report(uint16_t percent) {
        if (onProgress_) onProgress_(data_, name_, percent);
    }
    void Advance(int64_t done, int64_t total) {
        if (total <= 0) return;
        auto percent = static_cast<uint16_t>(std::min<int64_t>(100, done * 100 / total));
        if (percent < last_ + step_) return;
        Report(percent);
        last_ = percent;
    }

private:
    uint16_t step_;
    const TFileProgressEvent& onProgress_;
    void* data_;
    ShortString name_;
    int32_t last_ = 0;
};

// Takes both access sections in an order that cannot deadlock against a copy
// the other way round; one file given twice is taken once.
class TBothSections {
public:
    TBothSections(TBaseFile& a, TBaseFile& b) : lock_(a.AccessSection(), b.AccessSection()) {}

private:
    std::scoped_lock<std::recursive_mutex, std::recursive_mutex> lock_;
};

// Closes a file the copy opened through the registry, once the sections are released.
class TRegistryClose {
public:
    TRegistryClose(TDataEngine& engine, TBaseFile* file, bool inMemory, int32_t handle)
        : engine_(engine), file_(file), inMemory_(inMemory), handle_(handle) {}
    ~TRegistryClose() { engine_.CloseFile(file_, inMemory_, handle_); }
    TRegistryClose(const TRegistryClose&) = delete;
    TRegistryClose& operator=(const TRegistryClose&) = delete;

private:
    TDataEngine& engine_;
    TBaseFile* file_;
    bool inMemory_;
    int32_t handle_;
};

constexpr int32_t kReadError = -ZELTRA_READERR;
constexpr int32_t kWriteError = -ZELTRA_WRITEERR;

int32_t WriteCopy(TDataEngine& engine, TFileSide source, TFileSide dest, uint8_t level,
                  TCopyProgress& progress) {
    std::vector<uint8_t> buffer(kCopyBlockSize);
    progress.Report(0);
    if (level > 0) {
        if (!dest.Write(CompressedCopyMarker().data(), 16) || !dest.Write(&level, 1)) return kWriteError;
    }
    int64_t total = source.Seek(2, 0);
    source.Seek(0, 0);
    int64_t done = 0;
    int32_t n = 0;
    do {
        n = source.Read(buffer.data(), kCopyBlockSize);
        if (n < 0) return kReadError;
        if (n == 0) break;
        if (level > 0) {
            std::vector<uint8_t> chunk = engine.CompressBuffer(std::span(buffer.data(), n), level);
            // A compression hook that expands a block would leave a copy no reader accepts.
            if (chunk.size() > static_cast<std::size_t>(kMaxCopyChunkSize)) return -ZELTRA_COMPRESS;
            uint8_t length[4];
            rtl::StoreLE<int32_t>(length, static_cast<int32_t>(chunk.size()));
            if (!dest.Write(length, 4)) return kWriteError;
            if (!dest.Write(chunk.data(), static_cast<int32_t>(chunk.size()))) return kWriteError;
        } else if (!dest.Write(buffer.data(), n)) {
            return kWriteError;
        }
        done += n;
        progress.Advance(done, total);
    } while (n == kCopyBlockSize);
    progress.Report(100);
    return 0;
}

// The level of the copy starting at the source's position: 0 for a plain
// copy, whose first bytes are left unread; negative when the head is cut off.
int32_t ReadCopyHead(TFileSide source) {
    int64_t start = source.Seek(1, 0);
    uint8_t head[16];
    if (source.Read(head, 16) == 16 && std::memcmp(head, CompressedCopyMarker().data(), 16) == 0) {
        uint8_t level = 0;
        return source.ReadAll(&level, 1) ? level : kReadError;
    }
    source.Seek(0, start);
    return 0;
}

// The next compressed chunk, decompressed into block: its stored length when
// read, 0 at the end of the chunks (the source ends or holds a zero length), negative for a
// damaged or cut-off chunk. A stored length is checked before anything is
// read into the buffer.
int32_t ReadChunk(TDataEngine& engine, TFileSide source, std::vector<uint8_t>& stored,
                  std::vector<uint8_t>& block) {
    uint8_t lengthBytes[4];
    int32_t n = source.Read(lengthBytes, 4);
    if (n == 0) return 0;
    if (n != 4) return kReadError;
    auto length = rtl::LoadLE<int32_t>(lengthBytes);
    if (length == 0) return 0;
    if (length < 0 || length > kMaxCopyChunkSize) return kReadError;
    if (!source.ReadAll(stored.data(), length)) return kReadError;
    block =
        engine.DecompressBuffer(std::span(stored.data(), static_cast<std::size_t>(length)), kCopyBlockSize);
    return length;
}

// A copy of a size-byte file inside a stream, written to dest (nullptr only
// skips it). The copy must hold exactly size bytes: one that ends early is a
// cut-off stream, one that holds more a damaged one.
int32_t ReadStreamCopy(TDataEngine& engine, TFileSide source, TFileSide* dest, int64_t size,
                       TCopyProgress* progress) {
    std::vector<uint8_t> buffer(kMaxCopyChunkSize);
    std::vector<uint8_t> block;
    if (progress) progress->Report(0);
    int32_t level = ReadCopyHead(source);
    if (level < 0) return level;
    if (dest) dest->Seek(0, 0);
    int64_t done = 0;
    while (done < size) {
        const uint8_t* bytes = buffer.data();
        int32_t n = 0;
        if (level > 0) {
            if (ReadChunk(engine, source, buffer, block) <= 0) return kReadError;
            bytes = block.data();
            n = static_cast<int32_t>(block.size());
            if (n > size - done) return kReadError;
        } else {
            n = source.Read(buffer.data(),
                            static_cast<int32_t>(std::min<int64_t>(size - done, kCopyBlockSize)));
            if (n < 1) return kReadError;
        }
        if (dest && !dest->Write(bytes, n)) return kWriteError;
        done += n;
        if (progress) progress->Advance(done, size);
    }
    if (dest && !dest->Truncate()) return kWriteError;
    if (progress) progress->Report(100);
    return 0;
}

// A stand-alone copy: the whole of the source, whose end ends the copy.
int32_t LoadCopy(TDataEngine& engine, TFileSide source, TFileSide dest, TCopyProgress& progress) {
    std::vector<uint8_t> buffer(kMaxCopyChunkSize);
    std::vector<uint8_t> block;
    progress.Report(0);
    int64_t total = source.Seek(2, 0);
    source.Seek(0, 0);
    int32_t level = ReadCopyHead(source);
    if (level < 0) return level;
    if (level > 0) total -= kCopyHeadSize;
    dest.Seek(0, 0);
    int64_t done = 0;
    if (level > 0) {
        for (;;) {
            int32_t stored = ReadChunk(engine, source, buffer, block);
            if (stored < 0) return stored;
            if (stored == 0) break;
            if (!dest.Write(block.data(), static_cast<int32_t>(block.size()))) return kWriteError;
            done += stored + 4;
            progress.Advance(done, total);
        }
    } else {
        int32_t n = 0;
        do {
            n = source.Read(buffer.data(), kCopyBlockSize);
            if (n < 0) return kReadError;
            if (n > 0 && !dest.Write(buffer.data(), n)) return kWriteError;
            done += n;
            progress.Advance(done, total);
        } while (n == kCopyBlockSize);
    }
    if (!dest.Truncate()) return kWriteError;
    progress.Report(100);
    return 0;
}

}  // namespace

const TMD5Digest& CompressedCopyMarker() {
    static const TMD5Digest marker = MD5DigestOfText("ZELTRA_COMP");
    return marker;
}

int32_t TDataEngine::SaveFileCopy(TBaseFile* file, int32_t handle, uint16_t progressStep,
                                  const TFileProgressEvent& onProgress, void* progressData, uint8_t level,
                                  const ShortString& destName, bool inMemory) {
    TBaseFile* dest = nullptr;
    int32_t destHandle = CreateFile(destName, inMemory, false, false, dest);
    if (destHandle < 0) return destHandle;
    TRegistryClose closeDest(*this, dest, inMemory, destHandle);
    TBothSections sections(*file, *dest);
    TCopyProgress progress(progressStep, onProgress, progressData, file->Name);
    return WriteCopy(*this, {*file, handle}, {*dest, destHandle}, level, progress);
}

int32_t TDataEngine::LoadFileCopy(TBaseFile* file, int32_t handle, uint16_t progressStep,
                                  const TFileProgressEvent& onProgress, void* progressData,
                                  const ShortString& sourceName, bool inMemory) {
    TBaseFile* source = nullptr;
    bool readOnly = false;
    bool readOnlyAttribute = false;
    int32_t sourceHandle =
        OpenFile(sourceName, inMemory, false, false, true, readOnly, readOnlyAttribute, source);
    if (sourceHandle < 0) return sourceHandle;
    TRegistryClose closeSource(*this, source, inMemory, sourceHandle);
    TBothSections sections(*file, *source);
    TCopyProgress progress(progressStep, onProgress, progressData, file->Name);
    return LoadCopy(*this, {*source, sourceHandle}, {*file, handle}, progress);
}

int32_t TDataEngine::WriteFileCopy(TBaseFile* file, int32_t handle, uint16_t progressStep,
                                   const TFileProgressEvent& onProgress, void* progressData, uint8_t level,
                                   int32_t destHandle, TBaseFile* destFile) {
    TBothSections sections(*file, *destFile);
    TCopyProgress progress(progressStep, onProgress, progressData, file->Name);
    return WriteCopy(*this, {*file, handle}, {*destFile, destHandle}, level, progress);
}

int32_t TDataEngine::ReadFileCopy(TBaseFile* file, int32_t handle, uint16_t progressStep,
                                  const TFileProgressEvent& onProgress, void* progressData, int64_t size,
                                  int32_t sourceHandle, TBaseFile* sourceFile) {
    TBothSections sections(*file, *sourceFile);
    TCopyProgress progress(progressStep, onProgress, progressData, file->Name);
    TFileSide dest{*file, handle};
    return ReadStreamCopy(*this, {*sourceFile, sourceHandle}, &dest, size, &progress);
}

int32_t TDataEngine::SkipFileCopy(TBaseFile* file, int32_t handle, int64_t size) {
    std::lock_guard section(file->AccessSection());
    return ReadStreamCopy(*this, {*file, handle}, nullptr, size, nullptr);
}

}  // namespace zeltra
