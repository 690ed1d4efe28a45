// Index pages: entries in memory, key compression on disk, the used bytes
// that tell a compressed leaf is full, and damaged pages.
#include "engine/storage/files/index_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/files/unit_memory.h"
#include "engine/storage/files/index_file.h"
#include "foundation/support/raised_error.h"
#include "storage/support/index_table.h"

namespace zeltra {
namespace {

using Bytes = std::vector<uint8_t>;

struct TIndexShape {
    uint16_t KeyLength;
    bool Unique;
    uint8_t Compression;
    // Left out by the shapes that want key statistics. Its default also lets a shape be written by
    // position, as {8, true, 0}.
    bool NoKeyStatistics = false;
};

class IndexPages : public ::testing::Test {
protected:
    // Declared before file_, which is built from it: members are constructed in the order they are
    // declared. Tests that need another page size change table_.PageSize before they make their
    // pages.
    fixtures::TIndexTable table_;
    TIndexFile file_{table_};

    // An empty page of an index of this shape, held in the slot.
    std::unique_ptr<TPage> PageOf(const TIndexShape& shape, uint8_t type = pagetype::RootLeaf,
                                  int32_t slot = 1) {
        TIndexDescriptor desc;
        desc.SetKeyLength(shape.KeyLength);
        desc.SetUnique(shape.Unique);
        desc.SetCompression(shape.Compression);
        desc.SetNoKeyStatistics(shape.NoKeyStatistics);
        // The descriptor goes into the slot before the page is cleared for that slot. A later call
        // with the same slot replaces it, so an image has to be read back before the slot is given
        // another shape.
        file_.SetIndexDesc(slot, desc);
        auto page = std::make_unique<TPage>(file_);
        page->Clear(slot);
        page->SetPageType(type);
        return page;
    }
    // The key becomes entry Position + 1, as the B-tree inserts it.
    static void Insert(TPage& page, const Bytes& key, int32_t position, int32_t pointer) {
        page.InsertEntry(key.data(), position, pointer, 0);
    }
    static void Append(TPage& page, const Bytes& key, int32_t pointer) {
        Insert(page, key, page.GetKeyCount(), pointer);
    }
    static void Remove(TPage& page, int32_t entry) {
        // The entry is uncounted while it still lies between its neighbours, and only then
        // deleted. Under compression its size and that of the entry after it depend on the key
        // before each.
        page.UncountEntry(entry);
        page.DeleteEntry(entry);
    }
    static Bytes Packed(const TPage& page) {
        // The buffer has room for a full payload and is then cut to the length PackEntries
        // returns, so comparing the result checks the number of bytes as well as their values.
        Bytes payload(static_cast<std::size_t>(page.PayloadSize()));
        payload.resize(static_cast<std::size_t>(page.PackEntries(payload.data())));
        return payload;
    }
    Bytes Image(TPage& page) {
        // Sized from the table, so table_.PageSize must still be what it was when the page was
        // made. The buffer starts as zeros, which makes whole images comparable.
        Bytes image(static_cast<std::size_t>(table_.PageSize));
        page.WriteTo(image.data());
        return image;
    }
    // A page read back from an image, cleared for the index in the slot.
    std::unique_ptr<TPage> ReadBack(const Bytes& image, int32_t slot = 1) {
        auto page = std::make_unique<TPage>(file_);
        page->Clear(slot);
        page->ReadFrom(image.data());
        return page;
    }
    // Each entry's key, pointer and (where the page keeps them) key count,
    // one after the other: how entries that are not compressed lie on disk.
    static Bytes PlainEntries(const TPage& page) {
        Bytes entries;
        for (int32_t n = 1; n <= page.GetKeyCount(); ++n) {
            entries.insert(entries.end(), page.GetEntryKey(n), page.GetEntryKey(n) + page.KeyLength());
            const auto put = [&](int32_t value) {
                // Four bytes, lowest first, so a pointer of 7 becomes 07 00 00 00.
                for (int shift = 0; shift < 32; shift += 8)
                    entries.push_back(static_cast<uint8_t>(value >> shift));
            };
            put(page.GetEntryPointer(n));
            // With 10-byte keys this makes 14 bytes for a leaf entry and 18 for an internal one
            // with statistics, the sizes the capacity test divides by.
            if (!page.IsLeaf() && !page.NoKeyStatistics()) put(page.GetEntryKeyCount(n));
        }
        return entries;
    }
    static Bytes Key(const TPage& page, int32_t entry) {
        return Bytes(page.GetEntryKey(entry), page.GetEntryKey(entry) + page.KeyLength());
    }
};

// ---- The worked examples --------------------------------------------------------

TEST_F(IndexPages, DupByteLeafDropsTheBytesEachKeySharesWithThePreviousOne) {
    auto page = PageOf({.KeyLength = 4, .Unique = true, .Compression = keycompression::DupByte});
    Append(*page, {0x41, 0x42, 0x30, 0x30}, 1);
    Append(*page, {0x41, 0x42, 0x30, 0x31}, 2);
    Append(*page, {0x41, 0x43, 0x30, 0x30}, 3);

    EXPECT_EQ(page->GetDupCount(1), 0);
    // Key 2 shares 41 42 30 with key 1. Key 3 is measured against key 2, not against the first key
    // of the page, and shares only 41.
    EXPECT_EQ(page->GetDupCount(2), 3);
    EXPECT_EQ(page->GetDupCount(3), 1);
    EXPECT_EQ(page->GetUsedBytes(), 23);
    EXPECT_EQ(Packed(*page), (Bytes{0x00, 0x41, 0x42, 0x30, 0x30, 1, 0, 0, 0,  // 9 bytes
                                    0x03, 0x31, 2,    0,    0,    0,           // 6 bytes
                                    0x01, 0x43, 0x30, 0x30, 3,    0, 0, 0}));  // 8 bytes
}

TEST_F(IndexPages, TrailByteLeafDropsTheZerosAtTheEndOfTheKey) {
    auto page = PageOf({.KeyLength = 4, .Unique = true, .Compression = keycompression::TrailByte});
    Append(*page, {0x41, 0x00, 0x00, 0x00}, 7);
    // One count byte, the one byte kept and the four-byte pointer make the 6 used bytes.
    EXPECT_EQ(page->GetTrailCount(1), 3);
    EXPECT_EQ(Packed(*page), (Bytes{0x03, 0x41, 7, 0, 0, 0}));
    EXPECT_EQ(page->GetUsedBytes(), 6);
}

TEST_F(IndexPages, TheRecordIDSuffixOfANonUniqueKeyIsNeverDropped) {
    // One integer field (null flag and 4 bytes) and a RecordID suffix that is all zero.
    const Bytes key{0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    auto trail = PageOf({.KeyLength = 9, .Unique = false, .Compression = keycompression::TrailByte});
    Append(*trail, key, 5);
    // The last four of the nine bytes are the suffix, so only the three zeros between 0x80 and the
    // suffix count. One count byte, two key bytes, the suffix and the pointer are stored, 11 bytes
    // in all.
    EXPECT_EQ(trail->GetTrailCount(1), 3);
    EXPECT_EQ(Packed(*trail), (Bytes{0x03, 0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 5, 0, 0, 0}));

    // FULL drops zeros before the suffix only while the stored part reaches
    // it; a key that shares all but the suffix keeps every byte after the
    // shared ones.
    auto full = PageOf({.KeyLength = 9, .Unique = false, .Compression = keycompression::Full});
    Append(*full, key, 5);
    Append(*full, {0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, 6);
    // The first eight bytes are shared, so the stored part begins inside the suffix, past the
    // zeros that could have been dropped, and the trailing count is 0.
    EXPECT_EQ(full->GetDupCount(2), 8);
    EXPECT_EQ(full->GetTrailCount(2), 0);
    EXPECT_EQ(Packed(*full), (Bytes{0x00, 0x03, 0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 5, 0, 0, 0,  //
                                    0x08, 0x00, 0x01, 6, 0, 0, 0}));
    // FULL puts two count bytes before an entry: 2 + 6 + 4 = 12 for the first, 2 + 1 + 4 = 7 for
    // the second.
    EXPECT_EQ(full->GetUsedBytes(), 19);
}

TEST_F(IndexPages, CompressionCountsStopAt254) {
    // One 0x41 and 299 zeros, so both the zeros at the end of this key and the bytes the second
    // key shares with it come to 299, past what a count may say.
    Bytes first(300, 0);
    first[0] = 0x41;
    Bytes second = first;
    second[299] = 0x01;
    auto full = PageOf({.KeyLength = 300, .Unique = true, .Compression = keycompression::Full});
    Append(*full, first, 1);
    Append(*full, second, 2);
    EXPECT_EQ(full->GetTrailCount(1), 254);
    EXPECT_EQ(full->GetDupCount(2), 254);
    EXPECT_EQ(full->GetTrailCount(2), 0);
    // Each entry keeps 300 - 254 = 46 key bytes and adds two count bytes and a four-byte pointer:
    // 52 bytes, 104 for both.
    EXPECT_EQ(full->GetUsedBytes(), (300 - 254 + 6) + (300 - 254 + 6));
}

TEST_F(IndexPages, CapacityCountsTheEntriesEachKindOfPageHolds) {
    // A page starts with a 13-byte header, which leaves 4083 bytes: 226 entries of 18 bytes, or
    // 291 of 14.
    const int32_t payload = 4096 - 13;
    EXPECT_EQ(
        PageOf({.KeyLength = 10, .Unique = true, .Compression = 0}, pagetype::Internal)->GetMaxEntries(),
        payload / 18);
    EXPECT_EQ(PageOf({.KeyLength = 10, .Unique = true, .Compression = 0, .NoKeyStatistics = true},
                     pagetype::Internal)
                  ->GetMaxEntries(),
              payload / 14);
    EXPECT_EQ(PageOf({.KeyLength = 10, .Unique = true, .Compression = 0}, pagetype::Leaf)->GetMaxEntries(),
              payload / 14);

    // An uncompressed page is full with one entry more than it holds; a
    // compressed leaf when its packed entries pass the payload.
    auto leaf = PageOf({.KeyLength = 1000, .Unique = true, .Compression = 0});
    for (int32_t n = 1; n <= 4; ++n) {
        Append(*leaf, Bytes(1000, static_cast<uint8_t>(n)), n);
        EXPECT_EQ(leaf->IsFull(), n == 5) << n;
    }
    // A plain entry takes 1004 bytes, so four fit in 4083. The page still takes the fifth in
    // memory, and only then calls itself full: the caller is expected to act on IsFull before
    // writing.
    Append(*leaf, Bytes(1000, 5), 5);
    EXPECT_TRUE(leaf->IsFull());
    auto compressed = PageOf({.KeyLength = 1000, .Unique = true, .Compression = keycompression::DupByte});
    for (int32_t n = 1; n <= 4; ++n) Append(*compressed, Bytes(1000, static_cast<uint8_t>(n)), n);
    // The keys share no bytes, so an entry costs a count byte more than a plain one: 4 * 1005 =
    // 4020 is within the payload, and a fifth makes 5025.
    EXPECT_EQ(compressed->GetUsedBytes(), 4 * 1005);
    EXPECT_FALSE(compressed->IsFull());
    Append(*compressed, Bytes(1000, 5), 5);
    EXPECT_TRUE(compressed->IsFull());
}

TEST_F(IndexPages, APageItsFileMakesTakesAFullLeafOfAnyIndexInThePieceItWasMadeIn) {
    // Short keys fill a page with the most entries, long ones with the widest strides.
    constexpr std::pair<int32_t, uint16_t> kSlotKeys[] = {{1, 4}, {2, 200}};
    // Called only to put the two descriptors into their slots; the pages are dropped at once. This
    // comes before the counting starts, so the memory they take does not show in it.
    for (const auto& [slot, keyLength] : kSlotKeys)
        PageOf({.KeyLength = keyLength, .Unique = true, .Compression = 0}, pagetype::RootLeaf, slot);
    // The counter belongs to memory shared by the whole process, so the test compares it before
    // and after instead of expecting a fixed value.
    const auto piecesTaken = [] { return TUnitMemory::Shared().Counts().PiecesTaken; };
    for (const auto& [slot, keyLength] : kSlotKeys) {
        const uint64_t before = piecesTaken();
        const std::unique_ptr<TBuffer> made = file_.NewBuffer();
        // NewBuffer hands back the base type. The cast is unchecked and relies on an index file
        // making index pages.
        auto& page = static_cast<TPage&>(*made);
        page.Clear(slot);
        page.SetPageType(pagetype::RootLeaf);
        // Full with one entry more than it holds.
        for (int32_t n = 1; n <= page.GetMaxEntries() + 1; ++n) {
            Bytes key(keyLength, 0);
            // The number is stored high byte first, so byte order follows numeric order: 255 is 00
            // FF and 256 is 01 00. One byte would not do, as a 4-byte key gives 4083 / 8 = 510
            // entries and the loop adds one more.
            key[key.size() - 2] = static_cast<uint8_t>(n >> 8);
            key[key.size() - 1] = static_cast<uint8_t>(n);
            Append(page, key, n);
        }
        EXPECT_TRUE(page.IsFull()) << slot;
        // The one piece is the one the page was made in. If an insertion had outgrown it, a second
        // would have been taken.
        EXPECT_EQ(piecesTaken() - before, 1u) << slot;
    }
}

TEST_F(IndexPages, KeyCountsAreKeptByInternalPagesWithStatisticsOnly) {
    auto internal = PageOf({.KeyLength = 5, .Unique = true, .Compression = 0}, pagetype::Internal);
    for (int32_t n = 1; n <= 3; ++n) {
        Append(*internal, Bytes(5, static_cast<uint8_t>(n)), 100 + n);
        internal->SetEntryKeyCount(n, 10 * n);
    }
    internal->IncEntryKeyCount(2);
    // 10 + 21 + 30, entry 2 having been raised by one. The keys before entry 3 are 10 + 21 = 31.
    EXPECT_EQ(internal->GetTotalKeyCount(), 61);
    EXPECT_EQ(internal->CountKeysBefore(3), 31);
    EXPECT_EQ(internal->CountKeysBefore(1), 0);
    // Three entries allow a question about entry 4, the place just past the end, whose answer is
    // the total. Entry 5 is beyond that.
    EXPECT_EQ(RaisedBy([&] { internal->CountKeysBefore(5); }).Code, ZELTRA_INDEXCORRUPT);
    // Read back here, while slot 1 still describes an index with statistics; the next PageOf
    // replaces that descriptor.
    auto copy = ReadBack(Image(*internal));
    EXPECT_EQ(copy->GetEntryKeyCount(3), 30);
    EXPECT_EQ(copy->GetEntryPointer(3), 103);

    auto noStatistics = PageOf({.KeyLength = 5, .Unique = true, .Compression = 0, .NoKeyStatistics = true},
                               pagetype::Internal);
    Append(*noStatistics, Bytes(5, 1), 7);
    // Setting a count on a page that keeps none is not an error: it has no effect, the count reads
    // as 0 and the packed entry is just 5 key bytes and a pointer.
    noStatistics->SetEntryKeyCount(1, 99);
    EXPECT_EQ(noStatistics->GetEntryKeyCount(1), 0);
    EXPECT_EQ(Packed(*noStatistics).size(), 9u);

    auto leaf = PageOf({.KeyLength = 5, .Unique = true, .Compression = 0});
    Append(*leaf, Bytes(5, 1), 7);
    Append(*leaf, Bytes(5, 2), 8);
    // A leaf entry stands for one key, so on a leaf the counts follow from the entry numbers and
    // nothing is stored for them.
    EXPECT_EQ(leaf->GetEntryKeyCount(2), 1);
    EXPECT_EQ(leaf->GetTotalKeyCount(), 2);
    EXPECT_EQ(leaf->CountKeysBefore(2), 1);
}

// The keys before an entry are summed from the nearer end, the far side
// taken from the page's total, which is kept between changes: after every
// kind of change each count still equals the sum from the first entry.
TEST_F(IndexPages, TheKeysBeforeAnEntryFollowEveryChangeOfThePage) {
    const TIndexShape shape{.KeyLength = 6, .Unique = true, .Compression = 0};
    const auto filled = [&](int32_t entries, int32_t seed) {
        auto page = PageOf(shape, pagetype::Internal);
        for (int32_t n = 1; n <= entries; ++n) {
            Append(*page, Bytes(6, static_cast<uint8_t>(n)), 100 + n);
            // Counts between 1 and 97 in no regular order, such as 14 for entry 1 and 8 for entry
            // 8 with a seed of 13. None is zero, so leaving out an entry or adding one twice
            // changes the sum.
            page->SetEntryKeyCount(n, (n * seed) % 97 + 1);
        }
        return page;
    };
    auto page = filled(40, 13);
    const auto expectCounted = [&](const std::string& change) {
        SCOPED_TRACE(change);
        int64_t sum = 0;
        // Goes one past the last entry, where the sum must equal the total. A failed ASSERT leaves
        // only this lambda, so the changes that follow are still tried.
        for (int32_t entry = 1; entry <= page->GetKeyCount() + 1; ++entry) {
            ASSERT_EQ(page->CountKeysBefore(entry), sum) << entry;
            if (entry <= page->GetKeyCount()) sum += page->GetEntryKeyCount(entry);
        }
        EXPECT_EQ(page->GetTotalKeyCount(), sum);
    };
    const auto other = filled(31, 29);
    // The image is taken before the changes run. It holds 31 entries, enough for the last change,
    // which sets the count of entry 30.
    const Bytes otherImage = Image(*other);
    const struct {
        const char* Name;
        std::function<void()> Change;
    } changes[] = {
        {"the last entry counts one more", [&] { page->IncEntryKeyCount(page->GetKeyCount()); }},
        {"the first entry counts one less", [&] { page->DecEntryKeyCount(1); }},
        {"a middle entry's count is set", [&] { page->SetEntryKeyCount(25, 1000); }},
        {"an entry is inserted near the end",
         [&] {
             int32_t position = 35;
             // The 0xF0 key is out of order between its neighbours, which does no harm here: the
             // sums go by position and do not look at the keys.
             page->InsertEntry(Bytes(6, 0xF0).data(), position, 0, 55);
         }},
        {"an entry is appended", [&] { Append(*page, Bytes(6, 0xFF), 9); }},
        {"an entry near the end is deleted",
         [&] {
             int32_t position = 38;
             page->DeleteEntry(position);
         }},
        {"the page is cut to fewer entries", [&] { page->SetKeyCount(33); }},
        {"another page is assigned", [&] { page->Assign(*filled(20, 7)); }},
        {"another page's image is read over it",
         [&] {
             page->Clear(1);
             page->ReadFrom(otherImage.data());
         }},
        {"the page is written out", [&] { Image(*page); }},
        {"a count of the page read is set", [&] { page->SetEntryKeyCount(30, 3); }},
    };
    expectCounted("as filled");
    for (const auto& [name, change] : changes) {
        change();
        expectCounted(name);
    }
}

TEST_F(IndexPages, EntriesOutsideThePageAreRefused) {
    auto page = PageOf({.KeyLength = 5, .Unique = true, .Compression = 0});
    EXPECT_EQ(page->GetEntryPointer(1), 0);  // an empty page answers 0
    Append(*page, Bytes(5, 1), 7);
    EXPECT_EQ(RaisedBy([&] { page->GetEntryKey(2); }).Code, ZELTRA_INDEXCORRUPT);
    // Entries are numbered from 1. On a page that has entries, 0 is refused like a number past the
    // end.
    EXPECT_EQ(RaisedBy([&] { page->GetEntryPointer(0); }).Code, ZELTRA_INDEXCORRUPT);
    // With one entry held, position 1 would append. Position 2 would make the key entry 3 and
    // leave a gap at entry 2.
    int32_t position = 2;
    EXPECT_EQ(RaisedBy([&] { page->InsertEntry(Bytes(5, 2).data(), position, 0, 0); }).Code,
              ZELTRA_INDEXCORRUPT);
}

// ---- Round trips ------------------------------------------------------------------

// Random sorted keys with long shared prefixes and runs of trailing zeros, as
// real keys have: a few distinct leading bytes, a zero-padded tail.
std::vector<Bytes> SortedKeys(std::mt19937& random, uint16_t keyLength, bool unique, int32_t count) {
    std::vector<Bytes> keys;
    // Only four byte values, so that random keys often begin alike.
    std::uniform_int_distribution<int32_t> byte(0, 3);
    std::uniform_int_distribution<int32_t> length(0, keyLength);
    for (int32_t n = 0; n < count; ++n) {
        Bytes key(keyLength, 0);
        // May be 0, which leaves the whole key zero, or the full length, which leaves no padding.
        const int32_t meaningful = length(random);
        for (int32_t i = 0; i < meaningful; ++i)
            key[static_cast<std::size_t>(i)] = static_cast<uint8_t>(byte(random));
        // Shorter keys have no room for the suffix and are left as they are.
        if (!unique && keyLength >= 4) {
            // A RecordID suffix, zero now and then.
            const uint32_t id = n % 5 == 0 ? 0 : static_cast<uint32_t>(random());
            std::copy_n(reinterpret_cast<const uint8_t*>(&id), 4, key.end() - 4);
        }
        keys.push_back(std::move(key));
    }
    // Every key has the same length, so bytes alone order them.
    const auto before = [keyLength](const Bytes& a, const Bytes& b) {
        return std::memcmp(a.data(), b.data(), keyLength) < 0;
    };
    std::sort(keys.begin(), keys.end(), before);
    // Sorting has put equal keys side by side, as std::unique needs. The result can be much
    // shorter than count: one-byte keys have at most four different values.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

TEST_F(IndexPages, EveryCompressionReadsBackWhatItWrote) {
    constexpr int32_t kHighBytes = 0x01010101;
    std::mt19937 random(19);
    for (int32_t pageSize : {1024, 4096, 16384}) {
        // Set before any page of this round is made, as the page and its image both take their
        // size from the table.
        table_.PageSize = pageSize;
        // Uncompressed entries are read in chunks by their size: the lengths
        // reach the ends of each size class.
        for (uint16_t keyLength :
             {uint16_t{1}, uint16_t{6}, uint16_t{12}, uint16_t{20}, uint16_t{37}, uint16_t{44}, uint16_t{60},
              uint16_t{61}, uint16_t{300}, uint16_t{kMaxKeyLength}}) {
            // Three of the largest entries must fit the page, as for any index.
            if (3 * (keyLength + 8) > pageSize - 13) continue;
            for (uint8_t compression = 0; compression <= keycompression::Full; ++compression) {
                for (const auto& [unique, type] :
                     {std::pair{true, pagetype::RootLeaf}, std::pair{false, pagetype::RootLeaf},
                      std::pair{true, pagetype::Internal}}) {
                    SCOPED_TRACE(testing::Message()
                                 << "page " << pageSize << " key " << keyLength << " mode "
                                 << int(compression) << (unique ? " unique" : " non-unique") << " type "
                                 << int(type));
                    auto page =
                        PageOf({.KeyLength = keyLength, .Unique = unique, .Compression = compression}, type);
                    // Inserted out of order and thinned out, so that counts are
                    // recomputed around every insertion and removal.
                    std::vector<Bytes> keys = SortedKeys(random, keyLength, unique, 400);
                    std::vector<Bytes> held;
                    for (const Bytes& key : keys) {
                        auto at = std::lower_bound(held.begin(), held.end(), key);
                        // The number of held keys below the new one, which is the position
                        // InsertEntry expects. The same key is entry position + 1 on the page but
                        // held[position] here.
                        const auto position = static_cast<int32_t>(at - held.begin());
                        // Every byte of a pointer and a count carries something.
                        Insert(*page, key, position, kHighBytes + static_cast<int32_t>(held.size()));
                        held.insert(at, key);
                        // The page reports full only once it holds one entry too many, so the
                        // newest is taken out again and the page ends within what can be written.
                        if (page->IsFull()) {
                            Remove(*page, position + 1);
                            held.erase(held.begin() + position);
                        }
                        // Removes an entry about one time in four, but only while more than three
                        // are held, so this step cannot bring the page below the three asserted
                        // afterwards.
                        if (held.size() > 3 && random() % 4 == 0) {
                            const auto gone = static_cast<int32_t>(random() % held.size());
                            Remove(*page, gone + 1);
                            held.erase(held.begin() + gone);
                        }
                    }
                    ASSERT_GE(held.size(), 3u);
                    for (int32_t n = 1; n <= page->GetKeyCount(); ++n)
                        page->SetEntryKeyCount(n, kHighBytes + 7 * n);
                    const int32_t used = page->GetUsedBytes();
                    // The used bytes were adjusted step by step through the insertions and
                    // removals. Counting afresh must give the same number, or some step left a
                    // neighbour's old size in the sum.
                    page->RecalcUsedBytes();
                    EXPECT_EQ(page->GetUsedBytes(), used);
                    // Only compressed leaves are packed by their counts. An internal page is
                    // written plain whatever compression its index has, so its bytes can be
                    // compared one by one.
                    if (page->IsLeaf() && compression != 0) {
                        EXPECT_EQ(static_cast<int32_t>(Packed(*page).size()), used);
                    } else {
                        EXPECT_EQ(Packed(*page), PlainEntries(*page));
                    }

                    auto copy = ReadBack(Image(*page));
                    ASSERT_EQ(copy->GetKeyCount(), static_cast<int32_t>(held.size()));
                    EXPECT_EQ(copy->GetUsedBytes(), used);
                    for (int32_t n = 1; n <= copy->GetKeyCount(); ++n) {
                        ASSERT_EQ(Key(*copy, n), held[static_cast<std::size_t>(n - 1)]) << n;
                        EXPECT_EQ(copy->GetEntryPointer(n), page->GetEntryPointer(n));
                        EXPECT_EQ(copy->GetEntryKeyCount(n), page->GetEntryKeyCount(n));
                        // Entry 1 has no key before it, so its count must read back as 0.
                        EXPECT_EQ(copy->GetDupCount(n), n == 1 ? 0 : page->GetDupCount(n));
                        EXPECT_EQ(copy->GetTrailCount(n), page->GetTrailCount(n));
                    }
                    EXPECT_FALSE(copy->Modified());
                }
            }
        }
    }
}

// Keys taken in any order: the counts of each new entry and of the one after
// it are those a fresh count against the key before each gives.
TEST_F(IndexPages, KeysTakenInAnyOrderCountAsAPageCountedAfresh) {
    std::mt19937 random(23);
    // The two modes that drop bytes shared with the previous key, where an insertion can change
    // the size of the entry after it.
    for (uint8_t compression : {keycompression::DupByte, keycompression::Full}) {
        for (bool unique : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "mode " << int(compression) << (unique ? " unique" : " non-unique"));
            // At most 60 entries of up to 26 bytes, 1560 in all, so the page cannot fill and no
            // entry has to be taken out.
            auto page = PageOf({.KeyLength = 20, .Unique = unique, .Compression = compression});
            std::vector<Bytes> keys = SortedKeys(random, 20, unique, 60);
            // Shuffled so that keys land between others. If 01 02 00 comes between 01 00 00 and 01
            // 02 03, the last key now shares two bytes with its predecessor instead of one, and
            // its count must follow.
            std::shuffle(keys.begin(), keys.end(), random);
            std::vector<Bytes> held;
            for (const Bytes& key : keys) {
                auto at = std::lower_bound(held.begin(), held.end(), key);
                Insert(*page, key, static_cast<int32_t>(at - held.begin()),
                       static_cast<int32_t>(held.size()) + 1);
                held.insert(at, key);
            }
            ASSERT_EQ(page->GetKeyCount(), static_cast<int32_t>(held.size()));
            for (std::size_t n = 1; n < held.size(); ++n) {
                // Counted byte by byte, without the page's own code. The keys are distinct and 20
                // bytes long, so the result is at most 19 and the limit of 254 plays no part.
                const auto shared =
                    std::mismatch(held[n - 1].begin(), held[n - 1].end(), held[n].begin()).first -
                    held[n - 1].begin();
                EXPECT_EQ(page->GetDupCount(static_cast<int32_t>(n) + 1), shared) << n + 1;
            }
            const int32_t used = page->GetUsedBytes();
            page->RecalcUsedBytes();
            EXPECT_EQ(page->GetUsedBytes(), used);
            EXPECT_EQ(static_cast<int32_t>(Packed(*page).size()), used);
            auto copy = ReadBack(Image(*page));
            for (int32_t n = 1; n <= copy->GetKeyCount(); ++n) {
                ASSERT_EQ(Key(*copy, n), held[static_cast<std::size_t>(n - 1)]) << n;
                EXPECT_EQ(copy->GetTrailCount(n), page->GetTrailCount(n)) << n;
            }
        }
    }
}

// A cached page object takes in one unit after another, of any index and
// kind, cleared first or read over what it held: every byte must be as in a
// page read fresh, the key bytes a compressed entry drops and the counts a
// page does not keep reading as zero, not as the last unit's bytes.
TEST_F(IndexPages, APageReadOverAnotherReadsAsOneReadFresh) {
    const struct {
        const char* Name;
        std::function<void(TPage&, const Bytes&)> Read;
    } ways[] = {
        {"cleared, then read",
         [](TPage& page, const Bytes& image) {
             page.Clear(1);
             page.ReadFrom(image.data());
         }},
        {"taken in", [](TPage& page, const Bytes& image) { page.TakeIn(1, image.data()); }},
    };
    // An internal page of another index, whose key counts lie where a leaf keeps none.
    constexpr int32_t kCountedSlot = 2;
    auto counted =
        PageOf({.KeyLength = 40, .Unique = true, .Compression = 0}, pagetype::Internal, kCountedSlot);
    for (int32_t n = 1; n <= 70; ++n) {
        Append(*counted, Bytes(40, static_cast<uint8_t>(0x80 + n)), n);
        // Large counts without a zero byte for these n, so one left behind in a reused page cannot
        // pass for a zero.
        counted->SetEntryKeyCount(n, 0x7F7F7F00 + n);
    }
    const Bytes countedImage = Image(*counted);
    std::vector<std::pair<TIndexShape, uint8_t>> shapes;
    for (uint8_t compression = 0; compression <= keycompression::Full; ++compression)
        for (bool unique : {true, false})
            shapes.push_back(
                {{.KeyLength = 40, .Unique = unique, .Compression = compression}, pagetype::Leaf});
    // An internal page without statistics has the same kind of entry as one with them, less the
    // count, so it shows whether the counts of the page read before are gone.
    shapes.push_back(
        {{.KeyLength = 40, .Unique = true, .Compression = 0, .NoKeyStatistics = true}, pagetype::Internal});
    for (const auto& [shape, type] : shapes) {
        auto full = PageOf(shape, type);
        for (int32_t n = 1; n <= 60; ++n) Append(*full, Bytes(40, static_cast<uint8_t>(0x80 + n)), n);
        // More entries than either page it will be read over, 90 against 60 and 70, and keys with
        // 39 zeros at the end. Where those zeros are dropped on disk, the read has to put them
        // back over bytes of 0x81 and up. Even with a count byte the page fits: 90 * 45 = 4050.
        auto sparse = PageOf(shape, type);
        for (int32_t n = 1; n <= 90; ++n) {
            Bytes key(40, 0);
            key[0] = static_cast<uint8_t>(n);
            Append(*sparse, key, n);
        }
        const Bytes fullImage = Image(*full);
        const Bytes sparseImage = Image(*sparse);
        const auto fresh = ReadBack(sparseImage);
        for (const auto& [way, read] : ways) {
            for (const bool overCounted : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "mode " << int(shape.Compression)
                             << (shape.Unique ? " unique" : " non-unique") << " type " << int(type) << ", "
                             << way << " over "
                             << (overCounted ? "another index's internal page" : "a full page"));
                // The page is first filled from a real image, so that it holds old entries when
                // the sparse image is read into it.
                auto reused = overCounted ? ReadBack(countedImage, kCountedSlot) : ReadBack(fullImage);
                ASSERT_EQ(reused->GetKeyCount(), overCounted ? 70 : 60);
                read(*reused, sparseImage);
                ASSERT_EQ(reused->GetKeyCount(), fresh->GetKeyCount());
                for (int32_t n = 1; n <= fresh->GetKeyCount(); ++n) {
                    ASSERT_EQ(Key(*reused, n), Key(*fresh, n)) << n;
                    EXPECT_EQ(reused->GetEntryPointer(n), fresh->GetEntryPointer(n));
                }
                EXPECT_TRUE(reused->SameAs(*fresh));
                EXPECT_EQ(reused->GetUsedBytes(), fresh->GetUsedBytes());
                EXPECT_FALSE(reused->Modified());
                // Written out again, the reused page must give the image it was read from, byte
                // for byte over the whole page.
                EXPECT_EQ(Image(*reused), sparseImage);
            }
        }
    }
}

TEST_F(IndexPages, KeysOfTheLongestLengthFillAPageThreeAtATime) {
    table_.PageSize = 16384;
    for (uint8_t compression = 0; compression <= keycompression::Full; ++compression) {
        for (bool unique : {true, false}) {
            auto page = PageOf({.KeyLength = kMaxKeyLength, .Unique = unique, .Compression = compression});
            Bytes key(kMaxKeyLength, 0xFF);
            for (int32_t n = 1; n <= 3; ++n) {
                // The fifth byte from the end is the last one before the RecordID suffix of a
                // non-unique key. Changing it there keeps the three keys distinct and ascending,
                // and with 0xFF elsewhere there are no trailing zeros to drop.
                key[kMaxKeyLength - 5] = static_cast<uint8_t>(n);
                Append(*page, key, n);
            }
            EXPECT_FALSE(page->IsFull());
            auto copy = ReadBack(Image(*page));
            // After the loop, key still holds the third entry's bytes.
            EXPECT_EQ(Key(*copy, 3), key);
        }
    }
}

TEST_F(IndexPages, AFullTextParameterPageIsWrittenWhole) {
    auto page =
        PageOf({.KeyLength = kTextIndexKeyLength, .Unique = false, .Compression = keycompression::Full},
               pagetype::TextParams);
    // Turns the page from entries to raw data whose size is the whole payload. The index's
    // compression and suffix rules must not touch these bytes.
    page->ResetEntries();
    ASSERT_EQ(page->Size(), 4096 - 13);
    // Fills the payload to its last byte with values that repeat every 256, so a tail cut short or
    // shifted would show in SameAs.
    for (int32_t i = 0; i < page->Size(); ++i) page->Data()[i] = static_cast<uint8_t>(i);
    page->SetNextPage(12);
    const Bytes image = Image(*page);
    auto copy = ReadBack(image);
    EXPECT_EQ(copy->GetPageType(), pagetype::TextParams);
    EXPECT_EQ(copy->GetNextPage(), 12);
    EXPECT_TRUE(copy->SameAs(*page));
}

// ---- Damaged pages ------------------------------------------------------------------

struct TPageDamage {
    const char* What;
    TIndexShape Shape;
    uint8_t Type;
    // Changes the written image only, so the page it came from was valid and the damage is the one
    // thing wrong with it.
    std::function<void(Bytes& image)> Damage;
};

void SetCount(Bytes& image, uint16_t count) {
    // The entry count lies in bytes 1 and 2 of the header, low byte first: 400 becomes 90 01.
    image[1] = static_cast<uint8_t>(count);
    image[2] = static_cast<uint8_t>(count >> 8);
}

TEST_F(IndexPages, ADamagedPageRaisesIndexCorruptionAndIsLeftEmpty) {
    // Three keys 01 02 03 .., sharing nothing, ending in zeros.
    const std::vector<TPageDamage> damages = {
        {"an entry count past the page", {8, true, 0}, pagetype::Leaf, [](Bytes& i) { SetCount(i, 65535); }},
        {"one entry more than written",
         {8, true, 0},
         pagetype::Leaf,
         [](Bytes& i) { SetCount(i, static_cast<uint16_t>((4096 - 13) / 12 + 1)); }},
        {"an internal count past the page",
         {8, true, 0},
         pagetype::Internal,
         [](Bytes& i) { SetCount(i, 400); }},
        {"a compressed leaf count past what its payload can back",
         {8, true, keycompression::DupByte},
         pagetype::Leaf,
         [](Bytes& i) { SetCount(i, static_cast<uint16_t>((4096 - 13) / 5 + 1)); }},
        {"a compressed leaf count one more than written",
         {8, true, keycompression::DupByte},
         pagetype::Leaf,
         [](Bytes& i) { SetCount(i, 4); }},
        {"a page type no page has", {8, true, 0}, pagetype::Leaf, [](Bytes& i) { i[0] = 9; }},
        {"a duplicate count above the key length",
         {8, true, keycompression::DupByte},
         pagetype::Leaf,
         [](Bytes& i) { i[13 + 13] = 9; }},
        {"a trailing count above the key length",
         {8, true, keycompression::TrailByte},
         pagetype::Leaf,
         [](Bytes& i) { i[13] = 9; }},
        {"a trailing count reaching into the RecordID suffix",
         {12, false, keycompression::TrailByte},
         pagetype::Leaf,
         [](Bytes& i) { i[13] = 9; }},
        {"duplicate and trailing counts above the key length together",
         {8, true, keycompression::Full},
         pagetype::Leaf,
         [](Bytes& i) { i[13 + 7] = 4, i[13 + 8] = 5; }},
        {"a duplicate count above 254",
         {300, true, keycompression::DupByte},
         pagetype::Leaf,
         [](Bytes& i) { i[13 + 305] = 255; }},
        {"used bytes that are not the packed entries",
         {8, true, keycompression::DupByte},
         pagetype::Leaf,
         [](Bytes& i) { i[11] = static_cast<uint8_t>(i[11] + 1); }},
        {"used bytes past the payload",
         {8, true, keycompression::Full},
         pagetype::Leaf,
         [](Bytes& i) { i[11] = 0xFF, i[12] = 0xFF; }},
    };
    for (const TPageDamage& damage : damages) {
        SCOPED_TRACE(damage.What);
        auto page = PageOf(damage.Shape, damage.Type);
        for (uint8_t n = 1; n <= 3; ++n) {
            Bytes key(damage.Shape.KeyLength, 0);
            key[0] = n;
            Append(*page, key, n);
        }
        Bytes image = Image(*page);
        damage.Damage(image);
        // Not made through ReadBack, as the page must outlive the failed read to be looked at
        // afterwards.
        auto copy = std::make_unique<TPage>(file_);
        copy->Clear(1);
        EXPECT_EQ(RaisedBy([&] { copy->ReadFrom(image.data()); }).Code, ZELTRA_INDEXCORRUPT);
        // Entries decoded before the damage was met must not stay behind: a refused page counts no
        // keys and holds no data.
        EXPECT_EQ(copy->GetKeyCount(), 0);
        EXPECT_EQ(copy->Size(), 0);
    }
}

TEST_F(IndexPages, AnEmptyCompressedLeafHoldsNoBytesWhateverItsHeaderKept) {
    auto page = PageOf({.KeyLength = 8, .Unique = true, .Compression = keycompression::Full}, pagetype::Leaf);
    Bytes image = Image(*page);
    // Used bytes of a full page left behind in the header of an empty one.
    image[11] = 0xF0, image[12] = 0x0F;
    auto copy = ReadBack(image);
    EXPECT_EQ(copy->GetKeyCount(), 0);
    EXPECT_EQ(copy->GetUsedBytes(), 0);
    EXPECT_FALSE(copy->IsFull());
    // The first entry packs into 2 + 8 + 4 = 14 bytes. On top of a kept 4080 that would make 4094
    // and the page would seem full with one key.
    Append(*copy, Bytes(8, 1), 1);
    EXPECT_EQ(copy->GetUsedBytes(), static_cast<int32_t>(Packed(*copy).size()));
}

TEST_F(IndexPages, APageTooFullToWriteIsRefusedInsteadOfOverrunning) {
    auto page = PageOf({.KeyLength = 1000, .Unique = true, .Compression = 0});
    // Five entries of 1004 bytes make 5020, more than the payload. WriteTo is given only a pointer
    // and cannot see where the buffer ends, so it has to refuse by the page's own size.
    for (int32_t n = 1; n <= 5; ++n) Append(*page, Bytes(1000, static_cast<uint8_t>(n)), n);
    Bytes image(4096);
    EXPECT_EQ(RaisedBy([&] { page->WriteTo(image.data()); }).Code, ZELTRA_INDEXCORRUPT);
}

}  // namespace
}  // namespace zeltra
