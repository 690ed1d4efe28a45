#pragma once
// Assertions on results: ErrorOf gives the error of a failed result and none
// for a success, so one comparison checks both; OS error codes print by name.
#include <optional>
#include <ostream>

#include "platform/os/os_errors.h"
#include "platform/rtl/result.h"

namespace os {

inline void PrintTo(TOSError error, std::ostream* out) {
    *out << OSErrorName(error);
}

}  // namespace os

namespace ostest {

template <typename T, typename E>
std::optional<E> ErrorOf(const rtl::TResult<T, E>& result) {
    if (result) return std::nullopt;
    return result.Error();
}

}  // namespace ostest
