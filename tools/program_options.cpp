/*
 * Sets up a CLI11 parser, adds the shared options to it and turns the outcome of a parse into an
 * exit status or KEEP_GOING. Values are checked by validators as text, before anything is stored,
 * so a bad one ends as a ParseError that ParseProgramOptions words for the user.
 * MakeOutputDirectory stands apart from the parser.
 */
#include "tools/program_options.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "render/hardware_threads.h"

// Call this before adding options: the defaults set here, such as the refusal of repeats, are
// taken over only by options added afterwards.
void SetUpProgramOptions(CLI::App& app, const char* program, const char* version) {
    app.name(program);
    app.set_version_flag("--version", std::string(program) + " " + version,
                         "show the program's version and exit");
    app.set_help_flag("-h,--help", "show this text and exit");
    // A second --passes is more likely a mistake than a correction.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    app.get_formatter()->column_width(24);
}

std::string CheckWholeNumber(const std::string& text, int64_t low, int64_t high,
                             const char* otherwise) {
    const std::string allowed =
        "from " + std::to_string(low) + " to " + std::to_string(high) + otherwise;
    // A minus sign alone has no digit after it and is refused. So are "+5" and " 5", which strtoll
    // by itself would accept.
    const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    const bool digits =
        text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
    if (!digits) return "needs a whole number " + allowed + ", not '" + text + "'";
    // More digits than int64 holds: out of range whichever way.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < low || value > high) {
        return "must be " + allowed + ", not " + text;
    }
    return "";
}

CLI::Option* AddWorkersOption(CLI::App& app, int32_t& workers) {
    const std::string most = std::to_string(MOST_WORKERS);
    return app
        .add_option_function<std::string>(
            "--workers",
            [&workers](const std::string& text) {
                // The validator below runs before this callback, so the text is "all" or a number
                // within range: stoll cannot throw and the cast loses nothing. The hardware count
                // has had no such check and is capped here.
                workers = text == "all" ? std::min(AvailableHardwareThreads(), MOST_WORKERS)
                                        : static_cast<int32_t>(std::stoll(text));
            },
            "worker threads, 1 to " + most + " or 'all' (default 2)")
        ->type_name("N|all")
        ->check(CLI::Validator(
            [](std::string& text) {
                if (text == "all") return std::string();
                return CheckWholeNumber(text, 1, MOST_WORKERS, " or 'all'");
            },
            ""));
}

CLI::Option* AddDirOption(CLI::App& app, std::string& dir) {
    return app
        .add_option("--dir", dir, "write the pictures into DIR (default: the current directory)")
        ->type_name("DIR")
        ->check(CLI::Validator(
            [](std::string& text) {
                // An empty name is refused because RunRender takes an empty dir to mean that none
                // was given, and would quietly stay in the current directory.
                return text.empty() ? std::string("needs a directory name") : std::string();
            },
            ""));
}

int ParseProgramOptions(CLI::App& app, int argc, const char* const* argv, std::ostream& out,
                        std::ostream& err) {
    // Help and version requests arrive as exceptions derived from ParseError, so their handlers
    // must come first, or both would end as usage errors.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help() << "\n";
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        std::string message = error.what();
        // The library's words for a repeated option or a missing value are
        // about counts; say what happened.
        for (const CLI::Option* option : app.get_options()) {
            const std::string name = option->get_name();
            if (option->count() > 1) message = name + " is given more than once";
            // Finding the text at position 0 makes this a prefix test: a message starting
            // "--passes: 1 required" becomes "--passes needs a value".
            if (message.rfind(name + ": 1 required", 0) == 0) message = name + " needs a value";
        }
        err << app.get_name() << ": " << message << "\nTry '" << app.get_name() << " --help'.\n";
        return EXIT_USAGE;
    }
    return KEEP_GOING;
}

std::string MakeOutputDirectory(const std::string& dir) {
    std::error_code error;
    // The error code is tested, not the returned bool, which is also false when the directory
    // already exists.
    std::filesystem::create_directories(dir, error);
    if (error) return error.message();
    return "";
}
