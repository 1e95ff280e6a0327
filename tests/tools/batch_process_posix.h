#pragma once

// The POSIX half of batch_process.h, which includes it after the structures
// it fills: kirune-batch forked and executed with its output on a pipe (or a
// pseudo-terminal), read with poll, sent signals with kill, and reaped with
// its resource usage.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/file_permission_override.h"

// How a child that could not become the program ends.
constexpr int CANNOT_DROP_FILE_PERMISSION_OVERRIDE = 125;
constexpr int CANNOT_ENTER_THE_WORKING_DIRECTORY = 126;
constexpr int CANNOT_EXECUTE = 127;

struct BatchChild {
    pid_t pid = -1;
    int output = -1;  // the read end of its stdout and stderr; -1 once they have ended
};

// The test's environment with the variables set on top, as NAME=VALUE.
inline std::vector<std::string> ChildVariables(
    const std::vector<std::pair<std::string, std::string>>& variables) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const bool replaced = std::any_of(
            variables.begin(), variables.end(),
            [&text](const auto& variable) { return text.rfind(variable.first + "=", 0) == 0; });
        if (!replaced) entries.push_back(text);
    }
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    return entries;
}

inline std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

inline void SetLimit(int resource, unsigned long long value) {
    const struct rlimit limit = {static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    setrlimit(resource, &limit);
}

// In a child just forked, its output already in place: becomes kirune-batch,
// or ends with one of the statuses above. Everything it needs was made
// before the fork, so only calls that are safe there are made here.
[[noreturn]] inline void BecomeBatch(char* const* argv, char* const* envp,
                                     const BatchEnvironment& environment) {
    // Blocked signals stay blocked across exec; the program should start as
    // from a shell, with none.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!environment.workingDirectory.empty() && chdir(environment.workingDirectory.c_str()) != 0)
        _exit(CANNOT_ENTER_THE_WORKING_DIRECTORY);
    if (environment.withoutFilePermissionOverride && !DropFilePermissionOverride())
        _exit(CANNOT_DROP_FILE_PERMISSION_OVERRIDE);
    if (environment.fileSizeLimit != 0) {
        // Under the limit a write raises SIGXFSZ, which ends the program
        // unless it ignores the signal itself; that is what a test wants to
        // see. An ignored signal stays ignored across exec, so the child
        // starts from the default whatever the test runner set.
        std::signal(SIGXFSZ, SIG_DFL);
        SetLimit(RLIMIT_FSIZE, environment.fileSizeLimit);
    }
    if (environment.cpuSeconds != 0) SetLimit(RLIMIT_CPU, environment.cpuSeconds);
    execve(argv[0], argv, envp);
    _exit(CANNOT_EXECUTE);
}

inline BatchChild StartBatch(const std::vector<std::string>& args,
                             const BatchEnvironment& environment) {
    std::vector<std::string> command = {KIRUNE_BATCH};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> variables = ChildVariables(environment.variables);
    const std::vector<char*> argv = NullTerminated(command);
    const std::vector<char*> envp = NullTerminated(variables);
    std::fflush(nullptr);
    BatchChild child;
    if (environment.onATerminal) {
        child.pid = forkpty(&child.output, nullptr, nullptr, nullptr);
        if (child.pid == 0) BecomeBatch(argv.data(), envp.data(), environment);
        if (child.pid > 0) fcntl(child.output, F_SETFD, FD_CLOEXEC);
        return child;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        BecomeBatch(argv.data(), envp.data(), environment);
    }
    close(ends[1]);
    child.output = ends[0];
    return child;
}

inline bool BatchStarted(const BatchChild& child) {
    return child.pid > 0;
}

inline bool BatchOutputOpen(const BatchChild& child) {
    return child.output >= 0;
}

// One read of whatever the program has written, appended to output; false
// at the end of its output or at the deadline.
inline bool ReadBatchOutput(BatchChild& child, std::chrono::steady_clock::time_point deadline,
                            std::string& output) {
    if (child.output < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd waiting = {child.output, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;  // nothing yet; look at the deadline again
    char buffer[4096];
    const ssize_t n = read(child.output, buffer, sizeof buffer);
    if (n > 0) {
        output.append(buffer, static_cast<size_t>(n));
        return true;
    }
    if (n < 0 && errno == EINTR) return true;
    // The end: of a pipe, or EIO from a pseudo-terminal once the child has gone.
    close(child.output);
    child.output = -1;
    return false;
}

inline bool SignalBatch(const BatchChild& child, int signal) {
    return kill(child.pid, signal) == 0;
}

// Ended and not yet reaped shows as not running; it is left to ReapBatch.
inline bool BatchRunning(const BatchChild& child) {
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

// VmHWM of /proc/<pid>/status: the most resident memory so far, in KiB.
inline long BatchPeakRssKiB(const BatchChild& child) {
    std::ifstream status("/proc/" + std::to_string(child.pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

inline void KillBatch(BatchChild& child) {
    kill(child.pid, SIGKILL);
}

// Waits for the end, which must come, and reads how it ended.
inline BatchEnding ReapBatch(BatchChild& child) {
    int status = 0;
    struct rusage usage = {};
    while (wait4(child.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    BatchEnding ending;
    ending.exited = WIFEXITED(status);
    ending.exitCode = ending.exited ? WEXITSTATUS(status) : -1;
    ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    ending.peakRssKiB = usage.ru_maxrss;  // KiB on Linux
    return ending;
}

inline void CloseBatch(BatchChild& child) {
    if (child.output >= 0) close(child.output);
    child.output = -1;
}
