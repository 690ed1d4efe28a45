/*
 * Moves a value into a node of another type. AssignConvertedValue takes one of three paths: a NULL
 * source zeroes the target, a BLOB on either side is copied byte for byte, and everything else is
 * converted in place in a fixed work area on the stack and copied out from there. The source is
 * only read, and a failed conversion ends as a NULL target.
 */
#include <algorithm>
#include <array>
#include <span>

#include "engine/expr/functions/extract_and_cast.h"
#include "engine/expr/evaluate/operand_values.h"
#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/value_conversion.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {

namespace {

// 512 characters and a terminator: the longest text a conversion reads.
constexpr std::size_t kWorkAreaSize = 513;
using WorkArea = std::array<uint8_t, kWorkAreaSize>;

void CopyWithoutConversion(TExpToken& target, const TExpToken& source) {
    // Only a String target keeps its own size and cuts the value; other targets take the size of
    // the source. This has to come before WritableBytes, so that the span covers the new size.
    if (target.DataType != fieldtype::String) target.SetDataSize(source.DataSize());
    std::span<const uint8_t> from = source.ValueBytes();
    std::span<uint8_t> to = WritableBytes(target);
    if (to.empty()) return;
    std::size_t count = std::min(from.size(), to.size());
    std::copy_n(from.begin(), count, to.begin());
    // A BLOB need not end in a terminator, so nothing of an earlier value may follow its bytes.
    std::fill(to.begin() + static_cast<std::ptrdiff_t>(count), to.end(), uint8_t{0});
    // A 20-byte BLOB going into an 11-byte String leaves 10 bytes of text, as the last copied byte
    // gives way to the terminator.
    if (target.DataType == fieldtype::String) to.back() = 0;
}

// Capped so that the sizes handed to the conversion never exceed the work area, which also keeps
// them within 16 bits.
uint16_t WorkSize(const TExpToken& token) {
    return static_cast<uint16_t>(std::min<std::size_t>(token.DataSize(), kWorkAreaSize));
}

// The conversion between two BCD scales, which the field conversion leaves to the value's own scale.
bool Rescale(WorkArea& work, uint8_t scale) {
    try {
        CurrencyToStoredBcd(scale, work.data(), StoredBcdToCurrency(work.data()));
        return true;
    } catch (const rtl::Exception&) {
        return false;
    }
}

bool ConvertInWorkArea(const TExpToken& source, const TExpToken& target, WorkArea& work) {
    std::span<const uint8_t> from = source.ValueBytes();
    std::copy_n(from.begin(), std::min(from.size(), work.size()), work.begin());
    // Of a 600-byte text 513 bytes are copied and the last is overwritten here, which leaves 512
    // characters.
    work.back() = 0;
    if (source.DataType == fieldtype::BCD && target.DataType == fieldtype::BCD)
        return source.Scale == target.Scale || Rescale(work, target.Scale);
    return ConvertFieldData(source.DataType, WorkSize(source), source.Scale, target.DataType,
                            WorkSize(target), target.Scale, work);
}

void ConvertValue(TExpToken& target, const TExpToken& source) {
    // Zeroed first, so the bytes behind a short source read as 0.
    WorkArea work{};
    if (!ConvertInWorkArea(source, target, work)) {
        ZeroValue(target);
        target.IsNull = true;
        return;
    }
    std::span<uint8_t> to = WritableBytes(target);
    if (to.empty()) return;
    std::size_t count = std::min(to.size(), work.size());
    std::copy_n(work.begin(), count, to.begin());
    // A target larger than the work area, say 1,000 bytes, gets 513 bytes from it and 487 zeros.
    std::fill(to.begin() + static_cast<std::ptrdiff_t>(count), to.end(), uint8_t{0});
    if (target.DataType == fieldtype::String) to.back() = 0;
}

}  // namespace

void AssignConvertedValue(TExpToken& Target, const TExpToken& Source) {
    if (Source.IsNull) {
        Target.IsNull = true;
        // Shrunk before zeroing, so a NULL BLOB keeps one byte instead of the size of an earlier
        // value.
        if (Target.DataType == fieldtype::Blob) Target.SetDataSize(1);
        ZeroValue(Target);
    } else if (Source.DataType == fieldtype::Blob || Target.DataType == fieldtype::Blob) {
        CopyWithoutConversion(Target, Source);
    } else {
        ConvertValue(Target, Source);
    }
    NormalizeBooleanResult(Target);
}

}  // namespace zeltra
