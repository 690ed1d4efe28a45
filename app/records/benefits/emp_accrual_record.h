#pragma once
// An accrual start: for one employee and one reason, the date from which
// he accrues and the hours he had then (table EmpAccrual, component
// "tblEmpAccrual"). The row an object stands for is (EmpID,
// LoadedReasonID); a changed ReasonID is written on save, which re-keys the
// row.
#include <cstdint>
#include <string>

#include "app/records/base/item_sinks.h"
#include "app/records/base/keyed_record.h"
#include "platform/rtl/date_time.h"

namespace holvane {

class TEmpAccrualRecClass : public TKeyedRecClass {
public:
    TEmpAccrualRecClass();

    // Forgets the row and its data; the key is kept.
    void Clear() override;
    // ERecNotFoundError when (EmpID, ReasonID) has no row.
    void Load();
    bool Save(const std::string& user) override;
    // A never-loaded object only clears itself. ERecDeleteFailedError when
    // the loaded row is gone.
    bool Delete(const std::string& user) override;
    // ERecRestoreFailedError when the twin has no (EmpID, ReasonID).
    bool Restore(const std::string& user) override;

    int32_t ReasonID() const { return reasonID_; }
    rtl::TDateTime AccrualDate() const { return accrualDate_; }
    float AccruedHours() const { return accruedHours_; }
    // A change marks the record modified; no row lock is taken.
    void SetReasonID(int32_t value);
    void SetAccrualDate(rtl::TDateTime value);
    void SetAccruedHours(float value);
    int32_t LoadedReasonID() const { return loadedReasonID_; }

    int32_t EmpID = 0;

protected:
    TRecordKey RowKey() const override { return {EmpID, loadedReasonID_}; }

private:
    // The reason's name for a message; "<Reason Not Found>" when it is gone.
    std::string ReasonName() const;

    int32_t reasonID_ = 0;
    int32_t loadedReasonID_ = 0;
    rtl::TDateTime accrualDate_ = 0;
    float accruedHours_ = 0;
};

// The accrual starts the user deleted in this run, of any employee:
// "reason|date|hours" with the reason's key; rows whose reason is gone are
// left out. The twin stays filtered to them afterwards.
void FillDeletedAccrualList(IListSink& list);

}  // namespace holvane
