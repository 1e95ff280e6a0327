/*
 * Formats durations and reports on standard error how far a render has come. Show decides whether
 * a report is due, then derives the rate and the time left and prints them. ClearLine blanks the
 * terminal line using shownLength, so whatever is printed next starts on an empty line.
 */
#include "tools/batch_progress.h"

#include <cstdio>

std::string FormatDuration(double seconds) {
    // Rounding comes before the unit is chosen, so 59.6 becomes 60 and reads "1 min 00 s", not "60
    // s".
    const long long whole = static_cast<long long>(seconds + 0.5);
    char text[48];
    if (whole < 60) {
        std::snprintf(text, sizeof text, "%lld s", whole);
    } else if (whole < 3600) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole / 60 % 60);
    }
    return text;
}

void Progress::ClearLine() {
    if (!terminal || shownLength == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(shownLength), "");
    shownLength = 0;
}

void Progress::Show(int64_t pass) {
    const Clock::time_point now = Clock::now();
    const double sinceShown = std::chrono::duration<double>(now - lastShown).count();
    const bool snapshotPass = (pass & (pass - 1)) == 0;
    const bool last = pass == total;
    if (terminal ? !(last || sinceShown >= 0.2) : !(last || snapshotPass || sinceShown >= 10.0))
        return;
    lastShown = now;

    const double elapsed = Elapsed();
    // Passes taken over from a checkpoint cost this run no time, so first is subtracted: pass 150
    // after starting at 100, 10 s in, is 5 passes/s.
    const double rate = elapsed > 0.0 ? static_cast<double>(pass - first) / elapsed : 0.0;
    const std::string left =
        rate > 0.0 ? FormatDuration(static_cast<double>(total - pass) / rate) : std::string("?");
    char line[160];
    const int length = std::snprintf(line, sizeof line, "pass %lld of %lld, %.2f passes/s, %s left",
                                     static_cast<long long>(pass), static_cast<long long>(total),
                                     rate, left.c_str());
    if (terminal) {
        ClearLine();
        std::fprintf(stderr, "\r%s", line);
        shownLength = static_cast<size_t>(length);
    } else {
        std::fprintf(stderr, "%s\n", line);
    }
    std::fflush(stderr);
}
