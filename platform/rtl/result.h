#pragma once
// The outcome of an operation that can fail without that being exceptional:
// a value or an error, never both and never neither. Layers below the
// engine's exceptions return it, so a failure cannot hide in a count or a
// sentinel value, and the caller cannot read a value that is not there.
#include <cassert>
#include <optional>
#include <utility>

namespace rtl {

template <typename T, typename E>
class [[nodiscard]] TResult {
public:
    TResult(T value) : value_(std::move(value)) {}
    TResult(E error) : error_(std::move(error)) {}

    bool Ok() const { return !error_.has_value(); }
    explicit operator bool() const { return Ok(); }
    const T& Value() const {
        assert(Ok());
        return value_;
    }
    const E& Error() const {
        assert(!Ok());
        return *error_;
    }

private:
    T value_{};
    std::optional<E> error_;
};

template <typename E>
class [[nodiscard]] TResult<void, E> {
public:
    TResult() = default;
    TResult(E error) : error_(std::move(error)) {}

    bool Ok() const { return !error_.has_value(); }
    explicit operator bool() const { return Ok(); }
    const E& Error() const {
        assert(!Ok());
        return *error_;
    }

private:
    std::optional<E> error_;
};

}  // namespace rtl
