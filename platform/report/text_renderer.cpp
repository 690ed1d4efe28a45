/*
 * Lays the text runs of each page out on a character grid and joins the pages into one UTF-8
 * string. Rows are kept in a sorted map, so runs may come in any order and only rows that hold a
 * run take memory.
 */
#include "platform/report/text_renderer.h"

#include <QString>
#include <map>

#include "platform/report/output_file.h"
#include "platform/rtl/rounding.h"

namespace report {

namespace {

constexpr double CharactersPerInch = 10;
constexpr double LinesPerInch = 6;

std::string PageAsText(const TReportPage& page) {
    std::map<int64_t, std::u32string> rows;
    for (const auto& item : page.Items) {
        const auto* run = std::get_if<TTextRun>(&item);
        if (!run) continue;
        const int64_t row = rtl::RoundToInt64(run->Y * LinesPerInch);
        int64_t column = rtl::RoundToInt64(run->X * CharactersPerInch);
        if (row < 0) continue;
        std::u32string& line = rows[row];
        for (const char32_t c :
             QString::fromUtf8(run->Text.data(), static_cast<qsizetype>(run->Text.size())).toStdU32String()) {
            // Columns left of the page are counted but not stored: "abcd" starting at column -2
            // leaves "cd" at columns 0 and 1. Each code point takes one column, however many UTF-8
            // bytes it has.
            if (column >= 0) {
                const auto at = static_cast<size_t>(column);
                if (line.size() <= at) line.resize(at + 1, U' ');
                line[at] = c;
            }
            ++column;
        }
    }
    std::u32string text;
    int64_t nextRow = 0;
    for (auto& [row, line] : rows) {
        // Fills the gap since the last written row: after row 0, nextRow is 1, so a run in row 3
        // first gets two empty lines.
        text.append(static_cast<size_t>(row - nextRow), U'\n');
        while (!line.empty() && line.back() == U' ') line.pop_back();
        text += line;
        text += U'\n';
        nextRow = row + 1;
    }
    return QString::fromStdU32String(text).toStdString();
}

}  // namespace

std::string PagesAsText(const TSnapshotReader& snapshot) {
    std::string text;
    for (uint32_t i = 0; i < snapshot.PageCount(); ++i) {
        if (i > 0) text += '\f';
        text += PageAsText(snapshot.ReadPage(i));
    }
    return text;
}

void RenderText(const TSnapshotReader& snapshot, const std::string& path) {
    WriteOutputFile(path, PagesAsText(snapshot), "text");
}

}  // namespace report
