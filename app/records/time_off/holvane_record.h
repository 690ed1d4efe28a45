#pragma once
// One time-off entry: a row of table Holvane (component "tblHolvane").
//
// Kinds of entry by EmpID and RecType: an employee's own entry (EmpID > 0,
// "E"); a global entry of everybody (EmpID 0, "G"); an employee's opt-out of
// a global entry (minus the employee's key, "D", with the global entry's
// hours), which hides the global entry of the same date and reason from him.
//
// The row an object stands for is (EmpID, LoadedWeekDate, LoadedReasonID);
// ReasonID and WeekDate are the values to save, so saving a loaded entry can
// move it to another date or reason. ApprovedBy and ApprovedWhen are never
// read or written here: an edit keeps them and deletion carries them.
#include <cstdint>
#include <string>

#include "app/records/base/keyed_record.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
class EZELTRAEngineError;
}

namespace holvane {

// A save met an entry with the same employee, date and reason.
class EDuplicateHVKeyError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class THolvaneRecClass : public TKeyedRecClass {
public:
    THolvaneRecClass();

    // Empties the entry's data and forgets the row it was loaded from;
    // EmpID, ReasonID and WeekDate are kept.
    void Clear() override;
    // Reads the row (EmpID, WeekDate, ReasonID); nothing for ReasonID 0;
    // ERecNotFoundError when there is no such row.
    void Load();
    // Raises EDuplicateHVKeyError when the key is taken.
    bool Save(const std::string& user) override;
    // Tells the user that the engine refused the save of this entry.
    void ShowSaveError(const zeltra::EZELTRAEngineError& error) const;
    // ERecDeleteFailedError when the loaded row is gone.
    bool Delete(const std::string& user) override;
    // ERecRestoreFailedError when the twin has no (EmpID, WeekDate, ReasonID).
    bool Restore(const std::string& user) override;

    // The employee EmpID opts out of the global entry this object holds: a
    // "G" copy of it in the twin under his key, and his opt-out row.
    bool DeleteGlobalForEmployee(const std::string& user, int32_t empID);
    // Undoes that for the employee EmpID; ERecRestoreFailedError when either
    // row is missing.
    bool RestoreGlobalForEmployee();

    int32_t ReasonID() const { return reasonID_; }
    rtl::TDateTime WeekDate() const { return weekDate_; }
    float Hours() const { return hours_; }
    const std::string& Comments() const { return comments_; }
    // A change of any of these marks the entry modified, which locks its row.
    void SetReasonID(int32_t value);
    void SetWeekDate(rtl::TDateTime value);
    void SetHours(float value);
    void SetComments(const std::string& value);

    const std::string& RecType() const { return recType_; }
    int32_t LoadedReasonID() const { return loadedReasonID_; }
    rtl::TDateTime LoadedWeekDate() const { return loadedWeekDate_; }

    // The reason's name and colour, read once after each Clear;
    // "<Reason Not Found>" in the window-text colour for a deleted reason.
    const std::string& GetReasonName();
    int32_t GetReasonColor();

    // Set directly: no setter.
    int32_t EmpID = 0;

protected:
    TRecordKey RowKey() const override;

private:
    // "for EmpID 1, WeekDate 07/06/2026 and ReasonID 3."
    std::string KeyText(rtl::TDateTime date, int32_t reasonID) const;
    void CacheReason();

    int32_t reasonID_ = 0;
    int32_t loadedReasonID_ = 0;
    rtl::TDateTime weekDate_ = 0;
    rtl::TDateTime loadedWeekDate_ = 0;
    float hours_ = 0;
    std::string comments_;
    std::string recType_;
    bool reasonCached_ = false;
    std::string reasonName_;
    int32_t reasonColor_ = 0;
};

}  // namespace holvane
