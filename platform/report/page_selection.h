#pragma once
// Which pages a print run sends: a range, or a selection the user typed such
// as "1-3,5". Both are clamped to the report's pages; a malformed part of a
// selection is ignored, so a print run never fails half way on them.
#include <cstdint>
#include <string_view>
#include <vector>

namespace report {

// Pages first..last (from 1), last 0 meaning the last page; ascending.
std::vector<uint32_t> PagesInRange(uint32_t first, uint32_t last, uint32_t pageCount);

// The pages a selection names, each once, ascending. Parts are separated by
// commas; a part is a page "5" or a range "1-3" (blanks allowed around the
// numbers, a range from a higher to a lower page is malformed).
std::vector<uint32_t> PagesInSelection(std::string_view selection, uint32_t pageCount);

}  // namespace report
