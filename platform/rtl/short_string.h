#pragma once
// A length-prefixed text of at most 255 bytes, the form every name, path and
// literal inside the engine and its files takes. Longer input is cut at 255
// bytes, exactly where the engine cuts.
#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace rtl {

class ShortString {
public:
    static constexpr std::size_t kMaxLength = 255;

    ShortString() = default;
    ShortString(std::string_view text) { assign(text); }  // NOLINT: implicit by design, like the original
    ShortString(const char* text) : ShortString(std::string_view(text)) {}
    ShortString(const std::string& text) : ShortString(std::string_view(text)) {}

    void assign(std::string_view text) {
        length_ = static_cast<uint8_t>(text.size() > kMaxLength ? kMaxLength : text.size());
        if (length_ > 0) std::memcpy(bytes_.data(), text.data(), length_);  // an empty view may point nowhere
    }

    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    const char* data() const { return bytes_.data(); }
    char operator[](std::size_t i) const { return bytes_[i]; }

    std::string_view view() const { return {bytes_.data(), length_}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }  // NOLINT

    friend bool operator==(const ShortString& a, const ShortString& b) { return a.view() == b.view(); }
    friend auto operator<=>(const ShortString& a, const ShortString& b) { return a.view() <=> b.view(); }

private:
    uint8_t length_ = 0;
    std::array<char, kMaxLength> bytes_{};
};

// A length byte and the characters, as records and headers store texts. The
// length is outside input: it is cut to the bytes that follow it in Stored,
// which callers pass up to the end of the record the text lies in.
inline ShortString LoadShortString(std::span<const uint8_t> stored) {
    if (stored.empty()) return {};
    const std::size_t length = std::min<std::size_t>(stored[0], stored.size() - 1);
    return std::string_view(reinterpret_cast<const char*>(stored.data() + 1), length);
}

// Stores Text in a field of Field.size() bytes: cut to Field.size() - 1
// characters, the unused bytes zeroed.
inline void StoreShortString(std::span<uint8_t> field, std::string_view text) {
    if (field.empty()) return;
    const std::size_t length = std::min(text.size(), std::min(field.size() - 1, ShortString::kMaxLength));
    field[0] = static_cast<uint8_t>(length);
    // An empty view may have no characters at all to copy from.
    if (length > 0) std::memcpy(field.data() + 1, text.data(), length);
    std::memset(field.data() + 1 + length, 0, field.size() - 1 - length);
}

}  // namespace rtl
