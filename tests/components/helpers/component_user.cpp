// Another user of a database folder, as a separate process, for tests of the
// components between processes. One command per line on standard input, one
// reply line each: "ok", "ok <value>" or "fail <engine code>".
//   open <directory>        names <table>  (the Name of every row, in key order, joined by ",")
//   values <table> <field>  (the field's text of every row, in key order, joined by ",")
//   append <table> <EmpID> <Name>
//   appendemployee <EmpID> <LastName> <FirstName>   (into the program's Employee)
//   opencursor <table>      locksemaphore <n>   unlocksemaphore <n>   (on the open cursor)
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "components/support/row_names.h"
#include "cursor/support/editing_fixture.h"
#include "storage/support/command_loop.h"

namespace {

using namespace zeltra;

class ComponentUser {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "open") {
            database_ = std::make_unique<cursortest::TDatabase>(argument);
            return "ok";
        }
        if (command == "names") return "ok " + componenttest::RowValues(*OpenedCursor(argument), "Name");
        if (command == "values") {
            std::istringstream in(argument);
            std::string table, field;
            in >> table >> field;
            return "ok " + componenttest::RowValues(*OpenedCursor(table), field);
        }
        if (command == "append") {
            std::istringstream in(argument);
            std::string table, name;
            int32_t id = 0;
            in >> table >> id >> name;
            return Append(table, id, {{"Name", name}});
        }
        if (command == "appendemployee") {
            std::istringstream in(argument);
            std::string lastName, firstName;
            int32_t id = 0;
            in >> id >> lastName >> firstName;
            return Append("Employee", id, {{"LastName", lastName}, {"FirstName", firstName}});
        }
        if (command == "opencursor") {
            held_ = OpenedCursor(argument);
            return "ok";
        }
        if (command == "locksemaphore") return held_->LockSemaphore(std::stoi(argument)) ? "ok 1" : "ok 0";
        if (command == "unlocksemaphore")
            return held_->UnlockSemaphore(std::stoi(argument)) ? "ok 1" : "ok 0";
        return "fail unknown command";
    }

private:
    // A row with EmpID and the texts, appended through a cursor of its own.
    std::string Append(const std::string& table, int32_t empID,
                       const std::vector<std::pair<std::string, std::string>>& texts) const {
        auto cursor = OpenedCursor(table);
        cursortest::TImage image(*cursor);
        cursor->InitRecord(image.data());
        image.SetInt("EmpID", empID);
        for (const auto& [field, text] : texts) image.SetText(field, text);
        cursor->AppendRecord(image.data(), {});
        return "ok";
    }

    std::unique_ptr<TDataCursor> OpenedCursor(const std::string& table) const {
        std::unique_ptr<TDataCursor> cursor = database_->NewCursor(table);
        cursor->OpenCursor();
        return cursor;
    }

    std::unique_ptr<cursortest::TDatabase> database_;
    std::unique_ptr<TDataCursor> held_;
};

}  // namespace

int main() {
    ComponentUser user;
    return zeltra::fixtures::RunCommandLoop(
        [&](const std::string& command, const std::string& argument) { return user.Run(command, argument); });
}
