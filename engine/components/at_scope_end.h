#pragma once
// Work that must run when a scope ends, however it ends: after a failure its
// own failure is dropped, so that the first one reaches the caller.
#include <exception>
#include <functional>
#include <utility>

namespace zeltra {

class TAtScopeEnd {
public:
    explicit TAtScopeEnd(std::function<void()> work)
        : work_(std::move(work)), unwinding_(std::uncaught_exceptions()) {}
    ~TAtScopeEnd() noexcept(false) {
        if (std::uncaught_exceptions() == unwinding_) {
            work_();
            return;
        }
        try {
            work_();
        } catch (...) {  // NOLINT(bugprone-empty-catch): the failure under way is the one to report
        }
    }
    TAtScopeEnd(const TAtScopeEnd&) = delete;
    TAtScopeEnd& operator=(const TAtScopeEnd&) = delete;

private:
    std::function<void()> work_;
    int unwinding_;
};

}  // namespace zeltra
