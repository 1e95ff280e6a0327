#pragma once

// Asking kirune-batch to stop after the pass under way. Where the request
// arrives only a flag is set; the render loop looks at it between passes, so
// the pass under way is finished and every snapshot stays complete.

// Starts listening: SIGINT and SIGTERM on POSIX systems, Ctrl-C and
// Ctrl-Break on Windows. The first request is remembered; a second one ends
// the program at once, as the user who sends it expects.
void ListenForStopRequests();

// 0 while no stop was asked for, else the number of the signal that asked
// (Ctrl-C counts as SIGINT, Ctrl-Break as SIGBREAK). The program that stops
// for it exits with 128 plus this number, as a shell reports a program the
// signal ended.
int StopRequest();

// What asked, for the message: "SIGINT", "Ctrl-C", ...
const char* StopRequestName(int request);

// How to ask, and what follows, for the usage text.
extern const char* const STOP_REQUEST_HELP;
