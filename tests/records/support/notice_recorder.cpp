/*
 * Keeps each message and folder question and answers at once, so nothing waits for a user; reading
 * the messages back empties the list.
 */
#include "records/support/notice_recorder.h"

namespace holvane::recordstest {

bool NoticeRecorder::Show(const TNotice& notice) {
    notices_.push_back(notice.Instruction + " | " + notice.Text + " | " +
                       std::to_string(static_cast<int>(notice.Kind)) + " | " +
                       std::to_string(notice.HelpContext));
    // Only a yes/no question gets the test's answer; other messages count as confirmed.
    return notice.Buttons == TNoticeButtons::YesNo ? answerYes : true;
}

std::optional<std::string> NoticeRecorder::AskDataFolder(const TDataFolderQuestion& question) {
    dialogFolders.push_back(question.Folder);
    std::string missing;
    for (const std::string& name : question.MissingTables(question.Folder))
        missing += (missing.empty() ? "" : ", ") + name;
    dialogMissing.push_back(missing);
    // The question is already recorded here, so a cancelled dialog shows up in dialogFolders too.
    if (folderAnswers.empty()) return std::nullopt;
    std::string answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

std::vector<std::string> NoticeRecorder::Take() {
    std::vector<std::string> taken;
    taken.swap(notices_);
    return taken;
}

std::string NoticeRecorder::TakeInstructions() {
    std::string joined;
    // The instruction ends at the first separator: "A | b | 1 | 0" gives "A".
    for (const std::string& notice : Take())
        joined += (joined.empty() ? "" : ";") + notice.substr(0, notice.find(" | "));
    return joined;
}

}  // namespace holvane::recordstest
