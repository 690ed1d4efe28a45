/*
 * Turns a table name from a statement into an open cursor, and keeps the joins and the row
 * condition that hang on that table. A name is first split into database and table, then the
 * database is opened, then the cursor on it; destruction goes the opposite way. Database uses are
 * counted, and the statement's own database is left out of that count both when opening and when
 * releasing. Server sessions identify a database by name, other sessions by directory, and the
 * locating and opening functions have to agree on which one they pass along. Joins link tables
 * into a graph, from which each table's level is derived.
 */
#include "engine/sql/select/source_table.h"

#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/target_database.h"
#include "engine/expr/evaluate/expression_evaluator.h"
#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/text/path_names.h"
#include "engine/sql/data_query.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"

namespace zeltra {

namespace {

// The directory part of a path: everything before its last "\" or ":", that
// delimiter included.
rtl::ShortString DirectoryPart(const rtl::ShortString& path) {
    const std::string_view text = path.view();
    const std::size_t last = text.find_last_of("\\:");
    // "sales\orders" gives "sales\", "c:orders" gives "c:", and a plain "orders" gives an empty
    // directory.
    return rtl::ShortString(last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1));
}

// A server's client names databases, never places: a path that leaves the
// server's databases (from the root, a drive, or up through "..") is refused
// before any file is opened.
void CheckServerDatabasePath(const rtl::ShortString& directory) {
    const std::string_view text = directory.view();
    const bool absolute = text.starts_with('\\') || text.find(':') != std::string_view::npos;
    bool climbs = false;
    // The path is tested part by part, and only a part that is exactly ".." climbs: "a\..\b" is
    // refused, "a..b" is not. Only "\" separates parts, so the delimiters must be normalized
    // beforehand, as LocateTable does.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\\', start), text.size());
        if (text.substr(start, end - start) == "..") climbs = true;
        start = end + 1;
    }
    if (absolute || climbs) GetDataEngine().RaiseError(ZELTRA_REMOTEINVDB, {.DatabaseName = directory});
}

rtl::ShortString DatabaseOfPath(const rtl::ShortString& directory, bool serverSession) {
    if (serverSession) {
        CheckServerDatabasePath(directory);
        return TrimPathDelimiters(directory);
    }
    if (IsInMemoryDirectory(directory)) return rtl::ShortString(kInMemoryDirectoryName);
    return RemoveTrailingDelimiters(directory);
}

// Returns the same form as DatabaseOfPath for each kind of session, so OpenDatabaseUse can treat
// both results alike.
rtl::ShortString DatabaseOfStatement(const TDataDirectory& database, bool serverSession) {
    if (serverSession) return database.DatabaseName();
    if (database.IsInMemory()) return rtl::ShortString(kInMemoryDirectoryName);
    return database.Directory();
}

int CompareUnsigned(uint16_t a, uint16_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

// ---- The table ---------------------------------------------------------------------------------

TSourceTable::TSourceTable(TDataQuery& query) : Query(query) {}

TSourceTable::~TSourceTable() {
    // The joins refer to other source tables and go first. The cursor was built on the database
    // and must be gone before that is released.
    Joins.clear();
    if (Cursor) {
        try {
            Cursor->CloseCursor(true);
        } catch (const std::exception&) {
            // A cursor that cannot close is freed all the same.
        }
        Cursor.reset();
    }
    ReleaseTableDatabase(Query, Database);
}

TTableLocation LocateTable(const TDataQuery& query, const rtl::ShortString& name) {
    const rtl::ShortString normalized = NormalizePathDelimiters(name);
    const TDataDirectory& database = query.GetDatabase();
    const bool serverSession = database.Session().IsServerSession();
    return {.DatabaseName = IsPathName(normalized) ? DatabaseOfPath(DirectoryPart(normalized), serverSession)
                                                   : DatabaseOfStatement(database, serverSession),
            .TableName = ExtractFileBaseName(normalized, GetDataEngine().TableDataExtension)};
}

// Pair each call with ReleaseTableDatabase, which recognises the statement's own database by the
// same address test. If the two tests differed, a use would be closed twice or never.
TDataDirectory& OpenTableDatabase(const TDataQuery& query, const rtl::ShortString& databaseName,
                                  uint32_t right) {
    return WithoutStatementUse(query, OpenDatabaseUse(query, databaseName, right));
}

TDataDirectory& WithoutStatementUse(const TDataQuery& query, TDataDirectory& database) {
    // The statement takes no use of the database it is registered with, so
    // that closing that database frees the statement.
    if (&database == &query.GetDatabase()) database.Session().CloseDataDirectory(&database);
    return database;
}

void ReleaseTableDatabase(const TDataQuery& query, TDataDirectory* database) {
    if (database != nullptr && database != &query.GetDatabase())
        database->Session().CloseDataDirectory(database);
}

// The caller owns the use this takes. The right is passed on only in a server session; elsewhere
// it has no effect.
TDataDirectory& OpenDatabaseUse(const TDataQuery& query, const rtl::ShortString& databaseName,
                                uint32_t right) {
    const TDataDirectory& statementDatabase = query.GetDatabase();
    TDataSession& session = statementDatabase.Session();
    const bool keepTablesOpen = statementDatabase.KeepTablesOpen;
    if (session.IsServerSession()) return OpenServedDatabaseUse(session, databaseName, keepTablesOpen, right);
    if (IsInMemoryDirectory(databaseName)) {
        rtl::ShortString directory;
        session.DoGetDatabaseDirectory(databaseName, directory);
        return session.OpenDataDirectory(databaseName, directory, keepTablesOpen, false);
    }
    // Keyed by its directory: the statement's own database is found again.
    return session.OpenDataDirectory(statementDatabase.DatabaseName(), databaseName, keepTablesOpen, false);
}

void TSourceTable::SetTableName(const rtl::ShortString& name) {
    // Once a cursor exists the name is fixed, and later calls are ignored.
    if (Cursor) return;
    const rtl::ShortString normalized = NormalizePathDelimiters(name);
    if (normalized == givenName_) return;
    // Locating can raise an error, so it comes before any member changes: a refused path leaves
    // the table as it was.
    const TTableLocation location = LocateTable(Query, normalized);
    DatabaseName = location.DatabaseName;
    givenName_ = normalized;
    TableName = location.TableName;
    // An alias that is already set wins over the table name.
    if (Alias.empty()) Alias = TableName;
}

void TSourceTable::OpenDatabase() {
    Database = &OpenTableDatabase(Query, DatabaseName, databaseright::Read);
}

void TSourceTable::Open(bool writable) {
    // Each OpenDatabase call takes a use while the destructor releases just one, so a database
    // opened ahead of time is kept.
    if (Database == nullptr) OpenDatabase();
    Cursor = std::make_unique<TDataCursor>(*Database, false);
    Cursor->SetTableName(TableName);
    Cursor->ReadOnly = !writable;
    Cursor->Exclusive = Exclusive;
    Cursor->SourceCursor = true;
    Cursor->OpenCursor();
    // The old buffer may not fit the new cursor's record size, so AllocRecordBuffer has to be
    // called again after opening.
    RecordBuffer.clear();
}

int16_t TSourceTable::GetFieldNumber(std::string_view name) const {
    return Cursor->GetStoredFieldNumber(name);
}

// Needs the cursor. The pointer holds until the next call or the next Open.
uint8_t* TSourceTable::AllocRecordBuffer() {
    RecordBuffer.assign(Cursor->RecordSize(), 0);
    return RecordBuffer.data();
}

// ---- Join steps and the row condition ----------------------------------------------------------------

void TSourceTable::AddJoin(uint8_t kind, ExpressionHolder condition, TSourceTable& right) {
    for (const auto& join : Joins) {
        if (&join->Right != &right) continue;
        // A join of the same kind takes the condition in, and so does a Cartesian one, whatever
        // the new kind. Otherwise the same right table gets a second join, so one pair of tables
        // can have several.
        if (join->Kind != kind && join->Kind != joinkind::Cartesian) continue;
        join->MergeCondition(kind, std::move(condition));
        return;
    }
    Joins.push_back(std::make_unique<TJoin>(*this, right, std::move(condition), kind));
}

bool TSourceTable::HasJoin(uint8_t kind, const TSourceTable& right) const {
    return std::ranges::any_of(
        Joins, [&](const auto& join) { return join->Kind == kind && &join->Right == &right; });
}

// The caller sets the starting table's Level. From level 0, a join to B and from B to C gives B 1
// and C 2. A table reached by two paths keeps the level of the last visit, and the recursion needs
// joins that do not lead back in a circle. Cartesian joins pass no level on.
void TSourceTable::SetJoinLevels() {
    for (const auto& join : Joins) {
        if (join->Kind == joinkind::Cartesian) continue;
        join->Right.Level = static_cast<uint16_t>(Level + 1);
        join->Right.SetJoinLevels();
    }
}

void TSourceTable::AddCondition(ExpressionHolder condition) {
    // CombineWithAnd works on the bare root pointer and may replace it, so ownership is given up
    // first and taken back with the resulting root.
    TExpToken* root = Condition.release();
    CombineWithAnd(root, condition.release());
    Condition.reset(root);
}

bool TSourceTable::EvaluateCondition() {
    // Condition is dereferenced unchecked: call this only for a table that has one.
    return Query.EvaluateSourceCondition(*Condition);
}

int CompareSourcePositions(const TSourceTable& a, const TSourceTable& b) {
    return CompareUnsigned(a.FromPosition, b.FromPosition);
}

// Two tables joined directly to the same one share a level and compare equal, so an order among
// them needs a second criterion such as CompareSourcePositions.
int CompareSourceJoinOrder(const TSourceTable& a, const TSourceTable& b) {
    return CompareUnsigned(a.Level, b.Level);
}

}  // namespace zeltra
