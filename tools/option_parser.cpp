#include "tools/option_parser.h"

#include <algorithm>
#include <ostream>

#include "render/hardware_threads.h"

void SetUpProgramOptions(CLI::App& app, const char* program, const char* version) {
    app.name(program);
    app.set_version_flag("--version", std::string(program) + " " + version,
                         "show the program's version and exit");
    app.set_help_flag("-h,--help", "show this text and exit");
    // A second --passes is more likely a mistake than a correction.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    app.get_formatter()->column_width(24);
}

CLI::Option* AddWorkersOption(CLI::App& app, int32_t& workers) {
    const std::string most = std::to_string(MOST_WORKERS);
    return app
        .add_option_function<std::string>(
            "--workers",
            [&workers](const std::string& text) {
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

bool EveryThreadAsked(const CLI::Option* workers) {
    return workers->count() != 0 && workers->results().back() == "all";
}

CLI::Option* AddRngOption(CLI::App& app, RandomMode& mode) {
    return app
        .add_option_function<std::string>(
            "--rng",
            [&mode](const std::string& text) {
                mode = text == "pixel" ? RANDOM_PIXEL : RANDOM_SHARED;
            },
            "the random words: shared or pixel (default: by the workers)")
        ->type_name("shared|pixel")
        ->check(CLI::Validator(
            [](std::string& text) {
                return text == "shared" || text == "pixel"
                           ? std::string()
                           : "must be shared or pixel, not '" + text + "'";
            },
            ""));
}

CLI::Option* AddDirOption(CLI::App& app, std::string& dir) {
    return app
        .add_option("--dir", dir, "write the pictures into DIR (default: the current directory)")
        ->type_name("DIR")
        ->check(CLI::Validator(
            [](std::string& text) {
                return text.empty() ? std::string("needs a directory name") : std::string();
            },
            ""));
}

namespace {

// "--name=" with nothing after the sign: the library would take the next
// argument as the value instead, so "merge --out= a.ck b.ck c.ck" would
// write the merge over a.ck. The option's name when one is so given, else "".
std::string OptionGivenEmpty(const CLI::App& app, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;  // what follows is no option
        if (arg.size() < 4 || arg.rfind("--", 0) != 0 || arg.back() != '=') continue;
        const std::string name = arg.substr(2, arg.size() - 3);
        for (const CLI::Option* option : app.get_options()) {
            if (option->check_lname(name)) return option->get_name();
        }
    }
    return "";
}

// The library's words for a repeated option or a missing value are about
// counts; say what happened. Only the option the error is about is named:
// another may rightly hold several values (merge's inputs).
std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error) {
    const std::string message = error.what();
    const bool mismatch = dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr;
    for (const CLI::Option* option : app.get_options()) {
        const std::string name = option->get_name();
        if (message.rfind(name + ": ", 0) != 0) continue;
        if (mismatch && option->count() > 1) return name + " is given more than once";
        if (message.rfind(name + ": 1 required", 0) == 0) return name + " needs a value";
    }
    return message;
}

}  // namespace

int ParseProgramOptions(CLI::App& app, int argc, const char* const* argv, std::ostream& out,
                        std::ostream& err) {
    std::string message;
    const std::string givenEmpty = OptionGivenEmpty(app, argc, argv);
    try {
        if (givenEmpty.empty()) {
            app.parse(argc, argv);
        } else {
            message = givenEmpty + " needs a value";
        }
    } catch (const CLI::CallForHelp&) {
        out << app.help() << "\n";
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        message = UsageMessage(app, error);
    }
    if (message.empty()) return KEEP_GOING;
    err << app.get_name() << ": " << message << "\nTry '" << app.get_name() << " --help'.\n";
    return EXIT_USAGE;
}
