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

// A copy that ends early or holds a damaged chunk.
TFileError CopyReadError() {
    return {ZELTRA_READERR};
}

// One open handle of a shared file, as the copy routines move bytes through it.
struct TFileSide {
    TBaseFile& File;
    int32_t Handle;

    // Bytes read: all count, fewer only at the end of the file.
    TFileResult<int32_t> Read(void* buffer, int32_t count) { return File.ReadFile(Handle, buffer, count); }
    // All count bytes; the end of the file before them is a cut-off copy.
    TFileResult<> ReadAll(void* buffer, int32_t count) {
        TFileResult<int32_t> n = Read(buffer, count);
        if (!n) return n.Error();
        if (n.Value() != count) return CopyReadError();
        return {};
    }
    TFileResult<> Write(const void* buffer, int32_t count) { return File.WriteFile(Handle, buffer, count); }
    TFileResult<int64_t> Seek(int32_t origin, int64_t offset) {
        return File.SeekFile(Handle, origin, offset);
    }
    // Ends the file at the position, so nothing of an older, longer content stays.
    TFileResult<> Truncate() { return File.WriteFile(Handle, nullptr, 0); }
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
    // Whatever closing reports comes after the copy's own outcome, which stands.
    ~TRegistryClose() { (void)engine_.CloseFile(file_, inMemory_, handle_); }
    TRegistryClose(const TRegistryClose&) = delete;
    TRegistryClose& operator=(const TRegistryClose&) = delete;

private:
    TDataEngine& engine_;
    TBaseFile* file_;
    bool inMemory_;
    int32_t handle_;
};

// Reads the source's next total bytes block by block, handing each block's
// length to take. Every byte must come: a block that ends early is a file cut
// short meanwhile, never its end.
template <typename Take>
TFileResult<> ReadBlocks(TFileSide source, int64_t total, std::vector<uint8_t>& buffer,
                         TCopyProgress& progress, Take take) {
    for (int64_t done = 0; done < total;) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(total - done, kCopyBlockSize));
        if (auto r = source.ReadAll(buffer.data(), n); !r) return r;
        if (auto t = take(n); !t) return t;
        done += n;
        progress.Advance(done, total);
    }
    return {};
}

TFileResult<> WriteCopy(TDataEngine& engine, TFileSide source, TFileSide dest, uint8_t level,
                        TCopyProgress& progress) {
    std::vector<uint8_t> buffer(kCopyBlockSize);
    progress.Report(0);
    if (level > 0) {
        if (auto w = dest.Write(CompressedCopyMarker().data(), 16); !w) return w;
        if (auto w = dest.Write(&level, 1); !w) return w;
    }
    TFileResult<int64_t> total = source.Seek(2, 0);
    if (!total) return total.Error();
    if (auto s = source.Seek(0, 0); !s) return s.Error();
    TFileResult<> copied =
        ReadBlocks(source, total.Value(), buffer, progress, [&](int32_t n) -> TFileResult<> {
            if (level == 0) return dest.Write(buffer.data(), n);
            std::vector<uint8_t> chunk = engine.CompressBuffer(std::span(buffer.data(), n), level);
            // A compression hook that expands a block would leave a copy no reader accepts.
            if (chunk.size() > static_cast<std::size_t>(kMaxCopyChunkSize))
                return TFileError{ZELTRA_COMPRESS};
            uint8_t length[4];
            rtl::StoreLE<int32_t>(length, static_cast<int32_t>(chunk.size()));
            if (auto w = dest.Write(length, 4); !w) return w;
            return dest.Write(chunk.data(), static_cast<int32_t>(chunk.size()));
        });
    if (!copied) return copied;
    progress.Report(100);
    return {};
}

// What stands before a copy's data: the marker and level byte, or nothing.
struct TCopyHead {
    uint8_t Level = 0;
    // Bytes of the head that the copy's data follows: a marker with level 0
    // still has its 17, and the plain data comes after them.
    int32_t Size = 0;
};

// The head of the copy starting at the source's position; the first bytes
// of a copy without a marker are left unread.
TFileResult<TCopyHead> ReadCopyHead(TFileSide source) {
    TFileResult<int64_t> start = source.Seek(1, 0);
    if (!start) return start.Error();
    uint8_t head[16];
    TFileResult<int32_t> n = source.Read(head, 16);
    if (!n) return n.Error();
    if (n.Value() == 16 && std::memcmp(head, CompressedCopyMarker().data(), 16) == 0) {
        uint8_t level = 0;
        if (auto r = source.ReadAll(&level, 1); !r) return r.Error();
        return TCopyHead{.Level = level, .Size = kCopyHeadSize};
    }
    if (auto s = source.Seek(0, start.Value()); !s) return s.Error();
    return TCopyHead{};
}

// The next compressed chunk, decompressed into block: its stored length when
// read, 0 at the end of the chunks (the source ends or holds a zero length).
// A damaged or cut-off chunk fails; a stored length is checked before
// anything is read into the buffer.
TFileResult<int32_t> ReadChunk(TDataEngine& engine, TFileSide source, std::vector<uint8_t>& stored,
                               std::vector<uint8_t>& block) {
    uint8_t lengthBytes[4];
    TFileResult<int32_t> n = source.Read(lengthBytes, 4);
    if (!n) return n.Error();
    if (n.Value() == 0) return 0;
    if (n.Value() != 4) return CopyReadError();
    auto length = rtl::LoadLE<int32_t>(lengthBytes);
    if (length == 0) return 0;
    if (length < 0 || length > kMaxCopyChunkSize) return CopyReadError();
    if (auto r = source.ReadAll(stored.data(), length); !r) return r.Error();
    block =
        engine.DecompressBuffer(std::span(stored.data(), static_cast<std::size_t>(length)), kCopyBlockSize);
    return length;
}

// A copy of a size-byte file inside a stream, written to dest (nullptr only
// skips it). The copy must hold exactly size bytes: one that ends early is a
// cut-off stream, one that holds more a damaged one.
TFileResult<> ReadStreamCopy(TDataEngine& engine, TFileSide source, TFileSide* dest, int64_t size,
                             TCopyProgress* progress) {
    std::vector<uint8_t> buffer(kMaxCopyChunkSize);
    std::vector<uint8_t> block;
    if (progress) progress->Report(0);
    TFileResult<TCopyHead> head = ReadCopyHead(source);
    if (!head) return head.Error();
    if (dest) {
        if (auto s = dest->Seek(0, 0); !s) return s.Error();
    }
    int64_t done = 0;
    while (done < size) {
        const uint8_t* bytes = buffer.data();
        int32_t n = 0;
        if (head.Value().Level > 0) {
            TFileResult<int32_t> stored = ReadChunk(engine, source, buffer, block);
            if (!stored) return stored.Error();
            if (stored.Value() == 0) return CopyReadError();
            bytes = block.data();
            n = static_cast<int32_t>(block.size());
            if (n > size - done) return CopyReadError();
        } else {
            TFileResult<int32_t> read = source.Read(
                buffer.data(), static_cast<int32_t>(std::min<int64_t>(size - done, kCopyBlockSize)));
            if (!read) return read.Error();
            n = read.Value();
            if (n < 1) return CopyReadError();
        }
        if (dest) {
            if (auto w = dest->Write(bytes, n); !w) return w;
        }
        done += n;
        if (progress) progress->Advance(done, size);
    }
    if (dest) {
        if (auto t = dest->Truncate(); !t) return t;
    }
    if (progress) progress->Report(100);
    return {};
}

// A stand-alone copy: the whole of the source, whose end ends the copy,
// written to dest (nullptr only reads it through).
TFileResult<> LoadCopy(TDataEngine& engine, TFileSide source, TFileSide* dest, TCopyProgress& progress) {
    std::vector<uint8_t> buffer(kMaxCopyChunkSize);
    std::vector<uint8_t> block;
    progress.Report(0);
    TFileResult<int64_t> size = source.Seek(2, 0);
    if (!size) return size.Error();
    if (auto s = source.Seek(0, 0); !s) return s.Error();
    TFileResult<TCopyHead> head = ReadCopyHead(source);
    if (!head) return head.Error();
    const int64_t total = size.Value() - head.Value().Size;
    auto write = [&](const uint8_t* bytes, int32_t n) {
        return dest ? dest->Write(bytes, n) : TFileResult<>{};
    };
    if (dest) {
        if (auto s = dest->Seek(0, 0); !s) return s.Error();
    }
    if (head.Value().Level > 0) {
        int64_t done = 0;
        for (;;) {
            TFileResult<int32_t> stored = ReadChunk(engine, source, buffer, block);
            if (!stored) return stored.Error();
            if (stored.Value() == 0) break;
            if (auto w = write(block.data(), static_cast<int32_t>(block.size())); !w) return w;
            done += stored.Value() + 4;
            progress.Advance(done, total);
        }
    } else {
        TFileResult<> copied =
            ReadBlocks(source, total, buffer, progress, [&](int32_t n) { return write(buffer.data(), n); });
        if (!copied) return copied;
    }
    if (dest) {
        if (auto t = dest->Truncate(); !t) return t;
    }
    progress.Report(100);
    return {};
}

}  // namespace

const TMD5Digest& CompressedCopyMarker() {
    static const TMD5Digest marker = MD5DigestOfText("ZELTRA_COMP");
    return marker;
}

TFileResult<> TDataEngine::SaveFileCopy(TBaseFile* file, int32_t handle, uint16_t progressStep,
                                        const TFileProgressEvent& onProgress, void* progressData,
                                        uint8_t level, const ShortString& destName, bool inMemory) {
    TBaseFile* dest = nullptr;
    TFileResult<int32_t> destHandle = CreateFile(destName, inMemory, os::TCreateMode::Replace, false, dest);
    if (!destHandle) return destHandle.Error();
    TRegistryClose closeDest(*this, dest, inMemory, destHandle.Value());
    TBothSections sections(*file, *dest);
    TCopyProgress progress(progressStep, onProgress, progressData, file->Name);
    if (auto copied = WriteCopy(*this, {*file, handle}, {*dest, destHandle.Value()}, level, progress);
        !copied)
        return copied;
    // A copy is made to be relied on (a repair changes the table once it
    // has one): it is on the disk before the caller goes on.
    return dest->FlushFile(destHandle.Value());
}

TFileResult<> TDataEngine::LoadFileCopy(TBaseFile* file, int32_t handle, uint16_t progressStep,
                                        const TFileProgressEvent& onProgress, void* progressData,
                                        const ShortString& sourceName, bool inMemory) {
    TBaseFile* source = nullptr;
    bool readOnly = false;
    bool readOnlyAttribute = false;
    TFileResult<int32_t> sourceHandle =
        OpenFile(sourceName, inMemory, false, false, true, readOnly, readOnlyAttribute, source);
    if (!sourceHandle) return sourceHandle.Error();
    TRegistryClose closeSource(*this, source, inMemory, sourceHandle.Value());
    TBothSections sections(*file, *source);
    // Read through once before anything is written: a copy found damaged or
    // cut short then leaves the file as it was, never half replaced.
    const TFileProgressEvent silent;
    TCopyProgress noProgress(0, silent, nullptr, file->Name);
    if (auto checked = LoadCopy(*this, {*source, sourceHandle.Value()}, nullptr, noProgress); !checked)
        return checked;
    TCopyProgress progress(progressStep, onProgress, progressData, file->Name);
    TFileSide dest{*file, handle};
    return LoadCopy(*this, {*source, sourceHandle.Value()}, &dest, progress);
}

TFileResult<> TDataEngine::WriteFileCopy(TBaseFile* file, int32_t handle, uint16_t progressStep,
                                         const TFileProgressEvent& onProgress, void* progressData,
                                         uint8_t level, int32_t destHandle, TBaseFile* destFile) {
    TBothSections sections(*file, *destFile);
    TCopyProgress progress(progressStep, onProgress, progressData, file->Name);
    return WriteCopy(*this, {*file, handle}, {*destFile, destHandle}, level, progress);
}

TFileResult<> TDataEngine::ReadFileCopy(TBaseFile* file, int32_t handle, uint16_t progressStep,
                                        const TFileProgressEvent& onProgress, void* progressData,
                                        int64_t size, int32_t sourceHandle, TBaseFile* sourceFile) {
    TBothSections sections(*file, *sourceFile);
    TCopyProgress progress(progressStep, onProgress, progressData, file->Name);
    TFileSide dest{*file, handle};
    return ReadStreamCopy(*this, {*sourceFile, sourceHandle}, &dest, size, &progress);
}

TFileResult<> TDataEngine::SkipFileCopy(TBaseFile* file, int32_t handle, int64_t size) {
    std::lock_guard section(file->AccessSection());
    return ReadStreamCopy(*this, {*file, handle}, nullptr, size, nullptr);
}

}  // namespace zeltra
