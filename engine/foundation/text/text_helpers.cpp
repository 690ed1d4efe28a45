/*
 * Cuts, searches, splits and replaces single-byte text. Cutting goes through CopyText, which clips
 * to the text, and forward searches go through FindFrom, which works with 0-based offsets and
 * npos; TextPos turns these into 1-based positions with 0 for no match. Splitting repeats
 * ExtractFirstItem on a shrinking copy, and replacing first asks ReplacedLength how much room the
 * result needs. TrimText returns a view, so its result lasts only as long as the caller's text.
 */
#include "engine/foundation/text/text_helpers.h"

#include <algorithm>

namespace zeltra {

namespace {

// The run-time's copy: a start below 1 counts as 1 without shortening the
// count, and the result is clipped to the text.
std::string CopyText(std::string_view text, int64_t start, int64_t count) {
    start = std::max<int64_t>(start, 1);
    // A start past the end has to leave here, because substr throws for an offset beyond the text.
    // A count that runs too far is clipped by substr itself.
    if (count <= 0 || start > static_cast<int64_t>(text.size())) return {};
    return std::string(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

// 0-based offset of the first SubText at or after From, npos when none.
std::size_t FindFrom(std::string_view subText, std::string_view text, std::size_t from) {
    // The standard find reports an empty text at every offset. CountOccurrences and ReplaceChars
    // advance by the length of the match, so they would then never move on.
    if (subText.empty()) return std::string_view::npos;
    return text.find(subText, from);
}

}  // namespace

std::string_view TrimText(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

std::string PadLeft(std::string_view text, int32_t length, char padChar) {
    // This also takes a negative length, so the unsigned subtraction below can't wrap.
    if (length <= static_cast<int64_t>(text.size())) return std::string(text);
    return std::string(static_cast<std::size_t>(length) - text.size(), padChar) + std::string(text);
}

std::string RepeatText(std::string_view text, int32_t count) {
    std::string result;
    // An empty text repeated any number of times is empty at once.
    if (count <= 0 || text.empty()) return result;
    result.reserve(text.size() * static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) result += text;
    return result;
}

std::string LeftText(std::string_view text, int32_t count) {
    return CopyText(text, 1, count);
}

std::string RightText(std::string_view text, int32_t count) {
    // For "abcdef" and count 2 the start is 6 - 2 + 1 = 5, which gives "ef". With count 10 the
    // start is -3, which CopyText raises to 1, so the whole text comes back.
    return CopyText(text, static_cast<int64_t>(text.size()) - count + 1, count);
}

std::string SubText(std::string_view text, int32_t start, int32_t count) {
    return CopyText(text, start, count);
}

int32_t TextPos(std::string_view subText, std::string_view text) {
    const std::size_t at = FindFrom(subText, text, 0);
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

int32_t LastTextPos(std::string_view subText, std::string_view text) {
    // A longer subText can't lie inside the text. With this test first, an empty text gives 0 for
    // any subText.
    if (subText.size() > text.size()) return 0;
    if (subText.empty()) return static_cast<int32_t>(text.size());
    const std::size_t at = text.rfind(subText);
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

std::string ExtractFirstItem(std::string& text, std::string_view separator) {
    const int32_t p = TextPos(separator, text);
    std::string item;
    // An empty separator is never found either, so the whole text becomes the item and the loop in
    // SplitText still ends.
    if (p < 1) {
        item.swap(text);
        text.clear();
        return item;
    }
    item = text.substr(0, static_cast<std::size_t>(p - 1));
    // The separator goes too, so the next call starts on the following item: "a,b" gives "a" and
    // leaves "b".
    text.erase(0, static_cast<std::size_t>(p - 1) + separator.size());
    return item;
}

void SplitText(std::string_view text, std::string_view separator, rtl::TStringList& list) {
    list.Clear();
    std::string rest(text);
    while (!rest.empty()) list.Add(ExtractFirstItem(rest, separator));
}

std::string RemoveLineBreaks(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char ch : text)
        if (ch != '\r' && ch != '\n') result += ch;
    return result;
}

std::string UnquoteText(char quote, std::string_view text) {
    const auto isPair = [quote](char left, char right) {
        const auto both = [&](char q) { return left == q && right == q; };
        if (quote == '\'' || quote == '"') return both(quote);
        return both('"') || both('\'');
    };
    // Scanning from the end keeps the pairs the same as deleting in place
    // would: the right one of each pair goes and the scan skips the left one.
    std::string reversed;
    reversed.reserve(text.size());
    std::ptrdiff_t i = static_cast<std::ptrdiff_t>(text.size()) - 1;
    // A matched pair moves the scan by two, so no quote is used twice: four quotes in a row become
    // two, and three also become two. The loop stops at 1 because a pair needs a left neighbour.
    while (i >= 1) {
        if (isPair(text[i - 1], text[i])) {
            reversed += text[i - 1];
            i -= 2;
        } else {
            reversed += text[i];
            i -= 1;
        }
    }
    if (i == 0) reversed += text[0];
    return std::string(reversed.rbegin(), reversed.rend());
}

void TrimCharLeft(std::string& text, char ch) {
    // When the text holds nothing but ch the search gives npos, which min turns into the full
    // size, so everything is erased.
    text.erase(0, std::min(text.find_first_not_of(ch), text.size()));
}

void TrimCharRight(std::string& text, char ch) {
    const std::size_t last = text.find_last_not_of(ch);
    text.erase(last == std::string::npos ? 0 : last + 1);
}

void TrimCharBoth(std::string& text, char ch) {
    TrimCharLeft(text, ch);
    TrimCharRight(text, ch);
}

std::string RepeatChars(std::string_view source, int32_t count) {
    return RepeatText(source, std::max(count, 1));
}

int32_t CountOccurrences(std::string_view subText, std::string_view text) {
    int32_t count = 0;
    for (std::size_t at = FindFrom(subText, text, 0); at != std::string_view::npos;
         at = FindFrom(subText, text, at + subText.size()))
        ++count;
    return count;
}

int64_t ReplacedLength(std::string_view oldText, std::string_view newText, std::string_view text) {
    const int64_t count = CountOccurrences(oldText, text);
    // Each replacement changes the length by the same difference: "ab" to "xyz" in "abcab" gives 5
    // + 2 * 1 = 7.
    return static_cast<int64_t>(text.size()) +
           count * (static_cast<int64_t>(newText.size()) - static_cast<int64_t>(oldText.size()));
}

std::string ReplaceChars(std::string_view oldText, std::string_view newText, std::string_view text) {
    if (oldText == newText) return std::string(text);
    std::string result;
    result.reserve(static_cast<std::size_t>(ReplacedLength(oldText, newText, text)));
    std::size_t from = 0;
    for (std::size_t at = FindFrom(oldText, text, 0); at != std::string_view::npos;
         at = FindFrom(oldText, text, from)) {
        result.append(text.substr(from, at - from));
        result.append(newText);
        // The search goes on behind the match in the source text, so inserted text is never
        // searched: "a" to "aa" turns "aba" into "aabaa" and ends.
        from = at + oldText.size();
    }
    result.append(text.substr(from));
    return result;
}

}  // namespace zeltra
