#pragma once
// A step and the clean-up that belongs to it, run however the step ends.
// When the step fails, its error is the one to report: the clean-up's own
// failure is dropped, so that a second error never hides the first.
#include <exception>

namespace zeltra {

template <typename Step, typename Finish>
void RunThenFinish(Step&& step, Finish&& finish) {
    try {
        step();
    } catch (...) {
        try {
            finish();
        } catch (const std::exception&) {
        }
        throw;
    }
    finish();
}

}  // namespace zeltra
