#pragma once
// A cursor that counts how often it is asked for a field definition, and the
// table Leave with a second index, on Days, for it to open.
#include <cstdint>
#include <string>

#include "cursor/support/cursor_fixture.h"

namespace zeltra::cursortest {

class TCountingCursor : public TDataCursor {
public:
    using TDataCursor::TDataCursor;
    const TFieldDefinition* GetTableFieldDef(int16_t fieldNo) const override {
        ++Asked;
        return TDataCursor::GetTableFieldDef(fieldNo);
    }
    mutable int32_t Asked = 0;
};

// Leave, empty, with its primary index on Name and the index ByDays on Days.
inline void CreateLeaveWithDaysIndex(TDatabase& database) {
    TTableDesign design = LeaveDesign();
    design.Indexes[1] = Index("ByDays", {2});
    design.IndexCount = 1;
    database.NewCursor("Leave", true)->CreateTable(design, false);
}

// The Name of the n-th row the lookup tests post to that table.
inline std::string RowName(int32_t n) {
    return "N" + std::to_string(n);
}

}  // namespace zeltra::cursortest
