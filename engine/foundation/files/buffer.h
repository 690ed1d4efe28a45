#pragma once
// One cached unit (record, index page or BLOB block) of a buffered file.
// Modified means the data differs from the unit on disk; a pinned buffer
// (UseCount > 0) is never reused, freed or written by a flush that tolerates
// pins. Records, pages and blocks derive from it and add their unit headers
// and encryption in ReadFrom and WriteTo.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/files/unit_memory.h"

namespace zeltra {

class TBufferedFile;

class TBuffer {
public:
    explicit TBuffer(TBufferedFile& owner);
    virtual ~TBuffer() = default;
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;
    // A transaction keeps every unit it touched: units live in unit memory.
    static void* operator new(std::size_t bytes) { return TUnitMemory::Shared().Take(bytes); }
    static void operator delete(void* buffer, std::size_t bytes) noexcept {
        TUnitMemory::Shared().GiveBack(buffer, bytes);
    }

    // Copies Modified, the unit number and as much data as both hold.
    virtual void Assign(const TBuffer& source);
    // Size bytes in (marking the buffer modified) or out.
    virtual void SetData(const uint8_t* source);
    virtual void GetData(uint8_t* dest) const;
    // Zero-fills the data; a page also resets its header for IndexNo.
    virtual void Clear(int32_t indexNo);
    // From and to the unit's disk image; both leave the buffer unmodified.
    virtual void ReadFrom(const uint8_t* image);
    // A unit read into the cache: Clear for IndexNo, then ReadFrom Image.
    virtual void TakeIn(int32_t indexNo, const uint8_t* image);
    virtual void WriteTo(uint8_t* image);
    virtual bool SameAs(const TBuffer& other) const;
    virtual bool SameData(const uint8_t* bytes) const;

    // Grows the allocation, never shrinks or frees it.
    void AllocData(int32_t capacity);
    // The bytes a buffer grows by read as zero.
    void SetSize(int32_t size);
    // For bytes the caller writes every one of before any is read: what the
    // buffer grows by keeps whatever the allocation held there.
    void SetSizeToOverwrite(int32_t size);
    TBuffer& SetUnitNumber(int32_t unitNumber) {
        unitNumber_ = unitNumber;
        return *this;
    }
    void Pin() { ++useCount_; }
    void Unpin() {
        if (useCount_ > 0) --useCount_;
    }

    TBufferedFile& Owner() const { return owner_; }
    bool Modified() const { return modified_; }
    // Changes with every change of the content or of Modified, to a number
    // no buffer of the process had before: a copy taken at one version is
    // still the buffer's content while the version stays.
    uint64_t Version() const { return version_; }
    // A buffer made clean tells its file, whose search for a free buffer
    // counts on the modified ones it has passed staying modified.
    void SetModified(bool value);
    uint16_t UseCount() const { return useCount_; }
    int32_t UnitNumber() const { return unitNumber_; }
    uint8_t* Data() { return data_.data(); }
    const uint8_t* Data() const { return data_.data(); }
    int32_t Size() const { return size_; }
    int32_t Capacity() const { return static_cast<int32_t>(data_.size()); }

private:
    friend class TBufferedFile;  // keeps the recently-used chain

    TBufferedFile& owner_;
    bool modified_ = false;
    bool cached_ = false;  // in its file's cache, whose count of modified units it keeps
    uint64_t version_;
    uint16_t useCount_ = 0;
    int32_t unitNumber_ = 0;
    std::vector<uint8_t, TUnitAllocator<uint8_t>> data_;  // the allocation: Capacity bytes
    int32_t size_ = 0;
    TBuffer* next_ = nullptr;  // toward the least recently used end
    TBuffer* prev_ = nullptr;  // toward the most recently used end
};

}  // namespace zeltra
