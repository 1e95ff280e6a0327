#pragma once

// What both programs' command lines share: the exit statuses, the number
// of workers, the checks and texts of the options both take (--workers,
// --dir). The parser itself is in tools/option_parser.h, so that only the
// files that set one up compile the library's headers.

#include <cstdint>
#include <string>

#include "render/render_context.h"

inline constexpr int EXIT_USAGE = 2;
// ParseProgramOptions' result when the command line was good and the program goes on.
inline constexpr int KEEP_GOING = -1;

// The most worker threads a run may ask for.
inline constexpr int32_t MOST_WORKERS = MAX_WORKER_COUNT;

// A whole number from low to high in plain decimal digits, nothing around it;
// what is wrong with the text as a message, else "". otherwise names what
// else the option takes (" or 'all'"), for the message.
std::string CheckWholeNumber(const std::string& text, int64_t low, int64_t high,
                             const char* otherwise = "");

// The text --help shows after the options of both programs.
inline constexpr const char* WORKERS_AND_DIR_HELP =
    "--workers all runs one worker for each hardware thread this process may use\n"
    "(at most 64). --dir makes the directory, and any missing parents, when it\n"
    "does not exist.\n"
    "\n"
    "--rng pixel gives each pixel's sample in each pass its own stream of random\n"
    "words, so the pictures depend on the seed and the passes alone: the same\n"
    "files for any number of workers. --rng shared has every worker draw from one\n"
    "generator; with two workers or more the files then differ from run to run.\n"
    "shared is the default for one or two workers, pixel for three or more and\n"
    "for all.";

// Makes dir and any missing parent directories; "" on success, else why not.
std::string MakeOutputDirectory(const std::string& dir);
