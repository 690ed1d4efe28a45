// Another copy of the program on the same data folder, as a separate
// process, for the record tests between programs. One command per line, one
// reply line each ("ok ...", "fail <engine code>"):
//   open <folder>            the seeded folder's Dept and NextID components and the twins
//   lock|unlock|save|delete <user>   the base operation on Dept 1: "ok <0|1> <first message>"
//   keys <series> <count> <file>   that many keys, written to the file one a line
//   twins                    the rows of the Dept twin: "ok <count>"
//   clear                    the Dept record cleared, as a new load does
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/records/data/deleted_data_module.h"
#include "app/records/base/key_allocation.h"
#include "app/records/base/record_base.h"
#include "engine/components/database_component.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "records/support/notice_recorder.h"
#include "records/support/shared_data.h"
#include "storage/support/command_loop.h"

namespace {

using namespace holvane;

class TDeptRec : public TSQLRecClass {
public:
    TDeptRec() {
        SetDataSetName("tblDepts");
        SetRecordDesc("Department");
    }
    // Positions the live table on Dept 1.
    bool AtFirst() {
        LiveTable()->SetIndexName("");
        return LiveTable()->FindKey({1});
    }
};

class RecordsUser {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "open") {
            data_ = std::make_unique<recordstest::FixtureConnection>(argument);
            data_->LiveComponent("tblDepts");
            data_->LiveComponent("tblNextID");
            deleted_ = std::make_unique<TDeletedDataMod>(argument);
            return "ok";
        }
        if (command == "lock" || command == "unlock" || command == "save" || command == "delete") {
            if (!dept_.AtFirst()) return "fail no row";
            const bool done = command == "lock"     ? dept_.Lock(argument)
                              : command == "unlock" ? dept_.Unlock(argument)
                              : command == "save"   ? dept_.Save(argument)
                                                    : dept_.Delete(argument);
            const std::vector<std::string> shown = notices_.Take();
            std::string first = shown.empty() ? "" : shown.front();
            for (char& c : first)
                if (c == '\r' || c == '\n') c = ' ';
            return "ok " + std::to_string(done ? 1 : 0) + " " + first;
        }
        if (command == "keys") {
            std::istringstream in(argument);
            std::string series, file;
            int count = 0;
            in >> series >> count >> file;
            // Distinct keys are the point here, not how long a lock is waited
            // for: a loaded machine may keep the other copy inside its key
            // change for longer than the program's few retries.
            data_->Database().Session()->SetLockRetryCount(255);
            std::ofstream out(file);
            for (int k = 0; k < count; ++k) out << GetNextID(series) << "\n";
            return out.good() ? "ok" : "fail write";
        }
        if (command == "clear") {
            dept_.Clear();
            return "ok";
        }
        if (command == "twins")
            return "ok " + std::to_string(deleted_->Table("tblDeptsDelete")->RecordCount());
        return "fail unknown command";
    }

private:
    recordstest::NoticeRecorder notices_;
    std::unique_ptr<recordstest::FixtureConnection> data_;
    std::unique_ptr<TDeletedDataMod> deleted_;
    TDeptRec dept_;
};

}  // namespace

int main() {
    RecordsUser user;
    return zeltra::fixtures::RunCommandLoop(
        [&](const std::string& command, const std::string& argument) { return user.Run(command, argument); });
}
