#pragma once
// The declaration of a function an application adds to the expression
// language; the engine lists them and the parser, verifier and evaluator read them.
#include <array>
#include <cstdint>
#include <utility>

#include "platform/rtl/short_string.h"

namespace zeltra {

struct TCustomFunctionDeclaration {
    static constexpr int kMaxNameLength = 128;
    static constexpr int kMaxArguments = 64;

    rtl::ShortString Name;
    uint8_t ResultType = 0;
    uint8_t ResultSubType = 0;
    uint8_t ArgumentCount = 0;
    // (data type, subtype) per argument; entries past ArgumentCount stay 0.
    std::array<std::pair<uint8_t, uint8_t>, kMaxArguments> ArgumentTypes{};
};

}  // namespace zeltra
