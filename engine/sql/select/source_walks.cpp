// The walks over one source table and over the joined rows of its subtree.
// A table's steps are nested loops: for each of its qualifying records every
// step positions its joined table on a first joined row; the next joined row
// turns the steps like an odometer, the last step fastest. Walking backward
// mirrors it exactly, the steps then positioning on last joined rows, so the
// backward walk gives the forward walk's rows in reverse.
#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/sql/data_query.h"
#include "engine/sql/select/source_table.h"
#include "engine/sql/select/windowed_walk.h"
#include "engine/sql/statement_kinds.h"

namespace zeltra {

bool TSourceTable::MoveValid(bool backward) {
    bool& atEnd = backward ? AtBOF : AtEOF;
    const uint16_t endCode = backward ? ZELTRA_BOF : ZELTRA_EOF;
    atEnd = false;
    for (;;) {
        const uint16_t result = LookedUp.InUse ? TakeLookedUpRow(backward) : StepCursor(backward);
        atEnd = result == endCode;
        if (atEnd) return false;
        // A deleted record still in the table's order has a non-zero status.
        if (RecordBuffer[0] != 0) continue;
        if ((!Condition || EvaluateCondition()) &&
            (!WhereCondition || Query.EvaluateSourceCondition(*WhereCondition)))
            return true;
    }
}

uint16_t TSourceTable::StepCursor(bool backward) {
    ++CursorSteps;
    if (backward) return Cursor->GetPriorRecord(RecordBuffer.data());
    return Windows != nullptr ? Windows->Next(RecordBuffer.data())
                              : Cursor->GetNextRecord(RecordBuffer.data());
}

bool TSourceTable::NextValid() {
    return MoveValid(false);
}

bool TSourceTable::PriorValid() {
    return MoveValid(true);
}

uint16_t TSourceTable::TakeLookedUpRow(bool backward) {
    LookedUp.Current =
        backward ? std::max(LookedUp.Current - 1, -1) : std::min(LookedUp.Current + 1, LookedUp.Count);
    if (LookedUp.Current < 0 || LookedUp.Current == LookedUp.Count) {
        std::ranges::fill(RecordBuffer, uint8_t{0});
        return backward ? ZELTRA_BOF : ZELTRA_EOF;
    }
    const std::size_t size = Cursor->RecordSize();
    std::copy_n(LookedUp.Rows.data() + size * static_cast<std::size_t>(LookedUp.Current), size,
                RecordBuffer.data());
    return 0;
}

bool TSourceTable::FirstValid() {
    if (LookedUp.InUse)
        LookedUp.Current = -1;
    else if (Windows != nullptr)
        Windows->StandBeforeFirst();
    else
        Cursor->SetToBegin();
    return NextValid();
}

bool TSourceTable::LastValid() {
    if (LookedUp.InUse)
        LookedUp.Current = LookedUp.Count;
    else
        Cursor->SetToEnd();
    return PriorValid();
}

bool TSourceTable::IsDriver() const {
    return Level == 1;
}

bool TSourceTable::RunSteps(bool stopAtFailure, bool fromLast) {
    bool all = true;
    for (const auto& join : Joins) {
        if (join->Step(fromLast)) continue;
        all = false;
        if (stopAtFailure) break;
    }
    return all;
}

bool TSourceTable::CompleteRow(bool found, bool fromLast, bool stopAtFailure) {
    if (!found) {
        if (fromLast || !IsDriver())
            for (const auto& join : Joins) join->Right.ShowNoRow(fromLast);
        return false;
    }
    if (Joins.empty()) return true;
    for (;;) {
        if (RunSteps(stopAtFailure, fromLast)) return true;
        if (!(fromLast ? PriorValid() : NextValid())) return false;
    }
}

void TSourceTable::ShowNoRow(bool fromLast) {
    // Searching with the empty outer row would compare NULL keys, which the
    // cursor's filters match: the tables below have no row, so none is searched.
    if (LookedUp.InUse) {
        // No outer row, no rows looked up for it: the cursor is not walked.
        LookedUp.Count = 0;
        LookedUp.Current = fromLast ? -1 : 0;
    } else if (fromLast) {
        Cursor->SetToBegin();
    } else {
        Cursor->SetToEnd();
    }
    (fromLast ? AtBOF : AtEOF) = true;
    std::ranges::fill(RecordBuffer, uint8_t{0});
    for (const auto& join : Joins) join->Right.ShowNoRow(fromLast);
}

bool TSourceTable::JoinFirst() {
    return CompleteRow(FirstValid(), false, false);
}

bool TSourceTable::JoinLast() {
    return CompleteRow(LastValid(), true, false);
}

bool TSourceTable::JoinCurrent() {
    return CompleteRow(NextValid(), false, true);
}

bool TSourceTable::JoinFromBegin() {
    return CompleteRow(NextValid(), false, false);
}

bool TSourceTable::ShowsItsOnlyRow(bool backward) {
    // A lookup by a unique key finds one record or none: once the step
    // positioned the table on it (or past it, when its row condition refused
    // it), a move on in the same direction finds none, and the cursor is
    // spared the read. Nothing of the walk writes meanwhile, and another
    // writer's change is seen by the next outer row's search, which checks
    // the table's counters, as a change just after this read would be.
    // Rows looked up for this outer row are taken without the cursor, whose
    // count is then the first outer row's, not this one's.
    if (LookedUp.InUse || !Joins.empty() || Cursor->IsRemote() || Cursor->GetRecordCount() > 1) return false;
    (backward ? AtBOF : AtEOF) = true;
    std::ranges::fill(RecordBuffer, uint8_t{0});
    return true;
}

bool TSourceTable::TurnJoins(int32_t last, bool backward) {
    if (last < 0) return false;
    TJoin& join = *Joins[static_cast<std::size_t>(last)];
    if (!join.Right.ShowsItsOnlyRow(backward) && (backward ? join.Right.JoinPrior() : join.Right.JoinNext()))
        return true;
    if (!TurnJoins(last - 1, backward)) return false;
    // The earlier steps moved on: this one starts again for the same outer row.
    return join.FindJoined(backward) || join.Kind == joinkind::LeftOuter;
}

bool TSourceTable::MoveJoined(bool backward) {
    if (Joins.empty()) return backward ? PriorValid() : NextValid();
    bool complete = TurnJoins(static_cast<int32_t>(Joins.size()) - 1, backward);
    while (!complete) {
        if (!(backward ? PriorValid() : NextValid())) return false;
        complete = RunSteps(true, backward);
    }
    return true;
}

bool TSourceTable::JoinNext() {
    return MoveJoined(false);
}

bool TSourceTable::JoinPrior() {
    return MoveJoined(true);
}

}  // namespace zeltra
