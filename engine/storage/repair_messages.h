#pragma once
// The lines that verification and repair of table files write to the
// cursor's log, word for word. Repair adds one of the two endings to the
// line that verification writes.
#include <initializer_list>
#include <string>
#include <string_view>

namespace zeltra {

enum class TRepairFinding {
    BlankFieldName,      // field number
    FieldNameStart,      // field name
    FieldNameTooLong,    // field name
    DuplicateFieldName,  // field name
    UnknownFieldType,    // field name
    FieldLengthOfSize,   // field name, declared size
    FieldLength,         // field name
    FieldDefault,        // field name
    FieldMinimum,        // field name
    FieldMaximum,        // field name
    FieldDecimals,       // field name
    FieldOffset,         // field name
    FieldNumber,         // field name
    RecordLength,
    RecordsNotAligned,
    RecordCount,
    FreeRecordHead,
    BlobFieldCount,
};

inline constexpr std::string_view kFindingFixed = ", error fixed";
inline constexpr std::string_view kFindingNotFixed = ", error cannot be fixed";

// The finding's line with its values in order.
std::string RepairFindingText(TRepairFinding finding, std::initializer_list<std::string_view> values = {});

}  // namespace zeltra
