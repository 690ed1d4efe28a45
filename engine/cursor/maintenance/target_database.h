#pragma once
// The database a table operation writes a new table into, named as callers
// name one: empty for the cursor's own database, "Memory" (any case) for the
// in-memory database, else a directory; a session that serves a client
// takes a copy's target as the name of a served database. A database opened for the
// operation is given back when it ends.
#include "engine/cursor/data_cursor.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

// What the name stands for: a folder of the operation's own choosing, or
// the target a caller named for a copy.
enum class TTargetName { WorkFolder, CopyTarget };

class TTargetDatabase {
public:
    TTargetDatabase(TDataCursor& cursor, const rtl::ShortString& name,
                    TTargetName kind = TTargetName::WorkFolder);
    ~TTargetDatabase();
    TTargetDatabase(const TTargetDatabase&) = delete;
    TTargetDatabase& operator=(const TTargetDatabase&) = delete;

    TDataDirectory& Database() const { return *database_; }

private:
    void OpenCopyTarget(TDataCursor& cursor, const rtl::ShortString& name);

    TDataSession& session_;
    TDataDirectory* database_ = nullptr;
    TDataDirectory* opened_ = nullptr;
};

// One use of a database the server serves, opened by name in the session
// of the server's client when the user has the right (by its number) on it;
// nothing is kept when it is refused. A name the server gives no directory
// raises 11293.
TDataDirectory& OpenServedDatabaseUse(TDataSession& session, const rtl::ShortString& name,
                                      bool keepTablesOpen, uint32_t right);

}  // namespace zeltra
