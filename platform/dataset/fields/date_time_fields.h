#pragma once
// Date and time fields, in the native forms of the time stamp: a date is the
// 4-byte day number (1 January 0001 is day 1), a time the 4-byte count of
// milliseconds since midnight, a date-time the milliseconds since day 0 in an
// 8-byte double. Values are rounded to whole milliseconds when written.
#include "platform/dataset/fields/field.h"

namespace dataset {

class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* owner = nullptr) : TDateTimeField(owner, ftDateTime) {}

    int32_t DataSize() const override;
    Variant AsVariant() const override;
    // The short date format for a date, the long time format for a time,
    // both for a date-time (the time left out at midnight).
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    double AsFloat() const override { return AsDateTime(); }
    void SetAsFloat(double value) override { SetAsDateTime(value); }
    rtl::TDateTime AsDateTime() const override;
    void SetAsDateTime(rtl::TDateTime value) override;

protected:
    TDateTimeField(TComponent* owner, TFieldType dataType) : TField(owner, dataType) {}
    void SetVarValue(const Variant& value) override { SetAsDateTime(value.AsDateTime()); }

private:
    bool ReadValue(rtl::TDateTime& value) const;
};

// Only the day of a value is kept.
class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* owner = nullptr) : TDateTimeField(owner, ftDate) {}
};

// Only the time of day of a value is kept.
class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* owner = nullptr) : TDateTimeField(owner, ftTime) {}
};

}  // namespace dataset
