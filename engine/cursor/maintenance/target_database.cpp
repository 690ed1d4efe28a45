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
        OpenCopyTarget(cursor, rtl::ShortString(target));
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
void TTargetDatabase::OpenCopyTarget(TDataCursor& cursor, const rtl::ShortString& name) {
    if (name.empty()) {
        database_ = &cursor.Database();
        session_.DoCheckDatabaseRight(database_->Directory(), kCreateRight);
        return;
    }
    opened_ = &OpenServedDatabaseUse(session_, name, false, kCreateRight);
    database_ = opened_;
}

TTargetDatabase::~TTargetDatabase() {
    if (opened_ != nullptr) session_.CloseDataDirectory(opened_);
}

TDataDirectory& OpenServedDatabaseUse(TDataSession& session, const rtl::ShortString& name,
                                      bool keepTablesOpen, uint32_t right) {
    rtl::ShortString directory;
    session.DoGetDatabaseDirectory(name, directory);
    if (directory.empty()) GetDataEngine().RaiseError(ZELTRA_REMOTEINVDB, {.DatabaseName = name});
    TDataDirectory& database = session.OpenDataDirectory(name, directory, keepTablesOpen, true);
    try {
        session.DoCheckDatabaseRight(database.Directory(), right);
    } catch (...) {
        session.CloseDataDirectory(&database);
        throw;
    }
    return database;
}

}  // namespace zeltra
