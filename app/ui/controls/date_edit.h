#pragma once
// A text box for one date in a given format. What is typed is read with the
// program's rules for typed dates (typed_dates.h) when the box is left or
// Enter is pressed; "+" and "-" step the date by a day wherever they are not
// a separator of the format. Only digits and the format's separators can be
// typed.
#include <QLineEdit>
#include <string>
#include <string_view>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"

namespace holvane {

class EInvalidDateError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class ERequiredDateError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class TDateEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TDateEdit(QWidget* parent = nullptr);

    // How dates are shown and read; its day, month and year parts are "dd",
    // "mm" and "yyyy" (ProgramDateFormat).
    const std::string& DateFormat() const { return dateFormat_; }
    void SetDateFormat(std::string_view format);
    // The characters between the first and second, and the second and third parts of the format.
    const std::string& FirstSeparator() const { return firstSeparator_; }
    const std::string& SecondSeparator() const { return secondSeparator_; }

    // The text must read as a date when the box is left.
    bool ValidateInput = true;
    // An empty text is refused.
    bool RequiredField = false;
    // Enter and the date steps select the whole text.
    bool AutoSelect = true;

    rtl::TDateTime Date() const { return date_; }
    // Stores the date and shows it in the format.
    void SetDate(rtl::TDateTime value);

    // Reads the text into Date; a year typed short is written out in full in
    // the text. False, with Date 0, when the text is no date.
    bool ParseText();
    // True when the text is acceptable, after rewriting it in the format;
    // raises ERequiredDateError or EInvalidDateError otherwise.
    bool ValidateDate();

signals:
    // The focus left the box, before its text is checked: a handler may
    // switch ValidateInput off or take the focus back.
    void Exit();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // ValidateDate with its exception shown to the user.
    bool ValidateAndReport();
    bool StepDate(int days);
    bool MayType(QChar c) const;

    std::string dateFormat_;
    std::string firstSeparator_;
    std::string secondSeparator_;
    rtl::TDateTime date_ = 0;
};

}  // namespace holvane
