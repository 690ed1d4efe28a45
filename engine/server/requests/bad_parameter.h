#pragma once
// A parameter from the network that a request cannot take: 11279 naming it,
// raised before anything the parameter would size or reach is touched.
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"

namespace zeltra {

[[noreturn]] inline void RaiseBadParameter(TDataEngine& engine, const std::string& detail,
                                           const rtl::ShortString& remoteName = {}) {
    engine.RaiseError(ZELTRA_REMOTEUNKNOWN, {.RemoteName = remoteName, .Detail = rtl::ShortString(detail)});
}

}  // namespace zeltra
