// Linked into a test build of kirune-batch in place of the C library's
// nanosleep, so that a test can hold the program inside a pass for as long as
// it needs, on a machine of any speed. With one or two workers the main
// thread sleeps only while it waits for a pass's tiles, so a sleep of the
// main thread in pass KIRUNE_HOLD_IN_PASS is a moment when that pass is
// certainly under way and no further.
//
// There the hold says "held in pass <n>" on the standard error and waits
// until the program has taken a stop request (StopRequest), says "stop
// request taken in pass <n>", and lets the pass go on. With
// KIRUNE_HOLD_AFTER_STOP set it holds on after that, until the program is
// ended from outside. Without KIRUNE_HOLD_IN_PASS every sleep is the
// system's own.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "render/render_pass.h"
#include "tools/stop_request.h"

namespace {

// Static initialisation runs on the main thread.
const std::thread::id MAIN_THREAD = std::this_thread::get_id();

int SystemSleep(const timespec* request, timespec* remaining) {
#ifdef _WIN32
    // The threads library's nanosleep is replaced whole here: whole
    // milliseconds, rounded up, are as fine as a 10 ms poll needs.
    const long long ms = request->tv_sec * 1000LL + (request->tv_nsec + 999999) / 1000000;
    Sleep(static_cast<DWORD>(ms));
    if (remaining != nullptr) *remaining = {0, 0};
    return 0;
#else
    // The next one in line: the C library's, or a sanitizer's in front of it.
    using Function = int (*)(const timespec*, timespec*);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "nanosleep"));
    return next(request, remaining);
#endif
}

int HeldPass() {
    static const int pass = [] {
        const char* value = std::getenv("KIRUNE_HOLD_IN_PASS");
        return value != nullptr ? std::atoi(value) : 0;
    }();
    return pass;
}

void Say(const char* what, int pass) {
    std::fprintf(stderr, "%s in pass %d\n", what, pass);
    std::fflush(stderr);
}

void Hold(int pass) {
    const timespec look = {0, 1000000};  // how often the hold looks again: 1 ms
    Say("held", pass);
    while (StopRequest() == 0) SystemSleep(&look, nullptr);
    Say("stop request taken", pass);
    if (std::getenv("KIRUNE_HOLD_AFTER_STOP") == nullptr) return;
    for (;;) SystemSleep(&look, nullptr);
}

}  // namespace

extern "C" int nanosleep(const timespec* request, timespec* remaining) {
    // The pass count is the main thread's to read, and it holds once only.
    static bool held = false;
    if (std::this_thread::get_id() == MAIN_THREAD && !held && HeldPass() > 0 &&
        GetPassCount() == HeldPass()) {
        held = true;
        Hold(HeldPass());
    }
    return SystemSleep(request, remaining);
}
