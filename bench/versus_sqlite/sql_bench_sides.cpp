#include "versus_sqlite/sql_bench_sides.h"

#include <cstring>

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
    explicit TParamBuffer(std::span<const TSqlValue> values) {
        for (const TSqlValue& value : values) std::visit([&](const auto& v) { Add(v); }, value);
    }
    TStatementParams Params() const { return {definitions_, buffer_, {}}; }

private:
    void Slot(uint8_t type, const void* bytes, uint16_t size, bool present = true) {
        TFieldDefinition& definition = definitions_.emplace_back();
        definition.SetFieldType(type);
        definition.SetStorageSize(size);
        definition.SetOffset(static_cast<uint16_t>(buffer_.size()));
        buffer_.push_back(present ? 1 : 0);
        const auto* data = static_cast<const uint8_t*>(bytes);
        buffer_.insert(buffer_.end(), data, data + size);
    }
    void Add(std::monostate) {
        const int32_t none = 0;
        Slot(fieldtype::Integer, &none, sizeof none, false);
    }
    void Add(int64_t value) {
        const auto number = static_cast<int32_t>(value);
        Slot(fieldtype::Integer, &number, sizeof number);
    }
    void Add(double value) { Slot(fieldtype::Float, &value, sizeof value); }
    void Add(TDay day) {
        const int32_t stored = day.Days + kEngineDayOfEpoch;
        Slot(fieldtype::Date, &stored, sizeof stored);
    }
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

class TOursPrepared final : public IPreparedSql {
public:
    TOursPrepared(TDataDirectory& database, const std::string& sql) : statement_(database) {
        statement_.Prepare(sql, 1, 1);
    }
    int64_t Execute(std::span<const TSqlValue> params) override {
        const TParamBuffer buffer(params);
        TDataCursor* result = nullptr;
        std::string plan;
        statement_.Execute(result, buffer.Params(), false, plan, false, false, false);
        if (result == nullptr) return statement_.RowsAffected();
        std::vector<uint8_t> record(result->RecordSize());
        std::vector<uint8_t> value(1024);
        const auto fields = result->FieldDefs();
        int64_t rows = 0;
        result->SetToBegin();
        while (result->GetNextRecord(record.data()) == 0) {
            for (std::size_t n = 0; n < fields.size(); ++n) {
                if (fields[n].Hidden() || fields[n].FieldType() == fieldtype::Blob) continue;
                bool isNull = false;
                result->GetFieldValue(static_cast<int16_t>(n + 1), record.data(), isNull, value.data());
            }
            ++rows;
        }
        return rows;
    }

private:
    TQueryStatement statement_;
};

class TSqlitePrepared final : public IPreparedSql {
public:
    TSqlitePrepared(TSqliteConnection& connection, const std::string& sql) : statement_(connection, sql) {}
    int64_t Execute(std::span<const TSqlValue> params) override {
        sqlite3_stmt* statement = statement_.Handle();
        for (std::size_t n = 0; n < params.size(); ++n) Bind(statement, static_cast<int>(n + 1), params[n]);
        int64_t rows = 0;
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                (void)sqlite3_column_text(statement, column);
            ++rows;
        }
        sqlite3_reset(statement);
        if (code != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(statement)));
        return sqlite3_column_count(statement) == 0 ? sqlite3_changes64(sqlite3_db_handle(statement)) : rows;
    }

private:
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

    TSqliteStatement statement_;
};

}  // namespace

TOursSql::TOursSql(const std::string& folder) : database_((cursortest::StartedEngine(), folder)) {}

std::unique_ptr<IPreparedSql> TOursSql::Prepare(const std::string& sql) {
    return std::make_unique<TOursPrepared>(database_.Database(), sql);
}

void TOursSql::Load(const TSqlTableRows& rows) {
    Run("START TRANSACTION");
    {
        const std::unique_ptr<IPreparedSql> insert = Prepare(rows.Insert);
        for (const TSqlRow& row : rows.Rows) insert->Execute(row);
    }
    Run("COMMIT");
}

TSqliteSql::TSqliteSql(const std::string& path) : connection_(path) {
    connection_.Execute("PRAGMA synchronous = OFF");
}

std::unique_ptr<IPreparedSql> TSqliteSql::Prepare(const std::string& sql) {
    return std::make_unique<TSqlitePrepared>(connection_, sql);
}

void TSqliteSql::Load(const TSqlTableRows& rows) {
    connection_.Execute("BEGIN");
    {
        const std::unique_ptr<IPreparedSql> insert = Prepare(rows.Insert);
        for (const TSqlRow& row : rows.Rows) insert->Execute(row);
    }
    connection_.Execute("COMMIT");
}

}  // namespace zeltra::versus
