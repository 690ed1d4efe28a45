#pragma once
// Runs a command-line tool the report tests read their output back with
// (pdftotext, pdftoppm, pdfinfo, pdffonts from poppler-utils). A missing tool
// is a failure of the test, never a skip: scripts/install-deps installs it.
#include <QStringList>
#include <string>

namespace reporttest {

struct TToolResult {
    bool Found = false;
    int ExitCode = -1;
    std::string Output;  // standard output
};

TToolResult RunTool(const QString& program, const QStringList& arguments);

}  // namespace reporttest

// Runs a tool and fails the current test unless it was found and succeeded.
#define ASSERT_TOOL_RUNS(result, program, ...)                                                           \
    const auto result = reporttest::RunTool(program, {__VA_ARGS__});                                     \
    ASSERT_TRUE(result.Found) << program << " is missing: install poppler-utils (scripts/install-deps)"; \
    ASSERT_EQ(result.ExitCode, 0) << program << " failed"
