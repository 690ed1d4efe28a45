// The disk form of an index page: its 13-byte header, then its entries packed
// one after the other. Internal entries are the key, the pointer and (with
// key statistics) the key count. A leaf entry is, by the index's compression,
// a duplicate count D (DUPBYTE, FULL), a trailing count T (TRAILBYTE, FULL),
// the key without its first D bytes and its last T zero bytes, and the record
// number. In an index that is not unique the RecordID suffix stays stored:
// the dropped zeros are those just before it, as long as the stored part
// reaches it.
#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "engine/storage/files/index_file.h"
#include "engine/storage/files/index_page.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

constexpr int32_t kTypeOffset = 0;
constexpr int32_t kCountOffset = 1;
constexpr int32_t kPriorOffset = 3;
constexpr int32_t kNextOffset = 7;
constexpr int32_t kUsedOffset = 11;

// The payload of one page, read or written front to back; a step past its end
// is a damaged page.
class TPayloadCursor {
public:
    TPayloadCursor(int32_t size, const TIndexFile& file) : size_(size), file_(file) {}

    int32_t Position() const { return position_; }
    // The offset of the next Count bytes, which must lie inside the payload.
    int32_t Advance(int32_t count) {
        if (count < 0 || count > size_ - position_) file_.RaiseCorrupt();
        const int32_t at = position_;
        position_ += count;
        return at;
    }

private:
    int32_t position_ = 0;
    const int32_t size_;
    const TIndexFile& file_;
};

// The entry of Plain bytes and the zeros after it up to the next entry, byte for byte.
void UnpackEntryExactly(uint8_t* entry, const uint8_t* source, std::size_t plain, std::ptrdiff_t stride) {
    std::memcpy(entry, source, plain);
    std::memset(entry + plain, 0, static_cast<std::size_t>(stride) - plain);
}

// Copies an entry of Plain bytes, Chunks * Chunk >= Plain >= Chunk, in chunks
// of a size known here: all but the last from the front, the last ending at
// the entry's end (overlapping the one before it).
template <std::size_t kChunk, std::size_t kChunks>
void CopyEntryInChunks(uint8_t* dest, const uint8_t* source, std::size_t plain) {
    for (std::size_t n = 0; n + 1 < kChunks; ++n) std::memcpy(dest + n * kChunk, source + n * kChunk, kChunk);
    std::memcpy(dest + plain - kChunk, source + plain - kChunk, kChunk);
}

// Entries of Plain bytes each (the count was checked to fit in the payload)
// spread Stride bytes apart, the bytes past each zero: the leaf key count and
// the compression counts. Copied in chunks of a size the compiler knows,
// chosen once for the page; the zeros are one word that runs into the next
// entry's first bytes, which its copy overwrites; the last entry is copied
// and zeroed to its end exactly. Held apart from the page's members, which
// every byte written might alias.
template <std::size_t kChunk, std::size_t kChunks>
void UnpackEntriesInChunks(const uint8_t* source, uint8_t* entry, int32_t count, std::size_t plain,
                           std::ptrdiff_t stride) {
    for (int32_t n = 1; n < count; ++n, entry += stride, source += plain) {
        CopyEntryInChunks<kChunk, kChunks>(entry, source, plain);
        rtl::StoreLE<uint64_t>(entry + plain, 0);
    }
    UnpackEntryExactly(entry, source, plain, stride);
}

// Runs Copy.operator()<Chunk, Chunks>() with the chunks that copy an entry
// of Plain bytes; false, running nothing, for a size none fits.
template <typename Copy>
bool CopyInChunksOf(std::size_t plain, Copy&& copy) {
    if (plain >= 8 && plain <= 16) return copy.template operator()<8, 2>(), true;
    if (plain > 16 && plain <= 32) return copy.template operator()<16, 2>(), true;
    if (plain > 32 && plain <= 48) return copy.template operator()<16, 3>(), true;
    if (plain > 48 && plain <= 64) return copy.template operator()<16, 4>(), true;
    return false;
}

void UnpackPlainEntries(const uint8_t* source, uint8_t* entry, int32_t count, int32_t plainSize,
                        std::ptrdiff_t stride) {
    if (count == 0) return;
    const auto plain = static_cast<std::size_t>(plainSize);
    // One zero word covers the bytes between two entries, and ends inside
    // the next entry's first eight bytes.
    static_assert(kEntryStrideOverhead - kEntryPointerSize <= sizeof(uint64_t));
    if (CopyInChunksOf(plain, [&]<std::size_t kChunk, std::size_t kChunks>() {
            UnpackEntriesInChunks<kChunk, kChunks>(source, entry, count, plain, stride);
        }))
        return;
    for (int32_t n = 0; n < count; ++n, entry += stride, source += plain)
        UnpackEntryExactly(entry, source, plain, stride);
}

// The Plain first bytes of Count entries Stride apart, one after the other
// at Dest: every entry of an internal page and of a leaf that is not
// compressed. A commit packs every page on its path, hundreds of entries each.
void PackPlainEntries(const uint8_t* entry, uint8_t* dest, int32_t count, std::size_t plain,
                      std::ptrdiff_t stride) {
    if (CopyInChunksOf(plain, [&]<std::size_t kChunk, std::size_t kChunks>() {
            for (int32_t n = 0; n < count; ++n, entry += stride, dest += plain)
                CopyEntryInChunks<kChunk, kChunks>(dest, entry, plain);
        }))
        return;
    for (int32_t n = 0; n < count; ++n, entry += stride, dest += plain) std::memcpy(dest, entry, plain);
}

}  // namespace

int32_t TPage::StoredMiddleLength(int32_t dup, int32_t trail) const {
    if (dup > kMaxCompressionCount || trail > kMaxCompressionCount) return -1;
    const int32_t middle = keyLength_ - dup - trail - (SuffixKeptApart(dup) ? kRecordIDSuffixSize : 0);
    return middle >= 0 ? middle : -1;
}

void TPage::ReadFrom(const uint8_t* image) {
    std::span<const uint8_t> page = file_.DecryptedPageImage(image);
    try {
        pageType_ = page[kTypeOffset];
        keyCount_ = rtl::LoadLE<uint16_t>(&page[kCountOffset]);
        priorPage_ = rtl::LoadLE<int32_t>(&page[kPriorOffset]);
        nextPage_ = rtl::LoadLE<int32_t>(&page[kNextOffset]);
        usedBytes_ = rtl::LoadLE<uint16_t>(&page[kUsedOffset]);
        UnpackEntries(page.data() + kPageHeaderSize);
    } catch (...) {
        MakeEmpty();
        throw;
    }
    SetModified(false);
}

void TPage::MakeImage(uint8_t* image) const {
    const int32_t packed = PackEntries(image + kPageHeaderSize);
    // The payload past the entries reads as zero, encrypted with the rest.
    std::fill(image + kPageHeaderSize + packed, image + kPageHeaderSize + PayloadSize(), uint8_t{0});
    image[kTypeOffset] = pageType_;
    rtl::StoreLE<uint16_t>(image + kCountOffset, static_cast<uint16_t>(keyCount_));
    rtl::StoreLE<int32_t>(image + kPriorOffset, priorPage_);
    rtl::StoreLE<int32_t>(image + kNextOffset, nextPage_);
    rtl::StoreLE<uint16_t>(image + kUsedOffset, static_cast<uint16_t>(IsCompressedLeaf() ? packed : 0));
    file_.EncryptPageImage(image);
}

int32_t TPage::PackEntries(uint8_t* dest) const {
    const int32_t payload = PayloadSize();
    if (pageType_ == pagetype::TextParams) {
        const int32_t held = std::clamp(Size(), 0, payload);
        std::copy_n(Data(), held, dest);
        std::fill(dest + held, dest + payload, uint8_t{0});
        return payload;
    }
    if (pageType_ > pagetype::TextParams) RaiseCorrupt();
    if (keyCount_ == 0) return 0;
    if (!IsCompressedLeaf()) {
        // Every entry packs to its plain bytes; an over-full page is refused whole.
        const int64_t packed = int64_t{keyCount_} * PlainEntrySize();
        if (packed > payload || int64_t{keyCount_} * Stride() > Size()) RaiseCorrupt();
        PackPlainEntries(Data(), dest, keyCount_, static_cast<std::size_t>(PlainEntrySize()), Stride());
        return static_cast<int32_t>(packed);
    }
    if (compression_ > keycompression::Full) RaiseCorrupt();
    TPayloadCursor out(payload, file_);
    auto put = [&](const uint8_t* bytes, int32_t count) {
        std::memcpy(dest + out.Advance(count), bytes, count);
    };
    for (int32_t n = 1; n <= keyCount_; ++n) {
        const uint8_t* entry = EntryAt(n);
        const int32_t dup = HasDupCount() ? StoredDupCount(n) : 0;
        const int32_t trail = HasTrailCount() ? GetTrailCount(n) : 0;
        const int32_t middle = StoredMiddleLength(dup, trail);
        if (middle < 0) RaiseCorrupt();
        if (HasDupCount()) dest[out.Advance(1)] = static_cast<uint8_t>(dup);
        if (HasTrailCount()) dest[out.Advance(1)] = static_cast<uint8_t>(trail);
        put(entry + dup, middle);
        if (SuffixKeptApart(dup)) put(entry + keyLength_ - kRecordIDSuffixSize, kRecordIDSuffixSize);
        put(entry + keyLength_, kEntryPointerSize);
    }
    return out.Position();
}

void TPage::TakeIn(int32_t indexNo, const uint8_t* image) {
    // A cached page takes in one unit after another: emptying it first would
    // have every byte of the next unit's entries zeroed before it is written.
    TakeIndexAttributes(indexNo);
    ReadFrom(image);
}

void TPage::UnpackEntries(const uint8_t* source) {
    const int32_t payload = PayloadSize();
    if (pageType_ == pagetype::TextParams) {
        ResetEntries();
        std::copy_n(source, payload, Data());
        return;
    }
    if (pageType_ > pagetype::TextParams) RaiseCorrupt();
    const int32_t count = std::exchange(keyCount_, 0);
    // A count the payload cannot back is refused before room is made for it.
    if (count > payload / MinPackedEntrySize()) RaiseCorrupt();
    // Nothing the buffer held is kept: every byte of every entry is written
    // below, the dropped key bytes and the counts a page does not keep as
    // zeros, and a page that fails to unpack is emptied.
    SetSizeToOverwrite(count * Stride());
    keyCount_ = count;
    const std::ptrdiff_t stride = Stride();
    uint8_t* entry = Data();
    if (!IsCompressedLeaf()) {
        UnpackPlainEntries(source, entry, count, PlainEntrySize(), stride);
        return;
    }
    if (count > 0 && compression_ > keycompression::Full) RaiseCorrupt();
    TPayloadCursor in(payload, file_);
    auto take = [&](uint8_t* bytes, int32_t n) { std::memcpy(bytes, source + in.Advance(n), n); };
    for (int32_t n = 1; n <= count; ++n, entry += stride) {
        uint8_t dup = 0;
        uint8_t trail = 0;
        if (HasDupCount()) dup = source[in.Advance(1)];
        if (HasTrailCount()) trail = source[in.Advance(1)];
        if (n == 1) dup = 0;  // the first key has none before it; its count byte is not read
        const int32_t middle = StoredMiddleLength(dup, trail);
        if (middle < 0) RaiseCorrupt();
        if (dup > 0) std::memcpy(entry, entry - stride, dup);
        take(entry + dup, middle);
        std::memset(entry + dup + middle, 0, trail);
        if (SuffixKeptApart(dup)) take(entry + keyLength_ - kRecordIDSuffixSize, kRecordIDSuffixSize);
        take(entry + keyLength_, kEntryPointerSize);
        std::memset(entry + keyLength_ + kKeyCountAt, 0, kEntryKeyCountSize);
        PutCompressionCounts(entry, dup, trail);
    }
    if (count > 0 && usedBytes_ != in.Position()) RaiseCorrupt();
    // An empty page holds no bytes, whatever its header kept: it is never full.
    usedBytes_ = in.Position();
}

}  // namespace zeltra
