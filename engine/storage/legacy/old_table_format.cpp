/*
 * Decodes the headers, field definitions, index descriptors and text index parameters of older
 * table formats from bytes already in memory. Values are picked from fixed offsets, and the
 * version decides between a small and a large layout. Callers pass whole structures, since the
 * offsets are not checked against the length, and unscramble them first where needed; only the
 * texts of the data header are unscrambled here. Counts that exceed their limits and broken
 * parameter streams give no value, and ToCurrentHeader carries the decoded data header over into
 * today's form.
 */
#include "engine/storage/legacy/old_table_format.h"

#include <algorithm>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/byte_helpers.h"
#include "platform/rtl/endian.h"

namespace zeltra::oldformat {
namespace {

constexpr std::size_t kSmallFieldDefinitionSize = 265;
constexpr std::size_t kLargeFieldDefinitionSize = 768;
constexpr std::size_t kSmallIndexHeaderSize = 2560;
constexpr std::size_t kLargeIndexHeaderSize = 4096;
constexpr std::size_t kSmallIndexDescSize = 76;
constexpr std::size_t kLargeIndexDescSize = 120;
constexpr std::size_t kIndexCountOffset = 13;
constexpr std::size_t kIndexDescsOffset = 14;
// This offset and the three after it lie beyond the 2,560 bytes of a small index header, so they
// may be used only on a large one.
constexpr std::size_t kTextFieldCountOffset = 3891;
constexpr std::size_t kTextFieldsOffset = 3908;
constexpr std::size_t kFirstParamPageOffset = 3950;
constexpr std::size_t kDefaultPrimaryOffset = 3978;
constexpr std::size_t kShortNameSize = 31;  // a short string of 30
constexpr std::size_t kShortTextSize = 51;  // a short string of 50

// Reads a little-endian number without a length check: the span must reach sizeof(T) bytes past
// the offset.
template <typename T>
T At(std::span<const uint8_t> bytes, std::size_t offset) {
    return rtl::LoadLE<T>(&bytes[offset]);
}

rtl::ShortString TextAt(std::span<const uint8_t> bytes, std::size_t offset, std::size_t size) {
    return rtl::LoadShortString(bytes.subspan(offset, size));
}

// Unscrambles a copy, since the input is read-only. The whole field goes through from its first
// byte, because the string's length is scrambled along with its characters.
rtl::ShortString UnscrambledText(std::span<const uint8_t> bytes, std::size_t offset, std::size_t size) {
    std::vector<uint8_t> text(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                              bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
    Scramble(text, kHeaderTextSeed);
    return rtl::LoadShortString(text);
}

TIndexDescriptor ReadIndexDescriptor(bool large, std::span<const uint8_t> bytes) {
    // Offsets of the 76-byte form, and of the 120-byte form where they differ.
    const std::size_t flags = large ? 33 : 32;
    const std::size_t fieldNumbers = large ? 54 : 36;
    TIndexDescriptor desc;
    desc.SetName(TextAt(bytes, 0, kShortNameSize).view());
    desc.SetDescending(bytes[flags] != 0);
    desc.SetCaseInsensitive(bytes[flags + 1] != 0);
    desc.SetUnique(bytes[flags + 2] != 0);
    desc.SetCompression(large ? bytes[36] : keycompression::None);
    // The count is capped, so a damaged byte cannot lead the loop past the key places a descriptor
    // has.
    const uint8_t count = std::min<uint8_t>(bytes[large ? 37 : 35], kMaxKeyFields);
    desc.SetKeyFieldCount(count);
    // Places after the count are not read: the list ends there.
    for (int32_t k = 1; k <= count; ++k) {
        // Field numbers take two bytes each: the third stands at 36 + 4 = 40 in the small form and
        // at 54 + 4 = 58 in the large one.
        desc.SetKeyFieldNo(k, At<int16_t>(bytes, fieldNumbers + 2 * static_cast<std::size_t>(k - 1)));
        // The old descriptor has one direction for the whole index, so every key field takes it.
        desc.SetFieldDescending(k, desc.Descending());
    }
    return desc;
}

// One parameter stream over the payloads of a page chain.
class TParamStream {
public:
    // Keeps a reference only: the payloads must outlive the stream.
    explicit TParamStream(const std::vector<std::vector<uint8_t>>& payloads) : payloads_(payloads) {}

    bool ReadInt(int32_t& value) {
        const uint8_t* bytes = Take(4);
        if (bytes == nullptr) return false;
        value = rtl::LoadLE<int32_t>(bytes);
        return true;
    }
    bool ReadValue(std::string& value) {
        int32_t length = 0;
        // A negative length must be refused before the cast below, which would turn it into a huge
        // one.
        if (!ReadInt(length) || length < 0) return false;
        const uint8_t* bytes = Take(static_cast<std::size_t>(length));
        if (bytes == nullptr) return false;
        value.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        return true;
    }
    // The set is left as it was unless a value of exactly its size is read.
    bool ReadSet(TCharSet& set) {
        std::string bytes;
        if (!ReadValue(bytes) || bytes.size() != set.size()) return false;
        std::copy(bytes.begin(), bytes.end(), set.begin());
        return true;
    }

private:
    // Hands out the next bytes as one piece, never across two pages. With payloads of 100 bytes
    // and 98 used, an integer is taken from the start of the next page and the last 2 bytes are
    // skipped. Null means that the pages have run out or that the piece is larger than the next
    // payload.
    const uint8_t* Take(std::size_t length) {
        if (page_ >= payloads_.size()) return nullptr;
        if (length > payloads_[page_].size() - at_) {
            ++page_;
            at_ = 0;
            if (page_ >= payloads_.size() || length > payloads_[page_].size()) return nullptr;
        }
        const uint8_t* bytes = payloads_[page_].data() + at_;
        at_ += length;
        return bytes;
    }

    const std::vector<std::vector<uint8_t>>& payloads_;
    std::size_t page_ = 0;
    std::size_t at_ = 0;
};

}  // namespace

void Scramble(std::span<uint8_t> bytes, TScrambleSeed seed) {
    // The scrambler counts in 16 bits: a longer buffer goes through in
    // pieces, each from the seed.
    for (std::size_t at = 0; at < bytes.size(); at += 0xFFFF) {
        // A buffer of 70,000 bytes goes through as 65,535 and then 4,465.
        const std::size_t length = std::min<std::size_t>(bytes.size() - at, 0xFFFF);
        ScrambleBuffer(bytes.data() + at, static_cast<uint16_t>(length), seed.A, seed.B);
    }
}

std::size_t FieldDefinitionSize(uint8_t version) {
    return HasLargeDefinitions(version) ? kLargeFieldDefinitionSize : kSmallFieldDefinitionSize;
}

std::size_t IndexHeaderSize(uint8_t version) {
    return HasLargeDefinitions(version) ? kLargeIndexHeaderSize : kSmallIndexHeaderSize;
}

TDataHeaderValues ReadDataHeader(std::span<const uint8_t, kDataHeaderSize> fixed) {
    const std::span<const uint8_t> bytes(fixed);
    TDataHeaderValues old;
    old.ChangeCount = At<uint32_t>(bytes, 0);
    old.BlobBlockSize = At<uint32_t>(bytes, 4);
    old.Version = bytes[8];
    old.FreeRecordHead = At<int32_t>(bytes, 9);
    old.NextRecordNo = At<int32_t>(bytes, 13);
    old.LastRecordID = At<uint32_t>(bytes, 17);
    old.RecordSize = At<uint16_t>(bytes, 21);
    old.FieldCount = At<uint16_t>(bytes, 23);
    old.BlobFieldCount = At<uint16_t>(bytes, 25);
    // The time stamp is copied as raw bytes, and ToCurrentHeader puts it into the new header in
    // the same form.
    std::copy_n(&bytes[27], old.LastUpdated.size(), old.LastUpdated.begin());
    old.Encrypted = bytes[86] != 0;
    old.Description =
        old.Encrypted ? UnscrambledText(bytes, 35, kShortTextSize) : TextAt(bytes, 35, kShortTextSize);
    // A password is only kept by an encrypted table.
    if (old.Encrypted) old.Password = UnscrambledText(bytes, 87, 16);
    old.LanguageID = At<uint16_t>(bytes, 103);
    old.SortID = At<uint16_t>(bytes, 105);
    old.UserMajorVersion = At<uint16_t>(bytes, 107);
    old.UserMinorVersion = At<uint16_t>(bytes, 109);
    old.LastBlobStamp = At<uint32_t>(bytes, 112);
    return old;
}

// Fills a current header from the old values. The version number stays the old one, while the
// signature digest comes from the running engine.
TDataHeader ToCurrentHeader(const TDataHeaderValues& old) {
    TDataHeader header;
    header.SetChangeCount(old.ChangeCount);
    header.SetVersion(old.Version);
    header.SetSignatureDigest(GetDataEngine().SignatureDigest());
    header.SetBlobBlockSize(old.BlobBlockSize);
    header.SetFreeRecordHead(old.FreeRecordHead);
    header.SetNextRecordNo(old.NextRecordNo);
    header.SetLastRecordID(old.LastRecordID);
    // The old values hold no separate autoincrement value, so the last RecordID serves for both.
    header.SetLastAutoIncValue(old.LastRecordID);
    header.SetRecordSize(old.RecordSize);
    header.SetFieldCount(old.FieldCount);
    header.SetBlobFieldCount(old.BlobFieldCount);
    header.SetLastBlobStamp(old.LastBlobStamp);
    header.SetIndexPageSize(4096);
    std::copy(old.LastUpdated.begin(), old.LastUpdated.end(), &header.bytes[63]);
    header.SetDescription(old.Description.view());
    header.SetEncrypted(old.Encrypted);
    header.SetLocaleID(old.LocaleID());
    header.SetUserMajorVersion(old.UserMajorVersion);
    header.SetUserMinorVersion(old.UserMinorVersion);
    return header;
}

TFieldValues ReadFieldDefinition(uint8_t version, std::span<const uint8_t> bytes) {
    const bool large = HasLargeDefinitions(version);
    // Offsets of the 265-byte form; the 768-byte form has two bytes more from the old offset on.
    const std::size_t shift = large ? 2 : 0;
    TFieldValues field;
    TFieldDefinition& def = field.Def;
    def.SetFieldNumber(At<int16_t>(bytes, 0));
    def.SetName(TextAt(bytes, 2, kShortNameSize).view());
    def.SetDescription(TextAt(bytes, 33, kShortTextSize).view());
    def.SetFieldType(bytes[84]);
    def.SetSubType(bytes[85]);
    def.SetDeclaredSize(bytes[86]);
    def.SetDecimals(bytes[87]);
    // In the small form byte 87 gives both the declared decimals and this value; the large form
    // keeps this one apart, at 89.
    field.ValueDecimals = bytes[87 + shift];
    field.OldOffset = At<uint16_t>(bytes, 88 + shift);
    def.SetRequired(bytes[90 + shift] != 0);
    // Byte 93 lies between the required flag at 92 and the minimum value at 94 of the large form.
    // In the small form it is part of the minimum value, hence the version test.
    if (HasCharCase(version)) def.SetCharCase(bytes[93]);
    def.SetMinValue(TextAt(bytes, 92 + shift, kShortTextSize).view());
    def.SetMaxValue(TextAt(bytes, 143 + shift, kShortTextSize).view());
    def.SetDefaultValue(TextAt(bytes, 194 + shift, kShortTextSize).view());
    // Of the BLOB subtypes only memo and graphic are kept; any other becomes a plain BLOB.
    if (def.FieldType() == fieldtype::Blob && def.SubType() != fieldsubtype::Memo &&
        def.SubType() != fieldsubtype::Graphic)
        def.SetSubType(fieldsubtype::None);
    def.SetCompressionLevel(0);
    return field;
}

// Gives none when a count exceeds its limit; each count is checked before it bounds a loop.
std::optional<TIndexHeaderValues> ReadIndexHeader(uint8_t version, std::span<const uint8_t> bytes) {
    const bool large = HasLargeDefinitions(version);
    const std::size_t descSize = large ? kLargeIndexDescSize : kSmallIndexDescSize;
    TIndexHeaderValues header;
    header.ChangeCount = At<uint32_t>(bytes, 0);
    header.SecondaryIndexCount = bytes[kIndexCountOffset];
    if (header.SecondaryIndexCount > kMaxSecondaryIndexes) return std::nullopt;
    // The count leaves out the primary index in slot 0, so the loop includes its upper bound: 2
    // secondary indexes mean 3 descriptors, at 14, 90 and 166 in the small form or 14, 134 and 254
    // in the large one.
    for (std::size_t slot = 0; slot <= header.SecondaryIndexCount; ++slot)
        header.Indexes.push_back(
            ReadIndexDescriptor(large, bytes.subspan(kIndexDescsOffset + slot * descSize)));
    header.DefaultPrimary = large && bytes[kDefaultPrimaryOffset] != 0;
    if (HasTextIndex(version)) {
        const uint8_t count = bytes[kTextFieldCountOffset];
        if (count > kMaxKeyFields) return std::nullopt;
        for (std::size_t k = 0; k < count; ++k)
            header.TextFields.push_back(At<int16_t>(bytes, kTextFieldsOffset + 2 * k));
        header.FirstParamPage = At<int32_t>(bytes, kFirstParamPageOffset);
    }
    return header;
}

// Reads the count, the stop words, the space set and the include set in that order; if any piece
// is missing, nothing is returned. No memory is reserved by the count, so one that is too high
// just ends the loop when the pages run out.
std::optional<TTextIndexParamValues> ReadTextIndexParams(const std::vector<std::vector<uint8_t>>& payloads) {
    TParamStream stream(payloads);
    TTextIndexParamValues params;
    int32_t count = 0;
    if (!stream.ReadInt(count) || count < 0) return std::nullopt;
    for (int32_t n = 0; n < count; ++n) {
        std::string word;
        if (!stream.ReadValue(word)) return std::nullopt;
        params.StopWords.push_back(std::move(word));
    }
    if (!stream.ReadSet(params.SpaceChars) || !stream.ReadSet(params.IncludeChars)) return std::nullopt;
    return params;
}

// The next block value is returned as stored, a block number or a byte offset depending on the
// version; TOldBlobChains converts it.
TBlobHeaderValues ReadBlobHeader(std::span<const uint8_t, kBlobHeaderSize> fixed) {
    const std::span<const uint8_t> bytes(fixed);
    return {.ChangeCount = At<uint32_t>(bytes, 0),
            .FreeBlockHead = At<int32_t>(bytes, 9),
            .NextBlockValue = At<int32_t>(bytes, 13)};
}

// Blocks count from 1 after the file header. With blocks of 512 bytes, an offset of the header
// size gives block 1, and one 1,024 bytes further gives block 3. The block size must not be 0.
int32_t BlockNumberOfOffset(int64_t offset, uint32_t blockSize) {
    return static_cast<int32_t>((offset - static_cast<int64_t>(kBlobHeaderSize)) / blockSize + 1);
}

}  // namespace zeltra::oldformat
