/*
 * Sends a procedure's name and input block over the session's connection and returns the output
 * block read from the reply.
 */
#include "engine/sql/remote_procedure.h"

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/storage/tables/data_session.h"
#include "engine/wire/remote_connection.h"

namespace zeltra {

TParamBlock CallServerProcedure(TDataSession& session, const rtl::ShortString& name,
                                const TStatementParams& input) {
    TRemoteConnection* connection = session.RemoteConnection();
    // Tested before anything is sent; the error has to leave the function, since the connection is
    // used right after.
    if (connection == nullptr)
        GetDataEngine().RaiseError(ZELTRA_REMOTECOMMLOST, {.RemoteName = session.GetRemoteName()});
    TParamBlock output;
    connection->Exchange(
        REQUEST_PROCEDURE,
        [&](TMessageWriter& request) {
            request.WriteText(name.view());
            WriteParamBlock(request, input);
        },
        [&](TMessageReader& reply) {
            // Every refusal raises the same error, whatever reason ReadParamBlock gives.
            output = ReadParamBlock(
                reply, [](const std::string&) { GetDataEngine().RaiseError(ZELTRA_UNCOMPRESS); });
        });
    return output;
}

}  // namespace zeltra
