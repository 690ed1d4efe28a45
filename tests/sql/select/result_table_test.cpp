// Where result tables go and what they may replace: temporary result tables
// of several processes in one shared folder, a file already under a name,
// an INTO table in use elsewhere, and the rights of a served session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/sql/statement_kinds.h"
#include "sql/support/join_fixture.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"

namespace zeltra::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCanned = "SELECT * FROM Emp ORDER BY Name";

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of the folder whose name starts with prefix, with its bytes.
std::map<std::string, std::string> FilesOf(const std::string& folder, const std::string& prefix) {
    std::map<std::string, std::string> files;
    // Not the table's journal, which an open by another process makes beside it.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix) && entry.path().extension() != ".rjn")
            files[entry.path().filename().string()] = Contents(entry.path());
    return files;
}

class ResultTables : public JoinFixture {
protected:
    ResultTables() { GetDataEngine().CreateTempTablesInDatabase = true; }
    ~ResultTables() override { GetDataEngine().CreateTempTablesInDatabase = false; }

    std::string DataFile(const std::string& table) const {
        return folder_.Path() + "/" + table + GetDataEngine().TableDataTempExtension.str();
    }
};

TEST_F(ResultTables, TwoProcessesPreparingInOneFolderGetDifferentNames) {
    ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
    ASSERT_EQ(other.Ask("open " + folder_.Path()), "ok");
    const std::string reply = other.Ask(std::string("sqlresult ") + kCanned);
    ASSERT_TRUE(reply.starts_with("ok ")) << reply;
    const std::string theirs = reply.substr(3);
    const std::string ours = Prepared(kCanned).ResultCursor->TableName().str();
    EXPECT_NE(ours, theirs);
    EXPECT_TRUE(fs::exists(DataFile(ours)));
    EXPECT_TRUE(fs::exists(DataFile(theirs)));
}

TEST_F(ResultTables, ANameTakenOnDiskIsPassedOverAndTheFileKept) {
    // The counter is the process's: the next statement's name is the next number.
    const std::string first = Prepared(kCanned).ResultCursor->TableName().str();
    const std::size_t cut = first.rfind('_') + 1;
    const std::string prefix = first.substr(0, cut);
    const int number = std::stoi(first.substr(cut));
    const std::string next = prefix + std::to_string(number + 1);
    {
        std::ofstream planted(DataFile(next), std::ios::binary);
        planted << "not a table of this statement";
    }
    EXPECT_EQ(Prepared(kCanned).ResultCursor->TableName().str(), prefix + std::to_string(number + 2));
    EXPECT_EQ(Contents(DataFile(next)), "not a table of this statement");
}

TEST_F(ResultTables, IntoReplacesOnlyATableNothingElseHasOpen) {
    {
        TQueryStatement statement(database_);
        statement.Prepare("SELECT * INTO Held FROM Emp", 1, 1);
    }
    const std::map<std::string, std::string> before = FilesOf(folder_.Path(), "Held");
    ASSERT_FALSE(before.empty());
    {
        ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
        ASSERT_EQ(other.Ask("open " + folder_.Path()), "ok");
        ASSERT_EQ(other.Ask("opencursor Held"), "ok");
        const EZELTRAEngineError e = PreparationError("SELECT * INTO Held FROM Dept");
        EXPECT_EQ(e.ErrorCode, ZELTRA_OSEACCES);
        EXPECT_EQ(FilesOf(folder_.Path(), "Held"), before);
    }
    {
        TDataCursor ours(database_);
        ours.SetTableName("Held");
        ours.OpenCursor();
        EXPECT_EQ(PreparationError("SELECT * INTO Held FROM Dept").ErrorCode, ZELTRA_OSEACCES);
        ours.CloseCursor();
        EXPECT_EQ(FilesOf(folder_.Path(), "Held"), before);
    }
    // Replaced once nobody has it open.
    TQueryStatement statement(database_);
    statement.Prepare("SELECT * INTO Held FROM Dept", 1, 1);
    EXPECT_EQ(statement.Query()->ResultCursor->FieldCount(), 2);
}

// A session serving a remote client: INTO asks the create right, and the
// drop right when it replaces a table.
class ServedResultTables : public JoinFixture {
protected:
    ServedResultTables() {
        GetDataEngine().IsServer = true;
        session_.SetDatabaseDirectoryCallback(
            {[this](void*, const rtl::ShortString& name, rtl::ShortString& dir) {
                if (name == "Holvane") dir = rtl::ShortString(folder_.Path());
            }});
        session_.SetCheckRightCallback({[this](void*, const rtl::ShortString&, uint32_t right) {
            checked_.push_back(right);
            if (right == refused_) GetDataEngine().RaiseError(ZELTRA_REMOTENOTAUTH, {});
        }});
    }
    ~ServedResultTables() override { GetDataEngine().IsServer = false; }

    std::vector<uint32_t> checked_;
    uint32_t refused_ = 99;
};

TEST_F(ServedResultTables, IntoIsRefusedWithoutTheCreateOrDropRight) {
    // A path names a database the server knows, or nothing is opened.
    EXPECT_EQ(PreparationError("SELECT * INTO Unknown\\Copy FROM Emp").ErrorCode, ZELTRA_REMOTEINVDB);
    refused_ = databaseright::Create;
    EXPECT_EQ(PreparationError("SELECT * INTO Copy FROM Emp").ErrorCode, ZELTRA_REMOTENOTAUTH);
    EXPECT_TRUE(FilesOf(folder_.Path(), "Copy").empty());
    refused_ = databaseright::Drop;
    checked_.clear();
    EXPECT_EQ(PreparationError("SELECT * INTO Dept FROM Emp").ErrorCode, ZELTRA_REMOTENOTAUTH);
    EXPECT_EQ(checked_,
              (std::vector<uint32_t>{databaseright::Read, databaseright::Create, databaseright::Drop}));
    TDataCursor dept(database_);
    dept.SetTableName("Dept");
    dept.OpenCursor();
    EXPECT_EQ(dept.FieldCount(), 2);
    EXPECT_EQ(dept.GetTableRecordCount(), 3);
    dept.CloseCursor();
}

}  // namespace
}  // namespace zeltra::testing
