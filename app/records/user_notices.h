#pragma once
// What the records and data modules ask of the program's windows: messages
// to the user, the busy cursor, the end of the run and the data-folder
// dialog. The records link no window; the program installs its
// implementation at start-up, tests a recorder. Without one, messages are
// dropped and questions answered No.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace holvane {

// Numbered as the program's message box numbers its kinds.
enum class TNoticeKind : int32_t { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Plain = 4 };
enum class TNoticeButtons { Ok, YesNo };

struct TNotice {
    // The caption line; engine text, as Text.
    std::string Instruction;
    std::string Text;
    TNoticeKind Kind = TNoticeKind::Information;
    TNoticeButtons Buttons = TNoticeButtons::Ok;
    int32_t HelpContext = 0;
};

// The data-folder question: the folder shown first, and the check of a
// folder the user chooses, which answers the names of the missing tables
// (empty when every data file is there).
struct TDataFolderQuestion {
    std::string Folder;
    std::function<std::vector<std::string>(const std::string& folder)> MissingTables;
};

class IRecordsUi {
public:
    virtual ~IRecordsUi() = default;

    // The normal cursor is put back first. True for OK or Yes.
    virtual bool Show(const TNotice& notice) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // Asks the application to end once the present handler returns.
    virtual void RequestTerminate() = 0;
    // The data-folder dialog; the folder chosen, none when cancelled.
    virtual std::optional<std::string> AskDataFolder(const TDataFolderQuestion& question) = 0;
    virtual void RepaintSplash() = 0;
    virtual void ReleaseSplash() = 0;
};

// The installed implementation, or the silent one.
IRecordsUi& RecordsUi();
// Installs one (null: the silent one again); the caller keeps it alive.
void SetRecordsUi(IRecordsUi* ui);

// The message boxes the records show: OK alone, and the Yes/No question.
void ShowNotice(std::string instruction, std::string text, TNoticeKind kind, int32_t helpContext = 0);
bool AskYesNo(std::string instruction, std::string text, int32_t helpContext = 0);

// The hourglass for a scope, the normal cursor back however it ends.
class TBusyCursor {
public:
    TBusyCursor() { RecordsUi().SetBusyCursor(true); }
    ~TBusyCursor() { RecordsUi().SetBusyCursor(false); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace holvane
