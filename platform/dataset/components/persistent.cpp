/*
 * Gives objects a readable class name and the default path of an assignment, in which Assign turns
 * to the source's AssignTo, which raises unless a class overrides it.
 */
#include "platform/dataset/components/persistent.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/rtl/exceptions.h"

namespace dataset {

std::string TPersistent::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle returns memory from malloc, so it must be released with free.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    const std::size_t scope = name.rfind("::");
    // In "dataset::TIntegerField" the last "::" is at 7, so the name is taken from 9.
    return scope == std::string::npos ? name : name.substr(scope + 2);
}

void TPersistent::Assign(const TPersistent& source) {
    source.AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& dest) const {
    throw rtl::EConvertError("Cannot assign a " + ClassName() + " to a " + dest.ClassName());
}

}  // namespace dataset
