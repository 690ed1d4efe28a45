#pragma once
// The lines that verification and repair of table files write to the
// cursor's log, word for word. Repair adds to the line that verification
// writes an ending that says what it did about the finding.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zeltra {

class TStorageCursor;

// The values a line takes, in order, follow each finding.
enum class TRepairFinding {
    // The data file's header and field definitions.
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
    // The index file's header and index descriptors.
    FreeIndexPage,
    IndexNameStart,      // index name
    IndexNameTooLong,    // index name
    DuplicateIndexName,  // index name
    PrimaryIndexDefinition,
    IndexFieldNumber,  // field number, index name
    KeySize,           // key size, index name
    KeyFieldCount,     // key field count, index name
    RootPage,          // index name
    DataRootPage,      // index name
    IndexDefinition,   // index name
    // The BLOB file's header.
    BlobBlocksNotAligned,
    BlobBlockCount,
    FreeBlobBlockHead,
    // The records, indexes and counters of a table.
    RecordIDInvalid,  // RecordID, physical record number
    RecordChecksum,   // physical record number, RecordID
    IndexesInvalid,
    NextRecordID,      // value
    NextAutoIncValue,  // value
    TotalRecordCount,  // value
    IndexKeysRebuilt,  // physical record number, RecordID
    TextIndexParams,
    // A record's BLOB fields and their chains; each takes the physical record
    // number and the RecordID.
    BlobReference,
    BlobStamp,
    BlobBlockSize,
    BlobIntraBlockPointer,
    BlobRecursivePointer,
    BlobSizeMismatch,
    // A record whose BLOB blocks never reached the disk whole, of an insert
    // whose header write never came.
    UnwrittenBlobData,
};

// What repair does about a finding.
enum class TRepairOutcome {
    Fixed,
    CannotBeFixed,
    FieldRemovedFromIndex,  // fixed by dropping the field from the key
    IndexRemoved,           // fixed by dropping the index
    StartingIndexFix,       // the indexes are rebuilt next
    RecordDeleted,          // fixed by deleting the record
};

// The moment now as log lines of maintenance runs give it.
std::string NowText();
// The first and last lines of a verification or repair of a table.
std::string RepairStartedText(bool verifyOnly, std::string_view tableName, std::string_view dateTime);
std::string RepairCompletedText(bool verifyOnly, std::string_view tableName, std::string_view dateTime);
// Where an error met while handling one physical record came from.
enum class TRecordPass { Verification, Repair, IndexRebuild };
// An error met while handling one physical record; the run goes on.
std::string RecordErrorText(TRecordPass pass, std::string_view message, int32_t recordNo, uint32_t recordID);
// Repair only: the indexes were rebuilt.
inline constexpr std::string_view kInvalidIndexesFixed = "Invalid indexes fixed";
// Undelete: the header's record count now counts the records made active again.
inline constexpr std::string_view kRecordCountAdjusted = "Record count adjusted to reflect undeleted records";

// A table's files that an interrupted move left under the names that keep
// old files (keptExtension, of the data file): the old table put back.
std::string MovedFilesRestoredText(std::string_view tableName, std::string_view keptExtension);
// What an interrupted delete of a table's backup files left: deleted too.
std::string IncompleteBackupDeletedText(std::string_view tableName, std::string_view backupExtension);
// A rename that stopped part-way, finished by the next open.
std::string RenameFinishedText(std::string_view fromName, std::string_view toName);
// Files an operation that stopped left under names of its own (leftoverName,
// of one of them), which no table needs: deleted.
std::string LeftoverFilesDeletedText(std::string_view tableName, std::string_view leftoverName);
// The files a drop that stopped left of the table it had begun to delete: deleted.
std::string DropFinishedText(std::string_view tableName);
// The record count a write that stopped before its headers left: set to
// the rows the primary index holds.
std::string RecordCountCorrectedText(std::string_view tableName, uint32_t stale, uint32_t rows);
// A commit that a crash or a killed process stopped: its journal put the
// table back as it was before it.
std::string StoppedCommitRolledBackText(std::string_view tableName);
// A stopped commit that only a user who may write can put back, met by a
// user who may only read the table.
std::string StoppedCommitNeedsWriterText(std::string_view tableName);

// A finding that repair can fix only where the fix fits.
inline TRepairOutcome FixedWhen(bool fixable) {
    return fixable ? TRepairOutcome::Fixed : TRepairOutcome::CannotBeFixed;
}

// The findings of one verification or repair, each logged to the cursor as
// it is found.
class TRepairLog {
public:
    TRepairLog(const TStorageCursor& cursor, bool verifyOnly) : cursor_(cursor), verifyOnly_(verifyOnly) {}

    // Logs the finding with its values; true when the caller is to fix it now.
    bool Report(TRepairFinding finding, std::initializer_list<std::string_view> values = {},
                TRepairOutcome outcome = TRepairOutcome::Fixed);
    // Nothing was found.
    bool Clean() const { return clean_; }

private:
    const TStorageCursor& cursor_;
    const bool verifyOnly_;
    bool clean_ = true;
};

}  // namespace zeltra
