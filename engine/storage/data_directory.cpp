/*
 * Ties one database of a session to its lock file, which is opened before the constructor returns
 * and from then on decides whether the directory is read-only; table names come from the engine's
 * file listing.
 */
#include "engine/storage/data_directory.h"

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/path_names.h"
#include "engine/storage/data_session.h"
#include "engine/storage/lock_file.h"

namespace zeltra {

TDataDirectory::TDataDirectory(TDataSession& session, const rtl::ShortString& databaseName,
                               const rtl::ShortString& directory)
    : session_(session),
      databaseName_(databaseName.view().substr(0, kMaxDatabaseNameLength)),
      directory_(directory),
      locks_(std::make_unique<TDataDirectoryLocks>(*this)) {
    // Opened last, with the other members set, since the lock object was given a reference to this
    // directory.
    locks_->Open();
}

// Defaulted here because unique_ptr needs the complete TDataDirectoryLocks to delete it.
TDataDirectory::~TDataDirectory() = default;

bool TDataDirectory::ReadOnly() const {
    return locks_->ReadOnly();
}

void TDataDirectory::GetTableNames(std::vector<rtl::ShortString>& list) const {
    std::vector<std::string> names;
    GetDataEngine().ListFiles(IsInMemory(), directory_.str() + "*" + GetDataEngine().TableDataExtension.str(),
                              names, false);
    list.assign(names.begin(), names.end());
}

bool TDataDirectory::IsInMemory() const {
    return IsInMemoryDirectory(databaseName_);
}

rtl::ShortString TDataDirectory::GetDisplayName() const {
    if (session_.IsServerSession()) return databaseName_;
    return RemoveTrailingDelimiter(directory_);
}

}  // namespace zeltra
