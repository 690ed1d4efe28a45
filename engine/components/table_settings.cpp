/*
 * Translates table settings, field definitions and index definitions into the descriptors of a
 * table design. BuildTableDesign drives the work: options first, then fields, then indexes, with
 * the text index last. Ordinary indexes and the text index both resolve their field names through
 * SetKeyFields, so a name is looked up the same way for either. No state is kept between calls.
 */
#include "engine/components/table_settings.h"

#include <algorithm>

#include "engine/components/component_text.h"
#include "engine/foundation/text/char_classes.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

namespace {

using dataset::TIndexOption;

// The key field numbers of the names in Text, separated by ";".
std::vector<int16_t> KeyFieldNumbers(std::string_view text, const TZELTRAFieldDefs& fields) {
    std::vector<int16_t> numbers;
    // The limit counts resolved names, so empty ones do not use it up. Names beyond it are not
    // looked up, and an unknown one there raises no error.
    while (!text.empty() && numbers.size() < static_cast<std::size_t>(kMaxIndexKeyFields)) {
        const std::size_t end = std::min(text.find(';'), text.size());
        const std::string_view name = text.substr(0, end);
        // Steps over the separator if there is one, and empties the text after the last name.
        // "A;;B" gives A, an empty name that is skipped, and B.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (name.empty()) continue;
        if (rtl::AnsiSameText(name, "RecordID"))
            numbers.push_back(TFieldDefinition::kRecordIDFieldNo);
        else if (rtl::AnsiSameText(name, "RecordHash"))
            numbers.push_back(TFieldDefinition::kRecordHashFieldNo);
        else
            numbers.push_back(static_cast<int16_t>(fields.Find(name).FieldNo()));
    }
    return numbers;
}

void SetKeyFields(TIndexDescriptor& desc, std::string_view names, std::string_view descNames,
                  const TZELTRAFieldDefs& fields) {
    const std::vector<int16_t> numbers = KeyFieldNumbers(names, fields);
    const std::vector<int16_t> descending = KeyFieldNumbers(descNames, fields);
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        desc.SetKeyFieldNo(static_cast<int32_t>(k + 1), numbers[k]);
        // Descending names only mark fields that are already in the key. With names "A;B" and
        // descending names "B", key position 2 is marked; a descending name outside the key must
        // still resolve but changes nothing.
        if (std::find(descending.begin(), descending.end(), numbers[k]) != descending.end())
            desc.SetFieldDescending(static_cast<int32_t>(k + 1), true);
    }
    desc.SetKeyFieldCount(static_cast<uint8_t>(numbers.size()));
}

// An empty name list is accepted and gives a descriptor with no key fields.
TIndexDescriptor BuildTextIndexDescriptor(std::string_view names, const TZELTRAFieldDefs& fields) {
    TIndexDescriptor desc;
    desc.SetName(kTextIndexName);
    SetKeyFields(desc, names, {}, fields);
    desc.SetCompression(keycompression::Full);
    desc.SetNoKeyStatistics(true);
    return desc;
}

TTableOptions BuildTableOptions(const TTableSettings& settings) {
    TTableOptions options;
    options.LocaleID = settings.LocaleID;
    options.UserMajorVersion = settings.UserMajorVersion;
    options.UserMinorVersion = settings.UserMinorVersion;
    options.Encrypted = settings.Encrypted;
    options.Password = Cut(settings.Password);
    options.Description = Cut(settings.Description);
    options.IndexPageSize = settings.IndexPageSize;
    options.BlobBlockSize = settings.BlobBlockSize;
    options.LastAutoIncValue = settings.LastAutoIncValue;
    // Copied as an optional, so "no list given" stays distinct from an empty list of stop words.
    options.TextIndexStopWords = settings.TextIndexStopWords;
    options.TextIndexSpaceChars = TextToCharSet(settings.TextIndexSpaceChars);
    options.TextIndexIncludeChars = TextToCharSet(settings.TextIndexIncludeChars);
    return options;
}

}  // namespace

TFieldDefinition BuildFieldDescriptor(const TZELTRAFieldDef& def) {
    TFieldDefinition desc;
    desc.SetFieldNumber(static_cast<int16_t>(def.FieldNo()));
    desc.SetName(def.Name());
    const TEngineFieldType type = EngineFieldType(def.DataType());
    desc.SetFieldType(type.Type);
    desc.SetSubType(type.SubType);
    // The definition's Size has two meanings: a declared length for text and byte types, the
    // number of decimals for BCD. Other types ignore it and leave both settings at the
    // descriptor's defaults.
    switch (def.DataType()) {
        case dataset::ftString:
        case dataset::ftFixedChar:
        case dataset::ftWideString:
        case dataset::ftBytes:
        case dataset::ftVarBytes:
            desc.SetDeclaredSize(static_cast<uint16_t>(def.Size()));
            break;
        case dataset::ftGuid:
            // The length of a GUID field is fixed, whatever Size the definition holds.
            desc.SetDeclaredSize(38);
            break;
        case dataset::ftBCD:
            desc.SetDecimals(static_cast<uint8_t>(def.Size()));
            break;
        default:
            break;
    }
    desc.SetRequired(def.Required());
    desc.SetDescription(def.Description);
    desc.SetMinValue(def.MinValue);
    desc.SetMaxValue(def.MaxValue);
    desc.SetDefaultValue(def.DefaultValue);
    desc.SetCharCase(static_cast<uint8_t>(def.CharCase));
    desc.SetCompressionLevel(def.Compression);
    return desc;
}

TIndexDescriptor BuildIndexDescriptor(const TZELTRAIndexDef& def, const TZELTRAFieldDefs& fields) {
    TIndexDescriptor desc;
    desc.SetName(def.Name());
    // The primary option is not carried into the descriptor; it matters only to BuildTableDesign,
    // which turns it into a slot.
    const dataset::TIndexOptions options = def.Options();
    desc.SetDescending(options.Contains(TIndexOption::ixDescending));
    desc.SetCaseInsensitive(options.Contains(TIndexOption::ixCaseInsensitive));
    desc.SetUnique(options.Contains(TIndexOption::ixUnique));
    SetKeyFields(desc, def.Fields(), def.DescFields(), fields);
    desc.SetCompression(static_cast<uint8_t>(def.Compression));
    desc.SetNoKeyStatistics(def.NoKeyStatistics);
    return desc;
}

TTableDesign BuildTableDesign(const TTableSettings& settings, const TZELTRAFieldDefs& fields,
                              const TZELTRAIndexDefs& indexes) {
    TTableDesign design;
    design.Options = BuildTableOptions(settings);
    for (int32_t i = 0; i < fields.Count(); ++i)
        design.Fields.push_back(BuildFieldDescriptor(*fields.Items(i)));
    // Only the first definition is examined. A primary option on a later one has no effect here,
    // and that index takes a secondary slot.
    const bool firstIsPrimary =
        indexes.Count() > 0 && indexes.Items(0)->Options().Contains(TIndexOption::ixPrimary);
    // Slots past the last secondary one are left alone: the count alone
    // makes the cursor refuse too many indexes.
    int32_t slot = firstIsPrimary ? kPrimaryIndexSlot : kPrimaryIndexSlot + 1;
    for (int32_t i = 0; i < indexes.Count(); ++i, ++slot) {
        if (slot > kMaxSecondaryIndexes) continue;
        design.Indexes[static_cast<std::size_t>(slot)] = BuildIndexDescriptor(*indexes.Items(i), fields);
    }
    // The loop leaves slot one past the last index, so the result counts secondary indexes only. A
    // primary and two others run through slots 0 to 2 and give 2; two secondaries alone use slots
    // 1 and 2 and also give 2. The cap at 255 keeps a large count from wrapping to a small one
    // that would pass as valid.
    design.IndexCount = static_cast<uint8_t>(std::min(slot - 1, 255));
    design.Indexes[kTextIndexSlot] = BuildTextIndexDescriptor(settings.TextIndexFields, fields);
    return design;
}

}  // namespace zeltra
