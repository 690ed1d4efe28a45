#pragma once
// One cached unit (record, index page or BLOB block) of a buffered file.
// Modified means the data differs from the unit on disk; a pinned buffer
// (UseCount > 0) is never reused, freed or written by a flush that tolerates
// pins. Records, pages and blocks derive from it and add their unit headers
// and encryption in ReadFrom and WriteTo.
//
// A cache makes and frees buffers by the hundred thousand in a long
// transaction: Make puts a buffer and its bytes in one piece of unit memory,
// one allocation and one lock for both. A buffer that outgrows that room
// takes a piece for its bytes alone.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include "engine/foundation/files/unit_memory.h"

namespace zeltra {

class TBufferedFile;

// Bytes made with a buffer, in its own piece of memory.
struct TBufferRoom {
    uint8_t* Bytes = nullptr;
    int32_t Capacity = 0;
};

class TBuffer {
public:
    // The buffer holds the owner's unit data size: in Room, whose bytes it
    // leaves as they are, or else zeroed in an allocation of its own.
    explicit TBuffer(TBufferedFile& owner, TBufferRoom room = {});
    virtual ~TBuffer();
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;
    // A transaction keeps every unit it touched: units live in unit memory.
    // Every piece starts with its byte count, as a buffer made with its
    // bytes is longer than its type.
    static void* operator new(std::size_t bytes) { return TakePiece(bytes); }
    static void operator delete(void* buffer) noexcept { GivePieceBack(buffer); }

    // A T(Owner, Room) with room for DataBytes in its own piece: its bytes
    // are undefined until it takes a unit in, is cleared or is written over.
    template <typename T, typename Owner>
    static std::unique_ptr<T> Make(Owner& owner, int32_t dataBytes) {
        constexpr std::size_t objectBytes = RoundToPiece(sizeof(T));
        const auto capacity = static_cast<std::size_t>(dataBytes > 0 ? dataBytes : 0);
        void* piece = TakePiece(objectBytes + capacity);
        try {
            const TBufferRoom room{static_cast<uint8_t*>(piece) + objectBytes,
                                   static_cast<int32_t>(capacity)};
            return std::unique_ptr<T>(::new (piece) T(owner, room));
        } catch (...) {
            GivePieceBack(piece);
            throw;
        }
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
    void WriteTo(uint8_t* image) {
        MakeImage(image);
        SetModified(false);
    }
    // The disk image WriteTo writes, leaving the buffer as it is.
    virtual void MakeImage(uint8_t* image) const;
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
    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    int32_t Size() const { return size_; }
    int32_t Capacity() const { return capacity_; }
    // The bytes the disk holds at the unit, when its file knows them: the
    // buffer's content is the unit in memory, changed or not, while a commit
    // that overwrites the unit saves what the disk holds. Empty when unknown.
    std::span<const uint8_t> DiskImage() const {
        return {diskImage_, static_cast<std::size_t>(diskImageSize_)};
    }

private:
    friend class TBufferedFile;  // keeps the recently-used chain

    static constexpr std::size_t kPieceAlignment = alignof(std::max_align_t);
    static constexpr std::size_t RoundToPiece(std::size_t bytes) {
        return (bytes + kPieceAlignment - 1) / kPieceAlignment * kPieceAlignment;
    }
    static void* TakePiece(std::size_t bytes);
    static void GivePieceBack(void* piece) noexcept;

    // Set by the file where it meets the disk (buffered_file.cpp): Image's
    // Size bytes, or unknown for nullptr, whose memory goes back at once.
    void SetDiskImage(const uint8_t* image, int32_t size);

    TBufferedFile& owner_;
    bool modified_ = false;
    bool cached_ = false;  // in its file's cache, whose count of modified units it keeps
    uint64_t version_;
    uint16_t useCount_ = 0;
    int32_t unitNumber_ = 0;
    uint8_t* data_ = nullptr;  // the allocation: Capacity bytes
    int32_t capacity_ = 0;
    int32_t size_ = 0;
    bool ownsData_ = false;  // a piece of its own, not the room it was made with
    // Unit memory of diskImageCapacity_ bytes, kept while images come; the
    // first diskImageSize_ of them are the disk's.
    uint8_t* diskImage_ = nullptr;
    int32_t diskImageCapacity_ = 0;
    int32_t diskImageSize_ = 0;
    TBuffer* next_ = nullptr;  // toward the least recently used end
    TBuffer* prev_ = nullptr;  // toward the most recently used end
    // The file's chain of its modified buffers, in no particular order.
    TBuffer* nextModified_ = nullptr;
    TBuffer* prevModified_ = nullptr;
};

}  // namespace zeltra
