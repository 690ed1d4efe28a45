#pragma once
// A server object that serves the served tables (served_tables.h) as the
// database "Data", with every right for bob.
#include <string>

#include "cursor/support/cursor_fixture.h"
#include "server/support/served_tables.h"
#include "server/support/server_fixture.h"

namespace zeltra {

class ServedData : public DataServer {
protected:
    void ServeData() {
        cursortest::StartedEngine();
        testing::MakeServedTables(dataFolder);
        Start();
        server->Configuration().AddDatabase("Data", "", dataFolder);
        server->Configuration().AddDatabaseUser("Data", "bob", kAllRights);
    }

    const std::string dataFolder = folder / "data";
};

}  // namespace zeltra
