#pragma once
// The exception hierarchy of the run-time: every failure the system reports
// is an Exception carrying a ready-to-show message.
#include <stdexcept>
#include <string>

namespace rtl {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// Misuse or failure reported by the dataset framework and the engine.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// A text or value that cannot be converted to the requested type.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Arithmetic failures of the run-time (overflow, division by zero).
class EMathError : public Exception {
public:
    using Exception::Exception;
};

// A floating-point value that an operation cannot take, such as a number too
// large for the integer it is truncated to.
class EInvalidOp : public EMathError {
public:
    using EMathError::EMathError;
};

// A result outside the range of its type.
class EOverflow : public EMathError {
public:
    using EMathError::EMathError;
};

// The silent abort: an operation given up on purpose, which callers end
// quietly instead of reporting.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

}  // namespace rtl
