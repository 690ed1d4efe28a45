/*
 * Runs the same SQL with the same typed parameters on the engine and on SQLite, and brings both
 * results to one text form for comparison. Prepare on either side gives a statement whose Execute
 * passes the parameters, reads the rows to the end and, given a capture, records the values in it.
 * TRowCapture gathers rows as strings, and its Digest sorts and hashes them, so the order of
 * delivery does not matter. On the engine's side HasResult and Digest look at the result of the
 * last Execute, so that call must come first.
 */
#include "versus_sqlite/sql_bench_sides.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/sql/query_statement.h"

namespace zeltra::versus {

namespace {

// The engine's day number of 1970-01-01.
constexpr int32_t kEngineDayOfEpoch = 719163;

// Parameter slots: a presence byte, then the value in its record form.
class TParamBuffer {
public:
    // std::visit picks the Add overload for the type each value holds, so a new alternative in
    // TSqlValue needs an overload here.
    explicit TParamBuffer(std::span<const TSqlValue> values) {
        for (const TSqlValue& value : values) std::visit([&](const auto& v) { Add(v); }, value);
    }
    TStatementParams Params() const { return {definitions_, buffer_, {}}; }

private:
    // The offset is taken before anything is appended and so points at the presence byte, while
    // the size counts the value alone. An integer followed by a double get offsets 0 and 5, and a
    // third slot would start at 14.
    void Slot(uint8_t type, const void* bytes, uint16_t size, bool present = true) {
        TFieldDefinition& definition = definitions_.emplace_back();
        definition.SetFieldType(type);
        definition.SetStorageSize(size);
        definition.SetOffset(static_cast<uint16_t>(buffer_.size()));
        buffer_.push_back(present ? 1 : 0);
        const auto* data = static_cast<const uint8_t*>(bytes);
        buffer_.insert(buffer_.end(), data, data + size);
    }
    // NULL has no type of its own here: it goes as an integer slot marked absent, with four zero
    // bytes to keep the slot's form.
    void Add(std::monostate) {
        const int32_t none = 0;
        Slot(fieldtype::Integer, &none, sizeof none, false);
    }
    // Integers are bound in 32 bits, so a parameter has to lie within the range of int32_t.
    void Add(int64_t value) {
        const auto number = static_cast<int32_t>(value);
        Slot(fieldtype::Integer, &number, sizeof number);
    }
    void Add(double value) { Slot(fieldtype::Float, &value, sizeof value); }
    // Shifts from days since 1970 to the engine's day numbers, for example 18631 to 737794;
    // CaptureValue takes the same constant off again.
    void Add(TDay day) {
        const int32_t stored = day.Days + kEngineDayOfEpoch;
        Slot(fieldtype::Date, &stored, sizeof stored);
    }
    // The size includes the terminating zero that c_str supplies.
    void Add(const std::string& text) {
        Slot(fieldtype::String, text.c_str(), static_cast<uint16_t>(text.size() + 1));
    }
    void Add(bool flag) {
        const int16_t value = flag ? 1 : 0;
        Slot(fieldtype::Boolean, &value, sizeof value);
    }

    std::vector<TFieldDefinition> definitions_;
    std::vector<uint8_t> buffer_;
};

// A value the engine delivered, in the form both engines share.
void CaptureValue(TRowCapture& capture, uint8_t type, const uint8_t* value) {
    // The argument serves only to choose T. memcpy is used because a value in a byte buffer need
    // not be aligned for its type.
    const auto read = [&]<typename T>(T) {
        T number;
        std::memcpy(&number, value, sizeof number);
        return number;
    };
    switch (type) {
        case fieldtype::String:
            capture.Text(reinterpret_cast<const char*>(value));
            return;
        case fieldtype::Date:
            // Dates become yyyy-mm-dd text, the form in which the SQLite side binds them.
            capture.Text(IsoDate(TDay{read(int32_t{}) - kEngineDayOfEpoch}));
            return;
        // Booleans are compared as the numbers 0 and 1, since SQLite holds them as integers.
        case fieldtype::Boolean:
        case fieldtype::SmallInt:
            capture.Number(read(int16_t{}));
            return;
        case fieldtype::Word:
            capture.Number(read(uint16_t{}));
            return;
        case fieldtype::Integer:
            capture.Number(read(int32_t{}));
            return;
        case fieldtype::LargeInt:
            capture.Number(static_cast<double>(read(int64_t{})));
            return;
        case fieldtype::Float:
            capture.Number(read(double{}));
            return;
        default:
            throw std::runtime_error("no comparable form for a value of field type " + std::to_string(type));
    }
}

class TOursPrepared final : public IPreparedSql {
public:
    TOursPrepared(TDataDirectory& database, const std::string& sql) : statement_(database) {
        statement_.Prepare(sql, 1, 1);
    }
    int64_t Execute(std::span<const TSqlValue> params, TRowCapture* capture) override {
        const TParamBuffer buffer(params);
        // The plan is written once, by the first execution; the others' go to a text of their own.
        const bool wantPlan = !planned_;
        statement_.Execute(result_, buffer.Params(), wantPlan, wantPlan ? plan_ : noPlan_, false, false,
                           false);
        planned_ = true;
        // A null result_ after execution means a statement without a result set, which is answered
        // with the affected rows instead.
        return result_ == nullptr ? statement_.RowsAffected() : ReadResult(*result_, capture);
    }

    bool HasResult() const override { return result_ != nullptr; }
    // result_ is dereferenced unchecked, so call this only after an execution for which HasResult
    // is true.
    TResultDigest Digest(std::span<const TSqlValue>) override {
        // The result of the last execution is still there: its own rows are compared.
        TRowCapture capture;
        ReadResult(*result_, &capture);
        return capture.Digest();
    }
    std::string Plan() override { return plan_; }

private:
    // Reads every row of the result from its start, every value by its type; the rows read.
    static int64_t ReadResult(TDataCursor& result, TRowCapture* capture) {
        std::vector<uint8_t> record(result.RecordSize());
        std::vector<uint8_t> value(1024);
        const auto fields = result.FieldDefs();
        int64_t rows = 0;
        // Going back to the start lets Digest read the rows again after Execute has already run
        // through them.
        result.SetToBegin();
        while (result.GetNextRecord(record.data()) == 0) {
            for (std::size_t n = 0; n < fields.size(); ++n) {
                // Hidden fields are left out of the capture but keep their place in the numbering,
                // so the field number below is always n + 1.
                if (fields[n].Hidden()) continue;
                bool isNull = false;
                // The value is fetched even without a capture, so that a plain run still does the
                // work of reading each column, as ReadSqliteRow does.
                result.GetFieldValue(static_cast<int16_t>(n + 1), record.data(), isNull, value.data());
                if (capture == nullptr) continue;
                if (isNull)
                    capture->Null();
                else
                    CaptureValue(*capture, fields[n].FieldType(), value.data());
            }
            if (capture != nullptr) capture->EndRow();
            ++rows;
        }
        return rows;
    }

    TQueryStatement statement_;
    TDataCursor* result_ = nullptr;
    bool planned_ = false;
    std::string plan_;
    std::string noPlan_;
};

// Reads every column of the row by its type, as a caller would.
void ReadSqliteRow(sqlite3_stmt* statement, TRowCapture* capture) {
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
        switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER: {
                const sqlite3_int64 number = sqlite3_column_int64(statement, column);
                // Both numeric types go through double, so an integer 5 and a float 5.0 give the
                // same text.
                if (capture != nullptr) capture->Number(static_cast<double>(number));
                break;
            }
            case SQLITE_FLOAT: {
                const double number = sqlite3_column_double(statement, column);
                if (capture != nullptr) capture->Number(number);
                break;
            }
            case SQLITE_NULL:
                if (capture != nullptr) capture->Null();
                break;
            default: {
                // Text first, then its size: the text call may convert the value, and the byte
                // count has to belong to the converted form.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                const int size = sqlite3_column_bytes(statement, column);
                if (capture != nullptr) capture->Text(std::string_view(text, static_cast<std::size_t>(size)));
            }
        }
    }
    if (capture != nullptr) capture->EndRow();
}

class TSqlitePrepared final : public IPreparedSql {
public:
    TSqlitePrepared(TSqliteConnection& connection, const std::string& sql)
        : connection_(connection), sql_(sql), statement_(connection, sql) {}
    int64_t Execute(std::span<const TSqlValue> params, TRowCapture* capture) override {
        sqlite3_stmt* statement = statement_.Handle();
        // SQLite numbers parameters from 1, though its result columns count from 0.
        for (std::size_t n = 0; n < params.size(); ++n) Bind(statement, static_cast<int>(n + 1), params[n]);
        int64_t rows = 0;
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            ReadSqliteRow(statement, capture);
            ++rows;
        }
        // The reset comes before the check, so the statement is ready for new bindings whatever
        // the outcome; code still holds the result of the last step.
        sqlite3_reset(statement);
        connection_.Check(code, SQLITE_DONE);
        // A statement without columns returns no rows, so the count of changed rows stands in for
        // them.
        return sqlite3_column_count(statement) == 0 ? sqlite3_changes64(connection_.Handle()) : rows;
    }
    bool HasResult() const override { return sqlite3_column_count(statement_.Handle()) > 0; }
    // Because the statement is executed again, this suits queries only: an INSERT would add its
    // rows a second time.
    TResultDigest Digest(std::span<const TSqlValue> params) override {
        // A result is gone once read: the statement runs again for its rows.
        TRowCapture capture;
        Execute(params, &capture);
        return capture.Digest();
    }
    std::string Plan() override {
        TSqliteStatement explain(connection_, "EXPLAIN QUERY PLAN " + sql_);
        std::string plan;
        int code;
        // Columns: id, parent, unused, detail.
        while ((code = sqlite3_step(explain.Handle())) == SQLITE_ROW)
            plan += std::string(plan.empty() ? "" : "\n") +
                    reinterpret_cast<const char*>(sqlite3_column_text(explain.Handle(), 3));
        connection_.Check(code, SQLITE_DONE);
        return plan;
    }

private:
    // SQLITE_TRANSIENT makes SQLite copy the text at once. For a date this is essential, as the
    // string from IsoDate is gone when the bind call ends. The empty alternative falls through to
    // NULL.
    static void Bind(sqlite3_stmt* statement, int n, const TSqlValue& value) {
        if (const auto* number = std::get_if<int64_t>(&value))
            sqlite3_bind_int64(statement, n, *number);
        else if (const auto* real = std::get_if<double>(&value))
            sqlite3_bind_double(statement, n, *real);
        else if (const auto* day = std::get_if<TDay>(&value))
            sqlite3_bind_text(statement, n, IsoDate(*day).c_str(), -1, SQLITE_TRANSIENT);
        else if (const auto* text = std::get_if<std::string>(&value))
            sqlite3_bind_text(statement, n, text->c_str(), -1, SQLITE_TRANSIENT);
        else if (const auto* flag = std::get_if<bool>(&value))
            sqlite3_bind_int(statement, n, *flag ? 1 : 0);
        else
            sqlite3_bind_null(statement, n);
    }

    // Only a reference: the connection must outlive every statement prepared on it.
    TSqliteConnection& connection_;
    std::string sql_;
    TSqliteStatement statement_;
};

}  // namespace

void TRowCapture::Null() {
    // A byte no text of the tables holds stands for NULL.
    row_ += '\x01';
    // The zero byte after each value keeps neighbours apart: without it "ab", "c" and "a", "bc"
    // would form the same row.
    row_ += '\0';
}

void TRowCapture::Number(double value) {
    char text[32];
    // Fifteen significant digits hide differences in the last bits of a double: 0.1 + 0.2 and 0.3
    // both give 0.3.
    std::snprintf(text, sizeof text, "%.15g", value);
    row_ += text;
    row_ += '\0';
}

void TRowCapture::Text(std::string_view text) {
    row_ += text;
    row_ += '\0';
}

void TRowCapture::EndRow() {
    rows_.push_back(std::move(row_));
    // A string that was moved from has an unspecified value, so it is cleared before the next row
    // is built.
    row_.clear();
}

// Sorting removes the order of delivery but keeps duplicates, which count in both the rows and the
// hash. The capture is emptied, so a second call without new rows describes an empty result.
TResultDigest TRowCapture::Digest() {
    std::sort(rows_.begin(), rows_.end());
    TResultDigest digest{.Rows = static_cast<int64_t>(rows_.size()), .Hash = kHashStart};
    for (const std::string& row : rows_) MixHash(digest.Hash, row.data(), row.size());
    rows_.clear();
    return digest;
}

TResultDigest ISqlSide::TableDigest(const std::string& table) {
    TRowCapture capture;
    Prepare("SELECT * FROM " + table)->Execute({}, &capture);
    return capture.Digest();
}

void ISqlSide::Load(const TSqlTableRows& rows) {
    // One transaction spans all rows, so the load is committed once and not per INSERT.
    Run(Dialect() == TDialect::Ours ? "START TRANSACTION" : "BEGIN");
    {
        // The inner block destroys the prepared INSERT before COMMIT runs.
        const std::unique_ptr<IPreparedSql> insert = Prepare(rows.Insert);
        for (const TSqlRow& row : rows.Rows) insert->Execute(row, nullptr);
    }
    Run("COMMIT");
}

// The inner parentheses make this a comma expression: StartedEngine is called first and its value
// dropped, then database_ is constructed from folder alone.
TOursSql::TOursSql(const std::string& folder) : database_((cursortest::StartedEngine(), folder)) {}

std::unique_ptr<IPreparedSql> TOursSql::Prepare(const std::string& sql) {
    return std::make_unique<TOursPrepared>(database_.Database(), sql);
}

TSqliteSql::TSqliteSql(const std::string& path, bool wal) : connection_(path) {
    // The journal mode is stored in the database file, so later connections to the same file find
    // it in WAL mode too.
    if (wal) connection_.Execute("PRAGMA journal_mode=WAL");
}

std::unique_ptr<IPreparedSql> TSqliteSql::Prepare(const std::string& sql) {
    return std::make_unique<TSqlitePrepared>(connection_, sql);
}

// Reads the current level, turns syncing off for body and then sets the old level again. SQLite
// refuses to change this level inside a transaction, so none may be open on entry, and body must
// end any it begins.
void TSqliteSql::RunUnsynced(const std::function<void()>& body) {
    const std::string synchronous = std::to_string(SqlitePragma(connection_, "synchronous"));
    connection_.Execute("PRAGMA synchronous=OFF");
    body();
    connection_.Execute("PRAGMA synchronous=" + synchronous);
}

}  // namespace zeltra::versus
