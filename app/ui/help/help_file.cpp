/*
 * Picks between two help contexts by looking beside the running program for its .chm file, anew on
 * each call.
 */
#include "app/ui/help/help_file.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace holvane {

bool ProgramHelpFileExists() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // Only the last suffix is dropped: "a.b.exe" looks for "a.b.chm".
    return QFileInfo::exists(program.absolutePath() + "/" + program.completeBaseName() + ".chm");
}

int HelpContextFor(int withHelpFile, int withoutHelpFile) {
    return ProgramHelpFileExists() ? withHelpFile : withoutHelpFile;
}

}  // namespace holvane
