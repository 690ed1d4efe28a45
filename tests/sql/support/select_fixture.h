#pragma once
// Tables made from rows of text and SELECT statements run on them, their
// results read back as text: "Adams|8" per row, NULL for no value.
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "sql/support/sql_fixture.h"

namespace zeltra::testing {

struct TTestColumn {
    std::string Name;
    uint8_t Type;
    uint16_t Size = 0;
    uint8_t SubType = 0;
};
using TTextRow = std::vector<std::optional<std::string>>;

// The custom function Pick(n), which gives n back, declared to the engine
// while the object lives; OnCall runs at each of its calls.
class TPickFunction {
public:
    explicit TPickFunction(std::function<void()> onCall = {});
    ~TPickFunction();
    TPickFunction(const TPickFunction&) = delete;
    TPickFunction& operator=(const TPickFunction&) = delete;
};

class SelectFixture : public SqlFixture {
protected:
    // A table of the fixture's database with these columns and rows (values
    // as text: numbers, dates as yyyy-mm-dd, a BLOB's bytes); primary index
    // on the first column when keyed.
    void MakeTable(std::string_view name, const std::vector<TTestColumn>& columns,
                   const std::vector<TTextRow>& rows, bool keyed = false);
    // Prepares and runs sql; the rows of its result.
    std::vector<std::string> Rows(std::string_view sql, bool requestLive = false);
    // Prepares sql on a new statement and runs it; complete is what Execute said.
    TQueryStatement& Run(std::string_view sql, bool requestLive = false, bool* complete = nullptr,
                         bool plan = false);
    // Runs a prepared statement with the integer parameters given; its rows
    // affected. complete is what Execute said; lastResult_ the result cursor
    // it gave; plan, when given, receives its plan.
    int32_t ExecuteWith(TQueryStatement& statement, std::span<const int32_t> params, bool* complete = nullptr,
                        std::string* plan = nullptr);
    int32_t ExecuteWith(TQueryStatement& statement, std::initializer_list<int32_t> params,
                        bool* complete = nullptr) {
        return ExecuteWith(statement, std::span(params.begin(), params.size()), complete);
    }
    // The visible column names of a result.
    static std::vector<std::string> ColumnNames(TDataCursor& result);
    static std::vector<std::string> ReadRows(TDataCursor& result);
    // The visible columns of every row, NULL as none, floats with that many significant digits.
    static std::vector<TTextRow> ReadCells(TDataCursor& result, int floatDigits);
    std::string lastPlan_;
    TDataCursor* lastResult_ = nullptr;
};

}  // namespace zeltra::testing
