#include "report/support/external_tool.h"

#include <QProcess>
#include <QStandardPaths>

namespace reporttest {

TToolResult RunTool(const QString& program, const QStringList& arguments) {
    TToolResult result;
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return result;
    result.Found = true;
    QProcess process;
    process.start(path, arguments);
    // No time limit: a loaded machine may be slow; CTest's timeout ends a hang.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) return result;
    result.ExitCode = process.exitCode();
    result.Output = process.readAllStandardOutput().toStdString();
    return result;
}

}  // namespace reporttest
