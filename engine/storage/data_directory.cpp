#include "engine/storage/data_directory.h"

#include "engine/foundation/path_names.h"
#include "engine/storage/data_session.h"

namespace zeltra {

TDataDirectory::TDataDirectory(TDataSession& session, const rtl::ShortString& databaseName,
                               const rtl::ShortString& directory)
    : session_(session),
      databaseName_(databaseName.view().substr(0, kMaxDatabaseNameLength)),
      directory_(directory) {}

TDataDirectory::~TDataDirectory() = default;

bool TDataDirectory::IsInMemory() const {
    return IsInMemoryDirectory(databaseName_);
}

rtl::ShortString TDataDirectory::GetDisplayName() const {
    if (session_.IsServerSession()) return databaseName_;
    return RemoveTrailingDelimiter(directory_);
}

}  // namespace zeltra
