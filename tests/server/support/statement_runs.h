#pragma once
// What tests that run a statement on both sides share: integer parameters
// in the engine's form, and a plan without the time its run took (which is
// that run's own).
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "engine/components/query_params.h"

namespace zeltra::testing {

// Integer parameters p1, p2, ...
inline TParamBlock IntParams(const std::vector<int32_t>& values) {
    TZELTRAParams params;
    int number = 0;
    for (const int32_t value : values) {
        TZELTRAParam* param = params.Add();
        param->SetName("p" + std::to_string(++number));
        param->SetAsInteger(value);
    }
    return params.BuildParamDefs();
}

inline std::string WithoutRunTime(const std::string& plan) {
    return std::regex_replace(plan, std::regex(" in [0-9.]+ seconds"), "");
}

}  // namespace zeltra::testing
