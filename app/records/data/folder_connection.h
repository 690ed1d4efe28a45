#pragma once
// A session and a database of their own on a data folder, for the code that
// makes or fills a folder's shared tables by name (sample_data.h): the demo
// data maker and the records' test fixtures. The components are started
// first, with the program's lock file; the database closes before its
// session goes.
#include <string>

#include "engine/components/database_component.h"
#include "engine/components/session_component.h"

namespace holvane {

class TFolderConnection {
public:
    TFolderConnection(const std::string& sessionName, const std::string& databaseName,
                      const std::string& folder);
    TFolderConnection(const TFolderConnection&) = delete;
    TFolderConnection& operator=(const TFolderConnection&) = delete;

    zeltra::TZELTRADatabase& Database() { return database_; }

private:
    zeltra::TZELTRASession session_{nullptr};
    zeltra::TZELTRADatabase database_{nullptr};
};

}  // namespace holvane
