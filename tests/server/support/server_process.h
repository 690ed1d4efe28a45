#pragma once
// The server program as a process of its own, with its output on a pipe
// read line by line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace zeltra::testing {

class TServerProcess {
public:
    // environment: variables added to this process's own, "NAME=value" each.
    explicit TServerProcess(const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment = {})
        : TServerProcess(ZELTRA_SERVER_PROGRAM, arguments, environment) {}
    // Another program that serves as the server program does.
    TServerProcess(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {}) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        std::vector<std::string> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables(environment);
        for (char** variable = environ; *variable != nullptr; ++variable) variables.emplace_back(*variable);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        output_ = pipe[0];
        if (failed != 0) throw std::runtime_error("cannot start " + program);
    }
    ~TServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
    }

    // The next line, or none when the output ended or stayed silent a minute.
    std::optional<std::string> ReadLine() {
        for (;;) {
            if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                Lines.push_back(line);
                return line;
            }
            pollfd wait{.fd = output_, .events = POLLIN, .revents = 0};
            if (::poll(&wait, 1, 60000) <= 0) return std::nullopt;
            char bytes[4096];
            const ssize_t count = ::read(output_, bytes, sizeof bytes);
            if (count <= 0) return std::nullopt;
            buffer_.append(bytes, static_cast<std::size_t>(count));
        }
    }

    // Reads up to the line that starts with prefix; the rest of that line.
    std::optional<std::string> ReadUntil(const std::string& prefix) {
        while (std::optional<std::string> line = ReadLine())
            if (line->starts_with(prefix)) return line->substr(prefix.size());
        return std::nullopt;
    }

    // The exit status after SIGTERM.
    int Stop() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    pid_t Pid() const { return pid_; }

    std::vector<std::string> Lines;

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffer_;
};

}  // namespace zeltra::testing
