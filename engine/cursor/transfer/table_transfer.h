#pragma once
// What moving records in and out of a table takes: the options of a
// delimited text file's import and export, and the modes and record-error
// callback of table streams.
#include <cstdint>
#include <exception>
#include <vector>

#include "engine/foundation/values/field_types.h"
#include "engine/storage/tables/session_callback.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

// A delimited text file: one record a line, ended by CR LF.
struct TTextFileOptions {
    rtl::ShortString FileName;
    char Delimiter = ',';
    // Dates, times and timestamps (the date format, a blank, the time format).
    rtl::ShortString DateFormat;
    rtl::ShortString TimeFormat;
    // Of float and BCD values.
    char DecimalSeparator = '.';
    // The first line holds the field names; an import then takes its columns from it.
    bool WithHeaders = false;
    bool RemoteProgress = false;
    // The columns in order, definitions of the cursor's fields; an import
    // skips the column of an empty entry.
    std::vector<const TFieldDefinition*> FieldDefs;
};

// The most columns a text file or a stream carries.
inline constexpr std::size_t kMaxTransferFields = 1024;

enum class TStreamMode : uint8_t {
    // Records appended as new ones.
    Records = 0,
    // Records with their number, RecordID, RecordHash and status: an exact copy.
    RecordsWithIdentity = 1,
    // Inserts, changes and deletions made on a copy, applied record by record.
    ChangedRecords = 2,
};

// What a record of a change stream was doing when it failed.
enum class TStreamRecordKind : uint8_t { Append = 0, Modify = 1, Delete = 2 };

// Asked when a record of a change stream fails. Action starts as
// RECORDACTION_FAIL (the error goes on); RECORDACTION_ABORT stops the load
// silently, RECORDACTION_RETRY tries the record again, any other value skips
// it. OldRecord is the record's image before the change (nullptr for an append).
using TRecordErrorCallback =
    TSessionCallback<void(int32_t recordNo, const uint8_t* record, uint8_t& action, bool retrying,
                          TStreamRecordKind kind, const std::exception& error, const uint8_t* oldRecord)>;

}  // namespace zeltra
