// Opens an index file as a separate process and reports what it reads, for
// tests that a file written by one process reads the same in another. One
// command per line on standard input, one reply line each: "ok ..." or
// "fail <engine code>".
//   open <page size> <path>   secondary count
//   desc <slot>               "ok <key length> <unique> <field numbers,>|<name>"
//   root <slot>               "ok <root> <second root>"
//   free                      "ok <next free page> <page count>"
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/index_file.h"
#include "storage/support/index_table.h"

namespace {

using namespace zeltra;

class Reader {
public:
    std::string Run(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "open") {
            std::string path;
            in >> table_.PageSize;
            std::getline(in >> std::ws, path);
            file_ = std::make_unique<TIndexFile>(table_);
            file_->EngineFile().Name = path;
            file_->OpenFile();
            return "ok";
        }
        if (command == "count") return "ok " + std::to_string(file_->GetSecondaryIndexCount());
        if (command == "free") {
            return "ok " + std::to_string(file_->GetNextFreePage()) + " " +
                   std::to_string(file_->GetUnitCount());
        }
        int32_t slot = 0;
        in >> slot;
        if (command == "root") {
            return "ok " + std::to_string(file_->GetIndexRoot(slot)) + " " +
                   std::to_string(file_->GetIndexDataRoot(slot));
        }
        if (command == "desc") return "ok " + Describe(file_->GetIndexDesc(slot));
        return "fail 0";
    }

private:
    static std::string Describe(const TIndexDescriptor& desc) {
        std::string text = std::to_string(desc.KeyLength()) + " " + (desc.Unique() ? "1" : "0") + " ";
        for (int32_t k = 1; k <= desc.KeyFieldCount(); ++k) text += std::to_string(desc.KeyFieldNo(k)) + ",";
        return text + "|" + desc.Name().str();
    }

    fixtures::TIndexTable table_;
    std::unique_ptr<TIndexFile> file_;
};

}  // namespace

int main() {
    GetDataEngine().Startup("zeltra.lck");
    Reader reader;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string reply;
        try {
            reply = reader.Run(line);
        } catch (const EZELTRAEngineError& e) {
            reply = "fail " + std::to_string(e.ErrorCode);
        }
        std::cout << reply << std::endl;
    }
    return 0;
}
