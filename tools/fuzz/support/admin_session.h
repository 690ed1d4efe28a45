#pragma once
// The admin server as the admin dispatcher target meets it: a server object
// with its configuration in a fresh folder, one main session (bob's) for the
// session requests to look at, disconnect or remove, and an encrypted
// connection served by a real admin connection thread over a socket pair,
// logged in as the built-in administrator. The main session's ID is the one
// handle a fuzzer's parameters may name (fuzz_wire.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/server/data_server.h"
#include "engine/wire/message_writer.h"
#include "server/support/remote_client.h"
#include "support/temp_folder.h"

namespace zeltra {
class TBaseThread;
}

namespace zeltra::fuzz {

// The admin target's requests, picked by their index as in dispatch_codes.h:
// add a request at the list's end only.
inline constexpr std::array kAdminCodes = {REQUEST_GETUSERNAMES,
                                           REQUEST_ADDUSER,
                                           REQUEST_MODIFYUSER,
                                           REQUEST_DELETEUSER,
                                           REQUEST_GETUSER,
                                           REQUEST_GETDBNAMES,
                                           REQUEST_GETPROCNAMES,
                                           REQUEST_ADDDB,
                                           REQUEST_MODIFYDB,
                                           REQUEST_DELETEDB,
                                           REQUEST_GETDB,
                                           REQUEST_GETDBUSERNAMES,
                                           REQUEST_ADDDBUSER,
                                           REQUEST_MODIFYDBUSER,
                                           REQUEST_DELETEDBUSER,
                                           REQUEST_GETDBUSER,
                                           REQUEST_ADDPROC,
                                           REQUEST_MODIFYPROC,
                                           REQUEST_DELETEPROC,
                                           REQUEST_GETPROC,
                                           REQUEST_GETPROCUSERNAMES,
                                           REQUEST_ADDPROCUSER,
                                           REQUEST_MODIFYPROCUSER,
                                           REQUEST_DELETEPROCUSER,
                                           REQUEST_GETPROCUSER,
                                           REQUEST_GETEVENTNAMES,
                                           REQUEST_ADDEVENT,
                                           REQUEST_MODIFYEVENT,
                                           REQUEST_DELETEEVENT,
                                           REQUEST_GETEVENT,
                                           REQUEST_MODIFYCONFIG,
                                           REQUEST_GETCONFIG,
                                           REQUEST_SESSIONPARAMS,
                                           REQUEST_GETLOGCOUNT,
                                           REQUEST_GETLOGRECORD,
                                           REQUEST_GETSERVERNAME,
                                           REQUEST_GETSERVERDESC,
                                           REQUEST_STARTSERVER,
                                           REQUEST_STOPSERVER,
                                           REQUEST_GETUPTIME,
                                           REQUEST_GETMEMORYUSAGE,
                                           REQUEST_GETMAINPORT,
                                           REQUEST_GETADMINPORT,
                                           REQUEST_GETMAINADDRESS,
                                           REQUEST_GETADMINADDRESS,
                                           REQUEST_GETSESSIONS,
                                           REQUEST_GETCONNECTEDSESSIONS,
                                           REQUEST_GETSESSIONINFO,
                                           REQUEST_DISCONNECTSESSION,
                                           REQUEST_REMOVESESSION,
                                           REQUEST_GETDATETIME,
                                           REQUEST_GETUTCDATETIME,
                                           REQUEST_CONNECTPARAMS,
                                           REQUEST_RECONNECT,
                                           REQUEST_LOGIN,
                                           REQUEST_PING,
                                           REQUEST_LOGOUT,
                                           REQUEST_CALLBACKRESPONSE};

class TAdminServed {
public:
    TAdminServed() = default;
    ~TAdminServed();
    TAdminServed(const TAdminServed&) = delete;
    TAdminServed& operator=(const TAdminServed&) = delete;

    // The logged-in admin connection: made anew when the last request lost
    // it, on a server made anew when the administrator can no longer log in,
    // and now and then anyway, so that what its configuration gathers stays
    // bounded.
    void Ready();
    std::span<const uint32_t> Handles() const { return {&mainSessionID_, 1}; }

    // A request on the admin connection; any reply will do.
    void Send(uint16_t code, const std::function<void(TMessageWriter&)>& params);

private:
    struct TServed;
    void Restart();
    // A new admin connection on the same server, connected and logged in.
    bool LogIn();

    std::unique_ptr<TServed> served_;
    TDataEngine clientEngine_;
    uint32_t mainSessionID_ = 0;
    int requests_ = 0;
};

// The one admin server of the process.
TAdminServed& AdminServed();

// The admin target's input: its first byte picks the request among
// kAdminCodes, the rest are the request's parameters.
int FuzzAdminRequest(const uint8_t* data, std::size_t size);

}  // namespace zeltra::fuzz
