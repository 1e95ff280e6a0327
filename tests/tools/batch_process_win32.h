#pragma once

// The Windows half of batch_process.h, which includes it after the
// structures it fills: kirune-batch started with CreateProcess, its output
// read through a pipe, Ctrl-C or Ctrl-Break sent through the console it
// shares with the test, and its end and peak memory read from the system.

// psapi.h needs the types of windows.h first.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/windows_text.h"

struct BatchChild {
    PROCESS_INFORMATION info = {};
    bool started = false;
    HANDLE output = nullptr;  // the read end of its stdout and stderr; null once they have ended
    bool terminated = false;  // ended by the test
};

// One argument as the C runtime splits a command line again: quoted, with
// the backslashes before a quote doubled.
inline std::wstring QuotedArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// The console the test and its programs share, made once, so that a Ctrl-C
// sent to it reaches the program. The test itself takes no notice of it.
inline void ShareAConsole() {
    static const bool made = [] {
        FreeConsole();
        const bool allocated = AllocConsole() != 0;
        SetConsoleCtrlHandler(
            [](DWORD event) -> BOOL {
                return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
            },
            TRUE);
        return allocated;
    }();
    (void)made;
}

// The variables set in the test's own environment for the moment of the
// start, which the program inherits; the old values come back with the end
// of the object.
class SetVariables {
public:
    explicit SetVariables(const std::vector<std::pair<std::string, std::string>>& variables) {
        for (const auto& [name, value] : variables) {
            const std::wstring wideName = Widened(name);
            previous.push_back({wideName, Value(wideName)});
            SetEnvironmentVariableW(wideName.c_str(), Widened(value).c_str());
        }
    }
    ~SetVariables() {
        for (const auto& [name, value] : previous)
            SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }
    SetVariables(const SetVariables&) = delete;
    SetVariables& operator=(const SetVariables&) = delete;

private:
    static std::optional<std::wstring> Value(const std::wstring& name) {
        const DWORD length = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
        if (length == 0) return std::nullopt;
        std::wstring value(length, L'\0');
        value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), length));
        return value;
    }

    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> previous;
};

inline BatchChild StartBatch(const std::vector<std::string>& args,
                             const BatchEnvironment& environment) {
    ShareAConsole();
    std::wstring commandLine = QuotedArgument(Widened(KIRUNE_BATCH));
    for (const std::string& arg : args) commandLine += L" " + QuotedArgument(Widened(arg));

    BatchChild child;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&child.output, &writeEnd, &inherit, 0)) return child;
    SetHandleInformation(child.output, HANDLE_FLAG_INHERIT, 0);

    const SetVariables variables(environment.variables);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    const std::wstring directory = Widened(environment.workingDirectory);
    child.started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       directory.empty() ? nullptr : directory.c_str(), &startup, &child.info) != 0;
    CloseHandle(writeEnd);
    return child;
}

inline bool BatchStarted(const BatchChild& child) {
    return child.started;
}

inline bool BatchOutputOpen(const BatchChild& child) {
    return child.output != nullptr;
}

// The end of the program's output: every writer has closed its end.
inline bool EndOfBatchOutput(BatchChild& child) {
    CloseHandle(child.output);
    child.output = nullptr;
    return false;
}

// Whatever the program has written so far, appended to output; false at the
// end of its output or at the deadline.
inline bool ReadBatchOutput(BatchChild& child, std::chrono::steady_clock::time_point deadline,
                            std::string& output) {
    if (child.output == nullptr) return false;
    while (std::chrono::steady_clock::now() < deadline) {
        DWORD available = 0;
        if (!PeekNamedPipe(child.output, nullptr, 0, nullptr, &available, nullptr))
            return EndOfBatchOutput(child);
        if (available > 0) {
            char buffer[4096];
            DWORD n = 0;
            if (!ReadFile(child.output, buffer, sizeof buffer, &n, nullptr))
                return EndOfBatchOutput(child);
            output.append(buffer, n);
            return true;
        }
        Sleep(5);
    }
    return false;
}

// SIGINT as Ctrl-C, SIGBREAK as Ctrl-Break; no other signal can be sent.
inline bool SignalBatch(const BatchChild&, int signal) {
    if (signal != SIGINT && signal != SIGBREAK) return false;
    return GenerateConsoleCtrlEvent(signal == SIGBREAK ? CTRL_BREAK_EVENT : CTRL_C_EVENT, 0) != 0;
}

inline bool BatchRunning(const BatchChild& child) {
    return WaitForSingleObject(child.info.hProcess, 0) == WAIT_TIMEOUT;
}

inline long BatchPeakRssKiB(const BatchChild& child) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(child.info.hProcess, &counters, sizeof counters)) return -1;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

inline void KillBatch(BatchChild& child) {
    child.terminated = TerminateProcess(child.info.hProcess, 1) != 0;
}

// Waits for the end, which must come, and reads how it ended: a program the
// default console handler ended exits with STATUS_CONTROL_C_EXIT.
inline BatchEnding ReapBatch(BatchChild& child) {
    WaitForSingleObject(child.info.hProcess, INFINITE);
    BatchEnding ending;
    ending.peakRssKiB = BatchPeakRssKiB(child);
    DWORD code = 0;
    GetExitCodeProcess(child.info.hProcess, &code);
    if (child.terminated) return ending;
    if (code == STATUS_CONTROL_C_EXIT) {
        ending.signal = SIGINT;
        return ending;
    }
    ending.exited = true;
    ending.exitCode = static_cast<int>(code);
    return ending;
}

inline void CloseBatch(BatchChild& child) {
    if (child.started) {
        CloseHandle(child.info.hProcess);
        CloseHandle(child.info.hThread);
    }
    if (child.output != nullptr) CloseHandle(child.output);
    child.started = false;
    child.output = nullptr;
}
