#pragma once
// Stands in for the program's windows while a test runs: every message is
// kept as "instruction | text | kind | help context" (line breaks shown as
// "\r"), questions get the answer the test sets, the data-folder dialog
// answers the folders the test queues (none: Cancel), and a request to end
// the run is counted.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/records/user_notices.h"

namespace holvane::recordstest {

class NoticeRecorder : public IRecordsUi {
public:
    NoticeRecorder() { SetRecordsUi(this); }
    ~NoticeRecorder() override { SetRecordsUi(nullptr); }

    bool Show(const TNotice& notice) override;
    void SetBusyCursor(bool) override {}
    void RequestTerminate() override { ++terminateRequests; }
    std::optional<std::string> AskDataFolder(const TDataFolderQuestion& question) override;
    void RepaintSplash() override {}
    void ReleaseSplash() override { ++splashReleases; }

    // The messages so far, and forgets them.
    std::vector<std::string> Take();
    // The instructions only, joined by ";", and forgets them.
    std::string TakeInstructions();

    bool answerYes = false;
    int terminateRequests = 0;
    int splashReleases = 0;
    std::deque<std::string> folderAnswers;
    // The folders the dialog was shown with, and its missing tables then.
    std::vector<std::string> dialogFolders;
    std::vector<std::string> dialogMissing;

private:
    std::vector<std::string> notices_;
};

}  // namespace holvane::recordstest
