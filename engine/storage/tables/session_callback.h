#pragma once
// A callback of a session: code and the data value it is called with. The
// data is kept apart from the code because a database server points it at
// whichever connection thread serves the session at the moment.
#include <functional>
#include <utility>

namespace zeltra {

template <typename Signature>
struct TSessionCallback;

template <typename Result, typename... Args>
struct TSessionCallback<Result(Args...)> {
    std::function<Result(void* data, Args...)> Code;
    void* Data = nullptr;

    explicit operator bool() const { return static_cast<bool>(Code); }
    Result operator()(Args... args) const { return Code(Data, std::forward<Args>(args)...); }
    // Assigned callbacks only: an unset one stays unset.
    void SetData(void* data) {
        if (Code) Data = data;
    }
};

}  // namespace zeltra
