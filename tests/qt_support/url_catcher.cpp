/*
 * Routes requests to open a URL to Open, which Qt calls by name, until the destructor unregisters
 * each scheme.
 */
#include "qt_support/url_catcher.h"

#include <QDesktopServices>

namespace qttest {

UrlCatcher::UrlCatcher(const QStringList& schemes) : schemes_(schemes) {
    for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "Open");
}

UrlCatcher::~UrlCatcher() {
    for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace qttest
