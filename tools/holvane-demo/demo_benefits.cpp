// The time-off reasons with their colours and codes, the benefit policies
// and bands, and each eligible employee's policies and accrual starts.
#include <algorithm>
#include <cmath>

#include "demo_rows.h"

namespace holvane::demo {

namespace {

struct TReasonDesign {
    int32_t ReasonID;
    const char* Name;
    const char* Code;
    bool Paid;
    bool Policy;
    // A colour as the windows keep it: blue, green and red bytes from high to low.
    int32_t Colour;
};

constexpr TReasonDesign kReasons[] = {
    {drVacation, "Vacation", "V", true, true, 0xC00000},         // blue
    {drSick, "Sick", "S", true, true, 0x0000C0},                 // red
    {drPersonal, "Personal", "P", true, true, 0x008000},         // green
    {drHoliday, "Holiday", "H", true, false, 0x800080},          // purple
    {drJuryDuty, "Jury Duty", "J", true, false, 0x808000},       // teal
    {drBereavement, "Bereavement", "B", true, false, 0x004080},  // brown
};

struct TPolicyDesign {
    int32_t PolicyID;
    const char* Name;
    int32_t ReasonID;
    bool Default;
    const char* AccrualCode;
    const char* ValidateCode;
    const char* RateIncrease;
};

enum TDemoPolicy : int32_t {
    dpStandardVacation = 1,
    dpSeniorVacation = 2,
    dpSickLeave = 3,
    dpPersonalDays = 4
};

constexpr TPolicyDesign kPolicies[] = {
    {dpStandardVacation, "Standard Vacation", drVacation, true, "C", "N", "N"},
    {dpSeniorVacation, "Senior Vacation", drVacation, false, "A", "N", "N"},
    {dpSickLeave, "Sick Leave", drSick, true, "U", "N", "B"},
    {dpPersonalDays, "Personal Days", drPersonal, true, "C", "Y", "N"},
};

struct TBandDesign {
    int32_t PolicyID;
    int16_t StartMonths;
    int16_t EndMonths;
    double EarnedHours;
    double CarryOverHours;
    // 0: no cap.
    double MaximumHours;
};

constexpr int16_t kLastMonths = 960;  // 80 years: the band that never ends

constexpr TBandDesign kBands[] = {
    {dpStandardVacation, 0, 12, 80, 40, 0},
    {dpStandardVacation, 12, 60, 120, 40, 0},
    {dpStandardVacation, 60, kLastMonths, 160, 80, 200},
    {dpSeniorVacation, 0, kLastMonths, 160, 80, 0},
    {dpSickLeave, 0, 24, 40, 16, 0},
    {dpSickLeave, 24, kLastMonths, 56, 24, 0},
    {dpPersonalDays, 0, kLastMonths, 16, 0, 0},
};

// Whole months (years for the display) in the unit the bands are shown in.
const char* PeriodOf(int16_t months) {
    return months % 12 == 0 && months > 0 ? "Y" : "M";
}

// Years of service at least, for the senior policy.
constexpr double kSeniorYears = 8;

}  // namespace

void AddBenefits(TDemoRows& rows, TDemoRandom& random, const std::vector<TDemoEmployee>& employees,
                 rtl::TDateTime today) {
    for (const TReasonDesign& reason : kReasons)
        rows["Reason"].push_back({{"ReasonID", reason.ReasonID},
                                  {"Reason", reason.Name},
                                  {"ReasonCode", reason.Code},
                                  {"ActiveFlag", true},
                                  {"PaidFlag", reason.Paid},
                                  {"OvertimeFlag", false},
                                  {"PolicyFlag", reason.Policy},
                                  {"DisplayColor", reason.Colour}});
    for (const TPolicyDesign& policy : kPolicies)
        rows["BenefitPolicy"].push_back({{"PolicyID", policy.PolicyID},
                                         {"PolicyName", policy.Name},
                                         {"ReasonID", policy.ReasonID},
                                         {"DefaultPolicy", policy.Default},
                                         {"AccrualCode", policy.AccrualCode},
                                         {"ValidateCode", policy.ValidateCode},
                                         {"RateIncrease", policy.RateIncrease}});
    for (const TBandDesign& band : kBands)
        rows["BenefitDetail"].push_back({{"PolicyID", band.PolicyID},
                                         {"StartMonths", band.StartMonths},
                                         {"DisplayStartPeriod", "M"},
                                         {"EndMonths", band.EndMonths},
                                         {"DisplayEndPeriod", PeriodOf(band.EndMonths)},
                                         {"EarnedHours", band.EarnedHours},
                                         {"DisplayEarnedHours", band.EarnedHours},
                                         {"DisplayEarnedPeriod", "Y"},
                                         {"CarryOverHours", band.CarryOverHours},
                                         {"MaximumHours", band.MaximumHours}});

    // Accrual starts two years back on the first of January, or on the day
    // an employee started when that is later; the carried hours of the older
    // staff come from before.
    const int32_t thisYear = rtl::DecodeDate(today).Year;
    const rtl::TDateTime accrualYearStart = rtl::EncodeDate(thisYear - 2, 1, 1);
    for (const TDemoEmployee& employee : employees) {
        if (!employee.Eligible) continue;
        const int32_t empID = employee.EmpID;
        const bool senior = (today - employee.StartDate) / 365.25 >= kSeniorYears;
        rows["EmpBenefit"].push_back({{"EmpID", empID},
                                      {"ReasonID", drVacation},
                                      {"PolicyID", senior ? dpSeniorVacation : dpStandardVacation}});
        rows["EmpBenefit"].push_back({{"EmpID", empID}, {"ReasonID", drSick}, {"PolicyID", dpSickLeave}});
        const rtl::TDateTime accrualDate = std::max(accrualYearStart, employee.StartDate);
        const double carried = accrualDate == employee.StartDate ? 0 : 4.0 * random.Below(11);
        for (const int32_t reasonID : {drVacation, drSick, drPersonal})
            rows["EmpAccrual"].push_back({{"EmpID", empID},
                                          {"ReasonID", reasonID},
                                          {"AccruedHours", reasonID == drVacation ? carried : 0.0},
                                          {"AccrualDate", DateValue(accrualDate)}});
        // The reasons without policies grant the current staff a fixed
        // allowance for this year.
        if (employee.EndDate != 0) continue;
        const rtl::TDateTime thisYearStart = std::max(rtl::EncodeDate(thisYear, 1, 1), employee.StartDate);
        rows["EmpAccrual"].push_back({{"EmpID", empID},
                                      {"ReasonID", drBereavement},
                                      {"AccruedHours", 24.0},
                                      {"AccrualDate", DateValue(std::floor(thisYearStart))}});
        rows["EmpAccrual"].push_back({{"EmpID", empID},
                                      {"ReasonID", drJuryDuty},
                                      {"AccruedHours", 40.0},
                                      {"AccrualDate", DateValue(std::floor(thisYearStart))}});
    }
}

}  // namespace holvane::demo
