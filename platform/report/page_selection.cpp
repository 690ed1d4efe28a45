/*
 * Turns a page range or a typed selection into ascending page numbers that exist in the report.
 * PagesInSelection cuts the text at commas, reads each part with PageNumber and hands it to
 * PagesInRange for clamping; a set then merges repeated and unordered parts.
 */
#include "platform/report/page_selection.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

namespace report {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

std::optional<uint32_t> PageNumber(std::string_view text) {
    text = Trimmed(text);
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole trimmed text must be a number that fits: "5x", an empty text and 4294967296 all
    // give none.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

}  // namespace

std::vector<uint32_t> PagesInRange(uint32_t first, uint32_t last, uint32_t pageCount) {
    // With a page count of 0, last becomes 0 and the result is empty.
    if (last == 0 || last > pageCount) last = pageCount;
    std::vector<uint32_t> pages;
    for (uint32_t page = std::max(first, 1u); page <= last; ++page) pages.push_back(page);
    return pages;
}

std::vector<uint32_t> PagesInSelection(std::string_view selection, uint32_t pageCount) {
    std::set<uint32_t> pages;
    while (!selection.empty()) {
        const size_t comma = selection.find(',');
        const std::string_view part = selection.substr(0, comma);
        selection = comma == std::string_view::npos ? std::string_view() : selection.substr(comma + 1);
        const size_t dash = part.find('-');
        const auto first = PageNumber(part.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : PageNumber(part.substr(dash + 1));
        // PagesInRange takes a last of 0 as the last page, so a typed "0" would select the whole
        // report if it got through.
        if (!first || !last || *first > *last || *last == 0) continue;
        for (const uint32_t page : PagesInRange(*first, std::min(*last, pageCount), pageCount))
            pages.insert(page);
    }
    return {pages.begin(), pages.end()};
}

}  // namespace report
