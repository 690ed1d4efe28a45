/*
 * Puts a filter in front of the message handler that was installed before and hands on what it
 * does not drop.
 */
#include "app/ui/startup/toolkit_warnings.h"

#include <QString>
#include <QtGlobal>

namespace holvane {

namespace {

QtMessageHandler previousHandler = nullptr;

void DropHarmlessWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (previousHandler != nullptr) previousHandler(type, context, message);
}

}  // namespace

void SilenceHarmlessToolkitWarnings() {
    const QtMessageHandler previous = qInstallMessageHandler(DropHarmlessWarnings);
    // On a second call the handler replaced is this filter; storing it would make it call itself
    // endlessly.
    if (previous != DropHarmlessWarnings) previousHandler = previous;
}

}  // namespace holvane
