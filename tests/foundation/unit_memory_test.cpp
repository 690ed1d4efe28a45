// The memory of cached units: pieces of every size keep their bytes apart,
// units within the heap share stay on the heap, a piece given back is taken
// again first, and a class that outgrows its first slab takes full-size
// slabs, which go back once empty but for a few kept.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "engine/foundation/files/unit_memory.h"

namespace zeltra {
namespace {

struct TTaken {
    uint8_t* Piece;
    std::size_t Bytes;
};

uint8_t PatternByte(std::size_t piece, std::size_t at) {
    return static_cast<uint8_t>(piece * 31 + at * 7 + 1);
}

TEST(UnitMemory, PiecesOfEverySizeHoldTheirOwnBytes) {
    // The first pieces fill the heap share, the rest come from slabs.
    TUnitMemory memory(TUnitMemory::kSlabBytes);
    // Around each class edge, the sizes of records and index pages, and pieces too large for a class.
    const std::size_t sizes[] = {1,
                                 15,
                                 16,
                                 17,
                                 130,
                                 512,
                                 513,
                                 1024,
                                 1025,
                                 4083,
                                 4096,
                                 6810,
                                 40000,
                                 65536,
                                 65537,
                                 1'000'000,
                                 TUnitMemory::kSlabBytes,
                                 TUnitMemory::kSlabBytes + 1};
    std::vector<TTaken> taken;
    for (int round = 0; round < 3; ++round) {
        for (const std::size_t bytes : sizes)
            taken.push_back({static_cast<uint8_t*>(memory.Take(bytes)), bytes});
    }
    for (std::size_t n = 0; n < taken.size(); ++n) {
        ASSERT_NE(taken[n].Piece, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(taken[n].Piece) % 16, 0u) << taken[n].Bytes;
        for (std::size_t at = 0; at < taken[n].Bytes; ++at) taken[n].Piece[at] = PatternByte(n, at);
    }
    for (std::size_t n = 0; n < taken.size(); ++n) {
        std::size_t wrong = 0;
        for (std::size_t at = 0; at < taken[n].Bytes; ++at) wrong += taken[n].Piece[at] != PatternByte(n, at);
        EXPECT_EQ(wrong, 0u) << "piece " << n << " of " << taken[n].Bytes << " bytes";
    }
    for (const TTaken& piece : taken) memory.GiveBack(piece.Piece, piece.Bytes);
}

TEST(UnitMemory, UnitsWithinTheHeapShareStayOnTheHeapAndOnlyTheRestTakeSlabs) {
    constexpr std::size_t kBytes = 4096;
    constexpr std::size_t kShare = 16 * kBytes;
    TUnitMemory memory(kShare);
    std::vector<void*> pieces;
    for (std::size_t n = 0; n < kShare / kBytes; ++n) pieces.push_back(memory.Take(kBytes));
    EXPECT_EQ(memory.Counts().SlabsMapped, 0u);
    EXPECT_EQ(memory.Counts().HeapBytes, kShare);

    pieces.push_back(memory.Take(kBytes));
    EXPECT_EQ(memory.Counts().SlabsMapped, 1u);
    EXPECT_EQ(memory.Counts().HeapBytes, kShare);
    // A heap piece given back makes room on the heap again, a slab piece does not.
    memory.GiveBack(pieces.front(), kBytes);
    memory.GiveBack(pieces.back(), kBytes);
    EXPECT_EQ(memory.Counts().HeapBytes, kShare - kBytes);
    pieces.front() = memory.Take(kBytes);
    pieces.back() = memory.Take(kBytes);
    EXPECT_EQ(memory.Counts().HeapBytes, kShare);
    EXPECT_EQ(memory.Counts().SlabsMapped, 1u);

    for (void* piece : pieces) memory.GiveBack(piece, kBytes);
    EXPECT_EQ(memory.Counts().HeapBytes, 0u);
    // A small cache filled again after a long transaction stays on the heap.
    for (void*& piece : pieces) piece = memory.Take(kBytes);
    EXPECT_EQ(memory.Counts().SlabsMapped, 1u);
    for (void* piece : pieces) memory.GiveBack(piece, kBytes);
}

TEST(UnitMemory, APieceGivenBackIsTakenAgainBeforeANewOneIsCarved) {
    TUnitMemory memory(0);
    void* first = memory.Take(6810);
    void* second = memory.Take(6810);
    memory.GiveBack(first, 6810);
    // Another size within the same class takes the same piece.
    EXPECT_EQ(memory.Take(6900), first);
    memory.GiveBack(second, 6810);
    EXPECT_EQ(memory.Take(6810), second);
    EXPECT_EQ(memory.Counts().SlabsMapped, 1u);
}

TEST(UnitMemory, AClassOutgrowsItsFirstSlabIntoHugeSlabsThatGoBackWhenEmpty) {
    TUnitMemory memory(0);
    constexpr std::size_t kBytes = 40000;
    // The first slab and six full ones, the last of them part-filled.
    std::vector<void*> pieces;
    std::set<uintptr_t> slabs;
    while (slabs.size() < 7) {
        pieces.push_back(memory.Take(kBytes));
        slabs.insert(reinterpret_cast<uintptr_t>(pieces.back()) / TUnitMemory::kSlabBytes);
    }
    TUnitMemory::TCounts counts = memory.Counts();
    EXPECT_EQ(counts.SlabsMapped, 7u);
    EXPECT_EQ(counts.HugeSlabsMapped, 6u);
    EXPECT_EQ(counts.SlabsHeld, 7u);

    for (void* piece : pieces) memory.GiveBack(piece, kBytes);
    counts = memory.Counts();
    // The class keeps its last slab with room; a few empty full-size ones wait, the rest are unmapped.
    EXPECT_EQ(counts.SlabsWaiting, TUnitMemory::kKeptSlabs);
    EXPECT_EQ(counts.SlabsHeld, TUnitMemory::kKeptSlabs + 1);

    // Taken again, the pieces come from the slabs held before new ones are mapped.
    for (void*& piece : pieces) piece = memory.Take(kBytes);
    counts = memory.Counts();
    // Held: the class's last slab and the kept ones; the pieces of the two
    // unmapped (the small first slab and one full one) fit one new slab.
    EXPECT_EQ(counts.SlabsMapped, 8u);
    EXPECT_EQ(counts.SlabsWaiting, 0u);
    for (void* piece : pieces) memory.GiveBack(piece, kBytes);
}

}  // namespace
}  // namespace zeltra
