/*
 * Builds the full-text index key of one word in one record: a flag byte, the field number, the
 * upper-cased word and the RecordID, so entries sort by field, then word, then record.
 */
#include "engine/storage/fulltext/text_index_key.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/values/key_encoding.h"
#include "platform/os/locale_text.h"

namespace zeltra {

void BuildTextIndexKey(int32_t locale, int16_t fieldNo, std::string_view word, uint32_t recordID,
                       uint8_t* key) {
    // Zeroing first gives words shorter than kTextWordLength a fixed tail; longer ones are cut to
    // it.
    std::fill_n(key, kTextIndexKeyLength, uint8_t{0});
    key[0] = 1;
    rtl::StoreBE<uint16_t>(key + kTextFieldNoOffset, static_cast<uint16_t>(fieldNo));
    const auto length = static_cast<int32_t>(std::min<std::size_t>(word.size(), kTextWordLength));
    char* text = reinterpret_cast<char*>(key + kTextWordOffset);
    std::memcpy(text, word.data(), static_cast<std::size_t>(length));
    os::LocaleUpperCase(static_cast<uint32_t>(locale), text, length);
    EncodeIntegerKey(static_cast<int32_t>(recordID), key + kTextSuffixOffset);
}

}  // namespace zeltra
