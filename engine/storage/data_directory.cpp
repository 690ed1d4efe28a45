#include "engine/storage/data_directory.h"

#include "engine/storage/data_session.h"
#include "platform/os/file_names.h"

namespace zeltra {

bool IsMemoryDatabaseName(const rtl::ShortString& name) {
    static constexpr std::string_view kMemory = "MEMORY";
    if (name.size() != kMemory.size()) return false;
    for (std::size_t i = 0; i < kMemory.size(); ++i) {
        if (os::FileNameUpperCase(name[i]) != kMemory[i]) return false;
    }
    return true;
}

TDataDirectory::TDataDirectory(TDataSession& session, const rtl::ShortString& databaseName,
                               const rtl::ShortString& directory)
    : session_(session),
      databaseName_(databaseName.view().substr(0, kMaxDatabaseNameLength)),
      directory_(directory) {}

TDataDirectory::~TDataDirectory() = default;

bool TDataDirectory::IsInMemory() const {
    return IsMemoryDatabaseName(databaseName_);
}

rtl::ShortString TDataDirectory::GetDisplayName() const {
    if (session_.IsServerSession()) return databaseName_;
    std::string_view name = directory_.view();
    if (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.remove_suffix(1);
    return name;
}

}  // namespace zeltra
