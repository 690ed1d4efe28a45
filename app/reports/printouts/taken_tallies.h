#pragma once
// The hours of one reason that the Time Off Taken report adds up at three
// levels: the employee being printed, his department and the whole run.
#include <cstdint>
#include <string>
#include <vector>

namespace holvane {

class TTallyRecClass {
public:
    // Adds the hours of one entry at every level.
    void AddHours(float hours);
    void ClearEmployee();
    // Clears the employee's level too.
    void ClearDepartment();

    // Engine text.
    std::string ReasonName;
    // 0 for the tally of entries whose reason is gone.
    int32_t ReasonID = 0;
    int32_t DisplayColor = 0;
    int32_t EmpCount = 0;
    int32_t DeptCount = 0;
    int32_t TotalCount = 0;
    float EmpHours = 0;
    float DeptHours = 0;
    float TotalHours = 0;
};

using TTallies = std::vector<TTallyRecClass>;

// The index of the last tally of exactly that name; -1 when none.
int32_t FindTally(const TTallies& tallies, const std::string& reasonName);

}  // namespace holvane
