#pragma once
// How an encrypted table finds its password among those of its session. The
// table's own password object borrows the session password that fits; when
// none fits, the session's password callback is asked, which may add
// passwords and answer whether to search again.
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/tables/data_password.h"

namespace zeltra {

// Points tablePassword at the session password that fits the check value
// stored in a table. Raises 10498 with names (table and database) when none
// fits and the callback gives up or is missing.
void CheckTablePassword(TDataSession& session, TDataPassword& tablePassword,
                        const TPasswordCheckValue& checkValue, const TErrorContext& names);

// The session password of this text; while the session has none, the
// password callback is asked. Raises 10498 like CheckTablePassword.
const TDataPassword& RequireSessionPassword(TDataSession& session, const rtl::ShortString& password,
                                            const TErrorContext& names);

// The check value a new or re-keyed table stores for the session password of
// this text, which tablePassword then borrows. Raises 10498 like CheckTablePassword.
TPasswordCheckValue MakeTablePasswordCheckValue(TDataSession& session, TDataPassword& tablePassword,
                                                const rtl::ShortString& password, const TErrorContext& names);

}  // namespace zeltra
