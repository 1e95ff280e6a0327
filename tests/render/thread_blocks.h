#pragma once

// Whether a call paused rather than returning at once, told without a clock:
// the kernel counts every time a thread gives up the processor of its own
// accord (a sleep, a wait), apart from the times it is merely preempted. A
// loaded machine adds preemptions, never voluntary switches, so a call that
// must not spin is seen to block even when its wall time says nothing.

#ifdef _WIN32
// Windows counts no voluntary switches apart from the others (and Wine keeps
// no count at all): -1, cannot tell; the tests that need it are skipped.
inline long TimesThisThreadBlocked() {
    return -1;
}
#else
#include <sys/resource.h>

inline long TimesThisThreadBlocked() {
    struct rusage usage = {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}
#endif
