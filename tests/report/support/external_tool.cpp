/*
 * Runs outside programs and returns what they print, so that tests can read their output back.
 * RunTool keeps a missing program, a crash and a normal exit apart; ReadRtfThroughLibreOffice
 * chains two such runs and stops after the first if it fails.
 */
#include "report/support/external_tool.h"

#include <QProcess>
#include <QStandardPaths>

namespace reporttest {

TToolResult RunTool(const QString& program, const QStringList& arguments) {
    TToolResult result;
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return result;
    // Set before the start, so a crash leaves Found true with ExitCode at -1 and counts as a
    // failure, not as a missing tool.
    result.Found = true;
    QProcess process;
    process.start(path, arguments);
    // No time limit: a loaded machine may be slow; CTest's timeout ends a hang.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) return result;
    result.ExitCode = process.exitCode();
    result.Output = process.readAllStandardOutput().toStdString();
    return result;
}

TRtfReadBack ReadRtfThroughLibreOffice(const std::filesystem::path& rtfFile,
                                       const std::filesystem::path& folder) {
    const QString office = "soffice";
    // The profile path goes into a file URL, so folder must be absolute. A separate profile keeps
    // the run apart from the user's own settings.
    const TToolResult converted =
        RunTool(office, {"-env:UserInstallation=file://" + QString::fromStdString(folder / "profile"),
                         "--headless", "--convert-to", "pdf", "--outdir", QString::fromStdString(folder),
                         QString::fromStdString(rtfFile)});
    if (!converted.Found || converted.ExitCode != 0) return {office, converted};
    // soffice names the PDF after its input: report.rtf gives report.pdf in folder.
    std::filesystem::path pdf = folder / rtfFile.filename();
    pdf.replace_extension(".pdf");
    const QString reader = "pdftotext";
    return {reader, RunTool(reader, {"-layout", QString::fromStdString(pdf), "-"})};
}

}  // namespace reporttest
