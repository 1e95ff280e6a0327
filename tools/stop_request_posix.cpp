/*
 * Records a stop signal's number in a flag for the caller to poll, so that work under way can
 * finish.
 */
#include <csignal>

#include "tools/stop_request.h"

const char* const STOP_REQUEST_HELP =
    "Ctrl-C (SIGINT) or SIGTERM stops after the pass under way, with every\n"
    "snapshot so far complete; the exit status is then 128 plus the signal's\n"
    "number (130, 143). A second one stops at once.";

namespace {

// 0 until a request comes; a handler may portably write a volatile sig_atomic_t.
volatile std::sig_atomic_t stopSignal = 0;

void AskToStop(int signal) {
    stopSignal = signal;
}

}  // namespace

// SA_RESETHAND: once the handler has run, the next signal ends the program.
void ListenForStopRequests() {
    struct sigaction action = {};
    action.sa_handler = AskToStop;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes interrupted reads and writes instead of failing with EINTR.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int StopRequest() {
    return stopSignal;
}

const char* StopRequestName(int request) {
    return request == SIGINT ? "SIGINT" : request == SIGTERM ? "SIGTERM" : "a signal";
}
