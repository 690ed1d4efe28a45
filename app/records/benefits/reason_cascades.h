#pragma once
// The rows that hang on a reason, taken into the twins and brought back
// under the reason's tag: "R" + ReasonID when the reason is deleted, "X" +
// ReasonID when it stops using policies. A policy takes its bands and the
// employees' policies of it along (under "B" + PolicyID).
//
// The deletions walk the rows of a query the caller opened. A row whose
// record is gone meanwhile ends the walk silently for policies and is
// passed over for accrual starts and entries; a failed deletion
// (ERecDeleteFailedError) is told under "Reason delete error". Each walk
// answers False when a record refused, and leaves the rollback to the
// caller's transactions.
#include <cstdint>
#include <string>

#include "app/records/base/statement_text.h"

namespace zeltra {
class TZELTRAQuery;
}

namespace holvane {

// Over the query's PolicyID column.
bool DeleteTaggedPolicies(zeltra::TZELTRAQuery& rows, const TCascadeTag& tag, const std::string& user);
// Over the query's EmpID column.
bool DeleteTaggedAccrualStarts(zeltra::TZELTRAQuery& rows, const TCascadeTag& tag, const std::string& user);
// Over the query's EmpID and WeekDate columns; global entries and opt-outs too.
bool DeleteTaggedEntries(zeltra::TZELTRAQuery& rows, const TCascadeTag& tag, const std::string& user);

bool RestoreTaggedPolicies(const TCascadeTag& tag, const std::string& user);
bool RestoreTaggedAccrualStarts(const TCascadeTag& tag, const std::string& user);
bool RestoreTaggedEntries(const TCascadeTag& tag, const std::string& user);

}  // namespace holvane
