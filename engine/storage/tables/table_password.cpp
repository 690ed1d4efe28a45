/*
 * Finds a session password either by a table's check value or by its text. Each lookup searches
 * the session's passwords and, on a miss, runs the session's password callback and searches again.
 * Where a table's own password object is passed in, it is assigned the password found, and a new
 * check value is made only after that assignment.
 */
#include "engine/storage/tables/table_password.h"

#include "engine/foundation/core/raise_error.h"
#include "engine/storage/tables/data_session.h"

namespace zeltra {
namespace {

template <typename Find>
const TDataPassword& FindOrAsk(TDataSession& session, const TErrorContext& names, Find find) {
    // Each round searches afresh, since DoPassword may have added passwords. Nothing counts the
    // rounds: the loop ends when a password fits or when DoPassword answers false.
    for (;;) {
        if (const TDataPassword* found = find()) return *found;
        if (!session.DoPassword()) RaiseEngineError(ZELTRA_NOTSUFFTABLERIGHTS, names);
    }
}

}  // namespace

void CheckTablePassword(TDataSession& session, TDataPassword& tablePassword,
                        const TPasswordCheckValue& checkValue, const TErrorContext& names) {
    tablePassword.Assign(
        FindOrAsk(session, names, [&] { return session.FindPasswordByCheckValue(checkValue); }));
}

const TDataPassword& RequireSessionPassword(TDataSession& session, const rtl::ShortString& password,
                                            const TErrorContext& names) {
    return FindOrAsk(session, names, [&] { return session.FindPassword(password); });
}

TPasswordCheckValue MakeTablePasswordCheckValue(TDataSession& session, TDataPassword& tablePassword,
                                                const rtl::ShortString& password,
                                                const TErrorContext& names) {
    tablePassword.Assign(RequireSessionPassword(session, password, names));
    return tablePassword.MakeCheckValue();
}

}  // namespace zeltra
