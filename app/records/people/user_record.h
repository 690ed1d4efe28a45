#pragma once
// A user: a row of table Users admitting a network user name to the data,
// with its access type ("A" administrator, "M" manager, "E" employee) and,
// for managers and employees, the employee it belongs to. This edition
// admits only employee users; CheckModuleUser decides that at start and
// fixes the current user's access type, rights, employee and department.
#include <cstdint>
#include <string>
#include <vector>

#include "app/records/base/cascading_record.h"
#include "platform/rtl/exceptions.h"

namespace holvane {

class IListSink;

// A user name used twice, whatever the letter case.
class EDupUserNameError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// The network user is registered, but not as an employee user.
class EUserTypeError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class TUserRecClass : public TCascadingRecClass {
public:
    TUserRecClass();

    void Clear() override;
    // False when no user has the name (in any letter case).
    bool LoadByUserName();
    // Raises EDupUserNameError when the name is taken.
    bool Save(const std::string& user) override;
    bool Delete(const std::string& user) override;
    bool Restore(const std::string& user) override;

    void SetUserName(const std::string& name);

    // 0 for a new user.
    int32_t UserID = 0;
    std::string UserName;
    std::string UserAccess;
    // 0 for none.
    int32_t EmpID = 0;

protected:
    TRecordKey RowKey() const override { return {UserID}; }
};

// For the network user of the run: True for an employee user, False for a
// name not registered; raises EUserTypeError, changing nothing, for an
// administrator or manager. Otherwise the current user's access type,
// rights, employee and department are set (user_access.h).
bool CheckModuleUser(const std::string& userName);

// The users deleted in this run, in key order.
void FillDeletedUserList(IListSink& list);

}  // namespace holvane
