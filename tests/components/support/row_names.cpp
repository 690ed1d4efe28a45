/*
 * Joins one field's value from every row a cursor visits, so that a test can compare a whole table
 * as one string.
 */
#include "components/support/row_names.h"

#include "cursor/support/editing_fixture.h"

namespace zeltra::componenttest {

std::string RowNames(TDataCursor& cursor) {
    return RowValues(cursor, "Name");
}

std::string RowValues(TDataCursor& cursor, const std::string& field) {
    cursortest::TImage record(cursor);
    const bool isString = cursor.FindFieldDef(field).FieldType() == fieldtype::String;
    std::string values;
    // A flag, because an empty first value still needs its comma: "" then "B" gives ",B".
    bool first = true;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
        const std::string value = isString ? record.Text(field) : std::to_string(record.Int(field));
        values += (first ? "" : ",") + value;
        first = false;
    }
    return values;
}

}  // namespace zeltra::componenttest
