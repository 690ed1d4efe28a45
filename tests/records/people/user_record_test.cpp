// Users over the seeded tables ("admin" A, "manager" M for Adams, "employee"
// E for Brown in Sales): who may use this edition and with which rights,
// names unique whatever their case, and a user re-created with his key.
#include <gtest/gtest.h>

#include "app/records/base/list_items.h"
#include "app/records/data/main_data_module.h"
#include "app/records/people/user_record.h"
#include "app/ui/application_globals.h"
#include "app/ui/user_rights.h"
#include "engine/components/database_component.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/data_module_fixture.h"
#include "records/support/records_with_twins.h"

namespace holvane::recordstest {
namespace {

// The current user's globals, put back to nothing after each test.
class CurrentUserGlobals {
public:
    // Resetting at both ends protects the test from what ran before it and the following tests
    // from what this one sets.
    CurrentUserGlobals() { Reset(); }
    ~CurrentUserGlobals() { Reset(); }
    // Static, so that a test looping over several users can also call it between two cases.
    static void Reset() {
        UserAccessType.clear();
        UserRights = -1;
        // -1 means not set yet, which differs from the 0 that a user without an employee or
        // department gets.
        UserEmpID = -1;
        UserDeptID = -1;
        // The three levels are globals as well, and tests below change them, so they go back to
        // their defaults here.
        PrefAdminSecLevel = kDefaultAdminSecLevel;
        PrefManagerSecLevel = kDefaultManagerSecLevel;
        PrefEmpSecLevel = kDefaultEmpSecLevel;
    }
};

class UserTest : public RecordsWithTwinsTest {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so the whole of a test
    // runs between the two resets.
    CurrentUserGlobals globals_;
};

TEST_F(UserTest, CheckModuleUserAdmitsEmployeeUsersAndSetsTheirRights) {
    // Employee 42 does not exist, which gives a registered user whose employee row cannot be
    // found.
    Append("tblUsers", {{{"UserID", 4}, {"UserName", "ghost"}, {"UserAccess", "E"}, {"EmpID", 42}}});
    struct Case {
        const char* name;
        bool admitted;
        int32_t empID, deptID;
    } cases[] = {
        {"employee", true, 2, 1},  // Brown, of Sales
        {"EMPLOYEE", true, 2, 1},  // names are found in any letter case
        {"nobody", false, 0, 0},   // not registered: an employee's rights, no employee
        {"ghost", true, 42, 0},    // his employee row is gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case set; otherwise its values could satisfy the checks of a
        // call that set nothing.
        CurrentUserGlobals::Reset();
        // The result tells only whether the name is registered. For "nobody" it is false, yet the
        // access type and rights are set as for an employee user, with 0 for employee and
        // department. "ghost" keeps his 42 and gets department 0.
        EXPECT_EQ(CheckModuleUser(c.name), c.admitted);
        EXPECT_EQ(UserAccessType, "E");
        EXPECT_EQ(UserRights, kDefaultEmpSecLevel);
        EXPECT_EQ(UserEmpID, c.empID);
        EXPECT_EQ(UserDeptID, c.deptID);
    }
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(UserTest, AnAdministratorOrManagerIsSentToTheOtherModuleWithNoRightsSet) {
    for (const char* name : {"manager", "admin"}) {
        SCOPED_TRACE(name);
        try {
            CheckModuleUser(name);
            // Reached only if no exception came, so an administrator who was let in cannot pass
            // unnoticed.
            FAIL() << "admitted";
        } catch (const EUserTypeError& error) {
            EXPECT_EQ(
                std::string(error.what()),
                "Your Network UserID - " + std::string(name) +
                    " - has been added to Holvane as an Administrator or Manager User, not as an "
                    "Employee User.\r\rPlease see a Holvane Administrator to get the proper access, or "
                    "check the properties of your desktop shortcut (right-click on the Icon and select "
                    "Properties) to make sure that you are using the Administrator module (Holvane2.exe) "
                    "and not the Employee Access module (Holvane2e.exe).");
        }
        // The exception must come before any global is written: all four still have the values the
        // fixture's reset gave them.
        EXPECT_EQ(UserAccessType, "");
        EXPECT_EQ(UserRights, -1);
        EXPECT_EQ(UserEmpID, -1);
        EXPECT_EQ(UserDeptID, -1);
    }
}

TEST_F(UserTest, AnEmployeeUserKeepsHisTypeWhenTwoLevelsAreEqual) {
    // Equal masks cannot tell administrators from employees; the type can.
    PrefAdminSecLevel = 2047;
    PrefEmpSecLevel = 2047;
    ASSERT_TRUE(CheckModuleUser("employee"));
    EXPECT_EQ(UserAccessType, "E");
    EXPECT_EQ(UserRights, 2047);
    // The three levels stand in the order administrator, manager, employee, so "M" picks the
    // second, 2.
    EXPECT_EQ(RightsOfAccessType("A", {1, 2, 3}), 1);
    EXPECT_EQ(RightsOfAccessType("M", {1, 2, 3}), 2);
    EXPECT_EQ(RightsOfAccessType("E", {1, 2, 3}), 3);
    // An empty access type falls back to the employee's level, 3, and not to a higher one.
    EXPECT_EQ(RightsOfAccessType("", {1, 2, 3}), 3);
}

TEST_F(UserTest, ANameInOtherCaseIsADuplicate) {
    TUserRecClass user;
    user.SetUserName("Employee");
    user.UserAccess = "E";
    try {
        user.Save(kRecordUser);
        FAIL() << "saved";
    } catch (const EDupUserNameError& error) {
        EXPECT_STREQ(error.what(), "This User ID has already been used.  Please try another one.");
    }
    // The three seeded users are unchanged, and the rejected name left no row behind.
    EXPECT_EQ(Rows(Live("tblUsers"), "", {"UserName"}),
              (std::vector<std::string>{"admin", "manager", "employee"}));
    // The duplicate is reported by an exception, and the transaction must be closed on that way
    // out too.
    EXPECT_FALSE(Live("tblUsers").Database()->InTransaction());
}

TEST_F(UserTest, ANewUserTakesTheNextKeyAndAReCreatedOneKeepsHis) {
    TUserRecClass user;
    user.SetUserName("dora");
    user.UserAccess = "E";
    user.EmpID = 3;
    ASSERT_TRUE(user.Save(kRecordUser));
    // The seeds use 1 to 3, and Save writes the key it assigned back into the object.
    EXPECT_EQ(user.UserID, 4);
    EXPECT_EQ(Rows(Live("tblUsers"), "UserID = 4", {"UserName", "UserAccess", "EmpID", "LockedBy"}),
              (std::vector<std::string>{"dora|E|3|"}));

    ASSERT_TRUE(user.Lock(kRecordUser));
    // Deletes the row under the cursor, which the Lock just before left on the new user; no call
    // that moves the cursor may come between them.
    Live("tblUsers").Delete();  // gone behind the program's back
    // With this set, the question whether to re-create the missing record is answered yes;
    // otherwise the save would be given up.
    notices_.answerYes = true;
    user.SetUserName("dora2");
    ASSERT_TRUE(user.Save(kRecordUser));
    EXPECT_EQ(notices_.TakeInstructions(), "Holvane User is missing");
    EXPECT_EQ(user.UserID, 4);
    EXPECT_EQ(Rows(Live("tblUsers"), "UserID = 4", {"UserName"}), (std::vector<std::string>{"dora2"}));
    EXPECT_FALSE(Live("tblUsers").Database()->InTransaction());
}

TEST_F(UserTest, DeletedUsersAreListedAndComeBack) {
    for (const char* name : {"manager", "admin"}) {
        TUserRecClass user;
        // The name serves only as the search key here; LoadByUserName finds the row and with it
        // the UserID that Lock and Delete need.
        user.UserName = name;
        ASSERT_TRUE(user.LoadByUserName());
        ASSERT_TRUE(user.Lock(kRecordUser));
        ASSERT_TRUE(user.Delete(kRecordUser));
        EXPECT_EQ(user.UserID, 0);
    }
    TListItems list;
    FillDeletedUserList(list);
    // In name order, although the manager was deleted first.
    EXPECT_EQ(list.Items, (std::vector<TListItem>{{"admin", 1}, {"manager", 2}}));
    TUserRecClass user;
    user.UserID = 2;
    ASSERT_TRUE(user.Restore(kRecordUser));
    // The manager is back under his old key with his access type and employee, and the
    // administrator, who was not restored, is still absent.
    EXPECT_EQ(Rows(Live("tblUsers"), "", {"UserID", "UserName", "UserAccess", "EmpID"}),
              (std::vector<std::string>{"2|manager|M|1", "3|employee|E|2"}));
    FillDeletedUserList(list);
    // Restoring takes the row out of the twin, so the list of deleted users gets shorter by one.
    EXPECT_EQ(list.Items, (std::vector<TListItem>{{"admin", 1}}));
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

// The day list shows what the rights allow, so it follows every change of them.
TEST_F(DataModuleTest, TheCurrentUsersRightsRebuildTheDayListQuery) {
    // This test runs on another fixture, which has no such member, so it keeps its own guard for
    // the globals.
    CurrentUserGlobals globals;
    PrefEmpSecLevel = RightViewAll | RightViewOwn | RightEditOwn;
    Start();
    ASSERT_FALSE(StartupFailed);
    // A reference to the module's own query: CheckModuleUser rewrites its text in place, so the
    // same object shows the statement before and after.
    zeltra::TZELTRAQuery& dayView = *module_->Query("qryDayView");
    EXPECT_EQ(dayView.SQL().Strings(4), "and (T.EmpID = 0 or T.EmpID = :EmpID)");  // the stored level, 3
    ASSERT_TRUE(CheckModuleUser("employee"));
    EXPECT_EQ(UserRights, PrefEmpSecLevel);
    // The line that held the entries to one employee through :EmpID now accepts every key from 0
    // up. Strings counts from 0, so this is the fifth line of the statement.
    EXPECT_EQ(dayView.SQL().Strings(4), "  and T.EmpID >= 0 order by LastName, FirstName");
    // A changed statement has to be prepared again, and the rebuild must have done so by the time
    // CheckModuleUser returns.
    EXPECT_TRUE(dayView.Prepared());
}

}  // namespace
}  // namespace holvane::recordstest
