/*
 * Keeps a number in value_ and switches the box between two texts for it. FormatText renders the
 * formatted one. Enter, run when the focus arrives, replaces it with the plain number and sets a
 * typing limit. Leave, run when the focus moves to another control, reads and checks the text,
 * then either stores and formats the number or takes the focus back. editing_ is set between the
 * two, so a switch of windows or a context menu does not disturb a half-typed number.
 */
#include "app/ui/controls/num_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/ui/common/exception_report.h"
#include "app/ui/common/message_box.h"
#include "app/ui/common/ui_messages.h"
#include "app/ui/guarded_handlers.h"
#include "platform/desktop/engine_text.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/float_format.h"
#include "platform/rtl/float_to_str.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/rounding.h"

namespace holvane {

namespace {

constexpr std::size_t kMostNumberChars = 80;

const rtl::TFormatSettings& Settings() {
    return rtl::DefaultFormatSettings();
}

// The value cut to 15 significant digits, so that a product such as
// 8.29 x 100 is truncated as the 829 it stands for, not as 828.999....
long double ToSignificantDigits(long double value) {
    char buffer[64];
    // One digit before the point and 14 after it make the 15.
    std::snprintf(buffer, sizeof buffer, "%.14Le", value);
    return std::strtold(buffer, nullptr);
}

bool HasNonZeroDigit(std::string_view text) {
    return text.find_first_of("123456789") != std::string_view::npos;
}

}  // namespace

// Both ends are looked at because a minus may be shown last: "12.50-" gives "-12.50". A charSet
// that itself holds "-" would get the sign twice.
std::string StripToChars(std::string_view s, std::string_view charSet) {
    std::string result;
    if (!s.empty() && (s.front() == '-' || s.back() == '-')) result = "-";
    for (char c : s)
        if (charSet.find(c) != std::string_view::npos) result += c;
    return result;
}

TCustomNumEdit::TCustomNumEdit(QWidget* parent)
    : TCustomStrEdit(parent), masks_(std::make_unique<TMasks>([this] { FormatText(); })) {
    SetEditAlignment(TEditAlignment::taRightJustify);
    resize(85, sizeHint().height());
    FormatText();
}

std::string TCustomNumEdit::NumberChars() const {
    return std::string("0123456789") + Settings().DecimalSeparator;
}

void TCustomNumEdit::FormatText() {
    long double v = numericType_ == ntPercentage ? value_ * 100 : value_;
    const long double factor = std::pow(10.0L, decimals_);
    // Scaling, making whole and dividing back leaves Decimals places: with 2 decimals, 1.236 goes
    // through 123.6 and 124 to 1.24, or to 1.23 when truncated.
    try {
        const long double scaled = v * factor;
        v = static_cast<long double>(UseRounding ? rtl::RoundToInt64(scaled)
                                                 : rtl::TruncToInt64(ToSignificantDigits(scaled))) /
            factor;
    } catch (const rtl::EMathError&) {
        // Too large to round at this many decimals: shown as it is.
    }
    std::string shown;
    switch (numericType_) {
        case ntGeneral:
            shown = rtl::FormatFloat(masks_->Joined(), v, Settings());
            break;
        case ntCurrency:
            shown = rtl::FloatToStrF(v, rtl::TFloatFormat::ffCurrency, digits_, decimals_, Settings());
            break;
        case ntPercentage:
            shown = rtl::FloatToStrF(v, rtl::TFloatFormat::ffFixed, digits_, decimals_, Settings()) + "%";
            break;
    }
    setText(desktop::DisplayText(shown));
}

// The bounds are inclusive, and every value passes while Validate is off. Min and Max both start
// at 0, so until they are set only 0 passes with Validate on.
bool TCustomNumEdit::CheckValue(long double x) const {
    if (!validate_ || (min_ <= x && x <= max_)) return true;
    const char separator = Settings().DecimalSeparator;
    ShowMessageBox(
        RangeMessage(rtl::FloatToStrGeneral(min_, separator), rtl::FloatToStrGeneral(max_, separator)), "",
        mkInformation, widgets::mbOK);
    return false;
}

// An equal value returns early, with no check and no new text. A refused one leaves the old value
// and text in place.
void TCustomNumEdit::SetValue(long double value) {
    if (value == value_ || !CheckValue(value)) return;
    value_ = value;
    FormatText();
}

void TCustomNumEdit::SetMin(long double value) {
    if (value == min_) return;
    min_ = value;
    if (min_ > value_) value_ = min_;
}

void TCustomNumEdit::SetMax(long double value) {
    if (value == max_) return;
    max_ = value;
    if (max_ < value_) value_ = max_;
}

void TCustomNumEdit::SetValidate(bool validate) {
    if (validate == validate_) return;
    validate_ = validate;
    // A value above Max also becomes Min, with no message: in 1..10, 20 turns into 1.
    if (validate_ && (value_ < min_ || value_ > max_)) {
        value_ = min_;
        FormatText();
    }
}

void TCustomNumEdit::SetDigits(int digits) {
    if (digits == digits_) return;
    digits_ = digits;
    FormatText();
}

void TCustomNumEdit::SetDecimals(int decimals) {
    if (decimals == decimals_) return;
    decimals_ = decimals;
    FormatText();
}

void TCustomNumEdit::SetNumericType(TNumericType type) {
    if (type == numericType_) return;
    numericType_ = type;
    FormatText();
}

void TCustomNumEdit::Enter() {
    editing_ = true;
    // Currency signs, thousands separators and brackets fall away here: "(1,234.50)" becomes
    // "1234.50".
    std::string plain = StripToChars(desktop::ToEngineText(text()), NumberChars());
    // A negative amount may be shown in brackets; its sign must survive the editing.
    if (value_ < 0 && HasNonZeroDigit(plain) && plain.front() != '-') plain.insert(0, "-");
    setText(desktop::DisplayText(plain));
    savedMaxLength_ = maxLength();
    // The separator and the sign already there do not count as digits; and no text is ever cut.
    const auto extra = std::count_if(plain.begin(), plain.end(),
                                     [&](char c) { return c == '-' || c == Settings().DecimalSeparator; });
    // For "-5.00" with Digits 12 the two extra characters give a limit of 14.
    setMaxLength(std::max(digits_ + static_cast<int>(extra), static_cast<int>(plain.size())));
}

void TCustomNumEdit::Leave() {
    editing_ = false;
    // Handlers run before the text is read, so a text they set is the one that counts.
    emit Exit();
    // The typing limit has to go before FormatText, or setText would cut a longer formatted text
    // to it.
    setMaxLength(savedMaxLength_);
    const std::string plain =
        StripToChars(desktop::ToEngineText(text()), NumberChars()).substr(0, kMostNumberChars);
    // An empty text or a lone "-" leaves this at 0, which must still pass the range check.
    long double typed = 0;
    bool accepted =
        plain.empty() || plain == "-" || rtl::TryStrToFloat(plain, typed, Settings().DecimalSeparator);
    if (!accepted) ReportException(rtl::EConvertError(NotAFloatMessage(plain)));
    accepted = accepted && CheckValue(typed);
    // value_ still holds the last accepted number. editing_ is already false, so the returning
    // focus runs Enter again.
    if (!accepted) {
        // The value must be put right before the focus may move on.
        setFocus(Qt::OtherFocusReason);
        selectAll();
        return;
    }
    // The user types percent and the fraction is stored: 12.5 becomes 0.125.
    value_ = numericType_ == ntPercentage ? typed / 100 : typed;
    FormatText();
    RestoreAlignment();
}

void TCustomNumEdit::focusInEvent(QFocusEvent* event) {
    RunGuarded([&] {
        TCustomStrEdit::focusInEvent(event);
        // A second Enter during one edit would save the typing limit as the length to restore.
        if (!editing_) Enter();
    });
}

void TCustomNumEdit::focusOutEvent(QFocusEvent* event) {
    RunGuarded([&] {
        // TCustomStrEdit's handler is passed over because it would restore the alignment even when
        // Leave refuses the text; Leave does that itself after accepting.
        QLineEdit::focusOutEvent(event);
        if (editing_ && MovesBetweenControls(*event)) Leave();
    });
}

void TCustomNumEdit::keyPressEvent(QKeyEvent* event) {
    RunGuarded([&] {
        if (!TypesCharacter(*event)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        const QChar c = event->text()[0];
        const QChar decimalSeparator = QLatin1Char(Settings().DecimalSeparator);
        if (c == decimalSeparator || c == QLatin1Char('-')) {
            // Each of the two is taken once and raises the limit by one, so it costs no digit.
            // With Decimals 0 the decimal separator is refused.
            const bool first = !text().contains(c);
            if (first && (c != decimalSeparator || decimals_ > 0)) {
                setMaxLength(maxLength() + 1);
                QLineEdit::keyPressEvent(event);
            }
            return;
        }
        // A typed thousands separator uses up one character of the limit, and Leave strips it
        // again.
        if (c.isDigit() || c == QLatin1Char(Settings().ThousandSeparator)) QLineEdit::keyPressEvent(event);
    });
}

}  // namespace holvane
