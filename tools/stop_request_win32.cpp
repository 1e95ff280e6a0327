#include <windows.h>

#include <atomic>
#include <csignal>

#include "tools/stop_request.h"

const char* const STOP_REQUEST_HELP =
    "Ctrl-C or Ctrl-Break stops after the pass under way, with every snapshot\n"
    "so far complete; the exit status is then 130 or 149 (128 plus SIGINT's or\n"
    "SIGBREAK's number). A second Ctrl-C stops at once.";

namespace {

// The system calls the handler on a thread of its own.
std::atomic<int> stopRequest{0};

BOOL WINAPI AskToStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    int none = 0;
    if (stopRequest.compare_exchange_strong(none, event == CTRL_C_EVENT ? SIGINT : SIGBREAK)) {
        return TRUE;
    }
    // A second request ends the program at once, with the status the system's
    // own handler gives (which not every implementation does alike).
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

// A program started in a new process group has Ctrl-C turned off; turning it
// back on first means it stops the same way wherever it was started from.
void ListenForStopRequests() {
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(AskToStop, TRUE);
}

int StopRequest() {
    return stopRequest.load();
}

const char* StopRequestName(int request) {
    return request == SIGINT ? "Ctrl-C" : request == SIGBREAK ? "Ctrl-Break" : "a request";
}
