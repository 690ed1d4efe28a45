// The program's real run as a process of its own (tests/ui/helpers/
// program_run.cpp) on a data folder made from the records' fixture: start-up
// from the network check to the main window, and its end.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/records/data/sample_data.h"
#include "app/ui/startup/program_startup.h"
#include "desktop/support/settings_folders.h"
#include "platform/desktop/program_settings.h"
#include "platform/os/login_name.h"
#include "records/support/shared_data.h"
#include "support/temp_folder.h"
#include "ui/support/program_process.h"

namespace {

using uitest::ProgramProcess;

// Generous bounds for a loaded machine; waits end as soon as the awaited
// line or exit arrives.
constexpr int kLineMs = 60000;

const std::string kProgramRun = std::string(HOLVANE_TEST_HELPER_DIR) + "/program_run";

// The program itself with "--smoke", its standard error merged into its
// output after the toolkit's own lines.
std::vector<std::string> SmokeRunWithErrors(const std::string& screenshot) {
    return {"-c", "exec \"$0\" --smoke=\"$1\" 2>&1", HOLVANE_PROGRAM, screenshot};
}

// A seeded data folder stored as this user's, a private folder, and the
// settings and runtime folders the program is started with.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        holvane::recordstest::MakeSeededFolder(data_.Path());
        ASSERT_TRUE(desktop::WriteProgramSetting("Folders", "HolvaneDataDir", data_.Path()));
        ASSERT_TRUE(desktop::WriteProgramSetting("Folders", "TempDataDir", private_.Path()));
    }

    // The person running the tests becomes an employee user of the data.
    void RegisterTheLoginAsEmployee() {
        holvane::recordstest::FixtureConnection data(data_.Path());
        holvane::AppendRows(
            holvane::recordstest::kFixtureSession, holvane::recordstest::kFixtureDatabase, "Users",
            {{{"UserID", 4}, {"UserName", os::GetLoginName()}, {"UserAccess", "E"}, {"EmpID", 3}}});
    }

    std::unique_ptr<ProgramProcess> Start(const std::string& program = kProgramRun,
                                          const std::vector<std::string>& arguments = {}) {
        return std::make_unique<ProgramProcess>(
            program, arguments,
            std::vector<std::string>{
                "XDG_RUNTIME_DIR=" + runtime_.Path(), "XDG_CONFIG_HOME=" + settings_.Folder() / "user",
                "XDG_CONFIG_DIRS=" + settings_.Folder() / "machine", "QT_QPA_PLATFORM=offscreen"});
    }

    // The lines the program writes until it ends.
    static std::vector<std::string> LinesToTheEnd(ProgramProcess& program) {
        std::vector<std::string> lines;
        for (std::string line = program.ReadLine(kLineMs); !line.empty(); line = program.ReadLine(kLineMs)) {
            lines.push_back(line);
            if (line == "end") break;
        }
        return lines;
    }

    desktoptest::SettingsFolders settings_;
    ostest::TempFolder data_;
    ostest::TempFolder private_;
    ostest::TempFolder runtime_;
};

TEST_F(ProgramRun, StartsOnTheDataFolderShowsTheMainWindowAndEndsWhenItIsClosed) {
    RegisterTheLoginAsEmployee();
    std::unique_ptr<ProgramProcess> program = Start();
    // The first tick: the tips, then the missing printer.
    for (const char* line : {"window frmMain", "dialog holvane::TfrmTips", "message Printer not detected"})
        ASSERT_EQ(program->ReadLine(kLineMs), line);
    program->CloseInput();
    EXPECT_EQ(LinesToTheEnd(*program), std::vector<std::string>{"end"});
    EXPECT_EQ(program->WaitForExit(kLineMs), std::optional<int>(0));
    EXPECT_EQ(desktop::ReadProgramSetting("Folders", "HolvaneDir"), HOLVANE_TEST_HELPER_DIR);
    EXPECT_EQ(desktop::ReadProgramSetting("Folders", "HolvaneDataDir"), data_.Path());
}

TEST_F(ProgramRun, TheSmokeRunSavesTheMainWindowAfterItsFirstTickAndEndsWith0) {
    RegisterTheLoginAsEmployee();
    const std::string screenshot = runtime_ / "main-window.png";
    // Nothing else, on standard error either: the toolkit's harmless warnings are silenced.
    std::unique_ptr<ProgramProcess> program = Start("/bin/sh", SmokeRunWithErrors(screenshot));
    EXPECT_EQ(LinesToTheEnd(*program), std::vector<std::string>{screenshot});
    EXPECT_EQ(program->WaitForExit(kLineMs), std::optional<int>(0));
    const QImage image(QString::fromStdString(screenshot));
    EXPECT_GE(image.width(), 634) << "the main window at its least";
}

TEST_F(ProgramRun, ASmokeRunStoppedBeforeTheTickEndsWithItsMessageOnStandardError) {
    const std::string screenshot = runtime_ / "main-window.png";
    std::unique_ptr<ProgramProcess> program = Start("/bin/sh", SmokeRunWithErrors(screenshot));
    std::vector<std::string> lines = LinesToTheEnd(*program);
    const auto ours = std::find(lines.begin(), lines.end(),
                                "holvane2 --smoke: the start-up did not reach the main window's first tick");
    ASSERT_EQ(lines.end() - ours, 2) << "our two lines last";
    EXPECT_TRUE(ours[1].starts_with("Invalid Holvane user / Your Network UserID - ")) << ours[1];
    EXPECT_EQ(program->WaitForExit(kLineMs), std::optional<int>(1));
    EXPECT_FALSE(std::filesystem::exists(screenshot));
}

TEST_F(ProgramRun, ADataFolderSettingThatIsNotPlainTextIsToldAndTheRunEndsAsFailed) {
    desktoptest::SettingsFolders::Write(
        settings_.UserFile(), "[Folders]\nHolvaneDataDir=150,40,50\nTempDataDir=" + private_.Path() + "\n");
    std::unique_ptr<ProgramProcess> program = Start();
    EXPECT_EQ(LinesToTheEnd(*program),
              (std::vector<std::string>{"message Invalid data type for 'HolvaneDataDir'", "end"}));
    EXPECT_EQ(program->WaitForExit(kLineMs), std::optional<int>(holvane::kExitStartupFailed));
}

TEST_F(ProgramRun, AnUnknownUserIsToldAndTheRunEnds) {
    std::unique_ptr<ProgramProcess> program = Start();
    EXPECT_EQ(LinesToTheEnd(*program),
              (std::vector<std::string>{"window frmMain", "message Invalid Holvane user", "end"}));
    EXPECT_EQ(program->WaitForExit(kLineMs), std::optional<int>(0));
}

}  // namespace
