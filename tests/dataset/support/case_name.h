#pragma once
// A parameterised test's name made of its case's description ("what").
#include <cctype>
#include <string>

namespace dataset::testing {

template <typename Info>
std::string CaseName(const Info& info) {
    std::string name = info.param.what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

}  // namespace dataset::testing
