// The statements the program runs to change rows, in the order it runs
// them, on a small Holvane, Employee and Reason: the month at a glance with
// its company rows, the day list, and the in-memory copy of one employee's
// entries with the accrual months the balance computation reads. Its named
// parameters are markers here, bound in order.
#include <gtest/gtest.h>

#include <cstring>
#include <variant>

#include "engine/foundation/values/value_text.h"
#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

using TextRows = std::vector<std::string>;
// An integer, or a date as yyyy-mm-dd.
using TParam = std::variant<int32_t, std::string>;

// One step of the scripted run. Params are bound to the markers of Sql from left to right, and
// their type picks the binding: an int32_t becomes an Integer, a string always a Date, so no text
// value can be passed this way.
struct TStatementCase {
    std::string Sql;
    std::vector<TParam> Params;
    // The rows of a SELECT; for any other statement, and a SELECT INTO, the one entry "rows n".
    TextRows Expected;
};

// The constructor makes the three tables and then fills in one comment through a cursor. RunCase
// binds and runs one statement and turns its outcome into text, so that one table of cases can
// hold queries and changes alike.
class ProgramChanges : public testing::SelectFixture {
protected:
    ProgramChanges() {
        // Holvane also has rows for EmpID 3, 0 and -2, which have no row here: an inner join to
        // Employee drops them, while a left outer join keeps them with NULL names.
        MakeTable("Employee",
                  {{"EmpID", fieldtype::Integer},
                   {"LastName", fieldtype::String, 30},
                   {"FirstName", fieldtype::String, 30},
                   {"DeptID", fieldtype::Integer}},
                  {{"1", "Adams", "Ann", "1"}, {"2", "Baker", "Bob", "1"}}, true);
        MakeTable("Reason",
                  {{"ReasonID", fieldtype::Integer},
                   {"Reason", fieldtype::String, 30},
                   {"DisplayColor", fieldtype::Integer}},
                  {{"1", "Vacation", "255"}, {"2", "Sick", "65280"}}, true);
        // A positive EmpID is an employee's own entry and 0 an entry for everybody. The row of -2
        // matches the row of 0 in reason and date, which is how the delete below finds the global
        // entry that employee 2 does without. EmpID repeats, so this table is not given the unique
        // key.
        MakeTable("Holvane",
                  {{"EmpID", fieldtype::Integer},
                   {"WeekDate", fieldtype::Date},
                   {"ReasonID", fieldtype::Integer},
                   {"Hours", fieldtype::Float},
                   {"Comments", fieldtype::Blob, 0, fieldsubtype::Memo}},
                  {{"2", "2024-01-03", "1", "8", {}},
                   {"2", "2024-01-10", "1", "4", {}},
                   {"2", "2024-01-20", "1", "4", {}},
                   {"2", "2024-02-14", "1", "8", {}},
                   {"2", "2024-03-15", "1", "2", {}},
                   {"1", "2024-03-04", "1", "8", {}},
                   {"0", "2024-03-29", "1", "8", {}},
                   {"-2", "2024-03-29", "1", "0", {}},
                   {"1", "2024-03-29", "2", "4", {}},
                   {"3", "2024-03-11", "2", "8", {}},
                   {"1", "2024-04-02", "1", "8", {}}});
        // Must follow the making of Holvane, since it searches the rows for the one to change.
        WriteComment("dentist");
    }

    // The comment of Adams's sick day, written as the entry dialog writes it.
    void WriteComment(const std::string& text) {
        TDataCursor cursor(database_);
        cursor.SetTableName(rtl::ShortString("Holvane"));
        cursor.OpenCursor();
        std::vector<uint8_t> row(cursor.RecordSize());
        // Field numbers count from 1 in the order of MakeTable: 1 is EmpID, 3 ReasonID, 5
        // Comments. Two rows have reason 2, those of employees 1 and 3, so both fields have to be
        // tested.
        while (cursor.GetNextRecord(row.data()) == 0) {
            bool isNull = false;
            int32_t reason = 0;
            cursor.GetFieldValue(3, row.data(), isNull, reinterpret_cast<uint8_t*>(&reason));
            if (reason != 2) continue;
            int32_t emp = 0;
            cursor.GetFieldValue(1, row.data(), isNull, reinterpret_cast<uint8_t*>(&emp));
            if (emp != 1) continue;
            // The calls share one row buffer and depend on their order: the current record is
            // fetched, its BLOB opened for writing, the text put into it, and the record stored
            // from the same buffer.
            cursor.GetCurrentRecord(row.data(), true);
            cursor.OpenBlob(5, row, {.Mode = TBlobMode::ReadWrite});
            cursor.PutBlob(5, row, true, 0, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
            cursor.ModifyRecord(row.data(), {});
            break;
        }
        cursor.CloseCursor();
    }

    // Runs a case's statement with its parameters; its rows, or "rows n".
    TextRows RunCase(const TStatementCase& c) {
        // The definitions and the buffer grow together, five bytes for each parameter: a leading
        // byte of 1, then a four-byte value. Three parameters thus have offsets 0, 5 and 10 in a
        // buffer of 15 bytes.
        std::vector<TFieldDefinition> definitions;
        std::vector<uint8_t> buffer;
        for (const TParam& param : c.Params) {
            const bool date = std::holds_alternative<std::string>(param);
            // Larger than the four bytes bound, because a date is first laid here as text and then
            // converted in place. The zeros end the text.
            std::vector<uint8_t> value(kValueTextBufferSize, 0);
            if (date) {
                const std::string& text = std::get<std::string>(param);
                std::copy(text.begin(), text.end(), value.begin());
                TextToDateTimeDataFmt(value, fieldtype::Date, rtl::ShortString("yyyy-mm-dd"),
                                      rtl::ShortString("hh:mm:ss"));
            } else {
                const int32_t number = std::get<int32_t>(param);
                std::memcpy(value.data(), &number, sizeof number);
            }
            TFieldDefinition& definition = definitions.emplace_back();
            definition.SetFieldType(date ? fieldtype::Date : fieldtype::Integer);
            definition.SetStorageSize(4);
            // Taken before the parameter's bytes are appended, so that it points at the leading
            // byte; after the appends it would point at the next parameter.
            definition.SetOffset(static_cast<uint16_t>(buffer.size()));
            buffer.push_back(1);
            buffer.insert(buffer.end(), value.begin(), value.begin() + 4);
        }
        TQueryStatement& statement = NewStatement();
        statement.Prepare(c.Sql, 1, 1);
        TDataCursor* result = nullptr;
        std::string plan;
        EXPECT_TRUE(statement.Execute(result, {definitions, buffer, {}}, false, plan, false, false, false));
        // A SELECT INTO names a target table, so it is reported by its count even if it hands back
        // a cursor. Only a plain SELECT has its rows read.
        const bool rows = result != nullptr && statement.Query()->TargetTable.empty();
        return rows ? ReadRows(*result) : TextRows{"rows " + std::to_string(statement.RowsAffected())};
    }
};

TEST_F(ProgramChanges, TheProgramsStatementsChangeAndReadItsTables) {
    // For March this gives 3 rows: Adams on the 4th and 29th and Baker on the 15th. Employee 3 on
    // the 11th falls out at the join to Employee, and EmpID > 0 keeps out the rows of 0 and -2.
    const std::string monthCalendar =
        "select WeekDate, Holvane.EmpID, LastName, FirstName, Reason, DisplayColor into "
        "Memory\\MonthCalendar "
        "from Holvane inner join Employee on Holvane.EmpID = Employee.EmpID inner join Reason on "
        "Holvane.ReasonID = Reason.ReasonID where WeekDate between ? and ? and Holvane.EmpID > 0";
    // Adds to the table the statement above made, so it has to run after it. The empty first name
    // reads back as NULL in the glance.
    const std::string company =
        "insert into Memory\\MonthCalendar select WeekDate, 0, '*Company*', '', Reason, DisplayColor from "
        "Holvane T inner join Reason R on T.ReasonID = R.ReasonID where WeekDate between ? and ? and EmpID = "
        "0";
    const std::string glance = "select * from Memory\\MonthCalendar order by WeekDate, LastName, FirstName";
    // The first %s alters the month, the second compares the day. Days before the 15th go to the
    // month before: 2024-02-14 counts for month 1, and 2024-01-03 for month 0, which the later
    // UPDATE turns into month 12 of 2023.
    const std::string loadAccrual =
        "insert into Memory\\MemAccrue select Extract(year from WeekDate), Extract(month from WeekDate)%s, "
        "Hours, 0 from Memory\\MemHolvane where ReasonID = ? and WeekDate between ? and ? "
        "and Extract(day from WeekDate) %s ?";
    // Each replace takes the first %s still there, so the month has to be filled in before the day
    // comparison.
    const auto accrual = [&](const char* month, const char* day) {
        std::string sql = loadAccrual;
        sql.replace(sql.find("%s"), 2, month);
        sql.replace(sql.find("%s"), 2, day);
        return sql;
    };
    // The cases depend on one another through the Memory tables. Baker's five entries and one
    // global entry load as 6 rows; dropping the global one leaves 8 + 4 + 4 + 8 + 2 = 26 hours. By
    // accrual month that is 8 + 4 for December, 4 + 8 for January, and 2 for March.
    const TStatementCase cases[] = {
        // The month at a glance: March, then April in place of it.
        {monthCalendar, {"2024-03-01", "2024-03-31"}, {"rows 3"}},
        {company, {"2024-03-01", "2024-03-31"}, {"rows 1"}},
        {glance,
         {},
         {"2024-03-04|1|Adams|Ann|Vacation|255", "2024-03-15|2|Baker|Bob|Vacation|255",
          "2024-03-29|0|*Company*|NULL|Vacation|255", "2024-03-29|1|Adams|Ann|Sick|65280"}},
        {monthCalendar, {"2024-04-01", "2024-04-30"}, {"rows 1"}},
        {company, {"2024-04-01", "2024-04-30"}, {"rows 0"}},
        {glance, {}, {"2024-04-02|1|Adams|Ann|Vacation|255"}},
        // The day list of every employee.
        {"select ReasonID, Reason, EmpID, LastName, FirstName, DeptID, T.Comments from Holvane T INNER JOIN "
         "Reason R on (T.ReasonID = R.ReasonID) LEFT OUTER JOIN Employee E on (T.EmpID = E.EmpID) where "
         "T.WeekDate = ? and T.EmpID >= 0 order by LastName, FirstName",
         {"2024-03-29"},
         {"1|Vacation|0|NULL|NULL|NULL|NULL", "2|Sick|1|Adams|Ann|1|dentist"}},
        // Baker's entries and the global ones of his employment, less the one he dropped.
        {"create table if not exists Memory\\MemHolvane (ReasonID INTEGER, WeekDate DATE, EmpID INTEGER, "
         "Hours FLOAT, PRIMARY KEY (ReasonID, WeekDate, EmpID))",
         {},
         {"rows 0"}},
        {"create table if not exists Memory\\MemAccrue (YearNo INTEGER, MonthNo INTEGER, Hours FLOAT, "
         "RecCount INTEGER)",
         {},
         {"rows 0"}},
        {"delete from Memory\\MemHolvane", {}, {"rows 0"}},
        {"insert into Memory\\MemHolvane select ReasonID, WeekDate, EmpID, Hours from Holvane where EmpID = "
         "? "
         "or (EmpID = 0 and WeekDate >= ? and WeekDate <= ?)",
         {2, "2020-01-01", "2999-12-31"},
         {"rows 6"}},
        {"delete from Memory\\MemHolvane M inner join Holvane T on M.reasonid = T.ReasonID and M.WeekDate = "
         "T.WeekDate where M.EmpID = 0 and T.EmpID = -?",
         {2},
         {"rows 1"}},
        {"select sum(Hours) as TotalHours, count(*) as Reccount from Memory\\MemHolvane where ReasonID = ? "
         "and "
         "WeekDate between ? and ?",
         {1, "2023-12-01", "2024-03-31"},
         {"26|5"}},
        {"select sum(Hours) as TotalHours, count(*) as Reccount from Memory\\MemHolvane where ReasonID = ? "
         "and "
         "WeekDate between ? and ?",
         {2, "2023-12-01", "2024-03-31"},
         {"NULL|0"}},
        // Reason 1 from December to March, the accrual period starting on day 15.
        {"delete from Memory\\MemAccrue", {}, {"rows 0"}},
        {accrual("-1", "<"), {1, "2023-12-01", "2024-03-31", 15}, {"rows 3"}},
        {accrual("", ">="), {1, "2023-12-01", "2024-03-31", 15}, {"rows 2"}},
        {"Update Memory\\MemAccrue set MonthNo = 12, YearNo = YearNo -1 where MonthNo = 0", {}, {"rows 2"}},
        {"select sum(Hours) as TotalHours, YearNo, MonthNo from Memory\\MemAccrue group by YearNo, MonthNo "
         "order by YearNo, MonthNo",
         {},
         {"12|2023|12", "12|2024|1", "2|2024|3"}},
    };
    for (const TStatementCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        // An engine error is recorded against its case and the run goes on. Later cases may then
        // fail only because they read what this one should have written.
        try {
            EXPECT_EQ(RunCase(c), c.Expected);
        } catch (const EZELTRAEngineError& e) {
            ADD_FAILURE() << e.what();
        }
        // The query component frees each statement before the next: the INTO table is nobody's then.
        statements_.clear();
    }
}

}  // namespace
}  // namespace zeltra
