/*
 * Decodes the text as UTF-8, lets QUrl tell addresses from files in the working folder, and asks
 * QDesktopServices to open the result.
 */
#include "platform/desktop/shell_open.h"

#include <QDesktopServices>
#include <QDir>
#include <QString>
#include <QUrl>

namespace desktop {

void OpenDocument(std::string_view document) {
    const QString text = QString::fromUtf8(document.data(), static_cast<qsizetype>(document.size()));
    QDesktopServices::openUrl(QUrl::fromUserInput(text, QDir::currentPath()));
}

}  // namespace desktop
