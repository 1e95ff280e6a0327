/*
 * Reads the steady clock as a wrapping 32-bit millisecond count and, off Windows, answers the
 * timer-period calls by counting them in two separate counters.
 */
#include "app/ui/multimedia_timer.h"

uint32_t MillisecondClockReading(std::chrono::steady_clock::duration sinceEpoch) {
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    // Keeps the low 32 bits: 4294967301 ms reads as 5.
    return static_cast<uint32_t>(static_cast<uint64_t>(milliseconds));
}

#ifndef _WIN32
static int periodBeginCount;
static int periodEndCount;

uint32_t timeGetTime() {
    return MillisecondClockReading(std::chrono::steady_clock::now().time_since_epoch());
}

UINT timeBeginPeriod(UINT) {
    ++periodBeginCount;
    return 0;
}

UINT timeEndPeriod(UINT) {
    ++periodEndCount;
    return 0;
}

int TimerPeriodBeginCount() {
    return periodBeginCount;
}
int TimerPeriodEndCount() {
    return periodEndCount;
}
#endif
