#pragma once
// The table file formats that came before the current one (format versions 0
// to 5), read for the upgrade and for the header information of such tables.
// Only what those two need is read; every value is outside input, so the
// readers take exactly the bytes of a layout and the callers check numbers
// before they trust them.
//
// Data file: a 127-byte header, the field definitions (265 bytes each before
// version 3, 768 bytes from it), then the records of the old record size.
// Index file: a header of 2560 bytes (before version 3) or 4096 bytes that
// holds the index descriptors (76 or 120 bytes each, primary first); in
// version 5 also the full-text index and the first of its parameter pages.
// BLOB file: a 512-byte header, then blocks of the old block size, each with
// the current 18-byte block header. Before version 5 the BLOB chain head,
// block count, links and references are byte offsets into the BLOB file.
//
// An encrypted old table stores its description and password scrambled under
// one seed, and its definitions, records, index header, parameter pages and
// BLOB header and blocks under another.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/text/char_classes.h"
#include "engine/foundation/values/field_types.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/files/index_descriptor.h"
#include "platform/rtl/short_string.h"

namespace zeltra::oldformat {

inline constexpr std::size_t kDataHeaderSize = 127;
// Where the version byte lies in the data header of every format, the current one too.
inline constexpr std::size_t kVersionOffset = 8;
inline constexpr std::size_t kBlobHeaderSize = 512;
inline constexpr int32_t kTextParamPageSize = 4096;
inline constexpr int32_t kMaxKeyFields = 16;
// Where the next parameter page's number lies in a parameter page.
inline constexpr std::size_t kParamPageNextOffset = 7;
inline constexpr std::size_t kParamPageHeaderSize = 13;

struct TScrambleSeed {
    uint8_t A;
    uint8_t B;
};
inline constexpr TScrambleSeed kHeaderTextSeed{0x5A, 0xC3};
inline constexpr TScrambleSeed kContentSeed{0x3C, 0x96};

// Scrambling is its own inverse: the same call hides and reveals.
void Scramble(std::span<uint8_t> bytes, TScrambleSeed seed);

// What each version stores.
inline bool HasLargeDefinitions(uint8_t version) {
    return version >= 3;
}
inline bool HasCharCase(uint8_t version) {
    return version >= 4;
}
inline bool StoresLegacyDecimals(uint8_t version) {
    return version <= 4;
}
inline bool StoresBlobOffsets(uint8_t version) {
    return version <= 4;
}
inline bool StoresBlobStamps(uint8_t version) {
    return version >= 4;
}
inline bool HasCanonicalTexts(uint8_t version) {
    return version >= 5;
}
inline bool HasTextIndex(uint8_t version) {
    return version == 5;
}

std::size_t FieldDefinitionSize(uint8_t version);
std::size_t IndexHeaderSize(uint8_t version);

struct TDataHeaderValues {
    uint32_t ChangeCount = 0;
    uint32_t BlobBlockSize = 0;
    uint8_t Version = 0;
    int32_t FreeRecordHead = 0;
    int32_t NextRecordNo = 0;  // physical record count + 1
    uint32_t LastRecordID = 0;
    uint16_t RecordSize = 0;
    uint16_t FieldCount = 0;
    uint16_t BlobFieldCount = 0;
    std::array<uint8_t, 8> LastUpdated{};
    rtl::ShortString Description;
    bool Encrypted = false;
    rtl::ShortString Password;
    uint16_t LanguageID = 0;
    uint16_t SortID = 0;
    uint16_t UserMajorVersion = 0;
    uint16_t UserMinorVersion = 0;
    uint32_t LastBlobStamp = 0;

    uint32_t LocaleID() const { return uint32_t{SortID} * 65536u + LanguageID; }
    // Byte offsets into the data file.
    int64_t FieldDefinitionsOffset() const { return kDataHeaderSize; }
    int64_t RecordsOffset() const {
        return kDataHeaderSize + int64_t{FieldCount} * static_cast<int64_t>(FieldDefinitionSize(Version));
    }
};

// The description and password come back unscrambled.
TDataHeaderValues ReadDataHeader(std::span<const uint8_t, kDataHeaderSize> bytes);

// The current header for an old one, as header information shows it: the old
// version byte stays, the password check value is 0.
TDataHeader ToCurrentHeader(const TDataHeaderValues& old);

// A converted field definition and where its value lay in the old record.
struct TFieldValues {
    TFieldDefinition Def;
    // The decimals with which the old decimal values are read.
    uint8_t ValueDecimals = 0;
    // The null flag, then the value; an auto-increment value lies here itself.
    uint16_t OldOffset = 0;
};

// bytes holds FieldDefinitionSize(version) bytes, unscrambled. The storage
// size and offset of the result are left to the caller's layout.
TFieldValues ReadFieldDefinition(uint8_t version, std::span<const uint8_t> bytes);

struct TIndexHeaderValues {
    uint32_t ChangeCount = 0;
    uint8_t SecondaryIndexCount = 0;
    // Primary first; as many as the count says and the header holds.
    std::vector<TIndexDescriptor> Indexes;
    bool DefaultPrimary = false;
    // Version 5: the text-indexed fields and the first parameter page (0: none).
    std::vector<int16_t> TextFields;
    int32_t FirstParamPage = 0;
};

// bytes holds IndexHeaderSize(version) bytes, unscrambled. None when the
// index count or the text field count is more than the header can hold.
std::optional<TIndexHeaderValues> ReadIndexHeader(uint8_t version, std::span<const uint8_t> bytes);

// The full-text parameters stored in a chain of old parameter pages.
struct TTextIndexParamValues {
    std::vector<std::string> StopWords;
    TCharSet SpaceChars{};
    TCharSet IncludeChars{};
};
// The payloads of the chain's pages in chain order: an integer and a value
// each stand whole on one page, what does not fit starts the next one. None
// for a stream the pages cannot hold.
std::optional<TTextIndexParamValues> ReadTextIndexParams(const std::vector<std::vector<uint8_t>>& payloads);

struct TBlobHeaderValues {
    uint32_t ChangeCount = 0;
    int32_t FreeBlockHead = 0;
    int32_t NextBlockValue = 0;  // block count + 1, or the end's byte offset
};
TBlobHeaderValues ReadBlobHeader(std::span<const uint8_t, kBlobHeaderSize> bytes);

// The block number of a byte offset into an old BLOB file.
int32_t BlockNumberOfOffset(int64_t offset, uint32_t blockSize);

}  // namespace zeltra::oldformat
