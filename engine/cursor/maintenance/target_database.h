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
    void OpenServedDatabase(TDataCursor& cursor, const rtl::ShortString& name);

    TDataSession& session_;
    TDataDirectory* database_ = nullptr;
    TDataDirectory* opened_ = nullptr;
};

}  // namespace zeltra
