#pragma once

// The command-line parser both programs set up: its start, the options both
// take (--workers, --dir) and how a parse ends (the help or version text
// with status 0, a usage error with a message and status 2).

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "tools/program_options.h"

// A parser named after the program, with --help/-h and --version. Every
// option may be given once; a repeated one is refused.
void SetUpProgramOptions(CLI::App& app, const char* program, const char* version);

// --workers N|all into workers (left alone when the option is not given).
CLI::Option* AddWorkersOption(CLI::App& app, int32_t& workers);
// Whether that option was given as 'all', after the parse.
bool EveryThreadAsked(const CLI::Option* workers);

// --rng shared|pixel into mode (left alone when not given: the caller picks
// by the workers, DefaultRandomMode).
CLI::Option* AddRngOption(CLI::App& app, RandomMode& mode);

// --dir DIR into dir (left alone when not given).
CLI::Option* AddDirOption(CLI::App& app, std::string& dir);

// Parses argv (argv[0] is the program). KEEP_GOING when the program should
// run; otherwise the exit status, with the help or version text written to
// out, or "program: message" and a pointer to --help written to err.
int ParseProgramOptions(CLI::App& app, int argc, const char* const* argv, std::ostream& out,
                        std::ostream& err);
