#pragma once
// An open, a verification or a statement of a table in a database of its
// own, as the next user of a folder makes it after an operation: what the
// open found and logged, whether the table verifies sound, how the statement
// ended; and which tables' data files are there.
//
// Header only: the helper programs that share this folder's support files
// do not link the test framework.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/row_texts.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/sql/query_statement.h"

namespace zeltra::cursortest {

// What an open of a table found: its rows (none when it did not open) and the log.
struct TOpened {
    bool Opened = false;
    std::vector<std::string> Rows;
    std::vector<std::string> Log;
    bool Logged(const char* text) const {
        return std::any_of(Log.begin(), Log.end(),
                           [text](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

inline TOpened OpenTable(const std::string& folder, const std::string& table,
                         const std::vector<std::string_view>& fields = {"Name"}) {
    TOpened opened;
    TDatabase database(folder);
    std::unique_ptr<TDataCursor> reader = database.NewCursor(table);
    reader->SetLogMessageCallback(
        {[&](void*, const std::string& line) { opened.Log.push_back(line); }, nullptr});
    try {
        reader->OpenCursor();
    } catch (const EZELTRAEngineError&) {
        return opened;
    }
    opened.Opened = true;
    opened.Rows = RowTexts(*reader, fields);
    EXPECT_EQ(opened.Rows.size(), static_cast<std::size_t>(reader->GetRecordCount()));
    reader->CloseCursor();
    return opened;
}

// Whether a verification through an exclusive cursor finds the table sound.
inline bool Verifies(const std::string& folder, const std::string& table) {
    TDatabase database(folder);
    std::unique_ptr<TDataCursor> checker = database.NewCursor(table, true);
    try {
        return checker->RepairTable(true, false, false, false, false, false);
    } catch (const EZELTRAEngineError&) {
        return false;
    }
}

// The tables whose data files are in the folder, sorted.
inline std::vector<std::string> TablesThere(const std::string& folder) {
    std::vector<std::string> tables;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".dat") tables.push_back(entry.path().stem().string());
    }
    std::sort(tables.begin(), tables.end());
    return tables;
}

// "ok", or "fail" and the engine error's code, of an SQL statement.
inline std::string RunStatement(const std::string& folder, const std::string& sql) {
    TDatabase database(folder);
    TQueryStatement statement(database.Database());
    try {
        statement.Prepare(sql, 1, 1);
        TDataCursor* result = nullptr;
        std::string plan;
        statement.Execute(result, {}, false, plan, false, false, false);
    } catch (const EZELTRAEngineError& error) {
        return "fail " + std::to_string(error.ErrorCode);
    }
    return "ok";
}

}  // namespace zeltra::cursortest
