/*
 * Grabs a widget as an image and saves it, with an optional second copy.
 */
#include "qt_support/screenshots.h"

#include <QCoreApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>

namespace qttest {

bool SaveScreenshot(QWidget& widget, const std::string& folder, const std::string& name) {
    // Pending layout events run first, so the picture shows the settled widget.
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    const std::string path = folder + "/" + name;
    if (image.isNull() || !image.save(QString::fromStdString(path))) return false;
    if (const char* keep = std::getenv("HOLVANE_SCREENSHOTS")) {
        // With an error code the copy does not throw, and its failure leaves the result true.
        std::error_code error;
        std::filesystem::copy_file(path, std::filesystem::path(keep) / name,
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
    return true;
}

}  // namespace qttest
