/*
 * Converts a query's parameters to the engine's form and back. BuildParamDefs walks the list
 * twice: the first pass asks DataSize for each slot's size and lays the slots end to end, the
 * second fills the definitions and lets WriteValue put each value into its slot. LoadFromParamDefs
 * goes the opposite way, rebuilding the list from definitions and a buffer through SlotValue.
 * DataSize, WriteValue and SlotValue must agree on the form of each type, so a change to one calls
 * for a matching change in the others.
 */
#include "engine/components/param_block.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/components/component_messages.h"
#include "engine/components/query_params.h"
#include "engine/foundation/values/field_type_codes.h"
#include "platform/dataset/components/component.h"
#include "platform/dataset/components/database_error.h"
#include "platform/rtl/bcd_conversion.h"
#include "platform/rtl/endian.h"

namespace zeltra {

using dataset::TFieldType;
using dataset::Variant;

namespace {

constexpr std::size_t kBcdSize = 34;
constexpr uint8_t kBcdDecimals = 4;

// Does not return, which lets DataSize end a case with it and no break. An owner that is not a
// component becomes null in the dynamic_cast.
[[noreturn]] void RaiseFor(const char* message, const std::string& name, const dataset::TPersistent* owner) {
    dataset::DatabaseErrorFmt(message, {name}, dynamic_cast<const dataset::TComponent*>(owner));
}

bool HoldsText(TFieldType type) {
    return type == dataset::ftString || type == dataset::ftFixedChar || type == dataset::ftWideString ||
           type == dataset::ftGuid;
}

// The bytes of a bytes parameter: none unless its value is a byte array.
std::vector<uint8_t> ByteArrayOf(const Variant& value) {
    if (value.GetKind() == Variant::Kind::ByteArray) return value.ByteArray();
    return {};
}

// The size of the value in engine form, refusing a type the engine cannot take.
std::size_t DataSize(const TZELTRAParam& param, const dataset::TPersistent* owner) {
    // Asked before the type, as in WriteValue, because a long text also travels as a BLOB: its
    // slot then holds just the reference, whatever the length of the text.
    if (param.SentAsBlob()) return kBlobReferenceSize;
    const TFieldType type = param.DataType();
    switch (type) {
        case dataset::ftUnknown:
            RaiseFor(messages::kNoParamType, param.Name(), owner);
        case dataset::ftSmallint:
        case dataset::ftWord:
        case dataset::ftBoolean:
            return 2;
        case dataset::ftInteger:
        case dataset::ftDate:
        case dataset::ftTime:
        case dataset::ftAutoInc:
            return 4;
        case dataset::ftFloat:
        case dataset::ftCurrency:
        case dataset::ftDateTime:
        case dataset::ftLargeint:
            return 8;
        case dataset::ftBCD:
            return kBcdSize;
        case dataset::ftBytes:
        case dataset::ftVarBytes:
            return ByteArrayOf(param.Value()).size();
        default:
            // The extra byte leaves room for a terminating zero: "abc" takes 4. Trailing blanks
            // are still counted here although WriteValue may drop them, so "ab  " reserves 5
            // bytes, of which 2 are then filled and the rest stay zero.
            if (HoldsText(type)) return param.AsString().size() + 1;
            RaiseFor(messages::kUnsupportedFieldType, param.Name(), owner);
    }
}

std::string TextWithoutTrailingBlanks(std::string text) {
    // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // everything is erased. For "ab  " it gives 1, and erasing starts at 2.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Writes the value after the presence byte; answers whether it has one.
bool WriteValue(const TZELTRAParam& param, const TEngineFieldType& engineType, uint8_t* value,
                std::vector<std::vector<uint8_t>>& blobs) {
    const bool isNull = param.IsNull();
    if (param.SentAsBlob()) {
        const std::string bytes = isNull ? std::string() : param.AsString();
        // A NULL BLOB still names a copy of its own, so its handle is never dangling.
        blobs.emplace_back(bytes.begin(), bytes.end());
        rtl::StoreLE<uint32_t>(value, static_cast<uint32_t>(bytes.size()));
        rtl::StoreLE<uint32_t>(value + 4, static_cast<uint32_t>(blobs.size() - 1));
        return !isNull;
    }
    const TFieldType type = param.DataType();
    if (HoldsText(type)) {
        std::string text = param.AsString();
        // Trailing blanks carry no value, except in fixed characters.
        if (engineType.SubType != fieldsubtype::FixedChar) text = TextWithoutTrailingBlanks(std::move(text));
        std::memcpy(value, text.data(), text.size());
        // An empty text goes as NULL, and so does one of blanks only, unless it is fixed
        // characters, where the blanks are kept and count as a value.
        return !isNull && !text.empty();
    }
    if (isNull) return false;
    const Variant v = param.Value();
    switch (type) {
        case dataset::ftSmallint:
            rtl::StoreLE<int16_t>(value, static_cast<int16_t>(v.AsInteger()));
            break;
        case dataset::ftWord:
            rtl::StoreLE<uint16_t>(value, static_cast<uint16_t>(v.AsInteger()));
            break;
        case dataset::ftBoolean:
            rtl::StoreLE<int16_t>(value, v.AsBoolean() ? 1 : 0);
            break;
        case dataset::ftInteger:
        case dataset::ftAutoInc:
            rtl::StoreLE<int32_t>(value, v.AsInteger());
            break;
        case dataset::ftFloat:
        case dataset::ftCurrency:
            rtl::StoreLE<double>(value, v.AsDouble());
            break;
        case dataset::ftBCD:
            rtl::CurrencyToStoredBcd(kBcdDecimals, value, v.AsCurrency());
            break;
        case dataset::ftDate:
            rtl::StoreLE<int32_t>(value, rtl::DateTimeToTimeStamp(v.AsDateTime()).Date);
            break;
        case dataset::ftTime:
            rtl::StoreLE<int32_t>(value, rtl::DateTimeToTimeStamp(v.AsDateTime()).Time);
            break;
        case dataset::ftDateTime:
            rtl::StoreLE<double>(value, rtl::TimeStampToMSecs(rtl::DateTimeToTimeStamp(v.AsDateTime())));
            break;
        case dataset::ftLargeint:
            rtl::StoreLE<int64_t>(value, v.AsInt64());
            break;
        case dataset::ftBytes:
        case dataset::ftVarBytes: {
            const std::vector<uint8_t> bytes = ByteArrayOf(v);
            std::copy(bytes.begin(), bytes.end(), value);
            break;
        }
        default:
            break;
    }
    return true;
}

// Size is the value alone, without the presence byte; Offset points at that presence byte.
struct PlannedSlot {
    TEngineFieldType Type;
    std::size_t Size = 0;
    std::size_t Offset = 0;
};

}  // namespace

TParamBlock TZELTRAParams::BuildParamDefs() const {
    TParamBlock block;
    const auto count = static_cast<std::size_t>(Count());
    if (count == 0) return block;
    if (count > static_cast<std::size_t>(kMaxStatementParams))
        dataset::DatabaseErrorFmt(messages::kTooManyParams, {std::to_string(count)},
                                  dynamic_cast<const dataset::TComponent*>(owner_));
    // Every slot is planned and checked before a byte is written.
    std::vector<PlannedSlot> slots(count);
    // Each slot starts where the previous one ended, with one byte added for presence. An integer
    // followed by the string "abc" gives offsets 0 and 5, sizes 4 and 4, and a total of 10.
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TZELTRAParam& param = Items(static_cast<int32_t>(i));
        slots[i].Size = DataSize(param, owner_);
        slots[i].Type = param.EngineType();
        if (slots[i].Type.Type == fieldtype::None) RaiseFor(messages::kNoParamType, param.Name(), owner_);
        slots[i].Offset = total;
        total += slots[i].Size + 1;
    }
    // This limit is what lets the sizes and offsets below be cast to 16 bits without losing their
    // value.
    if (total > kMaxParamBufferSize)
        dataset::DatabaseErrorFmt(messages::kParamsTooLarge, {std::to_string(total)},
                                  dynamic_cast<const dataset::TComponent*>(owner_));

    // WriteValue writes no terminator after a text and leaves the slot of a NULL other than a BLOB
    // untouched, so both depend on these zeros.
    block.Buffer.assign(total, 0);
    block.Definitions.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const TZELTRAParam& param = Items(static_cast<int32_t>(i));
        const PlannedSlot& slot = slots[i];
        TFieldDefinition& def = block.Definitions[i];
        def.SetFieldNumber(static_cast<int16_t>(i + 1));
        def.SetName(std::string_view(param.Name()).substr(0, TFieldDefinition::kMaxNameLength));
        def.SetFieldType(slot.Type.Type);
        def.SetSubType(slot.Type.SubType);
        def.SetStorageSize(static_cast<uint16_t>(slot.Size));
        if (slot.Type.Type == fieldtype::BCD) {
            def.SetDecimals(kBcdDecimals);
            def.SetDecimalsCopy(kBcdDecimals);
        }
        def.SetOffset(static_cast<uint16_t>(slot.Offset));
        // The value goes right behind its presence byte, which is set last from WriteValue's
        // answer. The buffer must not grow in this loop, or the pointer would dangle; BLOB copies
        // collect in BlobValues instead.
        uint8_t* presence = block.Buffer.data() + slot.Offset;
        *presence = WriteValue(param, slot.Type, presence + 1, block.BlobValues) ? 1 : 0;
    }
    return block;
}

namespace {

// The platform type of an engine parameter: subtypes count only for texts,
// integers, floats and BLOBs.
TFieldType ParamFieldType(uint8_t type, uint8_t subType) {
    // PlatformFieldType would also apply the fixed-character, wide and GUID subtypes to bytes, so
    // for types outside this list the subtype is replaced by 0 and bytes stay bytes.
    const bool subTypeCounts = type == fieldtype::String || type == fieldtype::Integer ||
                               type == fieldtype::Float || type == fieldtype::Blob;
    return PlatformFieldType(type, subTypeCounts ? subType : 0);
}

Variant SlotValue(TFieldType type, const uint8_t* value, std::size_t size, const TBlobResolver& blobValue) {
    if (dataset::IsBlobType(type)) {
        const auto length = rtl::LoadLE<uint32_t>(value);
        const std::span<const uint8_t> bytes = blobValue(rtl::LoadLE<uint32_t>(value + 4));
        // The shorter of the stated length and the resolved bytes wins: with a length of 10 and 6
        // bytes resolved, 6 are taken.
        const std::size_t taken = std::min<std::size_t>(length, bytes.size());
        return Variant(std::string(reinterpret_cast<const char*>(bytes.data()), taken));
    }
    switch (type) {
        case dataset::ftSmallint:
            return Variant(rtl::LoadLE<int16_t>(value));
        case dataset::ftWord:
            return Variant(rtl::LoadLE<uint16_t>(value));
        case dataset::ftBoolean:
            return Variant(rtl::LoadLE<int16_t>(value) != 0);
        case dataset::ftInteger:
        case dataset::ftAutoInc:
            return Variant(rtl::LoadLE<int32_t>(value));
        case dataset::ftFloat:
            return Variant(rtl::LoadLE<double>(value));
        case dataset::ftCurrency:
            return Variant(Variant(rtl::LoadLE<double>(value)).AsCurrency());
        case dataset::ftBCD:
            try {
                return Variant(rtl::StoredBcdToCurrency(value));
            } catch (const rtl::Exception&) {
                // A BCD that cannot be converted yields a default Currency rather than ending the
                // whole load.
                return Variant(rtl::Currency());
            }
        case dataset::ftDate:
            return Variant::FromDate(
                rtl::TimeStampToDateTime({.Time = 0, .Date = rtl::LoadLE<int32_t>(value)}));
        case dataset::ftTime:
            // A time alone is placed on the day kDateDelta, the base of the platform's date
            // values, so that the day part comes out as zero.
            return Variant::FromDate(
                rtl::TimeStampToDateTime({.Time = rtl::LoadLE<int32_t>(value), .Date = rtl::kDateDelta}));
        case dataset::ftDateTime:
            return Variant::FromDate(
                rtl::TimeStampToDateTime(rtl::MSecsToTimeStamp(rtl::LoadLE<double>(value))));
        case dataset::ftLargeint:
            return Variant(rtl::LoadLE<int64_t>(value));
        case dataset::ftBytes:
        case dataset::ftVarBytes:
            return Variant::Bytes(std::vector<uint8_t>(value, value + size));
        default: {
            const auto* text = reinterpret_cast<const char*>(value);
            // strnlen stops at the first zero or at the slot's end, so a text that fills its slot
            // without a terminator is not read past it.
            return Variant(std::string(text, strnlen(text, size)));
        }
    }
}

}  // namespace

// Replaces the current list. Each parameter's name and type are set first, as SlotValue picks the
// form by the parameter's type. If a slot lies outside the buffer, this raises with the old
// parameters already gone and the ones read so far left in the list.
void TZELTRAParams::LoadFromParamDefs(std::span<const TFieldDefinition> definitions,
                                      std::span<const uint8_t> buffer, const TBlobResolver& blobValue) {
    dataset::TCollectionUpdate update(this);
    Clear();
    for (const TFieldDefinition& def : definitions) {
        TZELTRAParam& param = *Add();
        param.SetName(def.Name().str());
        param.SetDataType(ParamFieldType(def.FieldType(), def.SubType()));
        const std::size_t size = ParamSlotSize(def) - 1;
        // A definition from elsewhere never makes us read beyond its buffer.
        if (def.Offset() + 1 + size > buffer.size())
            RaiseFor(messages::kParamOutsideBuffer, param.Name(), owner_);
        const uint8_t* slot = buffer.data() + def.Offset();
        // Only a presence byte of exactly 1 brings a value; any other number loads as NULL.
        if (slot[0] == 1)
            param.SetValue(SlotValue(param.DataType(), slot + 1, size, blobValue));
        else
            param.Clear();
    }
}

}  // namespace zeltra
