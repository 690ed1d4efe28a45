/*
 * Opens an address from the program settings only after it has passed the https check.
 */
#include "app/ui/startup/https_link.h"

#include <QUrl>

#include "platform/desktop/program_settings.h"
#include "platform/desktop/settings_store.h"
#include "platform/desktop/shell_open.h"

namespace holvane {

bool IsHttpsAddress(std::string_view text) {
    // Strict mode rejects malformed text that QUrl's tolerant mode would repair and accept.
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    // QUrl lower-cases the scheme, so "HTTPS" passes too; the host test refuses an address that
    // has a scheme and path only.
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

bool OpenHttpsSetting(std::string_view section, std::string_view name) {
    std::string address;
    try {
        address = desktop::ReadProgramSetting(section, name);
    } catch (const desktop::ERegistryException&) {
        // A setting that cannot be read is treated like a missing one.
        return false;
    }
    if (!IsHttpsAddress(address)) return false;
    desktop::OpenDocument(address);
    // True means the address was handed to the desktop, not that a page was shown.
    return true;
}

}  // namespace holvane
