/*
 * Builds the log lines for verification, repair and recovery of a table's files, and logs findings
 * to the cursor. TRepairLog::Report picks a text by the finding's enum value, fills in its values
 * in order, adds an ending for the outcome when repairing, and tells the caller whether to make
 * the fix. The finding, outcome and pass texts are indexed directly by enum value, so their order
 * must follow the enum declarations. The free functions only return their lines and leave logging
 * to the caller.
 */
#include "engine/storage/files/repair_messages.h"

#include <string>

#include "engine/storage/storage_cursor.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_format.h"

namespace zeltra {
namespace {

// In the order of TRepairFinding; each %s takes the next value.
constexpr std::string_view kTexts[] = {
    "Invalid field name (blank) for field # %s in table header",
    "Invalid field name (first character) for field %s in table header",
    "Invalid field name (too long) for field %s in table header",
    "Invalid field name (duplicate) for field %s in table header",
    "Invalid field data type (Unknown) for field %s in table header",
    "Invalid field length for field %s in table header (%s)",
    "Invalid field length for field %s in table header",
    "Invalid default value for field %s in table header",
    "Invalid minimum value for field %s in table header",
    "Invalid maximum value for field %s in table header",
    "Invalid field decimals for field %s in table header",
    "Invalid field offset for field %s in table header",
    "Invalid field number for field %s in table header",
    "Invalid physical record length in table header",
    "Physical records not aligned on even record size boundaries",
    "Physical record count not correct",
    "Invalid next free record pointer",
    "Invalid BLOB field count in table header",
    "Invalid free index page pointer",
    "Invalid index name for index %s",
    "Invalid index name (too long) for index %s",
    "Duplicate index name for index %s",
    "Invalid primary index definition",
    "Invalid field number %s in index %s",
    "Invalid key size of %s for index %s",
    "Invalid key field count of %s for index %s",
    "Invalid root page pointer for index %s",
    "Invalid data root page pointer for index %s",
    "Invalid index definition for index %s",
    "BLOB blocks not aligned on even block size boundaries",
    "Physical BLOB block count not correct",
    "Invalid free BLOB block pointer in header",
    "Record ID %s for physical record # %s is invalid",
    "Checksum for physical record # %s (logical record ID of %s) is invalid and the data is most likely "
    "corrupted",
    "Indexes do not match record data and are invalid",
    "Invalid next available record ID of %s",
    "Invalid next available auto-increment value of %s",
    "Invalid total record count of %s",
    "Error rebuilding index keys for physical record # %s (logical record ID of %s)",
    "Invalid or corrupt text indexing parameters in index",
    "Invalid BLOB offset into BLOB file for physical record # %s (logical record ID of %s)",
    "Invalid BLOB offset in BLOB file for physical record # %s (logical record ID of %s)",
    "Invalid block size in BLOB file for physical record # %s (logical record ID of %s)",
    "Invalid intra-block pointer in BLOB file for physical record # %s (logical record ID of %s)",
    "Recursive intra-block pointer in BLOB file for physical record # %s (logical record ID of %s)",
    "BLOB size mismatch in BLOB file for physical record # %s (logical record ID of %s)",
    "BLOB data of an unfinished insert missing for physical record # %s (logical record ID of %s)",
};
// Catches a text added or dropped without its enumerator, as long as UnwrittenBlobData stays the
// last one. Two texts in swapped order still compile, and each finding would then log the other's
// line.
static_assert(std::size(kTexts) == static_cast<std::size_t>(TRepairFinding::UnwrittenBlobData) + 1);

// Findings whose line reads differently when repair writes it.
struct TRepairedText {
    TRepairFinding Finding;
    std::string_view Text;
};
// Looked up by finding rather than by position, so entries may stand in any order. The text here
// differs from the verification text only in having no space before the bracket.
constexpr TRepairedText kRepairedTexts[] = {
    {TRepairFinding::BlobReference,
     "Invalid BLOB offset into BLOB file for physical record # %s(logical record ID of %s)"},
};

// In the order of TRepairOutcome.
constexpr std::string_view kEndings[] = {
    ", error fixed",
    ", error cannot be fixed",
    ", error fixed and field removed from index",
    ", error fixed and index removed",
    ", starting to fix indexes",
    ", error fixed but physical record deleted",
};
// Holds only while RecordDeleted is the last outcome; a new outcome needs its ending at the same
// position.
static_assert(std::size(kEndings) == static_cast<std::size_t>(TRepairOutcome::RecordDeleted) + 1);

// A repair run looks for its own wording first and falls back to the shared text, so a finding
// without an entry in kRepairedTexts reads the same in both modes.
std::string_view TextOf(TRepairFinding finding, bool verifyOnly) {
    if (!verifyOnly)
        for (const TRepairedText& repaired : kRepairedTexts)
            if (repaired.Finding == finding) return repaired.Text;
    return kTexts[static_cast<std::size_t>(finding)];
}

// The finding's line with its values in order.
std::string FindingText(TRepairFinding finding, bool verifyOnly,
                        std::initializer_list<std::string_view> values) {
    // For KeySize with the values 12 and ByName, "Invalid key size of %s for index %s" becomes
    // "Invalid key size of 12 for index ByName".
    const std::string_view text = TextOf(finding, verifyOnly);
    std::string line;
    const auto* value = values.begin();
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        // Near the end of the text compare sees fewer than two characters and simply does not
        // match. Once the values run out, a remaining %s is copied as it stands; surplus values
        // are ignored.
        if (text.compare(pos, 2, "%s") == 0 && value != values.end()) {
            // The value goes straight into the line and is not scanned again, so a table or field
            // name that itself contains %s comes out unchanged and takes no other value.
            line += *value++;
            // Steps over the s of the placeholder; the loop's own increment steps over the percent
            // sign.
            ++pos;
        } else {
            line += text[pos];
        }
    }
    return line;
}

// The when argument brings its own trailing space, as in "started at ", because the date follows
// it directly.
std::string TableLine(bool verifyOnly, std::string_view tableName, std::string_view when,
                      std::string_view dateTime) {
    std::string line = verifyOnly ? "Verification of table " : "Repair of table ";
    line += tableName;
    line += " ";
    line += when;
    line += dateTime;
    return line;
}

}  // namespace

std::string NowText() {
    return rtl::FormatDateTime("c", rtl::Now(), rtl::DefaultFormatSettings());
}

// The time is passed in, not read here, so the line depends on its arguments alone.
std::string RepairStartedText(bool verifyOnly, std::string_view tableName, std::string_view dateTime) {
    return TableLine(verifyOnly, tableName, "started at ", dateTime);
}

std::string RepairCompletedText(bool verifyOnly, std::string_view tableName, std::string_view dateTime) {
    return TableLine(verifyOnly, tableName, "completed at ", dateTime);
}

// Verification of record 7 with RecordID 12 and the message "x" gives: Unexpected error 'x' during
// verification for physical record # 7 (logical record ID of 12), continuing with verification.
std::string RecordErrorText(TRecordPass pass, std::string_view message, int32_t recordNo, uint32_t recordID) {
    constexpr std::string_view kDuring[] = {" during verification", " during repair",
                                            " during rebuild of index keys"};
    std::string line = "Unexpected error '";
    line += message;
    line += "'";
    // No assertion ties this array to TRecordPass: a new pass needs its phrase added at the
    // matching position, or the index reads past the end.
    line += kDuring[static_cast<std::size_t>(pass)];
    line += " for physical record # " + std::to_string(recordNo) + " (logical record ID of " +
            std::to_string(recordID) + "), ";
    // A failure while rebuilding index keys counts as part of a repair, so IndexRebuild ends with
    // the repair wording too.
    line += pass == TRecordPass::Verification ? "continuing with verification" : "continuing with repair";
    return line;
}

std::string MovedFilesRestoredText(std::string_view tableName, std::string_view keptExtension) {
    // The views are turned into strings first because a string and a string_view cannot portably
    // be joined with the plus operator.
    return "Files of table " + std::string(tableName) + " found under " + std::string(keptExtension) +
           " after an interrupted move, table put back from them";
}

std::string IncompleteBackupDeletedText(std::string_view tableName, std::string_view backupExtension) {
    return "Incomplete backup files of table " + std::string(tableName) + " (" +
           std::string(backupExtension) + ") deleted";
}

std::string RenameFinishedText(std::string_view fromName, std::string_view toName) {
    return "Files of table " + std::string(fromName) + " found under the names of " + std::string(toName) +
           " after an interrupted rename, rename finished";
}

std::string LeftoverFilesDeletedText(std::string_view tableName, std::string_view leftoverName) {
    return "Files of table " + std::string(tableName) + " left under " + std::string(leftoverName) +
           " by an interrupted operation deleted";
}

std::string DropFinishedText(std::string_view tableName) {
    return "Files of table " + std::string(tableName) + " left by an interrupted drop deleted";
}

std::string RecordCountCorrectedText(std::string_view tableName, uint32_t stale, uint32_t rows) {
    // A stale count of 10 with 12 rows found reads "corrected from 10 to 12"; swapping the two
    // arguments would compile and reverse the message.
    return "Record count of table " + std::string(tableName) + " corrected from " + std::to_string(stale) +
           " to " + std::to_string(rows) + " after an interrupted write";
}

std::string StoppedCommitRolledBackText(std::string_view tableName) {
    return "Interrupted commit of table " + std::string(tableName) + " rolled back from its journal";
}

// Unlike the lines around it, this one reports work still to be done: it tells the reader who has
// to open the table before the commit is put back.
std::string StoppedCommitNeedsWriterText(std::string_view tableName) {
    return "The table '" + std::string(tableName) +
           "' holds a commit that was cut off before it completed: a user who may write the table's files "
           "must open it once to put it back";
}

bool TRepairLog::Report(TRepairFinding finding, std::initializer_list<std::string_view> values,
                        TRepairOutcome outcome) {
    // Set in both modes and for every outcome, so after a repair that fixed everything Clean still
    // returns false: it tells whether anything was found, not whether anything is left.
    clean_ = false;
    std::string line = FindingText(finding, verifyOnly_, values);
    // The outcome shows only in a repair's line. It is logged before the caller acts, so "error
    // fixed" announces a fix the caller still has to make.
    if (!verifyOnly_) line += kEndings[static_cast<std::size_t>(outcome)];
    cursor_.DoLogMessage(line);
    // Verification gets false whatever the outcome, so a caller that fixes only on true changes
    // nothing then. In a repair, only CannotBeFixed gives false; RecordDeleted or
    // StartingIndexFix, for example, gives true.
    return !verifyOnly_ && outcome != TRepairOutcome::CannotBeFixed;
}

}  // namespace zeltra
