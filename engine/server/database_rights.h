#pragma once
// The check behind every request that needs a right on a database. The
// rights are read from the configuration at each check, never kept from the
// opening of the database, so a right an administrator takes away fails
// the next request of every session that holds the database open, and one
// given applies at once. The in-memory database ("Memory", any case)
// allows everything.
#include <cstdint>

#include "platform/rtl/short_string.h"

namespace zeltra {

class TConfiguration;

// Raises 11288 naming the user and the database unless the user holds the
// right (a TDatabaseRight bit) on it now.
void CheckDatabaseRight(TConfiguration& configuration, const rtl::ShortString& userName,
                        const rtl::ShortString& databaseName, uint32_t right);

}  // namespace zeltra
