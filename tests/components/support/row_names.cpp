#include "components/support/row_names.h"

#include "cursor/support/editing_fixture.h"

namespace zeltra::componenttest {

std::string RowNames(TDataCursor& cursor) {
    cursortest::TImage record(cursor);
    std::string names;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0)
        names += (names.empty() ? "" : ",") + record.Text("Name");
    return names;
}

}  // namespace zeltra::componenttest
