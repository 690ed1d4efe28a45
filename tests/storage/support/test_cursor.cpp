#include "storage/support/test_cursor.h"

#include <algorithm>
#include <stdexcept>

#include "engine/foundation/text/text_index_words.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra::fixtures {
namespace {

// The distinct words of a text upper-cased, and the stop words among them dropped.
std::vector<std::string> IndexWords(std::string_view text, bool searchMode) {
    TLocaleStringList stopWords;
    TCharSet spaceChars{};
    TCharSet includeChars{};
    GetTextIndexDefaults(stopWords, spaceChars, includeChars);
    TLocaleStringList words;
    SplitTextIndexWords(searchMode, false, includeChars, spaceChars, words, text);
    std::vector<std::string> kept;
    for (int32_t n = 0; n < words.Count(); ++n) {
        int32_t at = 0;
        if (stopWords.Find(words.Strings(n), at)) continue;
        kept.push_back(rtl::AnsiUpperCase(words.Strings(n)));
    }
    return kept;
}

}  // namespace

TTestCursor::TTestCursor() {
    SetLogMessageCallback({[this](void*, const std::string& text) { Lines.push_back(text); }, nullptr});
}

TDataFile& TTestCursor::TableDataFile() {
    throw std::logic_error("a log-only cursor has no table");
}

TBlobFile& TTestCursor::TableBlobFile() {
    throw std::logic_error("a log-only cursor has no table");
}

void TTestCursor::CopyIndexFileTo() {
    throw std::logic_error("a log-only cursor has no table");
}

void TTestCursor::RestoreIndexBackup(bool) {
    throw std::logic_error("a log-only cursor has no table");
}

void TTestCursor::DiscardBuffers(bool, bool) {
    throw std::logic_error("a log-only cursor has no table");
}

void TTestCursor::PurgeRecord(int32_t, std::span<const uint8_t>) {
    throw std::logic_error("a log-only cursor has no table");
}

std::vector<std::string> TTestCursor::TextIndexSearchWords(std::string_view search) {
    return IndexWords(search, true);
}

std::optional<bool> TTestCursor::TextSearch(const TExpToken&, std::string_view columnText,
                                            std::string_view searchText) {
    const std::vector<std::string> textWords = IndexWords(columnText.substr(0, columnText.find('\0')), false);
    return std::ranges::all_of(IndexWords(searchText, true), [&](const std::string& word) {
        const bool prefix = word.ends_with('*');
        const std::string_view wanted = prefix ? std::string_view(word).substr(0, word.size() - 1) : word;
        return std::ranges::any_of(textWords, [&](const std::string& have) {
            return prefix ? have.starts_with(wanted) : have == wanted;
        });
    });
}

}  // namespace zeltra::fixtures
