/*
 * Checks in which order start-up runs its steps, where it stops, which exit code it then gives and
 * how it picks the user name. A test sets the fixture's switches, calls Run, and compares the
 * names gathered in ran with kEverySteps or its first few entries. The steps read those switches
 * when they are called, so one fixture serves several starts in a row. Because ran only grows, a
 * test clears it before each start. The settings folder is shared by the starts of one test, so
 * what one start stores is there for the next.
 */
#include "app/ui/startup/program_startup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ui/application_globals.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/vista_fonts.h"
#include "desktop/support/settings_folders.h"
#include "platform/datelib/date_library.h"
#include "platform/desktop/program_settings.h"
#include "platform/rtl/exceptions.h"
#include "qt_support/message_answers.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace {

using holvane::TStartupSteps;

// Runs start-up in this process with steps that record themselves, with
// settings and the running-copy lock in fresh folders, and puts the
// program's globals back afterwards.
class ProgramStartup : public ::testing::Test {
protected:
    ProgramStartup()
        : user_(holvane::CurrentUser),
          dateFormat_(holvane::ProgramDateFormat),
          dpi_(holvane::ScreenDpi),
          xpFont_(holvane::XPFont),
          title_(QGuiApplication::applicationDisplayName()) {
        environment_.Set("XDG_RUNTIME_DIR", runtime_.Path());
    }
    ~ProgramStartup() override {
        holvane::CurrentUser = user_;
        holvane::ProgramDateFormat = dateFormat_;
        // StartupFailed goes back to false rather than to a saved value, so a failing case does
        // not carry over into the next test.
        holvane::StartupFailed = false;
        holvane::ScreenDpi = dpi_;
        holvane::XPFont = xpFont_;
        QGuiApplication::setApplicationDisplayName(title_);
    }

    // Each step but LoginName logs its name before it does anything else, so a step that fails or
    // raises still counts as run. The functions hold this and must not be called once the fixture
    // is gone.
    TStartupSteps Steps() {
        TStartupSteps steps;
        steps.LoginName = [this] { return loginName; };
        steps.CheckNetworkCaching = [this] { return Ran("network check", networkSafe); };
        steps.ShowSplash = [this] { Ran("splash"); };
        steps.CreateMainDataModule = [this] {
            // The flag is assigned before RaiseIn may throw. With mainDataFails unset, an error
            // therefore leaves it false here, and a true flag after the run must come from
            // RunProgram. The assignment also clears what an earlier failed start left.
            holvane::StartupFailed = Ran("main data", mainDataFails);
            RaiseIn("main data");
        };
        steps.RepaintSplash = [this] { Ran("splash repainted"); };
        steps.CreateDeletedDataModule = [this] {
            holvane::StartupFailed = Ran("deleted data", deletedDataFails);
            RaiseIn("deleted data");
        };
        steps.CreateMainWindow = [this] {
            Ran("main window");
            return std::make_unique<QWidget>();
        };
        steps.RunEventLoop = [this] { return Ran("event loop", 0); };
        return steps;
    }

    int Run(const QStringList& arguments) {
        // The program name takes place 0, so argc is one more than the number of arguments:
        // "--option" and "Alice" give 3. All texts are stored before their addresses are taken,
        // and they live until RunProgram returns.
        std::vector<QByteArray> texts = {"holvane2"};
        for (const QString& argument : arguments) texts.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& text : texts) argv.push_back(text.data());
        // The list ends with a null pointer, as in main, and argc does not count it.
        argv.push_back(nullptr);
        int argc = static_cast<int>(texts.size());
        return holvane::RunProgram(argc, argv.data(), Steps());
    }

    void RaiseIn(const std::string& step) const {
        // No step has an empty name, so the default raisingStep raises nothing.
        if (step == raisingStep) throw rtl::EDatabaseError(raisedMessage);
    }

    std::string loginName = "alice";
    // The step that raises an error it does not handle itself.
    std::string raisingStep;
    std::string raisedMessage;
    bool networkSafe = true;
    bool mainDataFails = false;
    bool deletedDataFails = false;
    std::vector<std::string> ran;
    desktoptest::SettingsFolders folders;

private:
    // T is bool unless the second argument decides it: Ran("event loop", 0) returns the int 0,
    // while Ran("splash") gives a false that the step drops.
    template <typename T = bool>
    T Ran(const std::string& step, T result = T()) {
        ran.push_back(step);
        return result;
    }

    // Declared before environment_ and so destroyed after it: the folder object outlives the one
    // that was given its path.
    ostest::TempFolder runtime_;
    ostest::ScopedEnvironment environment_;
    std::string user_;
    std::string dateFormat_;
    int32_t dpi_;
    QString xpFont_;
    QString title_;
};

// The order matters: a start that stops early must leave exactly the first entries, so 3 steps
// means network check, splash and main data.
const std::vector<std::string> kEverySteps = {"network check", "splash",      "main data", "splash repainted",
                                              "deleted data",  "main window", "event loop"};

std::string ProgramFolder() {
    return QCoreApplication::applicationDirPath().toStdString();
}

TEST_F(ProgramStartup, TheStepsRunInOrderAndTheProgramFolderIsStoredAtEachStart) {
    for (int start = 0; start < 2; ++start) {
        ran.clear();
        // Emptied so that a value left by the previous start cannot satisfy the comparison below.
        holvane::ProgramDateFormat.clear();
        EXPECT_EQ(Run({}), 0);
        EXPECT_EQ(ran, kEverySteps);
        EXPECT_EQ(desktop::ReadProgramSetting("Folders", "HolvaneDir"), ProgramFolder());
        EXPECT_FALSE(ProgramFolder().ends_with('/'));
        EXPECT_EQ(holvane::ProgramDateFormat, datelib::DateFormat());
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Holvane 2");
        // Whatever another program stored there is replaced at the next start.
        ASSERT_TRUE(desktop::WriteProgramSetting("Folders", "HolvaneDir", "/elsewhere/"));
    }
}

TEST_F(ProgramStartup, AFailedStepEndsStartUpWithoutAWindowOrEventLoop) {
    struct Case {
        const char* What;
        bool NetworkSafe;
        bool MainDataFails;
        bool DeletedDataFails;
        size_t StepsRun;
        int ExitCode;
    };
    // An unsafe network check ends the run after one step, yet with exit code 0. The two data
    // modules fail by setting StartupFailed without raising an error, and the run ends at the step
    // that set it, with kExitStartupFailed.
    const std::vector<Case> cases = {
        {"unsafe network caching", false, false, false, 1, 0},
        {"the main data module", true, true, false, 3, holvane::kExitStartupFailed},
        {"the deleted-records data module", true, false, true, 5, holvane::kExitStartupFailed},
    };
    for (const Case& c : cases) {
        networkSafe = c.NetworkSafe;
        mainDataFails = c.MainDataFails;
        deletedDataFails = c.DeletedDataFails;
        ran.clear();
        EXPECT_EQ(Run({}), c.ExitCode) << c.What;
        EXPECT_EQ(ran, std::vector<std::string>(kEverySteps.begin(), kEverySteps.begin() + c.StepsRun))
            << c.What;
        // The cases share one settings folder, so a file written by an earlier case would show up
        // here as well.
        EXPECT_FALSE(std::filesystem::exists(folders.UserFile())) << c.What;
    }
}

TEST_F(ProgramStartup, AnErrorRaisedWhileOpeningTheDataIsShownAndEndsStartUpAsFailed) {
    struct Case {
        const char* Step;
        const char* Message;
        size_t StepsRun;
    };
    const std::vector<Case> cases = {
        {"main data", "11013: Table Holvane is in use by another program.", 3},
        {"deleted data", "The setting Folders/HolvaneDataDir is not a plain text.", 5},
    };
    for (const Case& c : cases) {
        raisingStep = c.Step;
        raisedMessage = c.Message;
        ran.clear();
        // Made anew for each case and before Run, so shown holds just the messages of this start.
        qttest::MessageAnswers answers(QMessageBox::Ok);
        EXPECT_EQ(Run({}), holvane::kExitStartupFailed) << c.Step;
        EXPECT_TRUE(holvane::StartupFailed) << c.Step;
        EXPECT_EQ(ran, std::vector<std::string>(kEverySteps.begin(), kEverySteps.begin() + c.StepsRun))
            << c.Step;
        // Ends the test when no message came, since the next lines read shown[0].
        ASSERT_EQ(answers.shown.size(), 1u) << c.Step;
        EXPECT_EQ(answers.shown[0].Text.toStdString(), c.Message);
        EXPECT_EQ(answers.shown[0].Icon, QMessageBox::Critical);
    }
}

TEST_F(ProgramStartup, TheUserNameIsTheLoginNameOrOneThatMatchesIt) {
    struct Case {
        QStringList Arguments;
        std::string Login;
        std::string User;
    };
    // A name on the command line is compared without regard to case, and CurrentUser keeps the
    // spelling given there: ALICE for the login name alice. "--option" is passed over. An empty
    // login name is replaced by HolvaneUser_1, and CONVERTONLY is accepted though it matches no
    // login name.
    const std::vector<Case> cases = {
        {{}, "alice", "alice"},
        {{}, "", "HolvaneUser_1"},
        {{"ALICE"}, "alice", "ALICE"},
        {{"--option", "Alice"}, "alice", "Alice"},
        {{"--option"}, "alice", "alice"},
        {{"CONVERTONLY"}, "alice", "CONVERTONLY"},
        {{"holvaneuser_1"}, "", "holvaneuser_1"},
    };
    for (const Case& c : cases) {
        loginName = c.Login;
        ran.clear();
        EXPECT_EQ(Run(c.Arguments), 0) << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(holvane::CurrentUser, c.User) << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(ran, kEverySteps);
    }
}

TEST_F(ProgramStartup, AnotherUsersNameIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        QStringList Arguments;
        std::string Login;
    };
    // These include near misses: an empty argument does not count as a missing one, alice2 only
    // begins with the login name, and convertonly in small letters is not the accepted
    // CONVERTONLY.
    const std::vector<Case> cases = {
        {{"bob"}, "alice"}, {{""}, "alice"}, {{"alice2"}, "alice"}, {{"convertonly"}, "alice"}, {{"bob"}, ""},
    };
    for (const Case& c : cases) {
        const std::string given = c.Arguments.first().toStdString();
        // The message names the user a start without arguments would have had, which is
        // HolvaneUser_1 when the login name is empty.
        const std::string expected = c.Login.empty() ? "HolvaneUser_1" : c.Login;
        loginName = c.Login;
        // A marker that no case uses, so the check after the run shows that a refused start left
        // CurrentUser alone.
        holvane::CurrentUser = "before";
        ran.clear();
        qttest::MessageAnswers answers(QMessageBox::Ok);
        EXPECT_EQ(Run(c.Arguments), holvane::kExitInvalidUserName) << given;
        EXPECT_TRUE(ran.empty()) << given;
        EXPECT_EQ(holvane::CurrentUser, "before") << given;
        EXPECT_FALSE(std::filesystem::exists(folders.UserFile())) << given;
        ASSERT_EQ(answers.shown.size(), 1u) << given;
        EXPECT_EQ(answers.shown[0].Text, "Invalid user name");
        EXPECT_EQ(answers.shown[0].InformativeText.toStdString(),
                  "The user name \"" + given + "\" given on the command line is not the name \"" + expected +
                      "\" you are logged in with.\n\nStart Holvane 2 without a user name, or with your own.");
        EXPECT_EQ(answers.shown[0].Icon, QMessageBox::Critical);
    }
}

}  // namespace
