#pragma once
// The requests that open a database and a cursor on a server, spoken by hand:
// one copy for the server's tests, which check each reply, and for its
// benchmarks, which link no test framework.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/foundation/core/request_codes.h"
#include "engine/wire/wire_versions.h"
#include "server/support/remote_client.h"

namespace zeltra::testing {

// The database's handle comes first in the reply.
inline TReply OpenDatabase(TRemote& remote, const std::string& name, int64_t version = 43000) {
    return remote.Exchange(REQUEST_OPENDATADIR, [&](TMessageWriter& w) {
        w.WriteText(name);
        if (version >= wire_version::kKeepTablesOpen) w.WriteBool(false);
    });
}

// The new cursor's handle comes first in the reply.
inline TReply CreateCursor(TRemote& remote, uint32_t database) {
    return remote.Exchange(REQUEST_CREATECURSOR,
                           [&](TMessageWriter& w) { w.WriteValue<uint32_t>(database); });
}

// A request on a cursor: its handle, then the request's own parameters.
inline TReply CursorRequest(TRemote& remote, uint32_t cursor, uint16_t code,
                            const std::function<void(TMessageWriter&)>& params = nullptr) {
    return remote.Exchange(code, [&](TMessageWriter& w) {
        w.WriteValue<uint32_t>(cursor);
        if (params) params(w);
    });
}

inline TReply OpenCursor(TRemote& remote, uint32_t cursor, const std::string& table, bool exclusive = false,
                         bool readOnly = false) {
    return CursorRequest(remote, cursor, REQUEST_OPENCURSOR, [&](TMessageWriter& w) {
        w.WriteText(table);
        w.WriteBool(exclusive);
        w.WriteBool(readOnly);
    });
}

// The reply when the server took the request; else a runtime error with its code.
inline TReply Accepted(TReply reply) {
    if (reply.Code != 0) throw std::runtime_error("request refused with " + std::to_string(reply.Code));
    return reply;
}

}  // namespace zeltra::testing
