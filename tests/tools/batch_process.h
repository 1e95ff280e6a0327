#pragma once

// kirune-batch started from a test and watched while it runs: its log read
// as it comes, signals sent at chosen moments, its peak memory read from the
// kernel, and its end awaited with a time limit, so a hang fails the test
// instead of stalling it.

#include <chrono>

// How long a test waits for a run before it calls it a hang: runs take
// seconds, many times that under a sanitizer on a slow machine.
inline constexpr auto RUN_LIMIT = std::chrono::seconds(900);

#ifdef _WIN32
#include "tests/tools/batch_process_win32.h"
#else
#include <fcntl.h>
#include <poll.h>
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

// In a child just forked: becomes kirune-batch with these arguments, or
// ends with 127 when it cannot be started.
[[noreturn]] inline void ExecBatch(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KIRUNE_BATCH));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(KIRUNE_BATCH, argv.data());
    _exit(127);
}

struct BatchEnvironment {
    std::vector<std::pair<std::string, std::string> > variables;  // set on top of the test's own
    rlim_t fileSizeLimit = 0;                                     // 0: none
};

struct BatchEnding {
    bool exited = false;  // by exit(), with exitCode
    int exitCode = -1;
    int signal = 0;         // the signal that ended it, when not exited
    long peakRssKiB = -1;   // the kernel's high-water mark of its resident memory
    bool timedOut = false;  // it did not end in time and was killed
};

class BatchProcess {
public:
    BatchProcess(const std::vector<std::string>& args, const BatchEnvironment& environment = {}) {
        std::fflush(nullptr);
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            dup2(pipeEnds[1], STDERR_FILENO);
            // Blocked signals stay blocked across exec; the program should
            // start as from a shell, with none.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (const auto& [name, value] : environment.variables)
                setenv(name.c_str(), value.c_str(), 1);
            if (environment.fileSizeLimit != 0) {
                const struct rlimit limit = {environment.fileSizeLimit, environment.fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            ExecBatch(args);
        }
        close(pipeEnds[1]);
        readEnd = pipeEnds[0];
    }

    ~BatchProcess() {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (readEnd >= 0) close(readEnd);
    }

    BatchProcess(const BatchProcess&) = delete;
    BatchProcess& operator=(const BatchProcess&) = delete;

    // Reads the log until text has appeared in it; false when the program
    // ended or the time ran out first.
    bool WaitForOutput(const std::string& text, std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (output.find(text) == std::string::npos) {
            if (!ReadSome(deadline)) return false;
        }
        return true;
    }

    void Signal(int signal) const {
        if (pid > 0 && !ended) kill(pid, signal);
    }

    // VmHWM of /proc/<pid>/status: the most resident memory so far, in KiB.
    long PeakRssKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
        }
        return -1;
    }

    // Reads the rest of the log and waits for the end; a program still
    // running at the deadline is killed and reported as timed out.
    BatchEnding Wait(std::chrono::seconds timeout) {
        BatchEnding ending;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (ReadSome(deadline)) {
        }
        // The log ends with the program; still open, it is the time that ran
        // out. (A second look at the clock could fall short of the deadline by
        // the fraction of a millisecond ReadSome does not wait, and the wait
        // below would then never end.)
        if (readEnd >= 0) {
            ending.timedOut = true;
            kill(pid, SIGKILL);
        }
        int status = 0;
        struct rusage usage = {};
        while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        ended = true;
        ending.exited = WIFEXITED(status);
        ending.exitCode = ending.exited ? WEXITSTATUS(status) : -1;
        ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        ending.peakRssKiB = usage.ru_maxrss;  // KiB on Linux
        return ending;
    }

    const std::string& Output() const { return output; }

    pid_t pid = -1;

private:
    // One read of whatever the program has written; false at the end of its
    // output or at the deadline.
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        if (readEnd < 0) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        struct pollfd waiting = {readEnd, POLLIN, 0};
        const int ready =
            poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0) return errno == EINTR;
        if (ready == 0) return true;  // nothing yet; look at the deadline again
        char buffer[4096];
        const ssize_t n = read(readEnd, buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) return true;
        close(readEnd);
        readEnd = -1;
        return false;
    }

    int readEnd = -1;
    bool ended = false;
    std::string output;
};
#endif
