/*
 * Holds the message texts as compile-time views of literals; being inline, each is one object
 * however many sources include it. Some are captions or whole sentences, others are fragments to
 * be joined, so leading spaces, missing full stops and letter case are part of how they fit
 * together. Code that joins a view to a std::string with + converts it first, as the preference's
 * save notice does with kParagraph.
 */
#pragma once
// The texts of the records and data modules, word for word, in one place.
// Two are mended: the connection-limit text ("Too many") and the caption of
// the data-folder dialog's list of missing files.
#include <cstdint>
#include <string_view>

namespace holvane::msg {

inline constexpr int32_t kRecordHelpContext = 7100;
// Two carriage returns without a line feed. The preference's save notice puts them between the
// engine's error text and "The record was NOT saved."
inline constexpr std::string_view kParagraph = "\r\r";

// ---- Record base -------------------------------------------------------------
inline constexpr std::string_view kInternalError = "Internal error.";
// Differs from kInternalError only by the missing full stop, so exchanging the two changes the
// text shown.
inline constexpr std::string_view kInternalErrorNoStop = "Internal error";
inline constexpr std::string_view kNoDataSetName = "The DataSet name for this record was not initialized.";
// The leading space lets this text and the next follow straight after a finished sentence.
inline constexpr std::string_view kNotLocked = " The record has not been locked.";
inline constexpr std::string_view kNotUnlocked = " The record has not been unlocked.";
inline constexpr std::string_view kSaveError = "Record save error";
inline constexpr std::string_view kDeleteError = "Record delete error";
inline constexpr std::string_view kRestoreError = "Record restore error";
inline constexpr std::string_view kLockError = "Record lock error";
inline constexpr std::string_view kUnlockError = "Record unlock error";
inline constexpr std::string_view kUnlockedByOther = "The record has been unlocked by another user.";
// No leading space here, so text placed before it must bring its own separator.
inline constexpr std::string_view kSelectAgain = "Please select the record again to enter your changes.";
// Lower case and no full stop: a phrase for the middle of a sentence, as is kUnknownUser, which
// carries its own article.
inline constexpr std::string_view kAnotherUser = "another user";
inline constexpr std::string_view kUnknownUser = "an Unknown User";
inline constexpr std::string_view kNullText = "(null)";

// ---- Main data module ------------------------------------------------------------
inline constexpr std::string_view kTempFolderError = "Temp data folder error";
inline constexpr std::string_view kVersionError = "Incorrect Holvane Database version";
inline constexpr std::string_view kServerConnectionError = "Data server connection error";
inline constexpr std::string_view kTooManyConnections =
    "Too many connections have been made to the Remote Server";
inline constexpr std::string_view kCorruption = "Data file corruption";
inline constexpr std::string_view kAccessError = "Data file access error";
inline constexpr std::string_view kMissingFile = "Missing data file";
inline constexpr std::string_view kMissingFileText =
    "At least one of your data files is missing from the selected folder.";
inline constexpr std::string_view kAttemptingRepair =
    "At least one of your data files was corrupted.  Attempting to repair your data files.";
inline constexpr std::string_view kDataFilesNotFound = "Data files not found";
inline constexpr std::string_view kSelectionRequired = "Selection required";
inline constexpr std::string_view kSelectFolder = "Please select a folder for the Holvane data files.";

// ---- Table repair ------------------------------------------------------------------
inline constexpr std::string_view kCorruptionError = "Data file corruption error";
inline constexpr std::string_view kRepairError = "Data file repair error";
inline constexpr std::string_view kRepairSucceeded = "Repair succeeded";
// The two literals are joined as they stand: without the space after "all of" the text would read
// "ofyour".
inline constexpr std::string_view kRepairSucceededText =
    "The data file was successfully repaired but some data may have been lost.  Please verify that all of "
    "your information is still present.";
inline constexpr std::string_view kRestoreFromBackup =
    "Please restore the data files from your backup copy and start Holvane again.";
inline constexpr std::string_view kRowsLost = "Rows lost in repair";
inline constexpr std::string_view kEmployeeNamesFix = "Failed to fix Employee name fields.";

// ---- Deleted records -----------------------------------------------------------------
inline constexpr std::string_view kDeletedFileError = "Deleted record file error";

}  // namespace holvane::msg
