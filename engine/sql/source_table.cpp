/*
 * Turns a table's name as written in a statement into the table name, database and alias kept for
 * it, and orders such tables for lists. SetTableName normalises the delimiters first; the path
 * helpers then split the name and pick the database by whether the session is a server one. The
 * setters take effect only while no cursor exists, and the destructor closes the cursor when there
 * is one.
 */
#include "engine/sql/source_table.h"

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/path_names.h"
#include "engine/sql/data_query.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"

namespace zeltra {

namespace {

// The directory part of a path: everything before its last "\" or ":", that
// delimiter included.
rtl::ShortString DirectoryPart(const rtl::ShortString& path) {
    // Without a delimiter the part is empty; "data\orders.dat" gives "data\" and "C:orders" gives
    // "C:".
    const std::string_view text = path.view();
    const std::size_t last = text.find_last_of("\\:");
    return rtl::ShortString(last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1));
}

rtl::ShortString DatabaseOfPath(const rtl::ShortString& directory, bool serverSession) {
    if (serverSession) return TrimPathDelimiters(directory);
    if (IsInMemoryDirectory(directory)) return rtl::ShortString(kInMemoryDirectoryName);
    return RemoveTrailingDelimiters(directory);
}

// Takes its three cases in the order DatabaseOfPath does, so an in-memory table gets the same
// database name with or without a path.
rtl::ShortString DatabaseOfStatement(const TDataDirectory& database, bool serverSession) {
    if (serverSession) return database.DatabaseName();
    if (database.IsInMemory()) return rtl::ShortString(kInMemoryDirectoryName);
    return database.Directory();
}

int CompareUnsigned(uint16_t a, uint16_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

TSourceTable::TSourceTable(TDataQuery& query) : Query(query) {}

TSourceTable::~TSourceTable() {
    if (!Cursor) return;
    // A destructor is noexcept by default: an exception leaving it would end the process.
    try {
        Cursor->CloseCursor(true);
    } catch (const std::exception&) {
        // A cursor that cannot close is freed all the same.
    }
}

void TSourceTable::SetTableName(const rtl::ShortString& name) {
    if (Cursor) return;
    const rtl::ShortString normalized = NormalizePathDelimiters(name);
    if (normalized == givenName_) return;
    givenName_ = normalized;
    const TDataDirectory& database = Query.GetDatabase();
    const bool serverSession = database.Session().IsServerSession();
    TableName = ExtractFileBaseName(normalized, GetDataEngine().TableDataExtension);
    DatabaseName = IsPathName(normalized) ? DatabaseOfPath(DirectoryPart(normalized), serverSession)
                                          : DatabaseOfStatement(database, serverSession);
    // An alias already there stays, even one taken from an earlier name.
    if (Alias.empty()) Alias = TableName;
}

int CompareSourcePositions(const TSourceTable& a, const TSourceTable& b) {
    return CompareUnsigned(a.FromPosition, b.FromPosition);
}

// Level 0, the default, sorts before the driver table's 1.
int CompareSourceJoinOrder(const TSourceTable& a, const TSourceTable& b) {
    return CompareUnsigned(a.Level, b.Level);
}

}  // namespace zeltra
