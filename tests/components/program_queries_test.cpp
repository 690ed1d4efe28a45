// The program's own queries through the query component, on a small
// Holvane, Employee and Reason fixture: the month at a glance built in
// Memory\MonthCalendar month after month, the total-hours query of the
// balance computation, scripts with parameters, transactions and error
// handlers, and a detail query that follows its master.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/support/dataset_table.h"
#include "cursor/support/cursor_fixture.h"
#include "engine/components/query_component.h"
#include "engine/foundation/values/field_type_codes.h"
#include "platform/dataset/core/data_link.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace zeltra {
namespace {

using componenttest::MessageOf;
using cursortest::Field;

// Fixture of one shared query over two databases: Holvane, opened by the base class, and a second
// one named Memory. Run executes a script and discards any result, Values opens a select and
// returns its rows as text, and Glance chains both to build and read the month table. All of them
// go through the same query object, so each call replaces the SQL and closes the rows of the one
// before.
class ProgramQueries : public componenttest::DatasetTest {
protected:
    void SetUp() override {
        DatasetTest::SetUp();
        componenttest::CreateTable(
            *database_, "Employee",
            {Field(1, "EmpID", fieldtype::Integer), Field(2, "LastName", fieldtype::String, 30),
             Field(3, "FirstName", fieldtype::String, 20)});
        componenttest::CreateTable(
            *database_, "Reason",
            {Field(1, "ReasonID", fieldtype::Integer), Field(2, "Reason", fieldtype::String, 30),
             Field(3, "DisplayColor", fieldtype::Integer)});
        componenttest::CreateTable(
            *database_, "Holvane",
            {Field(1, "EmpID", fieldtype::Integer), Field(2, "WeekDate", fieldtype::Date),
             Field(3, "ReasonID", fieldtype::Integer), Field(4, "Hours", fieldtype::Float)},
            {}, {1, 2, 3});
        memory_ = std::make_unique<TZELTRADatabase>(nullptr);
        memory_->SetDatabaseName("Memory");
        memory_->Open();
        // ReasonID and EmpID have changed places compared with Holvane. A copy without a column
        // list goes by position, so it must select ReasonID first; "select *" would put employee
        // numbers into ReasonID.
        componenttest::CreateTable(
            *memory_, "MemHolvane",
            {Field(1, "ReasonID", fieldtype::Integer), Field(2, "WeekDate", fieldtype::Date),
             Field(3, "EmpID", fieldtype::Integer), Field(4, "Hours", fieldtype::Float)},
            {}, {1, 2, 3});
        // Employees 1 and 2 and the company, EmpID 0, have two entries each. EmpID 0 has no row in
        // Employee, so an inner join with Employee drops those entries. The expected row counts
        // and hours in the tests below rest on these six rows.
        Run(
            {"insert into Employee values (1, 'Adams', 'Ann'); insert into Employee values (2, 'Brown', "
             "'Bob');",
             "insert into Reason values (1, 'Vacation', 255); insert into Reason values (2, 'Sick', 65280);",
             "insert into Holvane values (1, '2024-01-10', 1, 8); insert into Holvane values (2, "
             "'2024-01-10', 2, 4);",
             "insert into Holvane values (0, '2024-01-10', 1, 8); insert into Holvane values (2, "
             "'2024-01-03', 1, 8);",
             "insert into Holvane values (1, '2024-02-05', 2, 8); insert into Holvane values (0, "
             "'2024-02-14', 1, 8)"});
    }
    void TearDown() override {
        // The query goes first because its statements may still refer to tables of both databases.
        query_.reset();
        memory_.reset();
        DatasetTest::TearDown();
    }
    // Created on first use and then kept for the whole test, so handlers, the data source and
    // GeneratePlan stay set for later statements, including those of Run and Values.
    TZELTRAQuery& Query() {
        if (!query_) {
            query_ = std::make_unique<TZELTRAQuery>(nullptr);
            query_->SetDatabaseName("Holvane");
        }
        return *query_;
    }
    // A test may leave the query open on its rows, so it is closed before the text changes. The
    // elements become lines of one text: a statement may run over several elements, and one
    // element may hold several statements.
    void SetSQL(const std::vector<std::string>& lines) {
        Query().Close();
        Query().SQL().Clear();
        for (const std::string& line : lines) Query().SQL().Add(line);
    }
    void Run(const std::vector<std::string>& lines) {
        SetSQL(lines);
        Query().ExecSQL();
        // A script that ends in a select leaves the query active after ExecSQL, so it is closed
        // here in any case.
        Query().Close();
    }
    // Each row of the open query as its fields' texts joined by "|".
    std::vector<std::string> Rows(const std::vector<std::string>& fields) {
        std::vector<std::string> rows;
        // Starting with First makes the result independent of where the cursor stood; afterwards
        // the query is at its end but still open.
        for (Query().First(); !Query().Eof(); Query().Next()) {
            std::string row;
            for (const std::string& name : fields) {
                const dataset::TField& field = Query().FieldByName(name);
                // Dates get a fixed form so that the expected texts don't depend on how the field
                // displays them. A null date takes the other branch and isn't formatted as if it
                // were a day.
                const std::string text =
                    field.DataType() == dataset::ftDate && !field.IsNull()
                        ? rtl::FormatDateTime("yyyy-mm-dd", field.AsDateTime(), rtl::DefaultFormatSettings())
                        : field.AsString();
                // The bar is added once the row has some text, so an empty field further on still
                // shows: the company row has no FirstName and reads "*Company*||Vacation".
                row += (row.empty() ? "" : "|") + text;
            }
            rows.push_back(row);
        }
        return rows;
    }
    std::vector<std::string> Values(const std::string& sql, const std::vector<std::string>& fields) {
        SetSQL({sql});
        Query().Open();
        std::vector<std::string> rows = Rows(fields);
        Query().Close();
        return rows;
    }
    // The month at a glance of the window, for one month.
    std::vector<std::string> Glance(const std::string& from, const std::string& to) {
        // Both ends belong to the window, so the last day of the month must be passed as "to", not
        // the first day of the next.
        const std::string between = " where WeekDate between '" + from + "' and '" + to + "'";
        // This has to run first, because it creates the table that the insert below adds to. The
        // second element continues the where clause and restricts this step to the employees' own
        // entries.
        Run(
            {"select WeekDate, Holvane.EmpID, LastName, FirstName, Reason, DisplayColor into "
             "Memory\\MonthCalendar "
             "from Holvane inner join Employee on Holvane.EmpID = Employee.EmpID inner join Reason on "
             "Holvane.ReasonID = Reason.ReasonID" +
                 between,
             " and Holvane.EmpID > 0"});
        // Company entries have no employee to join with, so constants fill the places of EmpID,
        // LastName and FirstName. The column order must match the select above, since the insert
        // names no columns.
        Run(
            {"insert into Memory\\MonthCalendar select WeekDate, 0, '*Company*', '', Reason, DisplayColor "
             "from "
             "Holvane T inner join Reason R on T.ReasonID = R.ReasonID" +
             between + " and EmpID = 0"});
        // The asterisk sorts before letters, so on a shared day the company row comes ahead of the
        // employees: *Company*, Adams, Brown on January 10.
        SetSQL({"select * from Memory\\MonthCalendar order by WeekDate, LastName, FirstName"});
        Query().Open();
        std::vector<std::string> rows = Rows({"WeekDate", "EmpID", "LastName", "FirstName", "Reason"});
        Query().Close();
        return rows;
    }

    std::unique_ptr<TZELTRADatabase> memory_;
    std::unique_ptr<TZELTRAQuery> query_;
};

TEST_F(ProgramQueries, TheMonthAtAGlanceIsBuiltAnewForEachMonth) {
    EXPECT_EQ(Glance("2024-01-01", "2024-01-31"),
              (std::vector<std::string>{"2024-01-03|2|Brown|Bob|Vacation", "2024-01-10|0|*Company*||Vacation",
                                        "2024-01-10|1|Adams|Ann|Vacation", "2024-01-10|2|Brown|Bob|Sick"}));
    // The select into replaces the table: February's rows only.
    EXPECT_EQ(Glance("2024-02-01", "2024-02-29"),
              (std::vector<std::string>{"2024-02-05|1|Adams|Ann|Sick", "2024-02-14|0|*Company*||Vacation"}));
}

// MemHolvane is still empty here, as SetUp only creates it. A sum over no rows is null while a
// count is 0, so a reader of TotalHours has to check for null first.
TEST_F(ProgramQueries, TheTotalHoursOfNoMatchingRowAreNullAndZero) {
    SetSQL({"select sum(Hours) as TotalHours, count(*) as Reccount", "  from Memory\\MemHolvane",
            "where ReasonID = :ReasonID", "   and WeekDate between :StartDate and :EndDate"});
    // The parameters exist as soon as the text is set, before Prepare, and are numbered in the
    // order they appear: ReasonID 0, StartDate 1, EndDate 2.
    ASSERT_EQ(Query().Params().Count(), 3);
    Query().Params()[0].SetAsInteger(1);
    Query().Params()[1].SetAsDate(rtl::EncodeDate(2024, 1, 1));
    Query().Params()[2].SetAsDate(rtl::EncodeDate(2024, 12, 31));
    Query().Prepare();
    Query().Open();
    EXPECT_TRUE(Query().FieldByName("TotalHours").IsNull());
    EXPECT_EQ(Query().FieldByName("Reccount").AsInteger(), 0);
    Query().Close();

    // The loaded copy of one employee's entries answers the same query.
    SetSQL({"insert into Memory\\MemHolvane", "select ReasonID, WeekDate, EmpID, Hours", " from Holvane",
            "where EmpID = :EmpID", "      or (EmpID = 0 ", "           and WeekDate >= :EmpStartDate",
            "           and WeekDate <= :EmpEndDate)"});
    // The new text brought its own parameter list, so index 0 is now EmpID and all three values
    // have to be set again.
    Query().Params()[0].SetAsInteger(1);
    Query().Params()[1].SetAsDate(rtl::EncodeDate(2024, 1, 1));
    Query().Params()[2].SetAsDate(rtl::EncodeDate(2024, 12, 31));
    Query().ExecSQL();
    // Employee 1 has two entries and the company has two within 2024, which makes four. An insert
    // has no rows to show, so the query stays inactive.
    EXPECT_EQ(Query().RowsAffected(), 4);
    EXPECT_FALSE(Query().Active());
}

TEST_F(ProgramQueries, AfterUnPrepareTheTablesOpenExclusively) {
    SetSQL({"select * from Holvane inner join Reason on Holvane.ReasonID = Reason.ReasonID"});
    Query().Prepare();
    Query().Open();
    Query().Close();
    // Another open handle on a table makes an exclusive open fail, so the loop below proves that
    // the query has let go of both joined tables.
    Query().UnPrepare();
    for (const char* name : {"Holvane", "Reason"}) {
        TZELTRATable table(nullptr);
        table.SetDatabaseName("Holvane");
        table.SetTableName(name);
        table.SetExclusive(true);
        EXPECT_EQ(MessageOf([&] { table.Open(); }), "") << name;
    }
}

TEST_F(ProgramQueries, AScriptOpensOnItsLastSelectAndSumsItsRows) {
    SetSQL({"UPDATE Holvane SET Hours = :x WHERE EmpID = 2; SELECT * FROM Holvane WHERE Hours = :x"});
    // The name :x stands in both statements but counts as one parameter, so a single value serves
    // the whole script.
    ASSERT_EQ(Query().Params().Count(), 1);
    Query().Params()[0].SetAsFloat(6);
    Query().ExecSQL();
    EXPECT_TRUE(Query().Active());
    // The update turned employee 2's hours, 8 and 4, into 6, and all other entries have 8, so the
    // select finds just these two rows.
    EXPECT_EQ(Rows({"EmpID"}), (std::vector<std::string>{"2", "2"}));
    // Two rows updated and two selected.
    EXPECT_EQ(Query().RowsAffected(), 4);
    // No plan is kept unless GeneratePlan is set.
    EXPECT_TRUE(Query().Plan().empty());
    Query().Close();
    // Closing the query keeps the parameter and its value, so the script could run again without
    // setting it.
    ASSERT_EQ(Query().Params().Count(), 1);
    EXPECT_EQ(Query().Params()[0].Name(), "x");
    EXPECT_EQ(Query().Params()[0].AsFloat(), 6);

    SetSQL({"UPDATE Holvane SET Hours = 1 WHERE EmpID = 1; UPDATE Holvane SET Hours = 2 WHERE EmpID = 0"});
    Query().GeneratePlan = true;
    Query().ExecSQL();
    // Two rows of employee 1 and two of the company: the count runs over all statements of the
    // script.
    EXPECT_EQ(Query().RowsAffected(), 4);
    ASSERT_FALSE(Query().Plan().empty());
    std::string plan;
    for (const std::string& line : Query().Plan()) plan += line + "\n";
    // The plan covers only the last statement, so the condition of the first update must not
    // appear in it.
    EXPECT_NE(plan.find("EmpID = 0"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("EmpID = 1"), std::string::npos) << plan;
}

TEST_F(ProgramQueries, OpenOfAScriptEndingInAnUpdateHasNoTableHandle) {
    SetSQL({"SELECT * FROM Holvane; UPDATE Holvane SET Hours = 3 WHERE EmpID = 1"});
    // Open needs rows from the last statement and an update gives none. The error comes only after
    // the whole script has run, so the update's 3 is in the table, as the next check shows.
    EXPECT_EQ(MessageOf([&] { Query().Open(); }), "Error creating table handle");
    EXPECT_EQ(Values("select Hours from Holvane where EmpID = 1", {"Hours"}),
              (std::vector<std::string>{"3", "3"}));
}

// Runs scripts that fail halfway and reads what is left of their work. Each call of Hours starts
// with employee 1 at 8 hours and puts that value back at the end, so one test can try many scripts
// in a row.
class ScriptErrors : public ProgramQueries {
protected:
    // The program keeps its tables open, so the transaction a script starts holds them.
    void SetUp() override {
        ProgramQueries::SetUp();
        held_.SetDatabaseName("Holvane");
        held_.SetTableName("Holvane");
        held_.Open();
    }
    void TearDown() override {
        // The member lives longer than TearDown, so it has to be closed by hand before the base
        // class takes the database down.
        held_.Close();
        ProgramQueries::TearDown();
    }
    TZELTRATable held_{nullptr};

    // The hours of employee 1 in January after the script, with the answer
    // the handler gives at each call (none: no handler).
    std::string Hours(const std::string& script, const std::vector<TAbortAction>& answers,
                      bool handled = true, std::string* failure = nullptr) {
        SetSQL({script});
        std::size_t calls = 0;
        if (handled)
            Query().OnQueryError = [&](TZELTRAQuery&, const std::exception&, TAbortAction& action) {
                // The answers are used in order and the last one repeats: with retry, retry,
                // continue, the third and later calls get continue. The list must not be empty
                // while a handler is set, since there would be no last answer to take.
                action = answers.at(std::min(calls++, answers.size() - 1));
            };
        else
            Query().OnQueryError = {};
        // The exception is caught and kept as text, so the checks below run whether the script
        // failed or not.
        const std::string message = MessageOf([&] { Query().ExecSQL(); });
        if (failure != nullptr) *failure = message;
        // However the script ended, the transaction it started must be over by now.
        EXPECT_FALSE(database_->InTransaction());
        const std::vector<std::string> hours =
            Values("select Hours from Holvane where EmpID = 1 and WeekDate = '2024-01-10'", {"Hours"});
        // Sets both entries of employee 1 back to 8; without it the next script would start from
        // this one's result.
        Run({"update Holvane set Hours = 8 where EmpID = 1"});
        return hours.at(0);
    }
};

TEST_F(ScriptErrors, TheHandlerDecidesAndTheScriptsOwnTransactionIsRolledBack) {
    using enum TAbortAction;
    // The second statement fails because there is no table Missing. Starting from 8, skipping it
    // gives 8 + 1 + 10 = 19, stopping at it leaves 9, and undoing everything gives 8.
    const std::string three =
        "update Holvane set Hours = Hours + 1 where EmpID = 1; update Missing set A = 1; "
        "update Holvane set Hours = Hours + 10 where EmpID = 1";
    EXPECT_EQ(Hours(three, {aaContinue}), "19");
    // A retry repeats only the failing statement. If it ran the script again from the start, the
    // first update would add 1 each time and the result would be above 19.
    EXPECT_EQ(Hours(three, {aaRetry, aaRetry, aaContinue}), "19");
    std::string failure;
    // No transaction was started here, so the first update stays in place: 8 + 1 = 9.
    EXPECT_EQ(Hours(three, {aaAbort}, true, &failure), "9");
    EXPECT_EQ(failure, "Operation aborted");

    const std::string inTransaction = "start transaction; " + three + "; commit";
    // The same abort inside the script's own transaction also takes back the first update, so the
    // hours are 8 again.
    EXPECT_EQ(Hours(inTransaction, {aaAbort}), "8");
    EXPECT_EQ(Hours(inTransaction, {aaContinue}), "19");
    // With no handler the engine's own error reaches the caller and names the table, unlike the
    // general message after an abort.
    Hours(inTransaction, {}, false, &failure);
    EXPECT_NE(failure.find("Missing"), std::string::npos) << failure;
    EXPECT_EQ(Hours(inTransaction, {}, false), "8");
    // After its COMMIT nothing of the script is undone.
    EXPECT_EQ(Hours("start transaction; update Holvane set Hours = 5 where EmpID = 1; commit; update Missing "
                    "set A = 1",
                    {}, false),
              "5");
    // A handler that always retries ends with the error.
    EXPECT_EQ(Hours(inTransaction, {aaRetry}, true, &failure), "8");
    EXPECT_NE(failure.find("Missing"), std::string::npos) << failure;
}

TEST_F(ProgramQueries, ADetailQueryFollowsItsMastersEmpID) {
    TZELTRATable employees(nullptr);
    employees.SetDatabaseName("Holvane");
    employees.SetTableName("Employee");
    dataset::TDataSource master;
    master.SetDataSet(&employees);
    SetSQL({"select * from Holvane where EmpID = :EmpID order by WeekDate"});
    // The parameter :EmpID has the name of a field of the master and takes its value from there;
    // the test never sets it.
    Query().SetDataSource(&master);
    employees.Open();
    Query().Open();
    EXPECT_EQ(Rows({"EmpID", "Hours"}), (std::vector<std::string>{"1|8", "1|8"}));
    // Moving the master is enough to give the open query the rows of employee 2, in date order: 8
    // hours on January 3, then 4 on January 10.
    employees.Next();
    EXPECT_EQ(Rows({"EmpID", "Hours"}), (std::vector<std::string>{"2|8", "2|4"}));
    Query().Close();
    // The data source is a local of this test while the query lives until TearDown, so the link is
    // cut here.
    Query().SetDataSource(nullptr);
}

TEST_F(ProgramQueries, AStatementStoppedByItsProgressHandlerEndsTheScriptSilently) {
    int reports = 0;
    // Only the first report asks to stop. Had the script gone on, later reports would have been
    // let through and the count would be above 1.
    Query().OnQueryProgress = [&](TZELTRAQuery&, int32_t, bool& abort) { abort = ++reports == 1; };
    bool handled = false;
    Query().OnQueryError = [&](TZELTRAQuery&, const std::exception&, TAbortAction&) { handled = true; };
    SetSQL({"update Holvane set Hours = 1; update Holvane set Hours = 2"});
    // EAbort is the silent exception: the caller sees it, but the error handler is not asked, so
    // it can't choose to retry or continue.
    EXPECT_THROW(Query().ExecSQL(), rtl::EAbort);
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(handled);
    EXPECT_FALSE(Query().Active());
    // The second statement never ran.
    for (const std::string& hours : Values("select Hours from Holvane", {"Hours"})) EXPECT_NE(hours, "2");
    // Both handlers refer to locals of this test, and the query outlives them.
    Query().OnQueryProgress = {};
    Query().OnQueryError = {};
}

TEST_F(ProgramQueries, VerifyTableThroughAQueryReachesTheTableOperationEvents) {
    std::vector<std::string> steps;
    std::vector<std::string> log;
    SetSQL({"VERIFY TABLE Holvane"});
    // This first run has no handlers, which shows that the statement doesn't depend on them.
    Query().ExecSQL();
    Query().OnVerifyProgress = [&](dataset::TDataSet& sender, const std::string& step, uint16_t) {
        // The events name the query as their sender, not some table object working behind it.
        EXPECT_EQ(&sender, &Query());
        steps.push_back(step);
    };
    Query().OnVerifyLog = [&](dataset::TDataSet&, const std::string& line) { log.push_back(line); };
    Query().ExecSQL();
    EXPECT_FALSE(steps.empty());
    EXPECT_FALSE(log.empty());
}

}  // namespace
}  // namespace zeltra
