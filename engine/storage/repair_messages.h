#pragma once
// The lines that verification and repair of table files write to the
// cursor's log, word for word. Repair adds one of the two endings to the
// line that verification writes.
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/storage/storage_cursor.h"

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
    BlobBlocksNotAligned,
    BlobBlockCount,
    FreeBlobBlockHead,
};

inline constexpr std::string_view kFindingFixed = ", error fixed";
inline constexpr std::string_view kFindingNotFixed = ", error cannot be fixed";

// The finding's line with its values in order.
std::string RepairFindingText(TRepairFinding finding, std::initializer_list<std::string_view> values = {});

// The findings of one verification or repair: each is logged through the
// cursor, and the caller fixes it when told so.
class TRepairLog {
public:
    TRepairLog(TStorageCursor& cursor, bool verifyOnly) : cursor_(cursor), verifyOnly_(verifyOnly) {}

    // True when the finding is to be fixed now.
    bool Report(TRepairFinding finding, std::initializer_list<std::string_view> values = {},
                bool fixable = true) {
        clean_ = false;
        std::string line = RepairFindingText(finding, values);
        if (!verifyOnly_) line += fixable ? kFindingFixed : kFindingNotFixed;
        cursor_.DoLogMessage(line);
        return !verifyOnly_ && fixable;
    }
    bool Clean() const { return clean_; }

private:
    TStorageCursor& cursor_;
    bool verifyOnly_;
    bool clean_ = true;
};

}  // namespace zeltra
