#include "app/ui/controls/date_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <algorithm>
#include <optional>

#include "app/ui/common/message_box.h"
#include "app/ui/common/ui_messages.h"
#include "app/ui/controls/str_edit.h"
#include "app/ui/controls/typed_dates.h"
#include "app/ui/guarded_handlers.h"
#include "platform/desktop/engine_text.h"
#include "platform/rtl/date_format.h"

namespace holvane {

namespace {

// Formats are ASCII letters and separators.
std::string LowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

bool IsPartLetter(char c) {
    return c == 'd' || c == 'm' || c == 'y';
}

// The characters from `from` up to the next part letter; `from` moves past them.
std::string TakeSeparator(const std::string& format, std::size_t& from) {
    while (from < format.size() && IsPartLetter(format[from])) ++from;
    const std::size_t start = from;
    while (from < format.size() && !IsPartLetter(format[from])) ++from;
    return format.substr(start, from - start);
}

// The system's short date format as the invalid-date message names it.
std::string SystemDateFormatForMessage() {
    std::string format = LowerCase(rtl::DefaultFormatSettings().ShortDateFormat);
    for (std::size_t at = format.find("mmm"); at != std::string::npos; at = format.find("mmm", at + 2))
        format.replace(at, 3, "mm");
    return format;
}

}  // namespace

TDateEdit::TDateEdit(QWidget* parent) : QLineEdit(parent) {
    SetDateFormat("mm/dd/yyyy");
    resize(67, sizeHint().height());
}

void TDateEdit::SetDateFormat(std::string_view format) {
    dateFormat_ = format;
    const std::string lower = LowerCase(dateFormat_);
    std::size_t at = 0;
    firstSeparator_ = TakeSeparator(lower, at);
    secondSeparator_ = TakeSeparator(lower, at);
}

void TDateEdit::SetDate(rtl::TDateTime value) {
    date_ = value;
    setText(desktop::DisplayText(rtl::FormatDateTime(dateFormat_, value, rtl::DefaultFormatSettings())));
}

bool TDateEdit::ParseText() {
    std::string typed = desktop::ToEngineText(text());
    const std::optional<TTypedDate> date =
        ReadTypedDate(typed, dateFormat_, firstSeparator_, secondSeparator_);
    if (!date) {
        date_ = 0;
        return false;
    }
    date_ = date->Date;
    if (date->YearLength < 4) {
        typed.replace(date->YearStart, date->YearLength,
                      CompleteTypedYear(typed.substr(date->YearStart, date->YearLength)));
        setText(desktop::DisplayText(typed));
    }
    return true;
}

bool TDateEdit::ValidateDate() {
    if (text().isEmpty() && !RequiredField) return true;
    if (ValidateInput && !ParseText()) {
        if (text().isEmpty()) throw ERequiredDateError("A date is required here.");
        throw EInvalidDateError(
            InvalidDateMessage(desktop::ToEngineText(text()), SystemDateFormatForMessage()));
    }
    if (ValidateInput) SetDate(date_);
    return true;
}

// A date that does not read is the user's typing, told as such: no error
// box and no crash report.
bool TDateEdit::ValidateAndReport() {
    try {
        return ValidateDate();
    } catch (const rtl::Exception& error) {
        ShowMessageBox(error.what(), "", mkInformation, widgets::mbOK);
        return false;
    }
}

void TDateEdit::focusOutEvent(QFocusEvent* event) {
    RunGuarded([&] {
        QLineEdit::focusOutEvent(event);
        if (!MovesBetweenControls(*event)) return;
        emit Exit();
        // A handler that told the user about the date takes the focus back; its
        // window may not be active again yet after the message, so the window's
        // focus is what counts.
        if (window()->focusWidget() == this) return;
        // A date that does not read keeps the focus, so it can be put right.
        if (!ValidateAndReport()) {
            setFocus(Qt::OtherFocusReason);
            selectAll();
        }
    });
}

bool TDateEdit::StepDate(int days) {
    const rtl::TDateTime stepped = date_ + days;
    std::string shown;
    try {
        shown = rtl::FormatDateTime(dateFormat_, stepped, rtl::DefaultFormatSettings());
    } catch (const rtl::Exception&) {
        return false;
    }
    date_ = stepped;
    setText(desktop::DisplayText(shown));
    if (AutoSelect) selectAll();
    return true;
}

bool TDateEdit::MayType(QChar c) const {
    const std::string separators = firstSeparator_ + secondSeparator_;
    return c.isDigit() ||
           (c.unicode() < 0x80 && separators.find(static_cast<char>(c.unicode())) != std::string::npos);
}

void TDateEdit::keyPressEvent(QKeyEvent* event) {
    RunGuarded([&] {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (ValidateAndReport() && AutoSelect) selectAll();
            QLineEdit::keyPressEvent(event);
            return;
        }
        if (!TypesCharacter(*event)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        const QChar c = event->text()[0];
        if (dateFormat_.find('-') == std::string::npos && (c == '+' || c == '-') &&
            StepDate(c == '+' ? 1 : -1))
            return;
        if (MayType(c)) QLineEdit::keyPressEvent(event);
    });
}

}  // namespace holvane
