// The reports of a database's backup and restore.
#include <string>
#include <utility>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/path_names.h"
#include "engine/storage/backup_messages.h"
#include "engine/storage/data_directory.h"

namespace zeltra {

void TDataDirectory::DoProgress(const rtl::ShortString& fileName, uint16_t percent) const {
    // With no callback set, the file name is not even taken apart.
    if (!progressCallback_) return;
    const TDataEngine& engine = GetDataEngine();
    const std::pair<const rtl::ShortString&, std::string_view> labels[] = {
        {engine.TableDataExtension, backup_text::kProgressData},
        {engine.TableIndexExtension, backup_text::kProgressIndex},
        {engine.TableBlobExtension, backup_text::kProgressBlobs},
    };
    // The path goes first, so that the label starts with the bare table name.
    const rtl::ShortString name = ExtractFileName(fileName);
    for (const auto& [extension, label] : labels) {
        const rtl::ShortString table = RemoveFileExt(name, extension);
        // A name that comes back changed had this extension: that entry gives the label and ends
        // the loop. If all three leave it unchanged, nothing is reported.
        if (table != name) return progressCallback_(table.str() + std::string(label), percent);
    }
}

void TDataDirectory::DoMessage(const std::string& text) const {
    if (messageCallback_) messageCallback_(text);
}

}  // namespace zeltra
