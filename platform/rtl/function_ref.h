#pragma once
// A callable passed down for the length of one call: the callable's address
// and one plain function that calls it, no allocation and no copy. A walk
// that calls it for every record it visits pays one indirect call, where a
// std::function adds the handler's own call and its arguments through
// memory. It holds no callable of its own: the callable must outlive it.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace rtl {

template <typename Signature>
class TFunctionRef;

template <typename Result, typename... Args>
class TFunctionRef<Result(Args...)> {
public:
    template <typename Callable>
        requires(!std::is_same_v<std::remove_cvref_t<Callable>, TFunctionRef> &&
                 std::is_invocable_r_v<Result, Callable&, Args...>)
    TFunctionRef(Callable&& callable) noexcept  // NOLINT(google-explicit-constructor): passed as a lambda
        : callable_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call_([](void* callable, Args... args) -> Result {
              return std::invoke(*static_cast<std::remove_reference_t<Callable>*>(callable),
                                 std::forward<Args>(args)...);
          }) {}

    Result operator()(Args... args) const { return call_(callable_, std::forward<Args>(args)...); }

private:
    void* callable_;
    Result (*call_)(void*, Args...);
};

}  // namespace rtl
