// Parameter blocks of statements and server procedures as the server reads
// them. The first byte chooses raw parameters (their lengths as sent) or
// framed ones (fuzz_wire.h); a block read is viewed as a statement would
// view it, written back as a reply writes it, and must read back the same.
#include <cstdint>
#include <cstdlib>

#include "engine/components/param_block.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/server/requests/bad_parameter.h"
#include "engine/sql/remote/param_blocks.h"
#include "support/fuzz_target.h"
#include "support/fuzz_wire.h"

namespace zeltra::fuzz {

namespace {

bool SameBlock(const TParamBlock& a, const TParamBlock& b) {
    if (a.Definitions.size() != b.Definitions.size()) return false;
    for (std::size_t i = 0; i < a.Definitions.size(); ++i)
        if (a.Definitions[i].bytes != b.Definitions[i].bytes) return false;
    return true;
}

// As the server refuses a block it cannot take.
TParamBlock ReadBlock(TMessageReader& reader) {
    return ReadParamBlock(reader, [](const std::string& why) {
        RaiseBadParameter(WireEngine(), "Invalid parameter block: " + why);
    });
}

void UseBlock(TParamBlock& block) {
    TMessageWriter writer(WireEngine());
    writer.Begin(0);
    WriteParamBlock(writer, block.View());
    TMessageReader again = FinishedParams(writer);
    if (!SameBlock(block, ReadBlock(again))) std::abort();
}

}  // namespace

}  // namespace zeltra::fuzz

ZELTRA_FUZZ_TARGET(param_block) {
    using namespace zeltra;
    fuzz::TFuzzInput input(data, size);
    const bool raw = (input.TakeByte() & 1) != 0;
    TMessageWriter writer(fuzz::WireEngine());
    writer.Begin(0);
    TMessageReader reader;
    if (raw) {
        reader = TMessageReader(input.Rest());
    } else {
        fuzz::WriteFuzzParams(writer, input);
        reader = fuzz::FinishedParams(writer);
    }
    try {
        TParamBlock block = fuzz::ReadBlock(reader);
        fuzz::UseBlock(block);
    } catch (const EZELTRAEngineError&) {
    }
    return 0;
}
