// Opens an index file as a separate process and reports what it reads, for
// tests that a file written by one process reads the same in another. One
// command per line on standard input, one reply line each: "ok ..." or
// "fail <engine code>".
//   open <page size> <path>   "ok"
//   count                     "ok <secondary index count>"
//   desc <slot>               "ok <key length> <unique> <field numbers,>|<name>"
//   root <slot>               "ok <root> <second root>"
//   free                      "ok <next free page> <page count>"
#include <memory>
#include <sstream>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/index_file.h"
#include "storage/support/command_loop.h"
#include "storage/support/index_table.h"

namespace {

using namespace zeltra;

class Reader {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "open") {
            std::istringstream in(argument);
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
        if (command == "root") {
            const int32_t slot = std::stoi(argument);
            return "ok " + std::to_string(file_->GetIndexRoot(slot)) + " " +
                   std::to_string(file_->GetIndexDataRoot(slot));
        }
        if (command == "desc") return "ok " + Describe(file_->GetIndexDesc(std::stoi(argument)));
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
    return fixtures::RunCommandLoop([&](const std::string& command, const std::string& argument) {
        return reader.Run(command, argument);
    });
}
