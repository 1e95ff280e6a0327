/*
 * Registers the window program's options against the fields of a WindowOptions, parses the command
 * line, then settles the random mode if none was given.
 */
#include "app/window_options.h"

#include "app/resources.h"
#include "tools/option_parser.h"

int ParseWindowOptions(int argc, const char* const* argv, WindowOptions& options, std::ostream& out,
                       std::ostream& err) {
    CLI::App app(
        "Renders the built-in scene in a window, pass after pass from a press of\n"
        "Render, and saves the picture as 1.bmp, 2.bmp, 4.bmp, ... whenever the\n"
        "pass count reaches a power of two.");
    SetUpProgramOptions(app, "kirune", VERSION_RECORD.productVersion);
    app.footer(WORKERS_AND_DIR_HELP);
    AddDirOption(app, options.dir);
    const CLI::Option* workers = AddWorkersOption(app, options.workers);
    const CLI::Option* rng = AddRngOption(app, options.rng);
    const int status = ParseProgramOptions(app, argc, argv, out, err);
    // Has to follow the parse: the default depends on the final worker options, and count() is
    // zero only when the command line named no mode.
    if (rng->count() == 0)
        options.rng = DefaultRandomMode(options.workers, EveryThreadAsked(workers));
    return status;
}
