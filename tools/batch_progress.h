#pragma once

// kirune-batch's progress on the terminal: on a terminal one line, rewritten
// in place a few times a second; elsewhere (a log, a pipe) a plain line at
// every snapshot pass and at most one every ten seconds in between.

#include <chrono>
#include <cstdint>
#include <string>

struct Progress {
    using Clock = std::chrono::steady_clock;

    bool terminal = false;
    int64_t first = 0;  // passes done before this run began (a resumed render's)
    int64_t total = 0;  // the pass the run ends at
    Clock::time_point start;
    Clock::time_point lastShown;
    size_t shownLength = 0;  // of the line now on the terminal

    double Elapsed() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

    void ClearLine();
    // After pass `pass` (counted from the render's start) is done.
    void Show(int64_t pass);
};

// "42 s", "3 min 05 s", "2 h 07 min".
std::string FormatDuration(double seconds);
