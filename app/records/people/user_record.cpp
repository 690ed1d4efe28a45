/*
 * Stores the program's users and sets up the access of the person who starts the employee module.
 * A user is found by name through LoadByUserName, while Save, Delete and Restore work on the row
 * that the base class locates. CheckModuleUser joins the parts: it looks the name up, then fills
 * the shared UserEmpID and UserDeptID, which other code such as the department list reads.
 */
#include "app/records/people/user_record.h"

#include "app/records/data/database_schema.h"
#include "app/records/people/employee_record.h"
#include "app/records/base/item_sinks.h"
#include "app/records/record_errors.h"
#include "app/records/data/table_registry.h"
#include "app/records/table_state_guards.h"
#include "app/records/base/transaction_guard.h"
#include "app/records/people/user_access.h"
#include "app/ui/application_globals.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

std::string UserKeyText(const std::string& userName) {
    return " record for Holvane User " + userName + ".";
}

std::string UserNameOf(const zeltra::TZELTRATable& table) {
    return table.FieldByName("UserName").AsString();
}

std::string WrongModuleText(const std::string& userName) {
    return "Your Network UserID - " + userName +
           " - has been added to Holvane as an Administrator or Manager User, not as an Employee User.\r\r"
           "Please see a Holvane Administrator to get the proper access, or check the properties of your "
           "desktop shortcut (right-click on the Icon and select Properties) to make sure that you are using "
           "the Administrator module (Holvane2.exe) and not the Employee Access module (Holvane2e.exe).";
}

// The department of the employee; 0 for none or an employee who is gone.
int32_t DepartmentOf(int32_t empID) {
    // Without an employee there is no row to look for, so the table is not read.
    if (empID <= 0) return 0;
    TEmployeeRecClass employee;
    employee.EmpID = empID;
    try {
        employee.Load();
    } catch (const ERecNotFoundError&) {
        return 0;
    }
    return employee.DeptID;
}

}  // namespace

TUserRecClass::TUserRecClass() {
    TUserRecClass::Clear();
    SetRecordDesc("Holvane User");
    SetDataSetName("tblUsers");
}

// UserID is kept, as the key of the row; Delete and Restore zero it after they succeed.
void TUserRecClass::Clear() {
    TSQLRecClass::Clear();
    UserName.clear();
    UserAccess.clear();
    EmpID = 0;
}

void TUserRecClass::SetUserName(const std::string& name) {
    // Setting the same name again does not mark the record modified, so a Save after it does
    // nothing.
    if (name != UserName) SetModified(true);
    UserName = name;
}

bool TUserRecClass::LoadByUserName() {
    zeltra::TZELTRATable& live = *LiveTable();
    live.SetIndexName("UserName");
    // When the name is unknown, UserID, EmpID and UserAccess stay as they were. They are not
    // emptied, so a fresh object is needed for 0 and empty text to mean not found.
    if (!live.FindKey({UserName})) return false;
    UserID = live.FieldByName("UserID").AsInteger();
    EmpID = live.FieldByName("EmpID").AsInteger();
    UserAccess = live.FieldByName("UserAccess").AsString();
    SetLockedBy("");
    return true;
}

bool TUserRecClass::Save(const std::string& user) {
    if (!Modified()) return true;
    zeltra::TZELTRATable& live = *LiveTable();
    // Covers the whole save: it is committed only once the row is posted and UserID has been read
    // back.
    TTransactionGuard transaction(live.Database(), nullptr);
    if (!BeginSave(user, {"UserID", UserID, "Users", MissingRecordQuestion(RecordDesc(), "This ")}))
        return false;
    try {
        live.FieldByName("UserName").SetAsString(UserName);
        live.FieldByName("EmpID").SetAsInteger(EmpID);
        live.FieldByName("UserAccess").SetAsString(UserAccess);
        PostSavedRow();
        UserID = live.FieldByName("UserID").AsInteger();
    } catch (const zeltra::EZELTRAEngineError& error) {
        // The pending edit is cancelled and the transaction rolled back before an error is raised
        // or shown, so neither is still open while the user reads the message.
        CancelLiveEdit();
        transaction.Rollback();
        // A duplicate name is recognised by the index name in the engine's message, not by an
        // error code. The quote is left open on purpose of matching, so an index whose name merely
        // begins with UserName matches too. Renaming the index would turn the duplicate into an
        // ordinary save error.
        if (std::string_view(error.what()).find("index 'UserName") != std::string_view::npos)
            throw EDupUserNameError("This User ID has already been used.  Please try another one.");
        ShowSaveError(error.what());
        return false;
    }
    transaction.Commit();
    return true;
}

bool TUserRecClass::Delete(const std::string& user) {
    zeltra::TZELTRATable& live = *LiveTable();
    if (!FindLiveRow())
        throw ERecDeleteFailedError("Could not locate " + RecordDesc() + UserKeyText(UserName));
    TCascade cascade;
    // No Children callback is set, so the cascade has no rows of other tables to take along with a
    // user.
    cascade.Name = [&] { return UserNameOf(live); };
    if (!DeleteWithCascade(user, cascade)) return false;
    Clear();
    UserID = 0;
    return true;
}

bool TUserRecClass::Restore(const std::string& user) {
    zeltra::TZELTRATable& twin = *TwinTable();
    if (!FindTwinRow())
        throw ERecRestoreFailedError("Could not locate " + RecordDesc() + UserKeyText(UserName));
    TCascade cascade;
    cascade.Name = [&] { return UserNameOf(twin); };
    if (!RestoreWithCascade(user, cascade)) return false;
    Clear();
    UserID = 0;
    return true;
}

bool CheckModuleUser(const std::string& userName) {
    TUserRecClass user;
    user.SetUserName(userName);
    const bool found = user.LoadByUserName();
    // Thrown before the shared access values are touched, so a refused user leaves them as they
    // were.
    if (found && user.UserAccess != "E") throw EUserTypeError(WrongModuleText(userName));
    SetCurrentUserAccess("E");
    // For an unknown name the object is still fresh, so this is 0, and UserDeptID becomes 0 as
    // well. The caller learns of it from the false result, with access "E" already set.
    UserEmpID = user.EmpID;
    UserDeptID = DepartmentOf(UserEmpID);
    return found;
}

void FillDeletedUserList(IListSink& list) {
    zeltra::TZELTRATable& twin = *FindTableComponent("tblUsersDelete");
    // Holds the table's view while the index is changed for the walk below.
    TTableViewGuard view(twin);
    twin.SetIndexName("");
    twin.Refresh();
    // Emptied only after the refresh, so if that raises an error the list still has its former
    // items.
    list.Clear();
    for (twin.First(); !twin.Eof(); twin.Next())
        list.Add(UserNameOf(twin), twin.FieldByName("UserID").AsInteger());
}

}  // namespace holvane
