/*
 * Take serves a small request from the ordinary heap while the share has room for it, and
 * otherwise from the last slab in its size class's WithRoom list; GiveBack looks the address up
 * among the slabs and treats a miss as a heap piece. slabs_ owns the slabs, while the classes and
 * the waiting list hold plain pointers to them. One mutex guards all of this during both calls,
 * but the heap's own allocation and release run outside it.
 */
#include "engine/foundation/files/unit_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define ZELTRA_HIDE_MEMORY(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define ZELTRA_SHOW_MEMORY(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
// Pointers to the heap kept in unit memory keep their targets alive.
#define ZELTRA_WATCH_ROOTS(at, bytes) __lsan_register_root_region(at, bytes)
#define ZELTRA_FORGET_ROOTS(at, bytes) __lsan_unregister_root_region(at, bytes)
#else
#define ZELTRA_HIDE_MEMORY(at, bytes) ((void)(at), (void)(bytes))
#define ZELTRA_SHOW_MEMORY(at, bytes) ((void)(at), (void)(bytes))
#define ZELTRA_WATCH_ROOTS(at, bytes) ((void)(at), (void)(bytes))
#define ZELTRA_FORGET_ROOTS(at, bytes) ((void)(at), (void)(bytes))
#endif

namespace zeltra {
namespace {

// Up to 512 bytes the classes step by 16; above, four steps to each doubling.
constexpr std::size_t kFineStep = 16;
constexpr std::size_t kFineLimit = 512;
constexpr int32_t kFineClasses = kFineLimit / kFineStep;
constexpr int32_t kStepsPerDoubling = 4;

struct TSizeClass {
    int32_t No;
    std::size_t PieceBytes;
};

// 100 bytes take 7 fine steps: class 6, pieces of 112. 600 bytes have power 9 and a step of 128,
// so one step gives class 32 with pieces of 640; 1025 bytes have power 10 and give class 36 with
// pieces of 1280. Zero counts as 1, or it would land in class -1.
TSizeClass SizeClassOf(std::size_t bytes) {
    bytes = std::max<std::size_t>(bytes, 1);
    if (bytes <= kFineLimit) {
        const auto steps = static_cast<int32_t>((bytes + kFineStep - 1) / kFineStep);
        return {steps - 1, static_cast<std::size_t>(steps) * kFineStep};
    }
    // bytes lies in (2^power, 2^(power + 1)].
    const int power = std::bit_width(bytes - 1) - 1;
    const std::size_t step = (std::size_t{1} << power) / kStepsPerDoubling;
    const auto steps = static_cast<int32_t>((bytes - (std::size_t{1} << power) + step - 1) / step);
    return {kFineClasses + (power - std::countr_zero(kFineLimit)) * kStepsPerDoubling + steps - 1,
            (std::size_t{1} << power) + static_cast<std::size_t>(steps) * step};
}

std::size_t RoundToSlabs(std::size_t bytes) {
    return (bytes + TUnitMemory::kSlabBytes - 1) / TUnitMemory::kSlabBytes * TUnitMemory::kSlabBytes;
}

// Bytes at a multiple of kSlabBytes, advised to be huge pages when asked.
uint8_t* MapAligned(std::size_t bytes, bool huge) {
    // One slab length more than asked leaves room for an aligned start wherever the mapping lands:
    // for 2 MB mapped at address 3 MB, 4 MB are reserved, the base is 4 MB, and 1 MB is unmapped
    // on each side.
    const std::size_t reserved = bytes + TUnitMemory::kSlabBytes;
    void* mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<uint8_t*>(mapped);
    const auto address = reinterpret_cast<uintptr_t>(start);
    uint8_t* base = start + (RoundToSlabs(address) - address);
    if (base != start) munmap(start, static_cast<std::size_t>(base - start));
    const std::size_t after = reserved - static_cast<std::size_t>(base - start) - bytes;
    if (after > 0) munmap(base + bytes, after);
    // Without huge pages (not offered, or refused) the slab is one of ordinary pages.
    if (huge) madvise(base, bytes, MADV_HUGEPAGE);
    return base;
}

}  // namespace

TUnitMemory& TUnitMemory::Shared() {
    // Never destroyed: units freed by static destructors still give their memory back.
    static TUnitMemory* memory = new TUnitMemory;
    return *memory;
}

TUnitMemory::~TUnitMemory() {
    while (!slabs_.empty()) Unmap(*slabs_.begin()->second);
}

void* TUnitMemory::Take(std::size_t bytes) {
    if (bytes > kLargestPiece) return ::operator new(bytes);
    const TSizeClass sizeClass = SizeClassOf(bytes);
    uint8_t* piece = nullptr;
    {
        std::lock_guard lock(section_);
        ++counts_.PiecesTaken;
        // The share counts the bytes asked for, not the class's size, as GiveBack subtracts that
        // same count. They are booked here, under the lock, so that threads taking at once cannot
        // pass the share together; TakeFromHeap takes them off again if the allocation fails.
        if (heapBytes_ + bytes <= heapShareBytes_) {
            heapBytes_ += bytes;
        } else {
            // Mostly the class has a slab with room: taken without a call.
            const auto classNo = static_cast<std::size_t>(sizeClass.No);
            TSlab& slab = classNo < classes_.size() && !classes_[classNo].WithRoom.empty()
                              ? *classes_[classNo].WithRoom.back()
                              : SlabWithRoom(sizeClass.No, sizeClass.PieceBytes);
            if (!slab.Free.empty()) {
                piece = slab.Free.back();
                slab.Free.pop_back();
            } else {
                piece = slab.Base + slab.Carved;
                slab.Carved += slab.PieceBytes;
            }
            ++slab.Live;
            // On both paths above the slab is the last in the list, so pop_back removes this very
            // one. A full slab is in no list until GiveBack puts it back.
            if (!slab.HasRoom()) classes_[static_cast<std::size_t>(sizeClass.No)].WithRoom.pop_back();
        }
    }
    if (piece == nullptr) return TakeFromHeap(bytes);
    // What the class rounds up stays hidden: a write past the bytes asked for is caught.
    ZELTRA_SHOW_MEMORY(piece, bytes);
    return piece;
}

void TUnitMemory::GiveBack(void* piece, std::size_t bytes) noexcept {
    if (piece == nullptr) return;
    if (bytes > kLargestPiece) return ::operator delete(piece);
    std::unique_lock lock(section_);
    TSlab* holder = SlabHolding(piece);
    if (holder == nullptr) {
        heapBytes_ -= bytes;
        lock.unlock();
        return ::operator delete(piece);
    }
    TSlab& slab = *holder;
    ZELTRA_HIDE_MEMORY(piece, slab.PieceBytes);
    TClass& owner = classes_[static_cast<std::size_t>(slab.ClassNo)];
    // Asked before the piece joins Free: only a slab that was full is missing from the list, and
    // one listed already must not be listed twice.
    if (!slab.HasRoom()) owner.WithRoom.push_back(&slab);
    slab.Free.push_back(static_cast<uint8_t*>(piece));
    // The slab is in the list by now, so a size of 1 means that it is the only one with room. It
    // then stays even when empty, and a class that takes and gives back one piece in turn does not
    // map a slab each time.
    if (--slab.Live > 0 || owner.WithRoom.size() == 1) return;
    LeaveClass(slab);
    if (slab.Bytes == kSlabBytes && waiting_.size() < kKeptSlabs) {
        waiting_.push_back(&slab);
        return;
    }
    Unmap(slab);
}

TUnitMemory::TCounts TUnitMemory::Counts() const {
    std::lock_guard lock(section_);
    TCounts counts = counts_;
    counts.SlabsHeld = slabs_.size();
    counts.SlabsWaiting = waiting_.size();
    counts.HeapBytes = heapBytes_;
    return counts;
}

void* TUnitMemory::TakeFromHeap(std::size_t bytes) {
    try {
        return ::operator new(bytes);
    } catch (...) {
        std::lock_guard lock(section_);
        heapBytes_ -= bytes;
        throw;
    }
}

// An address at 5 MB looks for a slab based at 4 MB. If a 256 KB slab starts there, it ends before
// 5 MB, and the piece is the heap's.
TUnitMemory::TSlab* TUnitMemory::SlabHolding(const void* piece) const {
    const auto address = reinterpret_cast<uintptr_t>(piece);
    const auto found = slabs_.find(address / kSlabBytes * kSlabBytes);
    // A small slab leaves the rest of its aligned span to other mappings.
    if (found == slabs_.end() ||
        address >= reinterpret_cast<uintptr_t>(found->second->Base) + found->second->Bytes)
        return nullptr;
    return found->second.get();
}

TUnitMemory::TSlab& TUnitMemory::SlabWithRoom(int32_t classNo, std::size_t pieceBytes) {
    const auto index = static_cast<std::size_t>(classNo);
    if (classes_.size() <= index) classes_.resize(index + 1);
    TClass& sizeClass = classes_[index];
    if (!sizeClass.WithRoom.empty()) return *sizeClass.WithRoom.back();
    TSlab* slab = nullptr;
    // Slabs counts full slabs too, and a slab leaves its class only while another with room stays,
    // so the count does not return to 0 after the first slab.
    if (sizeClass.Slabs > 0 && !waiting_.empty()) {
        slab = waiting_.back();
        waiting_.pop_back();
    } else {
        // A class's first slab is small and of ordinary pages: most classes hold a few units.
        slab = &MapSlab(sizeClass.Slabs == 0 ? kFirstSlabBytes : kSlabBytes, sizeClass.Slabs > 0);
    }
    // A waiting slab still carries the piece size and free list of its last class, whose addresses
    // do not fit the new size. Live needs no reset, as a slab waits only with no piece out.
    slab->ClassNo = classNo;
    slab->PieceBytes = pieceBytes;
    slab->Carved = 0;
    slab->Free.clear();
    ++sizeClass.Slabs;
    sizeClass.WithRoom.push_back(slab);
    return *slab;
}

TUnitMemory::TSlab& TUnitMemory::MapSlab(std::size_t bytes, bool huge) {
    auto slab = std::make_unique<TSlab>();
    slab->Base = MapAligned(bytes, huge);
    slab->Bytes = bytes;
    ZELTRA_HIDE_MEMORY(slab->Base, bytes);
    ZELTRA_WATCH_ROOTS(slab->Base, bytes);
    ++counts_.SlabsMapped;
    if (huge) ++counts_.HugeSlabsMapped;
    TSlab& mapped = *slab;
    // The TSlab itself stays in place when its owner moves or the map rehashes, so the pointers in
    // WithRoom and waiting_ hold until Unmap.
    slabs_.emplace(reinterpret_cast<uintptr_t>(mapped.Base), std::move(slab));
    return mapped;
}

void TUnitMemory::LeaveClass(TSlab& slab) {
    TClass& owner = classes_[static_cast<std::size_t>(slab.ClassNo)];
    std::erase(owner.WithRoom, &slab);
    --owner.Slabs;
    slab.ClassNo = -1;
}

void TUnitMemory::Unmap(TSlab& slab) {
    // Copied first, as the erase below destroys the slab they are read from.
    uint8_t* base = slab.Base;
    const std::size_t bytes = slab.Bytes;
    ZELTRA_FORGET_ROOTS(base, bytes);
    // Shadow memory outlives the mapping: the next mapping at these addresses starts visible.
    ZELTRA_SHOW_MEMORY(base, bytes);
    slabs_.erase(reinterpret_cast<uintptr_t>(base));
    munmap(base, bytes);
}

}  // namespace zeltra
