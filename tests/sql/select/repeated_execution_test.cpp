// A prepared statement executed again and again answers each time as a
// statement prepared afresh for the same parameter values does: the same
// rows (or rows affected and table afterwards), the same plan for its WHERE,
// the same error. Its parameters change value and type from one execution
// to the next (an integer, then a text, a NULL, a date written as text), and
// its table's rows change in between (added, changed, deleted; its indexes
// cannot change while the statement holds it open). The kept statement runs
// on one table and each fresh statement on a twin that takes the same
// changes, so that an UPDATE or a DELETE starts from the same rows on both.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/endian.h"
#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

using testing::TTextRow;

// A parameter value of a type; no text for NULL.
struct TParam {
    uint8_t Type;
    std::optional<std::string> Text;
};

TParam Int(int32_t value) {
    return {fieldtype::Integer, std::to_string(value)};
}
TParam Small(int16_t value) {
    return {fieldtype::SmallInt, std::to_string(value)};
}
TParam Large(int64_t value) {
    return {fieldtype::LargeInt, std::to_string(value)};
}
TParam Real(double value) {
    return {fieldtype::Float, std::to_string(value)};
}
TParam Bool(bool value) {
    return {fieldtype::Boolean, value ? "1" : "0"};
}
TParam Text(std::string value) {
    return {fieldtype::String, std::move(value)};
}
TParam Null(uint8_t type = fieldtype::Integer) {
    return {type, std::nullopt};
}

// The value's bytes in its record form.
std::vector<uint8_t> StoredValue(const TParam& param) {
    const std::string text = param.Text.value_or("0");
    std::vector<uint8_t> bytes;
    const auto store = [&](auto value) {
        bytes.resize(sizeof value);
        rtl::StoreLE(bytes.data(), value);
    };
    switch (param.Type) {
        case fieldtype::String:
            bytes.assign(text.begin(), text.end());
            bytes.push_back(0);
            break;
        case fieldtype::SmallInt:
        case fieldtype::Boolean:
            store(static_cast<int16_t>(std::stoi(text)));
            break;
        case fieldtype::LargeInt:
            store(static_cast<int64_t>(std::stoll(text)));
            break;
        case fieldtype::Float:
            store(std::stod(text));
            break;
        default:
            store(static_cast<int32_t>(std::stol(text)));
            break;
    }
    return bytes;
}

// One execution: the change both tables take first ({T} stands for the
// table's name), then the statement with these parameters.
struct TExecution {
    std::string Change;
    std::vector<TParam> Params;
};

// A statement and its executions.
struct TCase {
    const char* Sql;
    bool Kept;  // the executions after the first lend the kept trees
    std::vector<TExecution> Executions;
};

// Text with every Name in it written as By.
std::string Renamed(std::string text, const std::string& name, const std::string& by) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + by.size()))
        text.replace(at, name.size(), by);
    return text;
}

std::string ForTable(const std::string& text, const std::string& table) {
    return Renamed(text, "{T}", table);
}

class RepeatedExecution : public testing::SelectFixture {
protected:
    testing::TPickFunction pick_;

    // Id 1..40 with NULLs in every other column now and then, and an index on each but B.
    void MakeTwin(const std::string& name) {
        static const char* const kTexts[] = {"abc", "abd", "Abc", "ab", "b", "bcd", "ABD", "a*b", "ca"};
        std::vector<TTextRow> rows;
        for (int n = 1; n <= 40; ++n) {
            const auto unless = [&](bool isNull, std::string value) -> std::optional<std::string> {
                if (isNull) return std::nullopt;
                return value;
            };
            const int day = 1 + n % 28;
            rows.push_back(
                {std::to_string(n), unless(n % 11 == 0, std::to_string(n % 7)), std::to_string(n * 3 % 50),
                 unless(n % 13 == 0, kTexts[n % std::size(kTexts)]),
                 unless(n % 9 == 0, std::string("2024-02-") + (day < 10 ? "0" : "") + std::to_string(day)),
                 std::to_string(n * 0.5), unless(n % 10 == 0, std::to_string(n % 2))});
        }
        MakeTable(name,
                  {{"Id", fieldtype::Integer},
                   {"N", fieldtype::Integer},
                   {"M", fieldtype::SmallInt},
                   {"S", fieldtype::String, 12},
                   {"D", fieldtype::Date},
                   {"FL", fieldtype::Float},
                   {"B", fieldtype::Boolean}},
                  rows, true);
        for (const char* index : {"CREATE INDEX ByN ON {T} (N)", "CREATE INDEX ByM ON {T} (M)",
                                  "CREATE INDEX ByS ON {T} (S)", "CREATE NOCASE INDEX ByU ON {T} (S)",
                                  "CREATE INDEX ByD ON {T} (D)", "CREATE INDEX ByF ON {T} (FL)"})
            Run(ForTable(index, name));
    }

    // The statement's answer with these parameters, as lines: its rows, or
    // the rows it affected and its table's rows afterwards, or its error;
    // then its plan's WHERE section. (A join's order, which an execution
    // keeps for the next, is left out.) Preparations counts the trees the
    // execution prepared.
    std::vector<std::string> Answer(TQueryStatement& statement, const std::vector<TParam>& params,
                                    const std::string& table, uint64_t* preparations = nullptr) {
        std::vector<TFieldDefinition> definitions;
        std::vector<uint8_t> buffer;
        for (const TParam& param : params) {
            const std::vector<uint8_t> value = StoredValue(param);
            TFieldDefinition& definition = definitions.emplace_back();
            definition.SetFieldType(param.Type);
            definition.SetStorageSize(static_cast<uint16_t>(value.size()));
            definition.SetOffset(static_cast<uint16_t>(buffer.size()));
            buffer.push_back(param.Text ? 1 : 0);
            buffer.insert(buffer.end(), value.begin(), value.end());
        }
        std::vector<std::string> lines;
        std::string plan;
        TDataCursor* result = nullptr;
        try {
            const uint64_t before = PreparedTreeCount();
            statement.Execute(result, {definitions, buffer, {}}, true, plan, false, false, false);
            if (preparations != nullptr) *preparations = PreparedTreeCount() - before;
            if (result != nullptr) {
                lines = ReadRows(*result);
            } else {
                lines.push_back("affected " + std::to_string(statement.RowsAffected()));
                for (const std::string& row : Rows("SELECT * FROM " + table + " ORDER BY Id"))
                    lines.push_back(row);
            }
        } catch (const std::exception& error) {
            lines.push_back(std::string("error: ") + error.what());
        }
        std::vector<std::string> planLines;
        for (std::size_t start = 0; start < plan.size();) {
            const std::size_t end = std::min(plan.find("\r\n", start), plan.size());
            planLines.push_back(plan.substr(start, end - start));
            start = end + 2;
        }
        // From the WHERE section's heading to the next heading, a line
        // underlined by dashes; not the timing.
        const auto heading = [&](std::size_t n) {
            return n + 1 < planLines.size() && !planLines[n].empty() &&
                   planLines[n + 1] == std::string(planLines[n].size(), '-');
        };
        const auto where = std::ranges::find(planLines, "WHERE Clause Execution");
        for (auto n = static_cast<std::size_t>(where - planLines.begin()); n < planLines.size(); ++n) {
            if (heading(n) && planLines[n] != "WHERE Clause Execution") break;
            if (planLines[n].find("seconds") == std::string::npos) lines.push_back("plan: " + planLines[n]);
        }
        return lines;
    }

    void ExpectFreshAnswers(const std::string& sql, const std::vector<TExecution>& executions, bool kept,
                            int caseNo) {
        // Names of one length: the plans name them.
        const std::string keptTable = "Kept" + std::to_string(caseNo);
        const std::string freshTable = "Anew" + std::to_string(caseNo);
        MakeTwin(keptTable);
        MakeTwin(freshTable);
        TQueryStatement& statement = NewStatement();
        statement.Prepare(ForTable(sql, keptTable), 1, 1);
        uint64_t firstPreparations = 0;
        bool reused = false;
        int answered = 0;
        for (std::size_t execution = 0; execution < executions.size(); ++execution) {
            SCOPED_TRACE("execution " + std::to_string(execution));
            const TExecution& step = executions[execution];
            if (!step.Change.empty()) {
                Run(ForTable(step.Change, keptTable));
                Run(ForTable(step.Change, freshTable));
            }
            uint64_t preparations = 0;
            std::vector<std::string> answer = Answer(statement, step.Params, keptTable, &preparations);
            if (execution == 0) firstPreparations = preparations;
            reused = reused || preparations < firstPreparations;
            TQueryStatement& fresh = NewStatement();
            fresh.Prepare(ForTable(sql, freshTable), 1, 1);
            std::vector<std::string> freshAnswer = Answer(fresh, step.Params, freshTable);
            fresh.FreeStatement();
            for (std::string& line : freshAnswer) line = Renamed(line, freshTable, keptTable);
            EXPECT_EQ(answer, freshAnswer);
            if (answer.empty() || !answer.front().starts_with("error: ")) ++answered;
        }
        // Not a case whose every execution fails alike, and the kept trees were lent where expected.
        EXPECT_GT(answered, 1);
        EXPECT_EQ(reused, kept);
    }

    // Each case on tables of its own, numbered from firstCaseNo.
    void ExpectFreshAnswers(const std::vector<TCase>& cases, int firstCaseNo) {
        int caseNo = firstCaseNo;
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Sql);
            ExpectFreshAnswers(c.Sql, c.Executions, c.Kept, caseNo++);
        }
    }
};

// Every shape of a single-table condition a filter takes, each executed with
// values that change its plan, its types and its answer between executions.
TEST_F(RepeatedExecution, EveryExecutionAnswersAsAFreshStatement) {
    const std::string insert =
        "INSERT INTO {T} (Id, N, M, S, D, FL, B) VALUES (101, 3, 7, 'abz', '2024-02-05', 2.5, TRUE)";
    const std::string insertMore =
        "INSERT INTO {T} SELECT Id + 200, N, M, S, D, FL, B FROM {T} WHERE Id < 20";
    const std::string update = "UPDATE {T} SET N = 6, S = 'Ab' WHERE Id > 30";
    const std::string remove = "DELETE FROM {T} WHERE Id < 8";
    const std::vector<TCase> cases = {
        {"SELECT Id FROM {T} WHERE N = ?",
         true,
         {{"", {Int(3)}},
          {"", {Int(5)}},
          {"", {Null()}},
          {insert, {Int(3)}},
          {"", {Small(2)}},
          {"", {Text("4")}}}},
        {"SELECT Id FROM {T} WHERE N < ? AND M > ?",
         true,
         {{"", {Int(1), Int(2)}},
          {"", {Int(7), Int(45)}},
          {insertMore, {Int(2), Int(0)}},
          {"", {Int(6), Int(10)}},
          {update, {Null(), Int(3)}},
          {remove, {Int(5), Int(40)}}}},
        {"SELECT Id FROM {T} WHERE N > ? AND (M < ? OR D > ?) AND Id <> ?",
         true,
         {{"", {Int(2), Int(10), Text("2024-02-20"), Int(4)}},
          {"", {Int(0), Int(40), Text("2024-02-02"), Int(12)}},
          {update, {Int(3), Int(5), Null(fieldtype::Date), Int(33)}},
          {"", {Int(-1), Int(100), Text("2024-02-27"), Int(1)}}}},
        {"SELECT Id FROM {T} WHERE N BETWEEN ? AND ?",
         true,
         {{"", {Int(2), Int(4)}},
          {"", {Int(5), Int(1)}},
          {insert, {Null(), Int(3)}},
          {"", {Int(0), Int(6)}}}},
        {"SELECT Id FROM {T} WHERE M NOT BETWEEN ? AND ? AND N IN (?, ?, 5)",
         true,
         {{"", {Int(10), Int(30), Int(1), Int(2)}},
          {"", {Int(0), Int(5), Int(6), Null()}},
          {remove, {Int(40), Int(45), Int(3), Int(3)}}}},
        {"SELECT Id FROM {T} WHERE N NOT IN (?, ?) OR NOT (M >= ?)",
         true,
         {{"", {Int(1), Int(2), Int(40)}},
          {"", {Int(0), Null(), Int(3)}},
          {update, {Int(6), Int(5), Int(0)}}}},
        // A value out of the column's range is clamped and tested record by record.
        {"SELECT Id FROM {T} WHERE M > ? AND N <> ?",
         true,
         {{"", {Int(40), Int(1)}},
          {"", {Int(100000), Int(2)}},
          {"", {Int(-100000), Int(3)}},
          {"", {Int(45), Int(0)}},
          {"", {Large(4), Int(1)}}}},
        {"SELECT Id FROM {T} WHERE FL >= ? AND FL < ?",
         true,
         {{"", {Int(3), Int(6)}},
          {"", {Int(4), Int(9)}},
          {"", {Real(2.5), Real(4.75)}},
          {"", {Real(1), Real(3.5)}},
          {"", {Int(10), Null(fieldtype::Float)}}}},
        {"SELECT Id FROM {T} WHERE D >= ? AND D <= ?",
         true,
         {{"", {Text("2024-02-10"), Text("2024-02-20")}},
          {"", {Text("2024-02-01"), Text("2024-02-03")}},
          {insert, {Null(fieldtype::Date), Text("2024-02-27")}},
          {"", {Text("2024-02-25"), Text("2024-02-05")}}}},
        {"SELECT Id FROM {T} WHERE S > ? AND S <= ?",
         true,
         {{"", {Text("ab"), Text("bc")}},
          {"", {Text("a*"), Text("ca")}},
          {update, {Text("A"), Text("b")}},
          {"", {Text("a"), Text("c")}},
          {"", {Null(fieldtype::String), Text("abc")}}}},
        // Case-insensitive comparisons, answered from the index without case.
        {"SELECT Id FROM {T} WHERE UPPER(S) >= UPPER(?) AND UPPER(S) < UPPER(?)",
         true,
         {{"", {Text("ab"), Text("abd")}},
          {"", {Text("AB"), Text("ABE")}},
          {update, {Text("a"), Text("b")}},
          {"", {Text("B"), Text("C")}}}},
        // Text equality and LIKE take their shape from the value: prepared afresh each time.
        {"SELECT Id FROM {T} WHERE S = ? OR UPPER(S) = UPPER(?)",
         false,
         {{"", {Text("abc"), Text("b")}},
          {"", {Text("ab*"), Text("ABD")}},
          {"", {Text("a*b"), Null(fieldtype::String)}},
          {update, {Text("*"), Text("ab")}}}},
        {"SELECT Id FROM {T} WHERE S LIKE ? AND N >= ?",
         false,
         {{"", {Text("ab%"), Int(2)}},
          {"", {Text("%b%"), Int(0)}},
          {"", {Text("a_c"), Int(1)}},
          {"", {Text("%"), Int(3)}}}},
        {"SELECT Id FROM {T} WHERE N IS NULL OR D IS NULL OR M = ?",
         true,
         {{"", {Int(2)}}, {update, {Int(6)}}, {"", {Null()}}}},
        // A text column's IS NULL compares it with a NULL text, as text equality does.
        {"SELECT Id FROM {T} WHERE S IS NOT NULL AND N > ? AND B",
         false,
         {{"", {Int(2)}}, {insert, {Int(0)}}, {"", {Int(5)}}}},
        {"SELECT Id FROM {T} WHERE B AND N > ? AND D IS NOT NULL",
         true,
         {{"", {Int(2)}}, {insert, {Int(0)}}, {"", {Int(5)}}}},
        {"SELECT Id FROM {T} WHERE B = ? AND N < ?",
         true,
         {{"", {Bool(true), Int(4)}},
          {"", {Bool(false), Int(7)}},
          {"", {Null(fieldtype::Boolean), Int(3)}},
          {update, {Bool(true), Int(7)}}}},
        // Computed values on either side, a custom function's, and a CASE.
        {"SELECT Id FROM {T} WHERE N + 1 > ? * 2 AND M = -(-?) + Pick(?)",
         true,
         {{"", {Int(2), Int(3), Int(0)}},
          {"", {Int(1), Int(5), Int(1)}},
          {update, {Int(0), Int(40), Int(2)}}}},
        // A value's type decides its operator's: a new type prepares the part afresh.
        {"SELECT Id FROM {T} WHERE M > ? AND N * ? < 2",
         true,
         {{"", {Int(10), Int(1)}},
          {"", {Int(0), Int(2)}},
          {"", {Int(10), Real(0.5)}},
          {"", {Int(5), Real(0.25)}},
          {"", {Int(5), Int(1)}}}},
        // A value compared with columns is copied, not folded.
        {"SELECT Id FROM {T} WHERE M > ? AND ? IN (N, 1)",
         true,
         {{"", {Int(10), Int(3)}}, {"", {Int(0), Int(1)}}, {update, {Int(5), Int(6)}}}},
        // The sub-query's WHERE is its own statement's.
        {"SELECT Id FROM {T} WHERE N IN (SELECT M FROM {T} WHERE M < ?) AND Id > ?",
         true,
         {{"", {Int(10), Int(4)}}, {"", {Int(4), Int(0)}}, {remove, {Int(40), Int(10)}}}},
        {"SELECT Id FROM {T} WHERE N = Pick(?) AND M > Pick(?) - 10",
         true,
         {{"", {Int(2), Int(20)}}, {"", {Int(4), Int(10)}}, {remove, {Int(6), Int(15)}}}},
        {"SELECT Id FROM {T} WHERE CASE WHEN N > ? THEN 1 ELSE 0 END = 1 AND Id > ?",
         true,
         {{"", {Int(3), Int(5)}}, {"", {Int(0), Int(30)}}, {insertMore, {Int(5), Int(0)}}}},
        {"SELECT Id FROM {T} WHERE ? < N AND ? >= M",
         true,
         {{"", {Int(2), Int(30)}}, {"", {Int(5), Int(49)}}, {"", {Null(), Int(10)}}}},
        // Counted without reading rows, grouped, and walked in an index's order within a run of its keys.
        {"SELECT COUNT(*) FROM {T} WHERE N < ? AND M > ?",
         true,
         {{"", {Int(3), Int(10)}},
          {"", {Int(7), Int(0)}},
          {remove, {Int(1), Int(40)}},
          {"", {Null(), Int(5)}}}},
        {"SELECT COUNT(*), MAX(M) FROM {T} WHERE N = ? OR FL > ?",
         true,
         {{"", {Int(3), Real(15)}}, {"", {Int(0), Real(19.5)}}, {insert, {Int(4), Real(2)}}}},
        {"SELECT N, COUNT(*) FROM {T} WHERE M < ? AND Id > ? GROUP BY N",
         true,
         {{"", {Int(20), Int(3)}}, {"", {Int(45), Int(30)}}, {update, {Int(10), Int(0)}}}},
        {"SELECT Id, M FROM {T} WHERE M > ? AND M < ? ORDER BY M, Id TOP 4",
         true,
         {{"", {Int(10), Int(40)}},
          {"", {Int(0), Int(5)}},
          {insertMore, {Int(20), Int(50)}},
          {"", {Int(30), Int(31)}}}},
        {"SELECT M FROM {T} WHERE M >= ? AND M <= ? ORDER BY M",
         true,
         {{"", {Int(10), Int(20)}}, {"", {Int(40), Int(49)}}, {update, {Int(0), Int(9)}}}},
        {"SELECT Id, N FROM {T} WHERE N >= ? AND S <> ? ORDER BY N, Id",
         false,
         {{"", {Int(4), Text("ab")}}, {"", {Int(1), Text("b")}}, {remove, {Int(6), Text("abc")}}}},
        // A join's single-table parts.
        {"SELECT a.Id, b.Id FROM {T} a INNER JOIN {T} b ON a.N = b.Id WHERE a.M < ? AND b.S > ?",
         true,
         {{"", {Int(20), Text("abc")}}, {"", {Int(45), Text("a")}}, {update, {Int(10), Text("b")}}}},
        // The joined side of an outer join is tested on the joined rows.
        {"SELECT a.Id, b.Id FROM {T} a LEFT OUTER JOIN {T} b ON a.N = b.Id WHERE a.M < ? AND b.M > ?",
         true,
         {{"", {Int(20), Int(5)}}, {"", {Int(45), Int(20)}}, {remove, {Int(30), Int(0)}}}},
        // The statements that change what their WHERE finds, run again and again.
        {"UPDATE {T} SET M = M + 1, S = 'x' WHERE N = ? AND M < ?",
         true,
         {{"", {Int(3), Int(30)}},
          {"", {Int(3), Int(30)}},
          {"", {Int(1), Int(49)}},
          {insert, {Null(), Int(50)}},
          {"", {Int(4), Null()}}}},
        {"INSERT INTO {T} SELECT Id + 1000, N, M, S, D, FL, B FROM {T} WHERE Id < 100 AND N = ? AND M < ?",
         true,
         {{"", {Int(3), Int(30)}}, {"", {Int(1), Int(49)}}, {update, {Int(5), Int(20)}}}},
        {"DELETE FROM {T} WHERE N = ? OR M > ?",
         true,
         {{"", {Int(2), Int(45)}},
          {"", {Int(2), Int(40)}},
          {insertMore, {Int(5), Int(30)}},
          {"", {Null(), Int(20)}}}},
    };
    ExpectFreshAnswers(cases, 0);
}

// A parameter standing as a condition of its own, in every place one may
// stand (a select list and HAVING take no parameters): each execution
// answers with its own value, TRUE, FALSE or NULL.
TEST_F(RepeatedExecution, ABareParameterConditionTakesEachExecutionsValue) {
    const std::string update = "UPDATE {T} SET N = 6, B = NOT B WHERE Id > 30";
    const std::vector<TExecution> flags = {{"", {Bool(true)}},
                                           {"", {Bool(false)}},
                                           {"", {Null(fieldtype::Boolean)}},
                                           {update, {Bool(true)}},
                                           {"", {Bool(false)}}};
    const std::vector<TCase> cases = {
        {"SELECT Id FROM {T} WHERE ?", true, flags},
        {"SELECT Id FROM {T} WHERE NOT ?", true, flags},
        {"SELECT Id FROM {T} WHERE N > ? AND ?",
         true,
         {{"", {Int(2), Bool(true)}},
          {"", {Int(2), Bool(false)}},
          {"", {Int(4), Null(fieldtype::Boolean)}},
          {update, {Int(4), Bool(true)}},
          {"", {Int(1), Bool(false)}}}},
        {"SELECT Id FROM {T} WHERE ? OR M < ?",
         true,
         {{"", {Bool(false), Int(10)}},
          {"", {Bool(true), Int(10)}},
          {"", {Null(fieldtype::Boolean), Int(20)}},
          {update, {Bool(false), Int(5)}},
          {"", {Int(1), Int(5)}}}},
        {"SELECT Id FROM {T} WHERE (NOT ? OR B) AND N < ?",
         true,
         {{"", {Bool(true), Int(4)}},
          {"", {Bool(false), Int(4)}},
          {"", {Null(fieldtype::Boolean), Int(6)}},
          {update, {Bool(true), Int(7)}}}},
        // An integer stands as a condition too.
        {"SELECT Id FROM {T} WHERE ? AND M > ?",
         true,
         {{"", {Int(1), Int(20)}}, {"", {Int(0), Int(20)}}, {"", {Null(), Int(5)}}, {"", {Int(7), Int(30)}}}},
        {"SELECT Id FROM {T} WHERE CASE WHEN NOT ? THEN N ELSE M END > ? AND Id < 20",
         true,
         {{"", {Bool(true), Int(20)}},
          {"", {Bool(false), Int(3)}},
          {"", {Null(fieldtype::Boolean), Int(4)}},
          {update, {Bool(true), Int(30)}}}},
        {"SELECT Id FROM {T} WHERE CASE WHEN ? THEN N ELSE M END < ? AND Id < 20",
         true,
         {{"", {Bool(true), Int(3)}},
          {"", {Bool(false), Int(20)}},
          {"", {Null(fieldtype::Boolean), Int(30)}},
          {update, {Bool(true), Int(5)}}}},
        {"SELECT a.Id, b.Id FROM {T} a INNER JOIN {T} b ON a.N = b.Id AND ? WHERE a.M < ?",
         true,
         {{"", {Bool(true), Int(20)}},
          {"", {Bool(false), Int(20)}},
          {"", {Null(fieldtype::Boolean), Int(30)}},
          {update, {Bool(true), Int(10)}}}},
        {"SELECT a.Id, b.Id FROM {T} a LEFT OUTER JOIN {T} b ON a.N = b.Id AND NOT ? WHERE a.M < ?",
         true,
         {{"", {Bool(false), Int(20)}},
          {"", {Bool(true), Int(20)}},
          {"", {Null(fieldtype::Boolean), Int(30)}},
          {update, {Bool(false), Int(10)}}}},
        {"SELECT Id FROM {T} WHERE N IN (SELECT M FROM {T} WHERE ? AND M < 10) AND Id > ?",
         true,
         {{"", {Bool(true), Int(4)}},
          {"", {Bool(false), Int(4)}},
          {"", {Null(fieldtype::Boolean), Int(0)}},
          {update, {Bool(true), Int(20)}}}},
        {"INSERT INTO {T} SELECT Id + 1000, N, M, S, D, FL, B FROM {T} WHERE Id < ? AND NOT ?",
         true,
         {{"", {Int(10), Bool(false)}},
          {"", {Int(20), Bool(true)}},
          {"", {Int(30), Null(fieldtype::Boolean)}},
          {"", {Int(5), Bool(false)}}}},
        {"UPDATE {T} SET M = M + 1 WHERE N = ? AND ?",
         true,
         {{"", {Int(3), Bool(true)}},
          {"", {Int(3), Bool(false)}},
          {"", {Int(2), Null(fieldtype::Boolean)}},
          {"", {Int(2), Bool(true)}}}},
        {"DELETE FROM {T} WHERE M > ? AND NOT ?",
         true,
         {{"", {Int(40), Bool(true)}},
          {"", {Int(40), Bool(false)}},
          {update, {Int(0), Null(fieldtype::Boolean)}},
          {"", {Int(20), Bool(false)}}}},
    };
    ExpectFreshAnswers(cases, 100);
}

}  // namespace
}  // namespace zeltra
