/*
 * Supplies the SQL of the program's fixed queries and the sequence for preparing them. Inputs
 * arrive as named parameters. Some queries read Holvane directly; others work on rows that
 * qryLoadMemory first copies into Memory\MemHolvane, and from there the accrual queries fill
 * Memory\MemAccrue. The two lists are tied together by component name alone, so a renamed query
 * has to change in both.
 */
#include "app/records/data/main_data_queries.h"

namespace holvane {

// In the accrual queries, days before TempDay count toward the previous month. With TempDay 15,
// 2026-01-10 enters through qryLoadAccrual1 as month 0 of 2026, and qryLoadAccrual3 turns that
// into month 12 of 2025; 2026-01-20 enters through qryLoadAccrual2 as month 1 of 2026. So
// qryLoadAccrual3 has to run after qryLoadAccrual1 and before qryMemMonthHours groups the rows.
const std::vector<TPreparedQuery>& MainDataQueries() {
    static const std::vector<TPreparedQuery> queries = {
        {"qryBlank", {}},
        {"qryHVTotalHours",
         {"select sum(Hours) as TotalHours, count(*) as Reccount", "from Holvane",
          "where (EmpID = 0 or EmpID = :EmpID)", "and ReasonID = :ReasonID",
          "and WeekDate between :StartDate and :EndDate"}},
        {"qryHolvaneList",
         {"select * from Holvane", "where (EmpID = 0 or EmpID = :EmpID)",
          "and WeekDate between :StartDate and :EndDate", "order by WeekDate"}},
        {"qryDayView", {}},
        {"qryLoadMemory",
         {"insert into Memory\\MemHolvane", "select ReasonID, WeekDate, EmpID, Hours", " from Holvane",
          "where EmpID = :EmpID", "      or (EmpID = 0 ", "           and WeekDate >= :EmpStartDate",
          "           and WeekDate <= :EmpEndDate)"}},
        {"qryMemTotalHours",
         {"select sum(Hours) as TotalHours, count(*) as Reccount", "  from Memory\\MemHolvane",
          "where ReasonID = :ReasonID", "   and WeekDate between :StartDate and :EndDate"}},
        {"qryUnloadMemory", {"delete from Memory\\MemHolvane"}},
        {"qryEmpGlobalDel",
         {"delete from Memory\\MemHolvane M ", "  inner join Holvane T on M.reasonid = T.ReasonID ",
          "      and M.WeekDate = T.WeekDate", "where M.EmpID = 0 ", "  and T.EmpID = -:EmpID"}},
        {"qryMemMonthHours",
         {"select sum(Hours) as TotalHours, YearNo, MonthNo", "from Memory\\MemAccrue",
          "group by YearNo, MonthNo", "order by YearNo, MonthNo"},
         true},
        {"qryLoadAccrual1",
         {"insert into Memory\\MemAccrue",
          "select Extract(year from WeekDate), Extract(month from WeekDate)-1, ", "          Hours, 0",
          " from Memory\\MemHolvane", "where ReasonID = :ReasonID",
          "   and WeekDate between :StartDate and :EndDate", "   and Extract(day from WeekDate) < :TempDay"},
         true},
        {"qryUnloadAccrual", {"delete from Memory\\MemAccrue"}},
        {"qryLoadAccrual2",
         {"insert into Memory\\MemAccrue",
          "select Extract(year from WeekDate), Extract(month from WeekDate), Hours, 0",
          " from Memory\\MemHolvane", "where ReasonID = :ReasonID",
          "   and WeekDate between :StartDate and :EndDate", "   and Extract(day from WeekDate) >= :TempDay"},
         true},
        {"qryLoadAccrual3",
         {"Update Memory\\MemAccrue", "set MonthNo = 12,", "    YearNo = YearNo -1", "where MonthNo = 0"},
         true},
    };
    return queries;
}

const std::vector<std::string>& QueryPrepareOrder() {
    // This is not the order of running them: qryUnloadMemory, which empties MemHolvane, stands
    // before qryMemTotalHours, which sums it.
    static const std::vector<std::string> order = {
        "qryHVTotalHours", "qryHolvaneList",   "qryLoadMemory",    "qryEmpGlobalDel",
        "qryUnloadMemory", "qryMemTotalHours", "qryMemMonthHours", "qryLoadAccrual1",
        "qryLoadAccrual2", "qryLoadAccrual3",  "qryUnloadAccrual",
    };
    return order;
}

}  // namespace holvane
