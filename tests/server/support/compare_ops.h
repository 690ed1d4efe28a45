// What one compare_session run works on, and the groups of operations a
// table of comparisons runs against it. Each group lives in a file of its
// own and answers "" for an operation that is not one of its own, so a new
// group is one more file and one more entry in the helper's list.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"

namespace comparetest {

struct TCompareSession {
    zeltra::TDataSession& Session;
    // A local run's databases are the folders below it; empty when served.
    std::string Root;
    // The folder of this helper, where the other processes it starts live.
    std::string HelperFolder;
    zeltra::TDataDirectory* Database = nullptr;
    std::unique_ptr<zeltra::TDataCursor> Cursor;
    std::map<std::string, std::vector<uint8_t>> Marks;
    // What the database's message callback reported during the last operation.
    std::vector<std::string> Log;
};

using TCompareOps = std::string (*)(TCompareSession& state, const std::string& op, std::istringstream& args);

// open, close, tables, transactions, passwords, backups (the last group: it
// answers "ok" to whatever no group knows).
std::string RunDatabaseOp(TCompareSession& state, const std::string& op, std::istringstream& args);
// Cursor open and close, navigation, blocks, bookmarks, another process's append.
std::string RunCursorOp(TCompareSession& state, const std::string& op, std::istringstream& args);
// Table creation, alteration, verify and repair, upgrade, optimise, copy,
// empty, rename, delete, text import and export, streams and indexes.
std::string RunMaintenanceOp(TCompareSession& state, const std::string& op, std::istringstream& args);
// Records, record blocks, locks, semaphores and BLOBs; a second client process.
std::string RunRecordOp(TCompareSession& state, const std::string& op, std::istringstream& args);
// Finds, locates, ranges and filters.
std::string RunFindOp(TCompareSession& state, const std::string& op, std::istringstream& args);
// SQL statements on the open database: rows, counts and plans.
std::string RunStatementOp(TCompareSession& state, const std::string& op, std::istringstream& args);
// A dataset over a table: its fields' display labels and origins.
std::string RunDatasetOp(TCompareSession& state, const std::string& op, std::istringstream& args);

std::string Hex(std::span<const uint8_t> bytes);
// Equal images print alike.
std::string Digest(std::span<const uint8_t> bytes);
// "recno slot count bof eof bookmark" of the open cursor.
std::string Position(const zeltra::TDataCursor& cursor);
std::vector<rtl::ShortString> SplitNames(const std::string& text);
std::string JoinSorted(std::vector<rtl::ShortString> names);

}  // namespace comparetest
