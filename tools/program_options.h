#pragma once

// What both programs' command lines share: the parser's set-up, the options
// both take (--workers, --dir) and how a parse ends (the help or version
// text with status 0, a usage error with a message and status 2).

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "render/render_context.h"

inline constexpr int EXIT_USAGE = 2;
// ParseProgramOptions' result when the command line was good and the program goes on.
inline constexpr int KEEP_GOING = -1;

// The most worker threads a run may ask for.
inline constexpr int32_t MOST_WORKERS = MAX_WORKER_COUNT;

// A parser named after the program, with --help/-h and --version. Every
// option may be given once; a repeated one is refused.
void SetUpProgramOptions(CLI::App& app, const char* program, const char* version);

// --workers N|all into workers (left alone when the option is not given).
CLI::Option* AddWorkersOption(CLI::App& app, int32_t& workers);

// --dir DIR into dir (left alone when not given).
CLI::Option* AddDirOption(CLI::App& app, std::string& dir);

// A whole number from low to high in plain decimal digits, nothing around it;
// what is wrong with the text as a message, else "". otherwise names what
// else the option takes (" or 'all'"), for the message.
std::string CheckWholeNumber(const std::string& text, int64_t low, int64_t high,
                             const char* otherwise = "");

// The text --help shows after the options of both programs.
inline constexpr const char* WORKERS_AND_DIR_HELP =
    "--workers all runs one worker for each hardware thread this process may use\n"
    "(at most 64). --dir makes the directory, and any missing parents, when it\n"
    "does not exist.";

// Parses argv (argv[0] is the program). KEEP_GOING when the program should
// run; otherwise the exit status, with the help or version text written to
// out, or "program: message" and a pointer to --help written to err.
int ParseProgramOptions(CLI::App& app, int argc, const char* const* argv, std::ostream& out,
                        std::ostream& err);

// Makes dir and any missing parent directories; "" on success, else why not.
std::string MakeOutputDirectory(const std::string& dir);
