// Another copy of the program working on the same data folder, as a
// separate process: it keeps tables open and edits rows, as a user of the
// other copy would. One command per line, one reply line each:
//   open <folder>                       a session and database of its own on the folder
//   hold <table>                        opens the table shared and keeps it open
//   release <table>                     closes it again
//   lockrow <table> <field>=<n> <user>  the user's name in LockedBy of the first row whose field is n
//   count <table>                       "ok <rows>"
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/shared_data.h"
#include "storage/support/command_loop.h"

namespace {

using namespace holvane;

class RecordsHolder {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "open") {
            data_ = std::make_unique<recordstest::FixtureConnection>(argument);
            return "ok";
        }
        if (command == "hold") {
            held_[argument] = data_->OpenTable(argument);
            return "ok";
        }
        if (command == "release") {
            held_.erase(argument);
            return "ok";
        }
        if (command == "count") return "ok " + std::to_string(data_->OpenTable(argument)->RecordCount());
        if (command == "lockrow") return LockRow(argument);
        return "fail unknown command";
    }

private:
    std::string LockRow(const std::string& argument) {
        std::istringstream in(argument);
        std::string tableName, match, user;
        in >> tableName >> match >> user;
        const std::string field = match.substr(0, match.find('='));
        const int32_t value = std::stoi(match.substr(match.find('=') + 1));
        auto table = data_->OpenTable(tableName);
        for (table->First(); !table->Eof(); table->Next()) {
            if (table->FieldByName(field).AsInteger() != value) continue;
            table->Edit();
            table->FieldByName("LockedBy").SetAsString(user);
            table->Post();
            return "ok";
        }
        return "fail no row";
    }

    std::unique_ptr<recordstest::FixtureConnection> data_;
    std::map<std::string, std::unique_ptr<zeltra::TZELTRATable>> held_;
};

}  // namespace

int main() {
    RecordsHolder holder;
    return zeltra::fixtures::RunCommandLoop([&](const std::string& command, const std::string& argument) {
        return holder.Run(command, argument);
    });
}
