/*
 * Keeps one reason's hours and entry counts at three levels that are added to together but cleared
 * separately; the run's totals are never cleared here.
 */
#include "app/reports/printouts/taken_tallies.h"

namespace holvane {

void TTallyRecClass::AddHours(float hours) {
    EmpHours += hours;
    DeptHours += hours;
    TotalHours += hours;
    ++EmpCount;
    ++DeptCount;
    ++TotalCount;
}

void TTallyRecClass::ClearEmployee() {
    EmpHours = 0;
    EmpCount = 0;
}

void TTallyRecClass::ClearDepartment() {
    ClearEmployee();
    DeptHours = 0;
    DeptCount = 0;
}

int32_t FindTally(const TTallies& tallies, const std::string& reasonName) {
    // Testing before the decrement lets the unsigned index stop at 0.
    for (size_t i = tallies.size(); i-- > 0;)
        if (tallies[i].ReasonName == reasonName) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace holvane
