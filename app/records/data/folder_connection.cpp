#include "app/records/data/folder_connection.h"

#include "app/records/data/data_folder.h"
#include "engine/components/engine_component.h"

namespace holvane {

TFolderConnection::TFolderConnection(const std::string& sessionName, const std::string& databaseName,
                                     const std::string& folder) {
    zeltra::StartComponents();
    // The program's own lock file: locks taken here meet those of the
    // program's copies on the same folder.
    zeltra::GlobalEngine->SetLockFileName(kLockFileName);
    session_.SetSessionName(sessionName);
    session_.SetActive(true);
    database_.SetSessionName(sessionName);
    database_.SetDatabaseName(databaseName);
    database_.SetDirectory(folder);
    database_.Open();
}

}  // namespace holvane
