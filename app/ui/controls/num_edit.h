#pragma once
// A text box for a number: it shows its value formatted (a general mask, a
// currency amount or a percentage) while it has no focus, and the plain
// number while it is typed into. Only digits, one decimal separator, one
// minus sign and the thousands separator can be typed, at most Digits of
// them. With Validate on, a value outside Min..Max is refused with a message
// and the focus stays in the box.
#include <memory>
#include <string>
#include <string_view>

#include "app/ui/controls/number_masks.h"
#include "app/ui/controls/str_edit.h"

namespace holvane {

enum TNumericType { ntGeneral, ntCurrency, ntPercentage };

// The characters of S that are in CharSet, with a "-" in front when S begins
// or ends with one.
std::string StripToChars(std::string_view s, std::string_view charSet);

class TCustomNumEdit : public TCustomStrEdit {
    Q_OBJECT

public:
    explicit TCustomNumEdit(QWidget* parent = nullptr);

    long double Value() const { return value_; }
    void SetValue(long double value);
    long double Min() const { return min_; }
    void SetMin(long double value);
    long double Max() const { return max_; }
    void SetMax(long double value);
    bool Validate() const { return validate_; }
    void SetValidate(bool validate);
    // The most characters that may be typed, not counting a decimal separator and a minus sign.
    int Digits() const { return digits_; }
    void SetDigits(int digits);
    int Decimals() const { return decimals_; }
    void SetDecimals(int decimals);
    TNumericType NumericType() const { return numericType_; }
    void SetNumericType(TNumericType type);
    // Values are rounded to Decimals (ties to even), else truncated.
    bool UseRounding = true;
    TMasks& Masks() { return *masks_; }

    // Shows Value as NumericType asks.
    void FormatText();
    // True when X may be the value; otherwise tells the user the range.
    bool CheckValue(long double x) const;

signals:
    // The focus left the box, before its text is read.
    void Exit();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Enter();
    void Leave();
    std::string NumberChars() const;

    long double value_ = 0;
    long double min_ = 0;
    long double max_ = 0;
    bool validate_ = false;
    int digits_ = 12;
    int decimals_ = 2;
    TNumericType numericType_ = ntCurrency;
    std::unique_ptr<TMasks> masks_;
    // While the box is typed into: its length limit before.
    bool editing_ = false;
    int savedMaxLength_ = 0;
};

class TNumEdit : public TCustomNumEdit {
    Q_OBJECT

public:
    using TCustomNumEdit::TCustomNumEdit;
};

}  // namespace holvane
