#pragma once
// A client's call of a procedure that the database server runs through its
// engine's server-procedure event: the input parameters go as a parameter
// block, the output parameters come back as one. Progress the procedure
// reports reaches the session's procedure-progress callback, whose Abort
// goes back to the server.
#include "engine/sql/remote/param_blocks.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataSession;

// 11300 for a procedure the server does not have or the user may not run;
// a malformed output block raises 15002.
TParamBlock CallServerProcedure(TDataSession& session, const rtl::ShortString& name,
                                const TStatementParams& input);

}  // namespace zeltra
