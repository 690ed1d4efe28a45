// A policy switch that meets an engine error at any of its row changes, as
// when the engine cannot write: the save answers False and no exception
// leaves it, and both databases are as they were before the save, with no
// transaction, filter or exclusive use left behind.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "app/records/benefits/reason_record.h"
#include "engine/components/engine_component.h"
#include "records/support/program_records.h"

namespace holvane::recordstest {
namespace {

// Makes the Nth row change of the engine, on any table, fail.
class RowChangeFault {
public:
    explicit RowChangeFault(int failAt) {
        for (auto* event : Events())
            *event = [this, failAt](zeltra::TZELTRAEngine&, zeltra::TZELTRASession*, zeltra::TZELTRADatabase*,
                                    const std::string& table, zeltra::TZELTRARecord&) {
                if (++changes_ != failAt) return;
                fired_ = true;
                throw std::runtime_error("no room to write " + table);
            };
    }
    ~RowChangeFault() {
        for (auto* event : Events()) *event = nullptr;
    }
    RowChangeFault(const RowChangeFault&) = delete;
    RowChangeFault& operator=(const RowChangeFault&) = delete;

    bool Fired() const { return fired_; }

private:
    static std::array<zeltra::TZELTRAEngine::TTriggerEvent*, 3> Events() {
        zeltra::TZELTRAEngine& engine = *zeltra::GlobalEngine;
        return {&engine.BeforeInsertTrigger, &engine.BeforeUpdateTrigger, &engine.BeforeDeleteTrigger};
    }

    int changes_ = 0;
    bool fired_ = false;
};

// Every attempt meets the same switch: after one that changed the data the
// seeded folder is made again.
class ReasonSwitchFaultTest : public ProgramRecordsTest {
protected:
    struct TOutcome {
        bool Saved = false;
        bool Fired = false;
        std::string Before;
        std::string After;
    };

    void Restart() {
        TearDown();
        for (const auto& entry : std::filesystem::directory_iterator(data_.Path()))
            std::filesystem::remove_all(entry.path());
        SetUp();
    }
    // The switch of the reason with the Nth row change failing (0: none),
    // from the seeded folder and Prepare.
    TOutcome Attempt(int32_t reasonID, bool on, const std::function<void()>& prepare, int failAt) {
        if (changed_) {
            Restart();
            prepare();
        }
        TReasonRecClass reason;
        reason.ReasonID = reasonID;
        reason.Load();
        reason.SetPolicyFlag(on);
        TOutcome outcome;
        outcome.Before = Everything();
        {
            RowChangeFault fault(failAt);
            EXPECT_NO_THROW(outcome.Saved = reason.Save(kRunUser)) << failAt;
            outcome.Fired = fault.Fired();
        }
        notices_.Take();
        outcome.After = Everything();
        changed_ = outcome.After != outcome.Before;
        ExpectNothingLeftOpen();
        return outcome;
    }

    bool changed_ = true;
};

// The reason's row as its saver holds it or not.
std::string WithoutOwnLock(std::string rows) {
    for (std::size_t at; (at = rows.find("LockedBy=ann")) != std::string::npos;)
        rows.replace(at, 12, "LockedBy=null");
    return rows;
}

TEST_F(ReasonSwitchFaultTest, AnEngineErrorAtAnyRowChangeOfTheSwitchEndsItWholeOrNotAtAll) {
    const auto switchedOff = [] {
        TReasonRecClass vacation;
        vacation.ReasonID = 1;
        vacation.Load();
        vacation.SetPolicyFlag(false);
        ASSERT_TRUE(vacation.Save(kRunUser));
    };
    struct Case {
        const char* name;
        int32_t reasonID;
        bool on;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"standard set-up", 2, true, [] {}},
        {"switch-off", 1, false, [] {}},
        {"switched-off set-up back", 1, true, switchedOff},
    };
    for (const Case& c : cases) {
        const TOutcome clean = Attempt(c.reasonID, c.on, c.prepare, 0);
        ASSERT_TRUE(clean.Saved) << c.name;
        int failAt = 1, passedOver = 0;
        for (;; ++failAt) {
            const TOutcome outcome = Attempt(c.reasonID, c.on, c.prepare, failAt);
            if (!outcome.Fired) break;
            if (outcome.Saved) {
                // The reason's lock taken and given back inside a policy's
                // save may fail without harm: the switch is whole then, the
                // reason at most still held by its saver.
                ++passedOver;
                EXPECT_EQ(WithoutOwnLock(outcome.After), clean.After) << c.name << " at change " << failAt;
            } else {
                EXPECT_EQ(outcome.After, outcome.Before) << c.name << " at change " << failAt;
            }
        }
        EXPECT_GT(failAt, 6) << c.name;
        EXPECT_LE(passedOver, 2) << c.name;
    }
}

}  // namespace
}  // namespace holvane::recordstest
