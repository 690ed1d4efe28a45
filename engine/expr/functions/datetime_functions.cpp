// EXTRACT, the decompositions of millisecond counts, the clock and new GUIDs.
// The clock is read at every evaluation.
#include "engine/expr/functions/extract_and_cast.h"
#include "engine/expr/evaluate/function_evaluation.h"
#include "engine/expr/evaluate/operand_values.h"
#include "engine/foundation/values/date_arithmetic.h"
#include "platform/os/system_info.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/rounding.h"

namespace zeltra {

namespace {

// The caller admits only opcodes from YearsFromMSecs to MSecsFromMSecs, so the default branch
// serves the latter.
int64_t DecomposeMSecs(uint8_t code, int64_t msecs) {
    switch (code) {
        case opcode::YearsFromMSecs:
            return YearsFromMSecs(msecs);
        case opcode::DaysFromMSecs:
            return DaysFromMSecs(msecs);
        case opcode::HoursFromMSecs:
            return HoursFromMSecs(msecs);
        case opcode::MinsFromMSecs:
            return MinutesFromMSecs(msecs);
        case opcode::SecsFromMSecs:
            return SecondsFromMSecs(msecs);
        default:
            return MSecsFromMSecs(msecs);
    }
}

void FromMSecs(TExpToken& node, const TEvaluation& evaluation) {
    const TExpToken& value = EvaluatedArgument(node, 0, evaluation);
    if (value.IsNull) return MakeNull(node);
    // Any fraction is dropped toward zero before the count is decomposed: 1999.9 becomes 1999 and
    // -1999.9 becomes -1999. The count stays 64 bits wide until the result is stored.
    const int64_t msecs = rtl::TruncToInt64(ExpressionValueAsFloat(value.DataType, value.Value()));
    // The low 32 bits are the result.
    WriteValue<int32_t>(node, static_cast<int32_t>(DecomposeMSecs(node.Opcode, msecs)));
}

}  // namespace

// Returns false only when the opcode belongs to none of these functions; a NULL result still
// returns true. Both opcode ranges are tested first, and the switch handles the functions that
// take no argument.
bool EvaluateDateTimeFunction(TExpToken& node, const TEvaluation& evaluation) {
    if (node.Opcode >= opcode::ExtractYear && node.Opcode <= opcode::ExtractMSecond) {
        // The argument is evaluated here because EvaluateExtract reads only the value already in
        // the token.
        EvaluateExtract(EvaluatedArgument(node, 0, evaluation), node);
        return true;
    }
    if (node.Opcode >= opcode::YearsFromMSecs && node.Opcode <= opcode::MSecsFromMSecs) {
        FromMSecs(node, evaluation);
        return true;
    }
    switch (node.Opcode) {
        // Each node reads the clock for itself, so a date and a time evaluated around midnight can
        // belong to different days. CurrentTimestamp takes both halves from a single reading.
        case opcode::CurrentDate:
            WriteValue<int32_t>(node, rtl::DateTimeToTimeStamp(rtl::Now()).Date);
            return true;
        case opcode::CurrentTime:
            WriteValue<int32_t>(node, rtl::DateTimeToTimeStamp(rtl::Now()).Time);
            return true;
        case opcode::CurrentTimestamp:
            // A millisecond count held as a double, the same form that EXTRACT splits into day and
            // time.
            WriteValue<double>(node, rtl::TimeStampToMSecs(rtl::DateTimeToTimeStamp(rtl::Now())));
            return true;
        case opcode::CurrentGuid:
            // The view is valid only within this statement if the GUID text is a temporary, so it
            // must not be kept beyond the call.
            WriteTextResult(node, std::string_view(os::NewGUIDText()));
            return true;
        default:
            return false;
    }
}

}  // namespace zeltra
