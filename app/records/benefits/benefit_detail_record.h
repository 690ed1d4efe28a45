#pragma once
// One band of a benefit policy: from StartMonths to EndMonths months of
// service (StartMonths <= months < EndMonths) the employee earns
// EarnedHours a year, carries at most CarryOverHours into the next benefit
// year and holds at most MaximumHours. The computation reads only those
// five, in months and hours a year; the Display fields are stored and
// loaded as they are and never converted.
//
// The stored row is found by PolicyID and LoadedStartMonths (-1: not stored
// yet), so a band whose StartMonths changed is re-keyed by its save. The
// table has no LockedBy column: the base lock check counts a band as locked
// by its user. A band runs no transaction of its own on save; its delete and
// restore join the policy's.
#include <cstdint>
#include <string>

#include "app/records/base/keyed_record.h"

namespace holvane {

class TBenefitDetailRecClass : public TKeyedRecClass {
public:
    TBenefitDetailRecClass();

    // The defaults; PolicyID and StartMonths are kept.
    void Clear() override;
    // Raises ERecNotFoundError when (PolicyID, StartMonths) has no row.
    void Load();
    bool Save(const std::string& user) override;
    bool Delete(const std::string& user) override;
    bool Restore(const std::string& user) override;
    // Lock and Unlock are the base's: the table has no LockedBy column.
    bool Lock(const std::string& user) override { return TSQLRecClass::Lock(user); }
    bool Unlock(const std::string& user) override { return TSQLRecClass::Unlock(user); }
    // Forgets the stored row: the next save appends the band anew.
    void MarkForRewrite();

    int32_t StartMonths() const { return startMonths_; }
    void SetStartMonths(int32_t value);
    int32_t EndMonths() const { return endMonths_; }
    void SetEndMonths(int32_t value);
    const std::string& DisplayStartPeriod() const { return displayStartPeriod_; }
    void SetDisplayStartPeriod(const std::string& value);
    const std::string& DisplayEndPeriod() const { return displayEndPeriod_; }
    void SetDisplayEndPeriod(const std::string& value);

    // Not stored yet.
    static constexpr int32_t kNotStored = -1;

    int32_t PolicyID = 0;
    int32_t LoadedStartMonths = kNotStored;
    float EarnedHours = 0;
    float CarryOverHours = 0;
    float MaximumHours = 0;
    std::string DisplayEarnedPeriod = "Y";
    float DisplayEarnedHours = 0;
    // The name of the band's policy, which the restore message names; the
    // band's row holds none. Not stored.
    std::string PolicyName;

protected:
    // The stored row.
    TRecordKey RowKey() const override;
    // A band's failed delete or restore gives the engine's message without its code.
    std::string MoveErrorText(const zeltra::EZELTRAEngineError& error) const override;

private:
    // After a move: cleared, no key.
    void Forget();

    int32_t startMonths_ = 0;
    int32_t endMonths_ = 0;
    std::string displayStartPeriod_ = "M";
    std::string displayEndPeriod_ = "Y";
};

}  // namespace holvane
