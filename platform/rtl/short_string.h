#pragma once
// A length-prefixed text of at most 255 bytes, the form every name, path and
// literal inside the engine and its files takes. Longer input is cut at 255
// bytes, exactly where the engine cuts.
#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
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
        std::memcpy(bytes_.data(), text.data(), length_);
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

}  // namespace rtl
