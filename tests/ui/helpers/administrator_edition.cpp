// The administrator edition's part in a backup, restore or import, as a
// process of its own: it holds the maintenance semaphore (slot 1 of the
// Reason table) on a data folder, in the program's lock file. One command a
// line, one reply line each:
//   hold <folder>   "ok 1" once held, "ok 0" when another holds it
//   release         "ok 1" once given back
#include <memory>
#include <string>

#include "engine/components/table_component.h"
#include "records/support/shared_data.h"
#include "storage/support/command_loop.h"

namespace {

constexpr int32_t kMaintenanceSlot = 1;

class AdministratorEdition {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "hold") {
            data_ = std::make_unique<holvane::recordstest::FixtureConnection>(argument);
            reasons_ = data_->OpenTable("Reason");
            return reasons_->LockSemaphore(kMaintenanceSlot) ? "ok 1" : "ok 0";
        }
        if (command == "release") return reasons_->UnlockSemaphore(kMaintenanceSlot) ? "ok 1" : "ok 0";
        return "fail unknown command";
    }

private:
    std::unique_ptr<holvane::recordstest::FixtureConnection> data_;
    std::unique_ptr<zeltra::TZELTRATable> reasons_;
};

}  // namespace

int main() {
    AdministratorEdition edition;
    return zeltra::fixtures::RunCommandLoop([&](const std::string& command, const std::string& argument) {
        return edition.Run(command, argument);
    });
}
