#pragma once
// A configuration over a file in a fresh folder, with the log entries it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/server/configuration/configuration.h"
#include "engine/server/server_log.h"
#include "support/temp_folder.h"

namespace zeltra {

class ConfigFixture : public ::testing::Test {
protected:
    ConfigFixture();

    // A configuration on FileName keyed with Password, loaded.
    std::unique_ptr<TConfiguration> Open(const std::string& password = "");
    // The messages of the entries written so far.
    std::vector<std::string> Messages() const;

    TDataEngine engine;
    TServerLog log{engine};
    std::vector<TServerLogRecord> entries;
    ostest::TempFolder folder;
    const std::string fileName = folder / "dbsrvr.scf";
};

}  // namespace zeltra
