#include "tools/batch_options.h"

#include "tools/program_options.h"

namespace {

constexpr const char* PROGRAM = "kirune-batch";

constexpr const char* DESCRIPTION =
    "Renders the built-in scene without a window and saves the picture as\n"
    "1.bmp, 2.bmp, 4.bmp, ... whenever the pass count reaches a power of two.";

constexpr const char* FOOTER =
    "\n"
    "With one worker the same passes give the same files, byte for byte, every run.\n"
    "\n"
    "Ctrl-C (SIGINT) or SIGTERM stops after the pass under way, with every\n"
    "snapshot so far complete; the exit status is then 128 plus the signal's\n"
    "number (130, 143). A second one stops at once.";

}  // namespace

int ParseBatchOptions(int argc, const char* const* argv, BatchOptions& options, std::ostream& out,
                      std::ostream& err) {
    CLI::App app(DESCRIPTION);
    SetUpProgramOptions(app, PROGRAM, KIRUNE_VERSION);
    app.footer(std::string(WORKERS_AND_DIR_HELP) + "\n" + FOOTER);
    app.add_option_function<std::string>(
           "--passes", [&options](const std::string& text) { options.passes = std::stoll(text); },
           "number of passes, 1 to " + std::to_string(MAX_PASSES))
        ->type_name("N")
        ->required()
        ->check(CLI::Validator(
            [](std::string& text) { return CheckWholeNumber(text, 1, MAX_PASSES); }, ""));
    AddDirOption(app, options.dir);
    AddWorkersOption(app, options.workers);
    return ParseProgramOptions(app, argc, argv, out, err);
}
