/*
 * Calls a server procedure in one exchange: the name goes out before the input block, and the
 * reply is read as the output block.
 */
#include "engine/sql/remote/remote_procedure.h"

#include "engine/foundation/core/request_codes.h"
#include "engine/storage/tables/data_session.h"
#include "engine/wire/remote_connection.h"

namespace zeltra {

TParamBlock CallServerProcedure(TDataSession& session, const rtl::ShortString& name,
                                const TStatementParams& input) {
    TParamBlock output;
    session.ConnectionOrRaise().Exchange(
        REQUEST_PROCEDURE,
        [&](TMessageWriter& request) {
            request.WriteText(name.view());
            WriteParamBlock(request, input);
        },
        [&](TMessageReader& reply) {
            // The reason is dropped; raising here keeps ReadParamBlock from going on with bad
            // sizes.
            output = ReadParamBlock(reply, [](const std::string&) { RaiseMalformedReply(); });
        });
    return output;
}

}  // namespace zeltra
