#pragma once
// The processes of a stress run: started by the run from its own program,
// each with its output in a file, stopped by request (SIGTERM: finish the
// batch in hand, then leave) or killed outright (SIGKILL).
#include <sys/types.h>

#include <string>
#include <vector>

namespace zeltra::stresstest {

// How a started process takes SIGTERM: by default it ends; a worker holds it
// from its first instruction until InstallStopRequest, so a stop sent while it
// is still starting (a loaded machine) is a request, never its death.
enum class TStopSignal { Ends, HeldUntilInstalled };

// Starts Program with Args, its standard output and error going to Output;
// std::runtime_error when it cannot be started.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::string& output, TStopSignal stop = TStopSignal::Ends);
// Waits for the process and returns its wait status.
int WaitForProcess(pid_t pid);
// Whether the process has ended, without waiting; Status then holds its wait status.
bool ProcessEnded(pid_t pid, int& status);
// The wait status as words: "exit 3", "signal 9".
std::string StatusText(int status);
bool ExitedCleanly(int status);

// Lets SIGTERM ask the running loop to stop at its next batch, a SIGTERM held
// since the start included.
void InstallStopRequest();
bool StopRequested();

}  // namespace zeltra::stresstest
