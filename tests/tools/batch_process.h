#pragma once

// kirune-batch started from a test and watched while it runs, the same way
// on Linux and on Windows: its log read as it comes, a stop sent at a chosen
// moment, its peak memory read from the system, and its end awaited with a
// time limit, so a hang fails the test instead of stalling it. The systems'
// own halves (batch_process_posix.h, batch_process_win32.h) start, read and
// end the program; what a test sees is written once, here.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

// How long a test waits for a run before it calls it a hang: runs take
// seconds, many times that under a sanitizer or an emulator on a slow machine.
inline constexpr auto RUN_LIMIT = std::chrono::seconds(900);

// How the program's lines end in its log: in CR LF in a Windows console's
// text mode.
#ifdef _WIN32
inline const std::string LINE_END = "\r\n";
#else
inline const std::string LINE_END = "\n";
#endif

struct BatchEnvironment {
    std::vector<std::pair<std::string, std::string>> variables;  // set on top of the test's own
    std::string workingDirectory;                                // empty: the test's own
#ifndef _WIN32
    // What only a POSIX child can be given before it becomes the program.
    unsigned long long fileSizeLimit = 0;        // RLIMIT_FSIZE, in bytes; 0: none
    unsigned long long cpuSeconds = 0;           // RLIMIT_CPU; 0: none
    bool withoutFilePermissionOverride = false;  // as file_permission_override.h drops it
    bool onATerminal = false;                    // stdout and stderr on a pseudo-terminal
#endif
};

struct BatchEnding {
    bool exited = false;  // by its own exit, with exitCode
    int exitCode = -1;
    // The signal that ended it, when not exited. Windows ends no process by
    // signal; the default console handler's end there shows as SIGINT.
    int signal = 0;
    long peakRssKiB = -1;   // the system's high-water mark of its resident memory
    bool timedOut = false;  // it did not end in time and was ended from outside
};

#ifdef _WIN32
#include "tests/tools/batch_process_win32.h"
#else
#include "tests/tools/batch_process_posix.h"
#endif

class BatchProcess {
public:
    explicit BatchProcess(const std::vector<std::string>& args,
                          const BatchEnvironment& environment = {})
        : child(StartBatch(args, environment)) {}

    ~BatchProcess() {
        if (Started() && !ended) {
            KillBatch(child);
            ReapBatch(child);
        }
        CloseBatch(child);
    }

    BatchProcess(const BatchProcess&) = delete;
    BatchProcess& operator=(const BatchProcess&) = delete;

    bool Started() const { return BatchStarted(child); }

    // Reads the log until text has appeared in it; false when the program
    // ended or the time ran out first.
    bool WaitForOutput(const std::string& text, std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (output.find(text) == std::string::npos) {
            if (!ReadBatchOutput(child, deadline, output)) return false;
        }
        return true;
    }

    // The signal as the system has it: on POSIX sent to the program alone; on
    // Windows SIGINT as Ctrl-C and SIGBREAK as Ctrl-Break, to every program on
    // the console the test shares with it. False when it could not be sent.
    bool Signal(int signal) const { return Started() && !ended && SignalBatch(child, signal); }

    // Not yet ended (its output may still be unread).
    bool Running() const { return Started() && !ended && BatchRunning(child); }

    long PeakRssKiB() const { return Started() ? BatchPeakRssKiB(child) : -1; }

    // Reads the rest of the log and waits for the end; a program still
    // running at the deadline is ended and reported as timed out.
    BatchEnding Wait(std::chrono::seconds timeout) {
        if (!Started() || ended) return {};
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (ReadBatchOutput(child, deadline, output)) {
        }
        // The log ends with the program; still open, it is the time that ran
        // out. (A second look at the clock could fall short of the deadline by
        // the fraction of a millisecond a read does not wait, and the wait
        // below would then never end.)
        const bool timedOut = BatchOutputOpen(child);
        if (timedOut) KillBatch(child);
        BatchEnding ending = ReapBatch(child);
        ending.timedOut = timedOut;
        ended = true;
        return ending;
    }

    const std::string& Output() const { return output; }

private:
    BatchChild child;
    bool ended = false;
    std::string output;  // stdout and stderr together, as they came
};

// A run to its end, as a shell sees it: the exit status, or 128 plus the
// signal that ended it, or -1 for a program that did not start or end.
struct BatchRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

inline BatchRun RunBatch(const std::vector<std::string>& args,
                         const BatchEnvironment& environment = {}) {
    BatchProcess batch(args, environment);
    const BatchEnding ending = batch.Wait(RUN_LIMIT);
    BatchRun run;
    run.output = batch.Output();
    if (ending.exited) run.exitCode = ending.exitCode;
    if (!ending.exited && ending.signal != 0 && !ending.timedOut)
        run.exitCode = 128 + ending.signal;
    return run;
}
