#pragma once
// The database a table operation writes a new table into, named as callers
// name one: empty for the cursor's own database, "Memory" (any case) for the
// in-memory database, else a directory; a session that serves a client
// takes it as the name of a served database. A database opened for the
// operation is given back when it ends.
#include "engine/cursor/data_cursor.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TTargetDatabase {
public:
    TTargetDatabase(TDataCursor& cursor, const rtl::ShortString& name);
    ~TTargetDatabase();
    TTargetDatabase(const TTargetDatabase&) = delete;
    TTargetDatabase& operator=(const TTargetDatabase&) = delete;

    TDataDirectory& Database() const { return *database_; }

private:
    void OpenServedDatabase(const rtl::ShortString& name);

    TDataSession& session_;
    TDataDirectory* database_ = nullptr;
    TDataDirectory* opened_ = nullptr;
};

}  // namespace zeltra
