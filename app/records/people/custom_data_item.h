#pragma once
// A custom employee data item: a named piece of information the
// organisation keeps for every employee (a badge number, a shirt size ...),
// a row of table Field; each employee's value of it is a row of EmpField.
// Deleting an item needs table Field to itself and takes every employee's
// value of it along (tagged "F" + FieldID); restoring it brings back every
// value of the item deleted in this run, whatever took it away.
#include <cstdint>
#include <string>
#include <vector>

#include "app/records/base/cascading_record.h"
#include "platform/rtl/exceptions.h"

namespace holvane {

class IListSink;

// An item description used twice, whatever the letter case.
class EDupFieldNameError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// Its users fill the members and mark it changed (SetModified) themselves.
class TUserFieldRecClass : public TCascadingRecClass {
public:
    TUserFieldRecClass();

    void Clear() override;
    // Raises EDupFieldNameError when the description is taken.
    bool Save(const std::string& user) override;
    bool Delete(const std::string& user) override;
    bool Restore(const std::string& user) override;

    // 0 for an item not yet stored.
    int32_t FieldID = 0;
    std::string FieldDesc;
    bool ActiveFlag = true;

protected:
    TRecordKey RowKey() const override { return {FieldID}; }

private:
    bool DeleteValues(const std::string& user);
    bool RestoreValues(const std::string& user);
};

// The items deleted in this run, in description order.
void FillDeletedFieldList(IListSink& list);

}  // namespace holvane
