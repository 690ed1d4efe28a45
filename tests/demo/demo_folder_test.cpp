// The demo data folder: made on real files in a fresh folder, opened by the
// main data module as the program opens it, and read back table by table.
#include "demo_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "app/records/balances/accrual_errors.h"
#include "app/records/base/key_allocation.h"
#include "app/records/data/database_schema.h"
#include "app/records/people/employee_record.h"
#include "app/ui/application_globals.h"
#include "engine/components/engine_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "platform/desktop/program_settings.h"
#include "platform/rtl/clock.h"
#include "records/support/data_module_fixture.h"
#include "records/support/shared_data.h"
#include "support/temp_folder.h"

namespace {

using holvane::demo::MakeDemoFolder;
using holvane::demo::TDemoOptions;
using holvane::recordstest::FixtureConnection;

// A fixed day, so the counts and year checks below do not depend on when the tests run.
const rtl::TDateTime kToday = rtl::EncodeDate(2026, 12, 13);

// The user name given here is the one the Users check looks for; the default seed is shared, so
// tests that pass none build the same data.
TDemoOptions Options(const std::string& folder, uint32_t seed = 7) {
    return {folder, seed, kToday, "tester"};
}

// Every row of every shared table, one line per row with its fields' texts.
std::map<std::string, std::vector<std::string>> ReadRows(const std::string& folder) {
    FixtureConnection data(folder);
    // A table without rows gets no entry, so at() on the result throws for it, while operator[]
    // gives an empty list.
    std::map<std::string, std::vector<std::string>> tables;
    for (const holvane::TTableSchema& schema : holvane::SharedTables()) {
        auto table = data.OpenTable(schema.TableName);
        for (table->First(); !table->Eof(); table->Next()) {
            // A line reads "Name=text;" for each field in schema order. The searches below rely on
            // this form: "EndDate=;" finds an empty field, and the closing semicolon keeps
            // "EmpID=1;" from matching 12.
            std::string line;
            for (const holvane::TFieldSchema& field : schema.Fields)
                line += field.Name + "=" + table->FieldByName(field.Name).AsString() + ";";
            tables[schema.TableName].push_back(line);
        }
    }
    return tables;
}

// Counts rows and not matches: a row with the text in two of its fields still counts once.
std::size_t CountRows(const std::vector<std::string>& rows, const std::string& part) {
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [&](const std::string& row) {
        return row.find(part) != std::string::npos;
    }));
}

TEST(DemoFolder, EveryTableVerifiesCleanAndHoldsTheOrganisation) {
    const ostest::TempFolder folder;
    MakeDemoFolder(Options(folder.Path()));
    {
        // The inner block ends this connection before ReadRows opens its own on the same folder.
        FixtureConnection data(folder.Path());
        for (const holvane::TTableSchema& schema : holvane::SharedTables())
            EXPECT_TRUE(data.Table(schema.TableName)->VerifyTable()) << schema.TableName;
    }
    // Not const, because operator[] is used below; a table that came back empty then fails its
    // count instead of throwing.
    auto rows = ReadRows(folder.Path());
    EXPECT_EQ(rows["Dept"].size(), 3u);
    EXPECT_EQ(CountRows(rows["Dept"], "ManagerID=;"), 0u) << "every department has a manager";
    EXPECT_EQ(rows["Employee"].size(), 40u);
    // 37 of the 40 rows have an empty end date, which leaves 3.
    EXPECT_EQ(CountRows(rows["Employee"], "EndDate=;"), 37u) << "three have left";
    EXPECT_EQ(CountRows(rows["Employee"], "EligibleFlag=False"), 1u);
    // The open end after the day matches a leap-day start in whichever year it falls.
    EXPECT_EQ(CountRows(rows["Employee"], "StartDate=2/29/"), 1u);
    EXPECT_EQ(rows["Reason"].size(), 6u);
    EXPECT_EQ(CountRows(rows["Reason"], "Reason=Holiday;"), 1u);
    EXPECT_EQ(CountRows(rows["Reason"], "DisplayColor=;"), 0u);
    for (const char* code : {"AccrualCode=C;", "AccrualCode=A;", "AccrualCode=U;", "RateIncrease=B;"})
        EXPECT_GE(CountRows(rows["BenefitPolicy"], code), 1u) << code;
    // Rows with a maximum of 0 are taken as uncapped, so what is left after subtracting them is
    // the number of capped bands.
    EXPECT_EQ(rows["BenefitDetail"].size() - CountRows(rows["BenefitDetail"], "MaximumHours=0;"), 1u)
        << "one band is capped";
    EXPECT_FALSE(rows["EmpBenefit"].empty());
    EXPECT_FALSE(rows["EmpAccrual"].empty());
    EXPECT_EQ(rows["Field"].size(), 3u);
    EXPECT_FALSE(rows["EmpField"].empty());
    EXPECT_GE(CountRows(rows["Holvane"], "EmpID=0;"), 8u) << "two years of holidays";
    EXPECT_GE(CountRows(rows["Holvane"], "RecType=D;"), 1u) << "opt-outs";
    EXPECT_GE(CountRows(rows["Holvane"], "RecType=E;"), 500u);
    EXPECT_GE(CountRows(rows["Holvane"], "/2025;"), 100u);
    // Today is 13 December 2026, so later dates are those of 2027 plus 14 to 31 December, which
    // the loop adds day by day.
    std::size_t afterToday = CountRows(rows["Holvane"], "/2027;");
    for (int day = 14; day <= 31; ++day)
        afterToday += CountRows(rows["Holvane"], "=12/" + std::to_string(day) + "/2026;");
    EXPECT_GE(afterToday, 5u) << "entries after today";
    // Two years back from 2026 is 2024, so 2023 is the first year that must not appear.
    EXPECT_EQ(CountRows(rows["Holvane"], "/2023;"), 0u) << "nothing before two years back";
    // The first text spans three neighbouring fields, so it also depends on their order in the
    // schema: the tester must be linked to employee 1 with access E in one and the same row.
    for (const char* user : {"UserName=tester;UserAccess=E;EmpID=1;", "UserAccess=A;", "UserAccess=M;"})
        EXPECT_EQ(CountRows(rows["Users"], user), 1u) << user;
    for (const char* name : {"AdminSecLevel", "ManagerSecLevel", "EmpSecLevel", "RecordTime", "EmpDaysPast",
                             "UserMonth", "UserDay", "Organization"})
        EXPECT_EQ(CountRows(rows["Prefer"], std::string("PreferID=") + name + ";"), 1u) << name;
}

TEST(DemoFolder, TheSameSeedGivesTheSameDataAndAnotherSeedOther) {
    const ostest::TempFolder first;
    const ostest::TempFolder second;
    const ostest::TempFolder third;
    MakeDemoFolder(Options(first.Path()));
    MakeDemoFolder(Options(second.Path()));
    MakeDemoFolder(Options(third.Path(), 8));
    const auto rows = ReadRows(first.Path());
    EXPECT_EQ(ReadRows(second.Path()), rows);
    // Only this table has to differ between seeds; the others may agree, as the fixed counts of
    // the test above suggest.
    EXPECT_NE(ReadRows(third.Path()).at("Holvane"), rows.at("Holvane"));
}

TEST(DemoFolder, AFolderThatHoldsTablesIsRefusedAndLeftAsItIs) {
    const ostest::TempFolder folder;
    MakeDemoFolder(Options(folder.Path()));
    // A snapshot of the folder's files. The second attempt uses another seed, so tables written
    // over in spite of the refusal would differ from it.
    const auto files = ostest::FolderFiles(folder.Path());
    EXPECT_THROW(MakeDemoFolder(Options(folder.Path(), 8)), holvane::demo::EDemoFolderRefused);
    EXPECT_EQ(ostest::FolderFiles(folder.Path()), files);
}

// The program's start-up on the demo folder.
class DemoStart : public holvane::recordstest::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        MakeDemoFolder(Options(demo_.Path()));
        // The module makes the engine's settings itself.
        zeltra::GlobalEngine->SetActive(false);
        // The data folder reaches the module through this setting, so it must be written before a
        // test calls Start.
        ASSERT_TRUE(desktop::WriteProgramSetting("Folders", "HolvaneDataDir", demo_.Path()));
    }

    ostest::TempFolder demo_;
};

TEST_F(DemoStart, OpensWithoutADialogChangingNoFileAndNewKeysFollowTheLargest) {
    // Nor the tables' journals, which come and go with the opens of the tables.
    const auto withoutLockFile = [](std::map<std::string, std::string> files) {
        std::erase_if(files, [](const auto& file) {
            return file.first.ends_with(".lck") || file.first.ends_with(".rjn");
        });
        return files;
    };
    // Taken before the first start, so that anything the start-up itself writes to a table is
    // noticed.
    const auto files = withoutLockFile(ostest::FolderFiles(demo_.Path()));
    Start();
    ASSERT_FALSE(holvane::StartupFailed);
    EXPECT_EQ(notices_.Take(), std::vector<std::string>{});
    EXPECT_TRUE(notices_.dialogFolders.empty());
    // The setting was written without a closing slash; the module adds it.
    EXPECT_EQ(module_->Folder(), demo_.Path() + "/");
    // The module is closed before the files are read again, so changes it would write on closing
    // are included in the comparison.
    module_.reset();
    EXPECT_TRUE(withoutLockFile(ostest::FolderFiles(demo_.Path())) == files) << "a table was changed";

    // A second start, because allocating keys may write to the tables and must not come before the
    // file comparison.
    Start();
    for (const char* series : {"Benefit", "Depts", "Emps", "Fields", "Reason", "Users"}) {
        // Read before GetNextID is called, so the next key can be compared with the largest one in
        // use.
        const int32_t largest = holvane::GetMaxID(series);
        EXPECT_GT(largest, 0) << series;
        EXPECT_EQ(holvane::GetNextID(series), largest + 1) << series;
    }
}

// What each balance at today gave: "" when it computed, else the kind of
// refusal.
std::string BalanceOutcome(holvane::TEmployeeRecClass& employee, int32_t reasonID) {
    try {
        // The hours are dropped; only whether the calculation throws matters here. An exception of
        // a type not listed below leaves the function and fails the test.
        employee.CalcAvailableHours(reasonID, false, kToday);
        return "";
    } catch (const holvane::ENotEligibleError&) {
        return "not eligible";
    } catch (const holvane::ENoAccrualRecError&) {
        return "no accrual";
    } catch (const holvane::ENoReasonRecError&) {
        return "no reason";
    } catch (const holvane::EAccrualExpiredError& error) {
        // Carries the message along because the caller accepts no expired balance and prints this
        // text in its failure.
        return std::string("expired: ") + error.what();
    }
}

// Every employee's balance of every reason computes at today; the refusals
// are those the data calls for: the ineligible employee earns nothing, and a
// reason without policies grants only those with an accrual start.
TEST_F(DemoStart, TheBalanceOfEveryEmployeeAndReasonComputesAtToday) {
    // Set before the start, so that code asking for the current date sees the same day the data
    // was made for.
    const rtl::TScopedFixedClock clock(kToday);
    Start();
    ASSERT_FALSE(holvane::StartupFailed);
    std::map<std::string, int> refusals;
    for (int32_t empID = 1; empID <= 40; ++empID) {
        // A new record for each employee, so nothing loaded for the previous one carries over.
        // EmpID is set first, as Load takes no argument.
        holvane::TEmployeeRecClass employee;
        employee.EmpID = empID;
        employee.Load();
        employee.LoadMemHolvane();
        for (int32_t reasonID = 1; reasonID <= 6; ++reasonID) {
            const std::string outcome = BalanceOutcome(employee, reasonID);
            if (outcome.empty()) continue;
            // An end date other than 0 marks someone who has left; reason 4 is the one that the
            // final count treats as the holidays.
            const bool formerOrHoliday = employee.EndDate != 0 || reasonID == 4;
            // Employee 9 may only be refused as not eligible. Anyone else may only lack an
            // accrual, and only for reason 4 or after leaving; other refusals are reported with
            // employee and reason.
            if (empID == 9 ? outcome == "not eligible" : outcome == "no accrual" && formerOrHoliday)
                ++refusals[outcome];
            else
                ADD_FAILURE() << "employee " << empID << ", reason " << reasonID << ": " << outcome;
        }
    }
    // Employee 9 is refused once for each of the six reasons.
    EXPECT_EQ(refusals["not eligible"], 6);
    // The 39 other employees each lack an accrual for reason 4, and the 3 who left lack one for 2
    // further reasons, which makes 39 + 6 = 45.
    EXPECT_EQ(refusals["no accrual"], 39 + 3 * 2) << "the holidays, and the former staff's allowances";
}

}  // namespace
