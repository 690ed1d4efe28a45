/*
 * Routes the records' messages and questions through one replaceable pointer, which starts at a
 * silent object so that calls made before an installation do nothing. ShowNotice and AskYesNo pack
 * their arguments into a TNotice for whatever is installed at that moment.
 */
#include "app/records/user_notices.h"

namespace holvane {

namespace {

class TSilentUi : public IRecordsUi {
public:
    bool Show(const TNotice&) override { return false; }
    void SetBusyCursor(bool) override {}
    void RequestTerminate() override {}
    std::optional<std::string> AskDataFolder(const TDataFolderQuestion&) override { return std::nullopt; }
    void RepaintSplash() override {}
    void ReleaseSplash() override {}
};

TSilentUi silentUi;
// Never null: SetRecordsUi turns null into silentUi, so RecordsUi can dereference it untested.
IRecordsUi* installedUi = &silentUi;

}  // namespace

IRecordsUi& RecordsUi() {
    return *installedUi;
}

void SetRecordsUi(IRecordsUi* ui) {
    installedUi = ui != nullptr ? ui : &silentUi;
}

void ShowNotice(std::string instruction, std::string text, TNoticeKind kind, int32_t helpContext) {
    RecordsUi().Show({std::move(instruction), std::move(text), kind, TNoticeButtons::Ok, helpContext});
}

bool AskYesNo(std::string instruction, std::string text, int32_t helpContext) {
    return RecordsUi().Show({std::move(instruction), std::move(text), TNoticeKind::Confirmation,
                             TNoticeButtons::YesNo, helpContext});
}

}  // namespace holvane
