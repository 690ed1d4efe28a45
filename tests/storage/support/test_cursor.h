#pragma once
// A cursor for storage tests: it keeps the lines verification and repair log
// to it, and answers the table files' questions as an unlocked cursor reading
// one unit at a time.
#include <string>
#include <vector>

#include "engine/storage/storage_cursor.h"

namespace zeltra::fixtures {

class TTestCursor : public TStorageCursor {
public:
    TTestCursor();
    bool ReadLockTable() override { return false; }
    int32_t GetRecordReadAhead(int32_t, TReadDirection) override { return 1; }
    int32_t GetBlobReadAhead(int32_t) override { return 1; }

    std::vector<std::string> Lines;
};

}  // namespace zeltra::fixtures
