/*
 * Passes the system's login name through QString, read as UTF-8, to get engine text.
 */
#include "app/ui/startup/network_user.h"

#include <QString>

#include "platform/desktop/engine_text.h"
#include "platform/os/login_name.h"

namespace holvane {

std::string TBTNetworkUser::UserName() const {
    return desktop::ToEngineText(QString::fromStdString(os::GetLoginName()));
}

}  // namespace holvane
