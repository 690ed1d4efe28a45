/*
 * Answers EXTRACT by decoding the source into a full set of date and time parts, then picking the
 * one that the node's opcode selects. The source's data type decides which half of the set is
 * filled, and an unfilled half keeps its initial zeros, so the hour of a date is 0. The source is
 * read as it stands, so its expression has to be evaluated beforehand.
 */
#include <array>

#include "engine/expr/extract_and_cast.h"
#include "engine/expr/operand_values.h"
#include "engine/foundation/values/date_arithmetic.h"
#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/date_time.h"

namespace zeltra {

namespace {

// Every part EXTRACT reads, in opcode order from opcode::ExtractYear.
struct DateTimeParts {
    int32_t year = 0, month = 0, week = 0, day = 0, dayOfWeek = 0, dayOfYear = 0;
    int32_t hour = 0, minute = 0, second = 0, msec = 0;

    // The position is the opcode's distance from ExtractYear: a distance of 2 gives the week.
    // Reordering this list without the opcodes would return the wrong part.
    std::array<int32_t, 10> InOpcodeOrder() const {
        return {year, month, week, day, dayOfWeek, dayOfYear, hour, minute, second, msec};
    }
};

void DecodeDay(int32_t dayNumber, DateTimeParts& parts) {
    rtl::TDateTime day = rtl::TimeStampToDateTime({0, dayNumber});
    rtl::TDateParts date = rtl::DecodeDate(day);
    parts.year = date.Year;
    parts.month = date.Month;
    parts.day = date.Day;
    parts.week = ISOWeekNumber(day);
    parts.dayOfWeek = ISODayOfWeek(day);
    parts.dayOfYear = static_cast<int32_t>(DayOfYear(day));
}

// On day 1, so that a time beyond one day carries into the next.
void DecodeTimeOfDay(int32_t msecs, DateTimeParts& parts) {
    // 90,000,000 ms are 25 hours, which decode as hour 1.
    rtl::TTimeParts time = rtl::DecodeTime(rtl::TimeStampToDateTime({msecs, 1}));
    parts.hour = time.Hour;
    parts.minute = time.Minute;
    parts.second = time.Second;
    parts.msec = time.MSec;
}

DateTimeParts DecodeParts(const TExpToken& source) {
    DateTimeParts parts;
    switch (source.DataType) {
        case fieldtype::Date:
            DecodeDay(ReadValue<int32_t>(source), parts);
            break;
        case fieldtype::Time:
            DecodeTimeOfDay(ReadValue<int32_t>(source), parts);
            break;
        // The two decoders fill separate fields, so neither overwrites what the other stored.
        case fieldtype::Timestamp: {
            rtl::TTimeStamp stamp = rtl::MSecsToTimeStamp(ReadValue<double>(source));
            DecodeDay(stamp.Date, parts);
            DecodeTimeOfDay(stamp.Time, parts);
            break;
        }
        default:
            break;
    }
    return parts;
}

}  // namespace

void EvaluateExtract(const TExpToken& Source, TExpToken& Node) {
    if (Source.IsNull) {
        Node.IsNull = true;
        return;
    }
    // Keeps the subtraction below within the ten elements; for another opcode the node stays
    // untouched.
    if (Node.Opcode < opcode::ExtractYear || Node.Opcode > opcode::ExtractMSecond) return;
    WriteValue<int32_t>(Node, DecodeParts(Source).InOpcodeOrder()[Node.Opcode - opcode::ExtractYear]);
}

}  // namespace zeltra
