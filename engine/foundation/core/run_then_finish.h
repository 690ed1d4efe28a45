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

}  // namespace zeltra
