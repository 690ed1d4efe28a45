#pragma once
// A step and the clean-up that belongs to it. When the step fails, its error
// is the one to report: the clean-up's own failure is dropped, so that a
// second error never hides the first.
#include <exception>

namespace zeltra {

// Runs Undo only when Step fails, then lets Step's error go on.
template <typename Step, typename Undo>
void RunOrUndo(Step&& step, Undo&& undo) {
    try {
        step();
    } catch (...) {
        try {
            undo();
        } catch (const std::exception&) {
        }
        throw;
    }
}

// Runs Finish however Step ends.
template <typename Step, typename Finish>
void RunThenFinish(Step&& step, Finish&& finish) {
    RunOrUndo(step, finish);
    finish();
}

// Steps that must each be tried whatever another meets, as the releases of
// what an operation held: the first failure is raised once all have run.
class TFirstFailure {
public:
    template <typename Step>
    void Try(Step&& step) {
        try {
            step();
        } catch (...) {
            KeepCurrent();
        }
    }
    // Inside a handler: the exception being handled, unless one came first.
    void KeepCurrent() {
        if (!failure_) failure_ = std::current_exception();
    }
    void RaiseIfAny() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    std::exception_ptr failure_;
};

}  // namespace zeltra
