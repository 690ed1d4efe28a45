#include "engine/foundation/list_comparers.h"

#include <algorithm>

namespace zeltra {
namespace {

constexpr unsigned char FoldCase(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

std::string_view Trimmed(std::string_view text) {
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

int CompareTextNoCase(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int order = CompareIntegerItems(FoldCase(a[i]), FoldCase(b[i]));
        if (order != 0) return order;
    }
    return CompareIntegerItems(a.size(), b.size());
}

int CompareNameKeys(std::string_view searched, std::string_view name) {
    return CompareTextNoCase(Trimmed(searched), Trimmed(name));
}

}  // namespace zeltra
