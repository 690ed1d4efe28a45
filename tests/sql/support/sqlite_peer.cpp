/*
 * Builds the test tables in an in-memory SQLite database, runs statements there and hands back
 * rows as text cells. Load creates, indexes and fills the tables and Drop removes them, which must
 * happen before tables of the same names are loaded again. Execute reports an SQL error inside its
 * result, so that a run can compare errors too; ExecuteOrThrow turns the same error into an
 * exception for set-up work that has to succeed.
 */
#include "sql/support/sqlite_peer.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace zeltra::difftest {

namespace {

// Lives in memory that SQLite allocates filled with zero bytes and frees itself, so no constructor
// or destructor runs; the members must stay plain numbers for which zero bytes mean 0.
struct TDeviation {
    double Sum = 0;
    double Squares = 0;
    int64_t Count = 0;
};

void DeviationStep(sqlite3_context* context, int, sqlite3_value** values) {
    auto* state = static_cast<TDeviation*>(sqlite3_aggregate_context(context, sizeof(TDeviation)));
    // The state is null when SQLite runs out of memory. NULL values are left out of the sums and
    // the count.
    if (state == nullptr || sqlite3_value_type(values[0]) == SQLITE_NULL) return;
    const double value = sqlite3_value_double(values[0]);
    state->Sum += value;
    state->Squares += value * value;
    ++state->Count;
}

void DeviationFinal(sqlite3_context* context) {
    // Size 0 asks for the existing state without allocating one, so it is null when no row was
    // stepped. That case and a group of NULLs alone both give NULL.
    auto* state = static_cast<TDeviation*>(sqlite3_aggregate_context(context, 0));
    if (state == nullptr || state->Count == 0) return sqlite3_result_null(context);
    if (state->Count == 1) return sqlite3_result_double(context, 0);
    const double n = static_cast<double>(state->Count);
    // For 2, 4 and 6 the sum is 12 and the squares add up to 56: (56 - 144 / 3) / 2 is 4, so the
    // deviation is 2. One value was answered above, as n - 1 would be 0.
    const double variance = (state->Squares - state->Sum * state->Sum / n) / (n - 1);
    // Rounding can push the variance of nearly equal values just below 0, where sqrt would give
    // NaN.
    sqlite3_result_double(context, variance <= 0 ? 0 : std::sqrt(variance));
}

const char* SqliteType(TKind kind) {
    switch (kind) {
        case TKind::Integer:
        case TKind::Boolean:
            return "INTEGER";
        case TKind::Float:
            return "REAL";
        default:
            return "TEXT";
    }
}

// The type of the stored value decides, not the declared type of the column.
TCell CellOf(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_INTEGER:
            return std::to_string(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT: {
            char text[32];
            // 17 significant digits are enough to tell any two doubles apart, and the longest such
            // text fits in 32 bytes.
            std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(statement, column));
            return text;
        }
        default:
            return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    }
}

}  // namespace

TSqlitePeer::TSqlitePeer() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("SQLite: cannot open");
    // SQLite's LIKE ignores the case of ASCII letters unless this is set on the connection.
    ExecuteOrThrow("PRAGMA case_sensitive_like = ON");
    sqlite3_create_function(db_, "STDDEV", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                            DeviationStep, DeviationFinal);
}

TSqlitePeer::~TSqlitePeer() {
    sqlite3_close(db_);
}

// Only the first statement in sql is run. If a step fails, the rows read up to then stay in the
// result beside the error.
TSideResult TSqlitePeer::Execute(const std::string& sql) {
    TSideResult result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        result.Error = sqlite3_errmsg(db_);
        return result;
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        TCellRow& row = result.Rows.emplace_back();
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            row.push_back(CellOf(statement, column));
    }
    if (step != SQLITE_DONE) result.Error = sqlite3_errmsg(db_);
    // The error text is taken before this call, as later calls on the connection may overwrite it.
    sqlite3_finalize(statement);
    // SQLite counts the rows of the latest INSERT, UPDATE or DELETE, so a SELECT leaves the
    // earlier number standing.
    result.RowsAffected = sqlite3_changes64(db_);
    return result;
}

void TSqlitePeer::ExecuteOrThrow(const std::string& sql) {
    if (const TSideResult result = Execute(sql); result.Error)
        throw std::runtime_error("SQLite: " + *result.Error + " in " + sql);
}

// The tables share the columns of kColumns, among them id, the primary key. The insert gets one
// placeholder per column and is prepared once the table exists, then run again for each row.
void TSqlitePeer::Load(const TDatabase& database) {
    for (const TTable& table : database.Tables) {
        std::string create = "CREATE TABLE " + table.Name + " (";
        std::string insert = "INSERT INTO " + table.Name + " VALUES (";
        for (std::size_t c = 0; c < std::size(kColumns); ++c) {
            create += std::string(c == 0 ? "" : ", ") + kColumns[c].Name + " " + SqliteType(kColumns[c].Kind);
            insert += c == 0 ? "?" : ", ?";
        }
        ExecuteOrThrow(create + ", PRIMARY KEY (id))");
        for (const TIndex& index : table.Indexes) {
            std::string fields;
            for (const std::string& field : index.Columns) fields += (fields.empty() ? "" : ", ") + field;
            ExecuteOrThrow("CREATE INDEX " + index.Name + " ON " + table.Name + " (" + fields + ")");
        }
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &statement, nullptr);
        for (const TCellRow& row : table.Rows) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                // SQLite numbers parameters from 1. Resetting a statement keeps its bindings, so a
                // row needs a cell for each column, or the value of the row before would be
                // inserted again.
                const int parameter = static_cast<int>(c) + 1;
                if (!row[c])
                    sqlite3_bind_null(statement, parameter);
                else if (kColumns[c].Kind == TKind::Integer || kColumns[c].Kind == TKind::Boolean)
                    sqlite3_bind_int64(statement, parameter, std::stoll(*row[c]));
                else if (kColumns[c].Kind == TKind::Float)
                    sqlite3_bind_double(statement, parameter, std::stod(*row[c]));
                else
                    sqlite3_bind_text(statement, parameter, row[c]->c_str(), -1, SQLITE_TRANSIENT);
            }
            if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error("SQLite: a row was refused");
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
    }
}

void TSqlitePeer::Drop(const TDatabase& database) {
    // Dropping a table also drops its indexes.
    for (const TTable& table : database.Tables) ExecuteOrThrow("DROP TABLE " + table.Name);
}

TSideResult TSqlitePeer::Run(const TStatement& statement) {
    return Execute(statement.Text.Theirs);
}

std::vector<TCellRow> TSqlitePeer::TableRows(const std::string& table) {
    // No order is asked for, so the rows come in whatever order SQLite reads them.
    return Execute("SELECT * FROM " + table).Rows;
}

}  // namespace zeltra::difftest
