#pragma once
// Runs a command-line tool the report tests read their output back with
// (pdftotext, pdftoppm, pdfinfo, pdffonts from poppler-utils). A missing tool
// is a failure of the test, never a skip: scripts/install-deps installs it.
#include <QStringList>
#include <filesystem>
#include <string>

namespace reporttest {

struct TToolResult {
    bool Found = false;
    int ExitCode = -1;
    std::string Output;  // standard output
};

TToolResult RunTool(const QString& program, const QStringList& arguments);

// An RTF file converted to PDF by LibreOffice (its profile and the PDF,
// named as the RTF file, in folder) and the PDF's text read back with
// pdftotext -layout; the result of the first tool that failed otherwise.
struct TRtfReadBack {
    QString Program;
    TToolResult Result;
};
TRtfReadBack ReadRtfThroughLibreOffice(const std::filesystem::path& rtfFile,
                                       const std::filesystem::path& folder);

}  // namespace reporttest

// Runs a tool and fails the current test unless it was found and succeeded.
#define ASSERT_TOOL_RUNS(result, program, ...)                                                           \
    const auto result = reporttest::RunTool(program, {__VA_ARGS__});                                     \
    ASSERT_TRUE(result.Found) << program << " is missing: install poppler-utils (scripts/install-deps)"; \
    ASSERT_EQ(result.ExitCode, 0) << program << " failed"

// Reads an RTF file back through LibreOffice and fails the current test unless
// both tools were found and succeeded; result holds the PDF's text.
#define ASSERT_RTF_READS_BACK(result, rtfFile, folder)                                                     \
    const auto result##ReadBack = reporttest::ReadRtfThroughLibreOffice(rtfFile, folder);                  \
    ASSERT_TRUE(result##ReadBack.Result.Found)                                                             \
        << result##ReadBack.Program.toStdString()                                                          \
        << " is missing: install libreoffice-writer-nogui and poppler-utils (scripts/install-deps)";       \
    ASSERT_EQ(result##ReadBack.Result.ExitCode, 0) << result##ReadBack.Program.toStdString() << " failed"; \
    const reporttest::TToolResult& result = result##ReadBack.Result
