#include "app/ui/multimedia_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(MillisecondClock, CountsWholeMillisecondsModulo2To32) {
    EXPECT_EQ(MillisecondClockReading(milliseconds(0)), 0u);
    EXPECT_EQ(MillisecondClockReading(nanoseconds(1999999)), 1u);  // truncated, not rounded
    EXPECT_EQ(MillisecondClockReading(milliseconds(0xFFFFFFFFLL)), 0xFFFFFFFFu);
    EXPECT_EQ(MillisecondClockReading(milliseconds(0x100000000LL)), 0u);  // 49.7 days: it wraps
    EXPECT_EQ(MillisecondClockReading(milliseconds(0x100000000LL + 1234)), 1234u);
}

TEST(MillisecondClock, DifferencesSurviveTheWrap) {
    // A repaint at 0xFFFFFF00 and a reading 0x200 ms later, past the wrap.
    uint32_t last = MillisecondClockReading(milliseconds(0xFFFFFF00LL));
    uint32_t now = MillisecondClockReading(milliseconds(0x100000100LL));
    EXPECT_LT(now, last);
    // Modulo 2^32, 0x100 - 0xFFFFFF00 is 0x200: 0x100 ms up to the wrap and 0x100 after it.
    EXPECT_EQ(MillisecondsBetween(last, now), 0x200u);
    EXPECT_FALSE(MillisecondsBetween(last, now) > 1000);
    EXPECT_EQ(MillisecondsBetween(0xFFFFFC00u, 0x000001F5u),
              1024u + 501u);  // 0x400 to the wrap, 0x1F5 after
}

// Between two readings no less time passes than a sleep between them, and
// no more than the steady clock measures around both, however long the
// thread was kept waiting: whole milliseconds, so one more at most.
TEST(MillisecondClock, FollowsTheSteadyClock) {
    const auto outerStart = std::chrono::steady_clock::now();
    uint32_t before = timeGetTime();
    std::this_thread::sleep_for(milliseconds(30));
    uint32_t after = timeGetTime();
    const auto outer = std::chrono::steady_clock::now() - outerStart;
    EXPECT_GE(MillisecondsBetween(before, after), 30u);
    EXPECT_LE(MillisecondsBetween(before, after),
              std::chrono::duration_cast<milliseconds>(outer).count() + 1);
}

TEST(TimerPeriods, BeginAndEndAreCountedSeparately) {
    // The counts are compared with their values at the start, so periods begun earlier in the same
    // process do no harm.
    int begun = TimerPeriodBeginCount();
    int ended = TimerPeriodEndCount();
    EXPECT_EQ(timeBeginPeriod(500), 0u);
    EXPECT_EQ(timeBeginPeriod(500), 0u);
    EXPECT_EQ(timeEndPeriod(500), 0u);
    EXPECT_EQ(TimerPeriodBeginCount(), begun + 2);
    EXPECT_EQ(TimerPeriodEndCount(), ended + 1);
}
