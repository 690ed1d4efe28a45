#pragma once
// The program's start and end. Start-up runs in this order: one running copy
// per user, the network user name, the network check, the splash window, the
// main data module, the deleted-records data module, the program's folder
// stored, the date format, and the main window with the event loop until it
// closes.
//
// Steps built elsewhere reach start-up through TStartupSteps; a step left
// empty is skipped, so the program starts with the steps that exist. Nothing
// after a failed data module runs: no later step, no main window, no event
// loop.
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace holvane {

struct TStartupSteps {
    // The name the person running the program logged in with, engine text;
    // empty when the system knows none.
    std::function<std::string()> LoginName;
    // True when the computer's network file caching keeps shared files safe;
    // false once the user has been told it does not.
    std::function<bool()> CheckNetworkCaching;
    std::function<void()> ShowSplash;
    std::function<void()> RepaintSplash;
    // Run as the run ends, whatever way: the splash window never outlives
    // the application object.
    std::function<void()> DestroySplash;
    // Each opens its part of the data; a fatal error is shown to the user and
    // sets StartupFailed.
    std::function<void()> CreateMainDataModule;
    std::function<void()> CreateDeletedDataModule;
    std::function<std::unique_ptr<QWidget>()> CreateMainWindow;
    // The main window's answer when the same user starts the program again:
    // it comes forward.
    std::function<void(QWidget&)> AnswerLaterCopy;
    // Runs the event loop until the main window closes; the exit code.
    std::function<int()> RunEventLoop;
};

// The exit code of a run refused for its user name.
inline constexpr int kExitInvalidUserName = 2;
// The exit code of a run whose data could not be opened (StartupFailed).
inline constexpr int kExitStartupFailed = 3;

// Runs the program with the command line of main(): after the program's
// name, the first argument not beginning with "--" names the network user.
// The application object is created once this copy is known to be the
// user's first, so a later copy gives way without starting the toolkit; a
// caller that already has one (a test) keeps it. Returns the exit code: 0
// for a normal end and for a later copy that gave way. A step that raises
// ends start-up as a failed one: its error is shown and StartupFailed set.
int RunProgram(int& argc, char** argv, const TStartupSteps& steps);

}  // namespace holvane
