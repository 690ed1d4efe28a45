#include <array>

#include "engine/expr/functions/extract_and_cast.h"
#include "engine/expr/evaluate/operand_values.h"
#include "engine/foundation/values/date_arithmetic.h"
#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/date_time.h"

namespace zeltra {

namespace {

bool IsTimePart(uint8_t part) {
    return part >= opcode::ExtractHour;
}

// Only the part asked for is worked out: a query extracts from every row it
// reads, and the ISO week alone costs more than all the other parts together.
int32_t DayPart(int32_t dayNumber, uint8_t part) {
    const rtl::TDateTime day = rtl::TimeStampToDateTime({0, dayNumber});
    switch (part) {
        case opcode::ExtractWeek:
            return ISOWeekNumber(day);
        case opcode::ExtractDayOfWeek:
            return ISODayOfWeek(day);
        case opcode::ExtractDayOfYear:
            return static_cast<int32_t>(DayOfYear(day));
        default:
            break;
    }
    const rtl::TDateParts date = rtl::DecodeDate(day);
    return part == opcode::ExtractYear ? date.Year : part == opcode::ExtractMonth ? date.Month : date.Day;
}

// On day 1, so that a time beyond one day carries into the next.
int32_t TimePart(int32_t msecs, uint8_t part) {
    const rtl::TTimeParts time = rtl::DecodeTime(rtl::TimeStampToDateTime({msecs, 1}));
    const std::array<int32_t, 4> parts = {time.Hour, time.Minute, time.Second, time.MSec};
    return parts[part - opcode::ExtractHour];
}

// A date has no time parts and a time no date parts: both read 0.
int32_t ExtractPart(const TExpToken& source, uint8_t part) {
    switch (source.DataType) {
        case fieldtype::Date:
            return IsTimePart(part) ? 0 : DayPart(ReadValue<int32_t>(source), part);
        case fieldtype::Time:
            return IsTimePart(part) ? TimePart(ReadValue<int32_t>(source), part) : 0;
        case fieldtype::Timestamp: {
            const rtl::TTimeStamp stamp = rtl::MSecsToTimeStamp(ReadValue<double>(source));
            return IsTimePart(part) ? TimePart(stamp.Time, part) : DayPart(stamp.Date, part);
        }
        default:
            return 0;
    }
}

}  // namespace

void EvaluateExtract(const TExpToken& Source, TExpToken& Node) {
    if (Source.IsNull) {
        Node.IsNull = true;
        return;
    }
    if (Node.Opcode < opcode::ExtractYear || Node.Opcode > opcode::ExtractMSecond) return;
    WriteValue<int32_t>(Node, ExtractPart(Source, Node.Opcode));
}

}  // namespace zeltra
