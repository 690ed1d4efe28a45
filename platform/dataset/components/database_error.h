#pragma once
// The framework's errors: the database error raised for misuse of datasets,
// fields and definitions, which names the component concerned, and the hook
// through which the application handles an exception that must not travel
// further (one raised inside a destructor or a callback).
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/exceptions.h"

namespace dataset {

class TComponent;

// A component name that is not an identifier or not unique in its owner.
class EComponentError : public rtl::Exception {
public:
    using Exception::Exception;
};

// Pattern with each "%s" replaced by the next argument, in order.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);

// EDatabaseError with Message, preceded by "Name: " when Component has a name.
[[noreturn]] void DatabaseError(std::string_view message, const TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(std::string_view pattern, std::initializer_list<std::string_view> args,
                                   const TComponent* component = nullptr);

using TExceptionHandler = std::function<void(const std::exception&)>;

// The application's handler; an empty one restores the default, which
// writes the message to the standard error stream.
void SetApplicationExceptionHandler(TExceptionHandler handler);
// Called inside a catch block: hands the exception being handled to the
// application's handler. A silent abort (EAbort) is not shown.
void HandleApplicationException();

}  // namespace dataset
