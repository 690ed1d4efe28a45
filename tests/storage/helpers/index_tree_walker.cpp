// Opens an index file written by another process and walks one of its
// B-trees, for tests that a tree written by one process reads the same in
// another. One command per line on standard input, one reply line each:
//   open <kind> <path>   the table of btree_fixture.h with a tree of that kind
//   walk                 "ok <keys> <depth> <digest>" or "fail <what>"
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "storage/support/btree_fixture.h"

namespace {

using namespace zeltra;

class Walker {
public:
    std::string Run(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "open") {
            std::string kind;
            for (int n = 0; n < 7; ++n) {
                std::string word;
                in >> word;
                kind += word + " ";
            }
            std::string path;
            std::getline(in >> std::ws, path);
            table_ = std::make_unique<fixtures::TTreeTable>();
            fixtures::MakeTreeTable(*table_, fixtures::TTreeKind::FromText(kind), path, false);
            cursor_ = std::make_unique<fixtures::TTreeCursor>(*table_);
            cursor_->LoadIndexInfo(1);
            return "ok";
        }
        if (command == "walk") {
            const fixtures::TTreeCheck check = fixtures::CheckTree(*cursor_, *table_->File);
            if (!check.Error.empty()) return "fail " + check.Error;
            return "ok " + std::to_string(check.Keys.size()) + " " + std::to_string(check.Depth) + " " +
                   std::to_string(fixtures::KeysDigest(check.Keys));
        }
        return "fail unknown command";
    }

private:
    std::unique_ptr<fixtures::TTreeTable> table_;
    std::unique_ptr<fixtures::TTreeCursor> cursor_;
};

}  // namespace

int main() {
    GetDataEngine().Startup("zeltra.lck");
    Walker walker;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string reply;
        try {
            reply = walker.Run(line);
        } catch (const EZELTRAEngineError& e) {
            reply = "fail " + std::to_string(e.ErrorCode);
        }
        std::cout << reply << std::endl;
    }
    return 0;
}
