#include "app/records/data/folder_connection.h"

#include "engine/components/engine_component.h"

namespace holvane {

TFolderConnection::TFolderConnection(const std::string& sessionName, const std::string& databaseName,
                                     const std::string& folder) {
    zeltra::StartComponents();
    session_.SetSessionName(sessionName);
    session_.SetActive(true);
    database_.SetSessionName(sessionName);
    database_.SetDatabaseName(databaseName);
    database_.SetDirectory(folder);
    database_.Open();
}

}  // namespace holvane
