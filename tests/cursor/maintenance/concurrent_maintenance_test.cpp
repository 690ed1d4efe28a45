// Threads of one process maintaining tables of one folder at once, each
// through a session of its own, as a server's sessions do: every rebuild
// writes into a temporary table of its own, so each table ends with exactly
// its own rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/row_texts.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

constexpr int kThreads = 6;
constexpr int kMaintainedRows = 30;
constexpr int kRounds = 8;

std::string TableOf(int thread) {
    return "Table" + std::to_string(thread);
}

// The rows "Table<n>_<row>|<row>" that only this table holds.
std::vector<std::string> RowsOf(int thread) {
    std::vector<std::string> rows;
    for (int row = 1; row <= kMaintainedRows; ++row) rows.push_back(TableOf(thread) + "_" + std::to_string(row));
    std::sort(rows.begin(), rows.end());
    for (std::string& row : rows) row += "|" + row.substr(row.find('_') + 1);
    return rows;
}

void CreateTable(const cursortest::TDatabase& database, int thread) {
    std::unique_ptr<TDataCursor> cursor = database.NewCursor(TableOf(thread), true);
    TTableDesign design = cursortest::LeaveDesign();
    cursor->CreateTable(design, true);
    cursortest::PostLeaveRows(*cursor, kMaintainedRows, [&](int32_t row) {
        return std::pair{TableOf(thread) + "_" + std::to_string(row), row};
    });
    cursor->CloseCursor();
}

std::vector<std::string> RowTextsOf(const cursortest::TDatabase& database, int thread) {
    std::unique_ptr<TDataCursor> cursor = database.NewCursor(TableOf(thread));
    cursor->OpenCursor();
    return cursortest::RowTexts(*cursor, {"Name", "Days"});
}

TEST(ConcurrentMaintenance, ThreadsOptimisingTheirTablesOfOneFolderEachKeepTheirOwnRows) {
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    {
        cursortest::TDatabase database(folder.Path());
        for (int thread = 0; thread < kThreads; ++thread) CreateTable(database, thread);
    }
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            try {
                cursortest::TDatabase database(folder.Path());
                std::unique_ptr<TDataCursor> cursor = database.NewCursor(TableOf(thread), true);
                for (int round = 0; round < kRounds; ++round)
                    cursor->OptimizeTable("", round % 2 == 0, false);
            } catch (const std::exception& error) {
                ADD_FAILURE() << TableOf(thread) << ": " << error.what();
            }
        });
    for (std::thread& thread : threads) thread.join();
    cursortest::TDatabase database(folder.Path());
    for (int thread = 0; thread < kThreads; ++thread)
        EXPECT_EQ(RowTextsOf(database, thread), RowsOf(thread)) << TableOf(thread);
}

}  // namespace
}  // namespace zeltra
