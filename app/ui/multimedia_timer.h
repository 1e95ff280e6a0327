#pragma once

// A millisecond clock that counts in an unsigned 32-bit word and wraps after
// about 49.7 days, as callers that subtract two readings expect. Asking for a
// timer resolution has no effect here (the clock always ticks in whole
// milliseconds); the requests are only counted, so their pairing can be checked.

#include <chrono>
#include <cstdint>

#include "app/ui/ui_types.h"

#ifdef _WIN32
// The real multimedia timer (winmm).
#include <mmsystem.h>
#else
// Milliseconds since an arbitrary start, modulo 2^32.
uint32_t timeGetTime();
#endif

// The clock's reading for a steady-clock time: its whole milliseconds, wrapped.
uint32_t MillisecondClockReading(std::chrono::steady_clock::duration sinceEpoch);

// Milliseconds from `earlier` to `later`, right across a wrap of the clock.
inline uint32_t MillisecondsBetween(uint32_t earlier, uint32_t later) {
    return later - earlier;
}

#ifndef _WIN32
UINT timeBeginPeriod(UINT periodMilliseconds);
UINT timeEndPeriod(UINT periodMilliseconds);

// How often a period was begun and ended since the program started.
int TimerPeriodBeginCount();
int TimerPeriodEndCount();
#endif
