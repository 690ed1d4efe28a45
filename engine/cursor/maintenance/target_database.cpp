#include "engine/cursor/maintenance/target_database.h"

#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/tables/data_session.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {
namespace {

// The right, by its number, to make tables in a database.
constexpr uint32_t kCreateRight = 4;

}  // namespace

TTargetDatabase::TTargetDatabase(TDataCursor& cursor, const rtl::ShortString& name, TTargetName kind)
    : session_(cursor.GetSession()) {
    std::string target(name.view());
    while (!target.empty() && target.back() == '\\') target.pop_back();
    if (kind == TTargetName::CopyTarget && session_.IsServerSession()) {
        OpenServedDatabase(cursor, rtl::ShortString(target));
        return;
    }
    if (target.empty()) {
        database_ = &cursor.Database();
        return;
    }
    opened_ = rtl::AnsiSameText(target, "Memory") ? &session_.OpenDataDirectory("Memory", "", false, false)
                                                  : &session_.OpenDataDirectory("", target, false, false);
    database_ = opened_;
}

// A client of the server names a database the server serves (none: the
// cursor's own), never a folder: the session's directory callback finds it
// (refusing one the user may not use), and the user must have the create
// right on it.
void TTargetDatabase::OpenServedDatabase(TDataCursor& cursor, const rtl::ShortString& name) {
    if (name.empty()) {
        database_ = &cursor.Database();
        session_.DoCheckDatabaseRight(database_->Directory(), kCreateRight);
        return;
    }
    rtl::ShortString directory;
    session_.DoGetDatabaseDirectory(name, directory);
    if (directory.empty()) GetDataEngine().RaiseError(ZELTRA_REMOTENODB, {.DatabaseName = name});
    TDataDirectory& database = session_.OpenDataDirectory(name, directory, false, true);
    try {
        session_.DoCheckDatabaseRight(database.Directory(), kCreateRight);
    } catch (...) {
        session_.CloseDataDirectory(&database);
        throw;
    }
    opened_ = &database;
    database_ = opened_;
}

TTargetDatabase::~TTargetDatabase() {
    if (opened_ != nullptr) session_.CloseDataDirectory(opened_);
}

}  // namespace zeltra
