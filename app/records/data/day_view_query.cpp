/*
 * Builds the day list's statement for a rights mask and decides whether a table format version is
 * new enough. Each rights branch completes the same select, and WeekDate is a parameter in all of
 * them.
 */
#include "app/records/data/day_view_query.h"

#include <charconv>

#include "app/ui/user_rights.h"

namespace holvane {

std::vector<std::string> DayViewSql(int32_t rights) {
    std::vector<std::string> lines = {
        "select ReasonID, Reason, EmpID, LastName, FirstName, DeptID, T.Comments",
        "  from Holvane T INNER JOIN Reason R on (T.ReasonID = R.ReasonID)",
        "          LEFT OUTER JOIN Employee E on (T.EmpID = E.EmpID)",
        " where T.WeekDate = :WeekDate",
    };
    // The wider right wins when both bits are set. DeptID is a parameter only in the department
    // branch, EmpID only in the last.
    if ((rights & RightViewAll) != 0)
        lines.emplace_back("  and T.EmpID >= 0 order by LastName, FirstName");
    else if ((rights & RightViewDept) != 0)
        lines.emplace_back("  and (T.EmpID = 0 or E.DeptID = :DeptID) order by LastName, FirstName");
    else
        lines.emplace_back("and (T.EmpID = 0 or T.EmpID = :EmpID)");
    return lines;
}

// The whole text must be a number: "4.00" passes, while "3.99", "4.0x" and an empty text do not.
bool DataVersionSupported(std::string_view version) {
    double number = 0;
    const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), number);
    return error == std::errc() && end == version.data() + version.size() && number >= 4.0;
}

}  // namespace holvane
