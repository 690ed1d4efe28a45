/*
 * Looks up the data folder's mount and, on a finding, holds start-up in a modal warning until the
 * user closes it.
 */
#include "app/ui/startup/network_caching.h"

#include "app/records/data/data_folder.h"
#include "app/ui/startup/reg_update.h"
#include "platform/widgets/modal_dialogs.h"

namespace holvane {

bool CheckNetworkCaching(const std::string& dataFolder, const std::string& mountTable) {
    if (std::optional<desktop::TUnsafeMount> unsafe = desktop::CheckMountCaching(dataFolder, mountTable)) {
        TfrmRegUpdate warning({unsafe->MountPoint, unsafe->Option});
        widgets::ExecModal(warning);
    }
    // RunProgram ends the run when this step gives false, so a mere warning has to return true.
    return true;
}

bool CheckDataFolderCaching(const std::string& mountTable) {
    return CheckNetworkCaching(GetDataFolder(RunPlaces()), mountTable);
}

}  // namespace holvane
