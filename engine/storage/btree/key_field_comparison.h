#pragma once
// How one field's segments of two keys order: the part of the key
// comparison that a caller judging keys field by field shares with it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/foundation/text/locale_compare.h"
#include "engine/storage/btree/key_layout.h"
#include "platform/rtl/endian.h"

namespace zeltra {

// -1, 0 or 1 as Length bytes at A order against those at B, unsigned.
inline int CompareKeyBytes(const uint8_t* a, const uint8_t* b, int32_t length) {
    const int result = length > 0 ? std::memcmp(a, b, static_cast<std::size_t>(length)) : 0;
    return (result > 0) - (result < 0);
}

// As CompareKeyBytes, eight bytes at a time and without a library call:
// big-endian words order as their bytes do. Keys mostly differ in their
// first bytes, and a search or a candidate's test compares many of them.
inline int CompareKeyBytesByWords(const uint8_t* a, const uint8_t* b, int32_t length) {
    for (; length >= 8; a += 8, b += 8, length -= 8) {
        const auto x = rtl::LoadBE<uint64_t>(a);
        const auto y = rtl::LoadBE<uint64_t>(b);
        if (x != y) return x < y ? -1 : 1;
    }
    for (; length > 0; ++a, ++b, --length)
        if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
}

// Whether keys of the layout order as their bytes do: no descending field,
// not the full-text index, and no text, or a table without a locale
// (Locale() is asked only for a layout with text).
template <typename Locale>
bool KeysOrderAsBytes(const TIndexKeyLayout& layout, Locale&& locale) {
    if (layout.AnyDescendingField || layout.IndexNo == kTextIndexSlot) return false;
    return !layout.AnyTextField || locale() == 0;
}

// Compares the segments of Field (null flag and value) at A and B, at most
// Available bytes of them (at least one); Consumed grows by the bytes
// compared. Text of a locale-sorted table compares in its locale, every
// other field as unsigned bytes, and a descending field inverts its result.
inline int CompareKeyField(const TKeyField& field, int32_t locale, const uint8_t* a, const uint8_t* b,
                           int32_t available, int32_t& consumed) {
    const int32_t compared = std::min<int32_t>(field.KeySize + 1, available);
    int result;
    if (locale != 0 && field.FieldType == fieldtype::String) {
        result = CompareKeyBytes(a, b, 1);
        const int32_t characters = compared - 1;
        if (result == 0 && characters > 0) {
            const auto text = [&](const uint8_t* key) {
                return std::string_view(reinterpret_cast<const char*>(key + 1),
                                        static_cast<std::size_t>(characters));
            };
            result = LocaleCompareTexts(locale, text(a), text(b), static_cast<uint32_t>(characters), false);
        }
    } else {
        result = CompareKeyBytes(a, b, compared);
    }
    consumed += compared;
    return field.Descending ? -result : result;
}

}  // namespace zeltra
