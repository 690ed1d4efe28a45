#pragma once
// The memory of cached units (the buffer objects and their bytes), shared by
// the whole process. A long transaction keeps every unit it touched in
// memory: tens of megabytes of fresh pages that the system faults in one by
// one on their first write, which costs more than filling them. Units take
// the ordinary heap while all of them together hold less than the heap
// share: a statement's cache and its other buffers then reuse the same warm
// heap, as memory kept apart for units would leave the heap cold for the
// rest. Beyond the share, pieces of one size class are carved from slabs of
// their own: a class's first slab is small and of ordinary pages; the next
// ones are kSlabBytes long and advised to be transparent huge pages, which
// fault in once per slab. A piece given back is taken again before a new one
// is carved.
//
// Invariants:
// - a piece is given back with the byte count it was taken with; counts above
//   kLargestPiece are the ordinary heap's;
// - the pieces on the heap hold at most the heap share's bytes together;
// - every slab starts at a multiple of kSlabBytes, so a piece finds its slab;
// - a slab whose last piece comes back leaves its class unless it is the
//   class's last slab with room; at most kKeptSlabs full-size slabs wait for
//   any class, the rest go back to the system;
// - safe to use from any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zeltra {

class TUnitMemory {
public:
    static constexpr std::size_t kSlabBytes = std::size_t{2} << 20;
    static constexpr std::size_t kFirstSlabBytes = std::size_t{256} << 10;
    static constexpr std::size_t kLargestPiece = std::size_t{64} << 10;
    static constexpr std::size_t kKeptSlabs = 4;
    static constexpr std::size_t kHeapShareBytes = std::size_t{8} << 20;

    // The process's units use Shared(); one of their own is for tests.
    static TUnitMemory& Shared();
    explicit TUnitMemory(std::size_t heapShareBytes = kHeapShareBytes) : heapShareBytes_(heapShareBytes) {}
    // Every slab goes back to the system, with the pieces still taken.
    ~TUnitMemory();
    TUnitMemory(const TUnitMemory&) = delete;
    TUnitMemory& operator=(const TUnitMemory&) = delete;

    void* Take(std::size_t bytes);
    void GiveBack(void* piece, std::size_t bytes) noexcept;

    struct TCounts {
        uint64_t SlabsMapped = 0;  // since the process started
        uint64_t HugeSlabsMapped = 0;
        uint64_t PiecesTaken = 0;   // of at most kLargestPiece, since the process started
        std::size_t SlabsHeld = 0;  // in a class or waiting
        std::size_t SlabsWaiting = 0;
        std::size_t HeapBytes = 0;  // of the pieces on the heap now
    };
    TCounts Counts() const;

private:
    struct TSlab {
        uint8_t* Base = nullptr;
        std::size_t Bytes = 0;
        int32_t ClassNo = -1;
        std::size_t PieceBytes = 0;
        std::size_t Carved = 0;  // bytes handed out from the start at least once
        std::size_t Live = 0;
        std::vector<uint8_t*> Free;
        bool HasRoom() const { return !Free.empty() || Carved + PieceBytes <= Bytes; }
    };
    struct TClass {
        std::vector<TSlab*> WithRoom;
        int32_t Slabs = 0;
    };

    void* TakeFromHeap(std::size_t bytes);
    // nullptr for a piece of the heap.
    TSlab* SlabHolding(const void* piece) const;
    TSlab& SlabWithRoom(int32_t classNo, std::size_t pieceBytes);
    TSlab& MapSlab(std::size_t bytes, bool huge);
    void LeaveClass(TSlab& slab);
    void Unmap(TSlab& slab);

    mutable std::mutex section_;
    std::vector<TClass> classes_;
    std::unordered_map<uintptr_t, std::unique_ptr<TSlab>> slabs_;  // by base address
    std::vector<TSlab*> waiting_;
    TCounts counts_;
    const std::size_t heapShareBytes_;
    std::size_t heapBytes_ = 0;
};

}  // namespace zeltra
