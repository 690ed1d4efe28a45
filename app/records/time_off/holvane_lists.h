#pragma once
// The entries of a period as the windows and reports read them.
//
// THolvaneListClass: one employee's entries with the global entries he did
// not opt out of (or, for EmpID 0, the global entries), edited together in
// the entry dialog: locked when it opens, then saved or unlocked together,
// each of those in one transaction.
//
// THolvaneReportListClass: the entries of a period by a selector, for
// display and reports.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/records/time_off/holvane_record.h"
#include "platform/rtl/date_time.h"

namespace holvane {

using THolvaneItems = std::vector<std::unique_ptr<THolvaneRecClass>>;

class THolvaneListClass {
public:
    THolvaneListClass() { Clear(); }

    // Frees the items; no hours, no failed lock, nothing deleted.
    void Clear();
    THolvaneRecClass& GetItem(int32_t index) const { return *Items.at(static_cast<size_t>(index)); }
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }

    // Always True. A ToDate of 0 reads to the end of 2999.
    bool Load();
    // Saves every item in one transaction: -1 when all were saved, else the
    // index of the first that was not (nothing is then saved). A commit the
    // engine refuses is told to the user and answers the first changed item.
    // An EDuplicateHVKeyError passes on after the rollback.
    int32_t SaveAll(const std::string& user);
    // Locks the entries the list may change: employees' entries, and global
    // ones only in the global list. Sets LockFailed and locks nothing when
    // one is refused.
    bool LockAll(const std::string& user);
    bool UnlockAll(const std::string& user);

    // 0 for the global entries.
    int32_t EmpID = 0;
    rtl::TDateTime FromDate = 0;
    rtl::TDateTime ToDate = 0;
    float TotalHours = 0;
    THolvaneItems Items;
    bool LockFailed = false;
    // The employee has entries deleted in this run that can be restored.
    bool HasDeleted = false;
};

// Which entries a report list reads.
enum THolvaneSelector : int32_t {
    // Every row: employees' entries, global entries and opt-outs.
    hsEveryRow = -2,
    hsEmployeeEntries = -1,
    hsGlobalEntries = 0,
    // Above 0: that employee's entries and the global ones he did not opt out of.
};

class THolvaneReportListClass {
public:
    void Clear() { Items.clear(); }
    THolvaneRecClass& GetItem(int32_t index) const { return *Items.at(static_cast<size_t>(index)); }
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }

    // Always True. For one employee the period is first cut to his
    // employment; ERecNotFoundError when he has no row.
    bool Load();

    int32_t EmpSelector = hsEveryRow;
    rtl::TDateTime FromDate = 0;
    rtl::TDateTime ToDate = 0;
    THolvaneItems Items;
};

}  // namespace holvane
