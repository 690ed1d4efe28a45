/*
 * A failed lookup skips the assignment, so a caller can preset a fallback path.
 */
#include "app/ui/common/shell_folder_path.h"

#include "platform/desktop/special_folders.h"

namespace holvane {

void GetShellFolderPath(int32_t csidl, std::string& path) {
    if (std::optional<std::string> folder = desktop::FindSpecialFolder(csidl)) path = *folder;
}

}  // namespace holvane
