// Copies of the program started as real processes: one running copy per
// user, however the first one ended.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/login_name.h"
#include "support/only_as_root.h"
#include "support/other_user.h"
#include "support/temp_folder.h"
#include "support/users_files.h"
#include "ui/support/program_process.h"

namespace {

using uitest::ProgramProcess;

// Generous bounds for a loaded machine; waits end as soon as the awaited
// line or exit arrives.
constexpr int kStartMs = 30000;
// A later copy gives way before the toolkit starts, in a fraction of a
// second on a quiet machine; the bound only keeps a hang from passing.
constexpr int kGiveWayMs = 30000;
// How long a copy that must stay quiet is listened to.
constexpr int kQuietMs = 300;

const std::string kProgram = std::string(HOLVANE_TEST_HELPER_DIR) + "/program_copy";

// The copies' runtime folder, shared by every user as /tmp is, and each
// user's own settings.
class ProgramCopies : public ::testing::Test {
protected:
    ProgramCopies() {
        mkdir((folder_ / "run").c_str(), 0);
        mkdir((folder_ / "settings").c_str(), 0);
        // Another user must reach the runtime folder and his settings.
        ostest::OpenToAll(folder_.Path(), 0755);
        ostest::OpenToAll(folder_ / "run", 01777);
        ostest::OpenToAll(folder_ / "settings", 01777);
    }

    std::unique_ptr<ProgramProcess> Start(const std::vector<std::string>& arguments = {}) {
        return std::make_unique<ProgramProcess>(
            kProgram, arguments,
            std::vector<std::string>{"XDG_RUNTIME_DIR=" + folder_ / "run",
                                     "XDG_CONFIG_HOME=" + folder_ / "settings/" + std::to_string(copies_++),
                                     "QT_QPA_PLATFORM=offscreen"});
    }

    // Starts a copy that must become the first of its user.
    std::unique_ptr<ProgramProcess> StartFirst(const std::string& user,
                                               const std::vector<std::string>& arguments = {}) {
        std::unique_ptr<ProgramProcess> copy = Start(arguments);
        EXPECT_EQ(copy->ReadLine(kStartMs), "started " + user);
        return copy;
    }

    // Starts a copy that must give way at once, showing nothing, and bring
    // the first copy forward.
    void StartLater(ProgramProcess& first, const std::vector<std::string>& arguments = {}) {
        std::unique_ptr<ProgramProcess> later = Start(arguments);
        EXPECT_EQ(later->WaitForExit(kGiveWayMs), std::optional<int>(0));
        EXPECT_EQ(later->ReadLine(kQuietMs), "");
        EXPECT_EQ(first.ReadLine(kStartMs), "activate");
    }

    static std::string LoginName() { return os::GetLoginName(); }

private:
    ostest::TempFolder folder_;
    int copies_ = 0;
};

TEST_F(ProgramCopies, ALaterCopyGivesWayAndBringsTheFirstForward) {
    std::unique_ptr<ProgramProcess> first = StartFirst(LoginName());
    StartLater(*first);
    // A later copy gives way whatever its command line says.
    StartLater(*first, {"somebody-else"});
    first->CloseInput();
    EXPECT_EQ(first->WaitForExit(kStartMs), std::optional<int>(0));
}

TEST_F(ProgramCopies, ACopyThatWasKilledKeepsNoOneOut) {
    std::unique_ptr<ProgramProcess> killed = StartFirst(LoginName());
    killed->Kill();
    std::unique_ptr<ProgramProcess> next = StartFirst(LoginName());
    StartLater(*next);
}

TEST_F(ProgramCopies, AnotherUsersCopyIsNotBlocked) {
    ONLY_AS_ROOT("only root can run a copy as another user");
    const std::string asOther = "--as-uid=" + std::to_string(ostest::kOtherUser);
    std::unique_ptr<ProgramProcess> mine = StartFirst(LoginName());
    std::unique_ptr<ProgramProcess> others = StartFirst("nobody", {asOther});
    // Each user's later copy reaches his own first copy only.
    StartLater(*others, {asOther});
    EXPECT_EQ(mine->ReadLine(kQuietMs), "");
    StartLater(*mine);
    EXPECT_EQ(others->ReadLine(kQuietMs), "");
}

}  // namespace
