#pragma once
// Start-up's network check: the mount holding the data folder is looked up in
// the mount table, and nothing on the computer is changed. A mount that lets
// this computer cache the shared files is shown in the network-settings
// warning; start-up goes on after it, as the user may have no right to
// remount the share.
#include <string>

#include "platform/desktop/mount_caching.h"

namespace holvane {

// True always: the check warns, it does not stop. dataFolder is the folder
// of the shared tables; mountTable is read in the layout of
// /proc/self/mountinfo.
bool CheckNetworkCaching(const std::string& dataFolder,
                         const std::string& mountTable = desktop::kOwnMountTable);

// The start-up step: the check on the data folder where the main data module
// will look for it first (the stored folder, else the default places).
bool CheckDataFolderCaching(const std::string& mountTable = desktop::kOwnMountTable);

}  // namespace holvane
