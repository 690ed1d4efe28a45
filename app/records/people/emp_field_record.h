#pragma once
// An employee's value of one custom data item (table EmpField, component
// "tblEmpField"). Used in cascades only, so it has no load: a caller sets
// the key and acts on the row. Delete and Restore keep EmpID, so one object
// walks all values of an employee by setting only FieldID.
#include <cstdint>
#include <string>

#include "app/records/base/keyed_record.h"

namespace holvane {

class TEmpFieldRecClass : public TKeyedRecClass {
public:
    TEmpFieldRecClass();

    // Empties the value; the key is kept.
    void Clear() override;
    // A missing row is created without a question.
    bool Save(const std::string& user) override;
    // ERecDeleteFailedError when there is no row; the duplicate error passes on.
    bool Delete(const std::string& user) override;
    // ERecRestoreFailedError when the twin has no row; the duplicate error
    // passes on.
    bool Restore(const std::string& user) override;

    int32_t EmpID = 0;
    int32_t FieldID = 0;
    std::string FieldValue;

protected:
    TRecordKey RowKey() const override { return {EmpID, FieldID}; }
};

}  // namespace holvane
