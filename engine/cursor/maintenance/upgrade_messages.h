/*
 * Builds each message as a new std::string, copying the caller's text into it; nothing is logged
 * or kept here. Lines that state a version number all get it from CurrentVersion, the done lines
 * by way of UpgradedTo, so they agree with kCurrentTableVersion.
 */
#pragma once
// The lines an upgrade writes to the cursor's log and the names of its
// steps, word for word. Table names the table as the cursor names it.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundation/core/data_engine.h"

namespace zeltra::upgradetext {

inline std::string CurrentVersion() {
    return TDataEngine::GetTableVersionText(kCurrentTableVersion).str();
}
// The tail shared by the done lines. It brings its own leading space, so callers append it
// straight after the table name.
inline std::string UpgradedTo() {
    return " upgraded to latest table version " + CurrentVersion();
}

inline std::string AlreadyCurrent(std::string_view table) {
    return std::string(table) + " is already at the highest table version of " + CurrentVersion() +
           ", upgrade aborted";
}
inline std::string AlreadyNewer(std::string_view table) {
    return std::string(table) +
           " is already at a higher table version then the current engine version, upgrade aborted";
}
// The time arrives as finished text and is appended unchanged; the caller chooses its format.
inline std::string Started(std::string_view table, std::string_view when) {
    return "Upgrade of table " + std::string(table) + " to version " + CurrentVersion() + " started at " +
           std::string(when);
}
inline std::string Completed(std::string_view table, std::string_view when) {
    return "Upgrade of table " + std::string(table) + " to version " + CurrentVersion() + " completed at " +
           std::string(when);
}
// Only words the rename, which the caller carries out. The new name is the old one behind an
// underscore: Foo is reported as changed to '_Foo', so pass the name without the underscore.
inline std::string ReservedFieldName(std::string_view oldName) {
    return "Field name '" + std::string(oldName) + "' is a reserved field name and has been changed to '_" +
           std::string(oldName) + "'";
}

inline std::string FieldDefinitionsStep(std::string_view table) {
    return "Upgrading field definitions for " + std::string(table);
}
inline std::string FieldDefinitionsDone(std::string_view table) {
    return "Field definitions of " + std::string(table) + UpgradedTo();
}
inline std::string RecordsStep(std::string_view table) {
    return "Upgrading records for " + std::string(table);
}
// The noun stays plural for any count, so one record reads "1 records of".
inline std::string RecordsDone(int32_t count, std::string_view table) {
    return std::to_string(count) + " records of " + std::string(table) + UpgradedTo();
}
inline std::string IndexDefinitionsStep(std::string_view table) {
    return "Upgrading index definitions for " + std::string(table);
}
inline std::string IndexDefinitionsDone(std::string_view table) {
    return "Index definitions of " + std::string(table) + UpgradedTo();
}
// Unlike the other done lines, this one has no step name to go with it.
inline std::string BlobHeaderDone(std::string_view table) {
    return "BLOB header of " + std::string(table) + UpgradedTo();
}
inline std::string BlobBlocksStep(std::string_view table) {
    return "Upgrading BLOB blocks for " + std::string(table);
}
inline std::string BlobBlocksDone(int32_t count, std::string_view table) {
    return std::to_string(count) + " BLOB blocks of " + std::string(table) + UpgradedTo();
}

}  // namespace zeltra::upgradetext
