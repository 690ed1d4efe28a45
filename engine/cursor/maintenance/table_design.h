#pragma once
// What a table is made from: its options, its field definitions and its index
// descriptors, as create and alter table take them. The checks of a cursor
// complete the records in place (trimmed names, sizes, storage sizes,
// offsets, key lengths), so callers hand in copies they may lose.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/text/char_classes.h"
#include "engine/foundation/values/field_types.h"
#include "engine/storage/files/index_descriptor.h"
#include "engine/storage/files/index_page_layout.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

struct TDataHeaderInfo;

// Slot 0 the primary index, 1 to IndexCount the secondary ones, 31 the full-text index.
using TIndexSlots = std::array<TIndexDescriptor, kIndexSlotCount>;

inline constexpr std::size_t kMaxTablePasswordLength = 128;
inline constexpr std::size_t kMaxTableDescriptionLength = 100;

struct TTableOptions {
    // 0: the engine's default locale; anything else must be installed.
    int32_t LocaleID = 0;
    uint16_t UserMajorVersion = 0;
    uint16_t UserMinorVersion = 0;
    bool Encrypted = false;
    rtl::ShortString Password;  // only with Encrypted
    rtl::ShortString Description;
    int32_t IndexPageSize = 4096;
    int32_t BlobBlockSize = 512;
    // -1 is stored as 0.
    int32_t LastAutoIncValue = 0;
    // None: the engine's default stop words; an empty list: none at all.
    std::optional<std::vector<std::string>> TextIndexStopWords;
    // The empty set stands for the engine's default set.
    TCharSet TextIndexSpaceChars{};
    TCharSet TextIndexIncludeChars{};
    // An existing table of the name is replaced instead of refused.
    bool Overwrite = false;
};

struct TTableDesign {
    TTableOptions Options;
    // 1 to 1024 of them.
    std::vector<TFieldDefinition> Fields;
    // Secondary indexes in slots 1 to IndexCount (at most 30).
    uint8_t IndexCount = 0;
    TIndexSlots Indexes{};
};

// The index page size and the BLOB block size rounded up to multiples of 8,
// as a table is made with them.
void RoundTableSizes(TTableOptions& options);
// The data header values of a table with these options; the password's check
// value is the table's to make.
TDataHeaderInfo HeaderInfoOf(const TTableOptions& options);
// RecordID and RecordHash, in any case: every table has them without storing them.
bool IsReservedFieldName(std::string_view name);
// The field of Fields with that number; nullptr when none has it.
const TFieldDefinition* FindFieldByNumber(std::span<const TFieldDefinition> fields, int16_t number);

}  // namespace zeltra
