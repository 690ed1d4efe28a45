#pragma once
// The program's windows as the records and data modules reach them: their
// messages in the program's message box, the hourglass, the end of the run,
// the data-folder dialog and start-up's splash window. Start-up installs it
// before the data modules are created.
#include "app/records/user_notices.h"

namespace holvane {

class TRecordsUi : public IRecordsUi {
public:
    bool Show(const TNotice& notice) override;
    void SetBusyCursor(bool busy) override;
    void RequestTerminate() override;
    std::optional<std::string> AskDataFolder(const TDataFolderQuestion& question) override;
    void RepaintSplash() override;
    void ReleaseSplash() override;
};

}  // namespace holvane
