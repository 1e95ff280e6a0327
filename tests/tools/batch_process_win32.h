#pragma once

// kirune-batch started from a test on Windows, behind the same interface as
// the POSIX launcher: its log read as it comes through a pipe, Ctrl-C or
// Ctrl-Break sent through the console it shares with the test, its peak
// memory read from the system, and its end awaited with a time limit, so a
// hang fails the test instead of stalling it.

// psapi.h needs the types of windows.h first.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <chrono>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/windows_text.h"

struct BatchEnvironment {
    std::vector<std::pair<std::string, std::string>> variables;  // set on top of the test's own
};

struct BatchEnding {
    bool exited = false;  // by its own exit, with exitCode
    int exitCode = -1;    // a process the default Ctrl-C handler ended: STATUS_CONTROL_C_EXIT
    int signal = 0;       // never set here: Windows ends no process by signal
    long peakRssKiB = -1;
    bool timedOut = false;  // it did not end in time and was ended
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

class BatchProcess {
public:
    explicit BatchProcess(const std::vector<std::string>& args,
                          const BatchEnvironment& environment = {},
                          const std::string& workingDirectory = {}) {
        ShareAConsole();
        std::wstring commandLine = QuotedArgument(Widened(KIRUNE_BATCH));
        for (const std::string& arg : args) commandLine += L" " + QuotedArgument(Widened(arg));

        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

        // The variables are set in the test's own environment for the
        // moment of the start, which the program inherits.
        std::vector<std::pair<std::wstring, std::wstring>> previous;
        for (const auto& [name, value] : environment.variables) {
            const std::wstring wideName = Widened(name);
            wchar_t old[4096];
            const DWORD length = GetEnvironmentVariableW(wideName.c_str(), old, 4096);
            previous.push_back({wideName, length > 0 && length < 4096 ? old : L"\x01"});
            SetEnvironmentVariableW(wideName.c_str(), Widened(value).c_str());
        }

        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
        const std::wstring directory = Widened(workingDirectory);
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           workingDirectory.empty() ? nullptr : directory.c_str(), &startup,
                           &info)) {
            pid = info.dwProcessId;
        }
        CloseHandle(writeEnd);
        for (const auto& [name, value] : previous) {
            SetEnvironmentVariableW(name.c_str(), value == L"\x01" ? nullptr : value.c_str());
        }
    }

    ~BatchProcess() {
        if (pid > 0 && !ended) {
            TerminateProcess(info.hProcess, 1);
            WaitForSingleObject(info.hProcess, INFINITE);
        }
        if (pid > 0) {
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
        if (readEnd != nullptr) CloseHandle(readEnd);
    }

    BatchProcess(const BatchProcess&) = delete;
    BatchProcess& operator=(const BatchProcess&) = delete;

    bool WaitForOutput(const std::string& text, std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (output.find(text) == std::string::npos) {
            if (!ReadSome(deadline)) return false;
        }
        return true;
    }

    // SIGINT as Ctrl-C, SIGBREAK as Ctrl-Break, to every program on the
    // shared console; false when the system would not send it.
    bool Signal(int signal) const {
        if (pid <= 0 || ended) return false;
        return GenerateConsoleCtrlEvent(signal == SIGBREAK ? CTRL_BREAK_EVENT : CTRL_C_EVENT, 0) !=
               0;
    }

    // Not yet ended (its output may still be unread).
    bool Running() const {
        return pid > 0 && !ended && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT;
    }

    long PeakRssKiB() const {
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        if (pid <= 0 || !GetProcessMemoryInfo(info.hProcess, &counters, sizeof counters)) return -1;
        return static_cast<long>(counters.PeakWorkingSetSize / 1024);
    }

    BatchEnding Wait(std::chrono::seconds timeout) {
        BatchEnding ending;
        if (pid <= 0) return ending;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (ReadSome(deadline)) {
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ending.timedOut = true;
            TerminateProcess(info.hProcess, 1);
        }
        WaitForSingleObject(info.hProcess, INFINITE);
        ended = true;
        ending.peakRssKiB = PeakRssKiB();
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        ending.exited = !ending.timedOut;
        ending.exitCode = static_cast<int>(code);
        return ending;
    }

    const std::string& Output() const { return output; }

    DWORD pid = 0;

private:
    // Whatever the program has written so far; false at the end of its
    // output or at the deadline.
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        if (readEnd == nullptr) return false;
        while (std::chrono::steady_clock::now() < deadline) {
            DWORD available = 0;
            if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) {
                CloseHandle(readEnd);  // broken: every writer has closed its end
                readEnd = nullptr;
                return false;
            }
            if (available > 0) {
                char buffer[4096];
                DWORD n = 0;
                if (!ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr)) return false;
                output.append(buffer, n);
                return true;
            }
            Sleep(5);
        }
        return false;
    }

    PROCESS_INFORMATION info = {};
    HANDLE readEnd = nullptr;
    bool ended = false;
    std::string output;
};
