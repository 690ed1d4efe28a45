#pragma once
// Every row of a Leave or Notes table as one text, read through a cursor on
// the table under its read lock, so that two processes can compare tables
// row by row: Leave rows as ReadLeaveRow gives them, Notes rows as the title
// and the MD5 digest of the body.
#include <string>
#include <string_view>

#include "engine/storage/tables/data_table.h"

namespace zeltra::fixtures {

std::string TableRows(TDataTable& table);
// The row in slot RecordNo as TableRows gives it.
std::string TableRow(TDataTable& table, int32_t recordNo);
// The MD5 digest of bytes in lower-case hex.
std::string MD5Hex(std::string_view bytes);

}  // namespace zeltra::fixtures
