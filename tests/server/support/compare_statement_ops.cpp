// The SQL operations of compare_session: a statement prepared and executed
// on the open database, its result read through its result cursor. Each
// prints the statement's kind, its parameter count, the rows it affected and
// the rows of its result as a digest, or its plan.
#include <string>
#include <vector>

#include "engine/sql/query_statement.h"
#include "server/support/compare_ops.h"
#include "server/support/statement_runs.h"

namespace comparetest {
namespace {

using namespace zeltra;

// Integer parameters from "1,2,3"; "-" for none.
TParamBlock IntParams(const std::string& text) {
    std::vector<int32_t> values;
    std::stringstream in(text);
    for (std::string value; std::getline(in, value, ',');)
        if (value != "-") values.push_back(std::stoi(value));
    return testing::IntParams(values);
}

std::string ResultRows(TDataCursor& result) {
    std::vector<uint8_t> record(result.RecordSize());
    std::string all;
    int32_t count = 0;
    result.SetToBegin();
    while (result.GetNextRecord(record.data()) == 0) {
        all += Digest(record);
        ++count;
    }
    return " rows " + std::to_string(count) + " " +
           Digest({reinterpret_cast<const uint8_t*>(all.data()), all.size()}) + " readonly " +
           std::to_string(result.ReadOnly);
}

// "sql <params> <text>" and "plan <params> <text>".
std::string RunStatement(TCompareSession& state, const std::string& op, std::istringstream& args) {
    std::string params;
    args >> params;
    std::string sql;
    std::getline(args >> std::ws, sql);
    TQueryStatement statement(*state.Database);
    statement.Prepare(sql, 1, 1);
    TParamBlock block = IntParams(params);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.Execute(result, block.View(), op == "plan", plan, false, false, false);
    if (op == "plan") {
        for (char& c : plan)
            if (c == '\r' || c == '\n') c = '|';
        // The time a run took is its own.
        return "plan " + testing::WithoutRunTime(plan);
    }
    return "sql kind " + std::to_string(statement.StatementKind()) + " params " +
           std::to_string(statement.ParamCount()) + " affected " + std::to_string(statement.RowsAffected()) +
           (result != nullptr ? ResultRows(*result) : "");
}

}  // namespace

std::string RunStatementOp(TCompareSession& state, const std::string& op, std::istringstream& args) {
    if (op != "sql" && op != "plan") return "";
    return RunStatement(state, op, args);
}

}  // namespace comparetest
