// Another copy of the program on the same data folder, as a process of its
// own, holding what a user of that copy holds: its open tables and the rows
// he edits. One command per line, one reply line each:
//   open <folder>                   every shared table open, shared: "ok"
//   lock <component> <user> <key>   the row lock of the row with that primary
//                                   key (integers, dates as yyyy-mm-dd, space
//                                   separated), as an edit takes it: "ok <0|1>"
//   close                           every table closed: "ok"
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/records/data/database_schema.h"
#include "app/records/base/record_base.h"
#include "engine/components/table_component.h"
#include "records/support/notice_recorder.h"
#include "records/support/shared_data.h"
#include "storage/support/command_loop.h"

namespace {

using namespace holvane;

// The row lock of one row of a component, through the record protocol.
class TRowLock : public TSQLRecClass {
public:
    explicit TRowLock(const std::string& component) { SetDataSetName(component); }
    bool LockRow(const std::vector<dataset::Variant>& key, const std::string& user) {
        LiveTable()->SetIndexName("");
        return LiveTable()->FindKey(key) && Lock(user);
    }
};

dataset::Variant KeyValue(const std::string& text) {
    int year = 0, month = 0, day = 0;
    char dash1 = 0, dash2 = 0;
    std::istringstream date(text);
    if (date >> year >> dash1 >> month >> dash2 >> day && dash1 == '-' && dash2 == '-')
        return dataset::Variant::FromDate(rtl::EncodeDate(year, month, day));
    return std::stoi(text);
}

class OtherCopy {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "open") {
            data_ = std::make_unique<recordstest::FixtureConnection>(argument);
            for (const TTableSchema& schema : SharedTables()) data_->LiveComponent(schema.Component);
            return "ok";
        }
        if (command == "lock") {
            std::istringstream in(argument);
            std::string component, user, value;
            in >> component >> user;
            std::vector<dataset::Variant> key;
            while (in >> value) key.push_back(KeyValue(value));
            return std::string("ok ") + (TRowLock(component).LockRow(key, user) ? "1" : "0");
        }
        if (command == "close") {
            data_.reset();
            return "ok";
        }
        return "fail unknown command";
    }

private:
    recordstest::NoticeRecorder notices_;
    std::unique_ptr<recordstest::FixtureConnection> data_;
};

}  // namespace

int main() {
    OtherCopy copy;
    return zeltra::fixtures::RunCommandLoop(
        [&](const std::string& command, const std::string& argument) { return copy.Run(command, argument); });
}
