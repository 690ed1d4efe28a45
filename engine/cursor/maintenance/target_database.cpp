#include "engine/cursor/maintenance/target_database.h"

#include <string>

#include "engine/storage/tables/data_session.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

TTargetDatabase::TTargetDatabase(TDataCursor& cursor, const rtl::ShortString& name)
    : session_(cursor.GetSession()) {
    std::string target(name.view());
    while (!target.empty() && target.back() == '\\') target.pop_back();
    if (target.empty()) {
        database_ = &cursor.Database();
        return;
    }
    opened_ = rtl::AnsiSameText(target, "Memory") ? &session_.OpenDataDirectory("Memory", "", false, false)
                                                  : &session_.OpenDataDirectory("", target, false, false);
    database_ = opened_;
}

TTargetDatabase::~TTargetDatabase() {
    if (opened_ != nullptr) session_.CloseDataDirectory(opened_);
}

}  // namespace zeltra
