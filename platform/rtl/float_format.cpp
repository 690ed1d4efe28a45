/*
 * Writes a number through a mask of up to three sections, for positive, negative and zero values.
 * FormatFloat picks the section by sign, ReadLayout counts its placeholders, RoundedDigits turns
 * the magnitude into decimal text with that many decimals, and Render walks the section again to
 * fill it in. The layout has to be known before the rounding, and whether a value is zero is
 * decided only after it. ReadLayout and Render share WalkSection, so they agree on what is quoted
 * and where the point is.
 */
#include "platform/rtl/float_format.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/rtl/number_text.h"

namespace rtl {

namespace {

bool IsQuote(char c) {
    return c == '\'' || c == '"';
}

bool IsPlaceholder(char c) {
    return c == '0' || c == '#';
}

std::vector<std::string_view> SplitSections(std::string_view mask) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    // Holds the open quote character, so a semicolon inside quotes does not split and the other
    // kind of quote is plain text there.
    char quote = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (IsQuote(c)) {
            quote = c;
        } else if (c == ';') {
            sections.push_back(mask.substr(start, i - start));
            start = i + 1;
        }
    }
    // Added even when empty, so the result has at least one section and sections[0] is valid.
    sections.push_back(mask.substr(start));
    return sections;
}

// Calls visit(c, afterPoint) for every character of a section outside quotes
// and literal(c) for every quoted character; the first "." is reported with
// afterPoint still false.
template <typename Visit, typename Literal>
void WalkSection(std::string_view section, Visit visit, Literal literal) {
    char quote = 0;
    bool afterPoint = false;
    for (char c : section) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                literal(c);
        } else if (IsQuote(c)) {
            quote = c;
        } else {
            // The visit comes before the flag is set, which lets Render tell the decimal point
            // from a later ".".
            visit(c, afterPoint);
            if (c == '.') afterPoint = true;
        }
    }
}

struct Layout {
    int IntPlaceholders = 0;
    int MinIntDigits = 0;  // placeholders from the first "0" before the point on
    int MinDecimals = 0;   // decimals up to the last "0" after the point
    int MaxDecimals = 0;   // placeholders after the point
    bool Thousands = false;
};

Layout ReadLayout(std::string_view section) {
    Layout layout;
    bool seenZero = false;
    WalkSection(
        section,
        [&](char c, bool afterPoint) {
            if (afterPoint) {
                if (!IsPlaceholder(c)) return;
                ++layout.MaxDecimals;
                // Takes the count so far, so the last "0" wins: "0.0#" gives 1 of 2 decimals,
                // "0.#0" gives 2 of 2.
                if (c == '0') layout.MinDecimals = layout.MaxDecimals;
            } else if (c == ',') {
                // A comma anywhere before the point turns on grouping; its position does not
                // matter.
                layout.Thousands = true;
            } else if (IsPlaceholder(c)) {
                ++layout.IntPlaceholders;
                seenZero = seenZero || c == '0';
                // From the first "0" on, "#" counts too: "#0##" asks for at least three digits.
                if (seenZero) ++layout.MinIntDigits;
            }
        },
        [](char) {});
    return layout;
}

struct Digits {
    std::string Int;   // without leading zeros
    std::string Frac;  // exactly the requested number of decimals
    bool IsZero() const { return Int.empty() && Frac.find_first_not_of('0') == std::string::npos; }
};

Digits RoundedDigits(long double magnitude, int decimals) {
    const auto places = static_cast<std::size_t>(decimals);
    if (magnitude == 0) return {"", std::string(places, '0')};
    char buffer[64];
    // Keeps 15 significant digits, which drops binary noise before the decimal rounding: 1.005
    // reads as 1.00500000000000 and gives 1.01 at two places.
    std::snprintf(buffer, sizeof buffer, "%.14Le", magnitude);  // d.dddddddddddddde[+-]x
    const std::string text(buffer);
    const std::size_t e = text.find('e');
    const int point = std::stoi(text.substr(e + 1)) + 1;  // digits before the decimal point
    std::string mantissa;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') mantissa += text[i];

    Digits digits;
    if (point > 0) {
        const auto intCount = static_cast<std::size_t>(point);
        digits.Int = mantissa.substr(0, intCount);
        // Numbers longer than the 15 digits are filled up with zeros.
        digits.Int.append(intCount - digits.Int.size(), '0');
        if (intCount < mantissa.size()) digits.Frac = mantissa.substr(intCount);
    } else {
        // 0.05 is 5e-02, so point is -1 and one zero goes in front of the mantissa.
        digits.Frac = std::string(static_cast<std::size_t>(-point), '0') + mantissa;
    }
    if (digits.Frac.size() <= places) {
        digits.Frac.append(places - digits.Frac.size(), '0');
    } else {
        // A half rounds away from zero, as only the magnitude is seen here.
        const bool up = digits.Frac[places] >= '5';
        digits.Frac.resize(places);
        if (up) {
            // Both parts are joined so that a carry can cross the point. 9.996 at two places
            // leaves "999", which turns into "000", gains a 1 and splits into "10" and "00".
            std::string all = digits.Int + digits.Frac;
            std::size_t i = all.size();
            while (i > 0 && all[i - 1] == '9') all[--i] = '0';
            if (i == 0)
                all.insert(0, "1");
            else
                ++all[i - 1];
            digits.Int = all.substr(0, all.size() - places);
            digits.Frac = all.substr(all.size() - places);
        }
    }
    digits.Int.erase(0, digits.Int.find_first_not_of('0'));
    return digits;
}

std::string Render(std::string_view section, bool minus, const Digits& digits,
                   const TFormatSettings& settings) {
    const Layout layout = ReadLayout(section);
    std::string intDigits = digits.Int;
    if (static_cast<int>(intDigits.size()) < layout.MinIntDigits)
        intDigits.insert(0, static_cast<std::size_t>(layout.MinIntDigits) - intDigits.size(), '0');
    // Trailing zeros go only down to the required decimals: 2.50 under "0.##" becomes 2.5, and
    // 2.00 loses its point as well.
    std::string frac = digits.Frac;
    while (static_cast<int>(frac.size()) > layout.MinDecimals && frac.back() == '0') frac.pop_back();

    std::string out = minus ? "-" : "";
    const int count = static_cast<int>(intDigits.size());
    int emitted = 0;
    // Integer digits up to (not including) index `upto`, grouped by thousands.
    auto emitIntDigits = [&](int upto) {
        for (; emitted < upto; ++emitted) {
            out += intDigits[static_cast<std::size_t>(emitted)];
            // Digits still to come after this one; a separator follows when they form whole groups
            // of three.
            const int fromRight = count - 1 - emitted;
            if (layout.Thousands && fromRight > 0 && fromRight % 3 == 0) out += settings.ThousandSeparator;
        }
    };
    int placeholder = 0;
    std::size_t fracIndex = 0;
    WalkSection(
        section,
        [&](char c, bool afterPoint) {
            if (!afterPoint && IsPlaceholder(c)) {
                // The first placeholder takes every digit the others leave over.
                emitIntDigits(count - (layout.IntPlaceholders - 1 - placeholder));
                // With "#,##0" and 1234567 the first placeholder writes "1,234," and the other
                // three one digit each. With 12 the target for the first two is not above 0, so
                // they write nothing.
                ++placeholder;
            } else if (!afterPoint && c == '.') {
                emitIntDigits(count);
                if (!frac.empty()) out += settings.DecimalSeparator;
            } else if (afterPoint && IsPlaceholder(c)) {
                if (fracIndex < frac.size()) out += frac[fracIndex];
                // Advances even when the digit was trimmed, so that later placeholders stay empty
                // too.
                ++fracIndex;
            } else if (afterPoint || c != ',') {
                out += c;
            }
        },
        [&](char c) { out += c; });
    // Has digits left only if the section has neither a point nor a placeholder before it; they
    // then follow its text.
    emitIntDigits(count);
    return out;
}

}  // namespace

std::string FormatFloat(std::string_view mask, long double value, const TFormatSettings& settings) {
    // Infinities and NaN have no digits to place in a mask, so they take the general form, as an
    // empty mask does.
    if (mask.empty() || !std::isfinite(value)) return FloatToStrGeneral(value, settings.DecimalSeparator);
    const std::vector<std::string_view> sections = SplitSections(mask);
    auto sectionOr = [&](std::size_t index) {
        // A missing or empty section falls back to the first.
        return index < sections.size() && !sections[index].empty() ? sections[index] : sections[0];
    };
    const bool negative = value < 0;
    std::string_view section = negative ? sectionOr(1) : sections[0];
    // The negative section carries its own sign marks, the first section a minus.
    const bool minus = negative && section.data() == sections[0].data();
    Digits digits = RoundedDigits(std::fabs(value), ReadLayout(section).MaxDecimals);
    if (!digits.IsZero()) return Render(section, minus, digits, settings);
    // A value that rounds to zero is written as zero, without a sign: -0.004 under "0.00" gives
    // 0.00. The digits are made again because this section may show a different number of
    // decimals.
    section = sectionOr(2);
    return Render(section, false, RoundedDigits(0, ReadLayout(section).MaxDecimals), settings);
}

}  // namespace rtl
