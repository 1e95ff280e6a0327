/*
 * Builds the two command lines of kirune-batch, a render and a merge, on CLI11 and fills the
 * matching options struct. Small helpers add the options both share. Their callbacks and checks
 * hold or receive references to the struct's fields, so the struct is filled while the parser
 * runs, and rules that span several options are tested only afterwards. A status other than
 * KEEP_GOING is handed straight back to the caller as the exit status.
 */
#include "tools/batch_options.h"

#include "render/png_writer.h"
#include "tools/exr_output.h"
#include "tools/option_parser.h"
#include "tools/stop_request.h"

namespace {

// Local to this file, beside the PROGRAM of batch_output.h; including that header here would make
// the bare name ambiguous.
constexpr const char* PROGRAM = "kirune-batch";

constexpr const char* DESCRIPTION =
    "Renders the built-in scene without a window and saves the picture as\n"
    "1.bmp, 2.bmp, 4.bmp, ... whenever the pass count reaches a power of two,\n"
    "and at the last pass.\n"
    "  or: kirune-batch merge --out FILE IN1 IN2 ...   (merge --help says more)";

constexpr const char* FOOTER =
    "\n"
    "With --rng pixel, or one worker, the same seed and passes give the same files,\n"
    "byte for byte, every run, also when the run was stopped and resumed from its\n"
    "checkpoint (with --rng pixel by any number of workers). A resumed render keeps\n"
    "the random words it began with.\n"
    "\n"
    "--checkpoint and --exr are written at the end and at a stop. --resume takes\n"
    "--passes as the total to reach and writes its checkpoint back into FILE\n"
    "unless --checkpoint names another.\n"
    "\n";

// Binds format by reference, so it must outlive the parse. Nothing is written when the option is
// absent, and the caller's default stays.
void AddFormatOption(CLI::App& app, SnapshotFormat& format) {
    app.add_option_function<std::string>(
           "--format",
           [&format](const std::string& text) {
               // The check below runs before this callback and lets only two words through, so
               // whatever is not "png" is "bmp" here.
               format = text == "png" ? SNAPSHOT_PNG : SNAPSHOT_BMP;
           },
           "the snapshots' file format: bmp (default) or png")
        ->type_name("bmp|png")
        ->check(CLI::Validator(
            [](std::string& text) {
                // Asked only when png is requested: a build without the library still takes bmp,
                // and the user hears of it before any pass is rendered.
                if (text == "png" && !PngAvailable())
                    return std::string("png: this build has no PNG library");
                // To CLI11 an empty string from a check means accepted; other text is the error
                // shown.
                return text == "bmp" || text == "png" ? std::string()
                                                      : "must be bmp or png, not '" + text + "'";
            },
            ""));
}

// Returns the option so that a caller can chain more onto it, as --out does with required() and
// --exr with a second check.
CLI::Option* AddFileOption(CLI::App& app, const char* name, std::string& file,
                           const char* description) {
    return app.add_option(name, file, description)
        ->type_name("FILE")
        ->check(CLI::Validator(
            [](std::string& text) {
                // An empty name is how the options structs say "not given". Accepted here,
                // --resume "" would quietly start a new render.
                return text.empty() ? std::string("needs a file name") : std::string();
            },
            ""));
}

// The second check ignores the name: it refuses the option itself when OpenEXR is not built in,
// and leaves command lines without --exr alone.
void AddExrOption(CLI::App& app, std::string& file, const char* description) {
    AddFileOption(app, "--exr", file, description)
        ->check(CLI::Validator(
            [](std::string&) {
                return ExrAvailable() ? std::string()
                                      : std::string("this build has no OpenEXR library");
            },
            ""));
}

}  // namespace

int ParseBatchOptions(int argc, const char* const* argv, BatchOptions& options, std::ostream& out,
                      std::ostream& err) {
    CLI::App app(DESCRIPTION);
    SetUpProgramOptions(app, PROGRAM, KIRUNE_VERSION);
    app.footer(std::string(WORKERS_AND_DIR_HELP) + "\n" + FOOTER + STOP_REQUEST_HELP);
    // Taken as text so that CheckWholeNumber sees the whole word before std::stoll does;
    // std::stoll alone would read "12abc" as 12.
    app.add_option_function<std::string>(
           "--passes", [&options](const std::string& text) { options.passes = std::stoll(text); },
           "number of passes, 1 to " + std::to_string(MAX_PASSES))
        ->type_name("N")
        ->required()
        ->check(CLI::Validator(
            [](std::string& text) { return CheckWholeNumber(text, 1, MAX_PASSES); }, ""));
    AddDirOption(app, options.dir);
    // This pointer and those of --rng and --seed are kept because only the option, not the parsed
    // value, can tell after the parse whether the user gave it.
    const CLI::Option* workers = AddWorkersOption(app, options.workers);
    AddFormatOption(app, options.format);
    const CLI::Option* rng = AddRngOption(app, options.rng);
    CLI::Option* seed =
        app.add_option_function<std::string>(
               "--seed",
               [&options](const std::string& text) {
                   // Parsed as 64 bits and narrowed: the check stops at 4294967295, 2^32 - 1, so
                   // the cast loses nothing.
                   options.seed = static_cast<uint32_t>(std::stoll(text));
               },
               "the generator's seed, 0 to 4294967295 (default 0)")
            ->type_name("S")
            ->check(CLI::Validator(
                [](std::string& text) { return CheckWholeNumber(text, 0, 4294967295ll); }, ""));
    AddExrOption(app, options.exr, "save the unclamped linear average as 32-bit float OpenEXR");
    AddFileOption(app, "--checkpoint", options.checkpoint,
                  "save everything needed to go on later into FILE");
    AddFileOption(app, "--resume", options.resume,
                  "go on from the checkpoint FILE up to --passes in all");
    const int status = ParseProgramOptions(app, argc, argv, out, err);
    options.rngGiven = rng->count() != 0;
    // Has to follow the parse, since the default depends on the worker count, which may come later
    // on the command line than --rng would.
    if (!options.rngGiven)
        options.rng = DefaultRandomMode(options.workers, EveryThreadAsked(workers));
    // Counts uses of --seed instead of looking at its value, as --seed 0 equals the default and
    // must be refused too. Testing status first keeps this message from following a parse error or
    // the help text.
    if (status == KEEP_GOING && seed->count() != 0 && !options.resume.empty()) {
        err << PROGRAM << ": --seed cannot go with --resume: the checkpoint has its own seed\n"
            << "Try '" << PROGRAM << " --help'.\n";
        return EXIT_USAGE;
    }
    return status;
}

int ParseMergeOptions(int argc, const char* const* argv, MergeOptions& options, std::ostream& out,
                      std::ostream& err) {
    CLI::App app(
        "Adds up checkpoints of renders made with different seeds, on one machine\n"
        "or many, into one checkpoint, and saves the merged picture as N.bmp, N\n"
        "being all their passes together.");
    // The two-word name is what get_name() returns below, so the hint sends the user to the
    // merge's own help.
    SetUpProgramOptions(app, "kirune-batch merge", KIRUNE_VERSION);
    AddFileOption(app, "--out", options.out, "the merged checkpoint")->required();
    AddDirOption(app, options.dir);
    AddFormatOption(app, options.format);
    AddExrOption(app, options.exr, "save the merged unclamped linear average as OpenEXR");
    // Without dashes the name makes a positional argument, and TakeAll keeps each file given.
    // Their order here does not matter: the merge sorts them by smallest seed.
    app.add_option("inputs", options.inputs, "the checkpoints to merge, two or more")
        ->type_name("IN")
        ->required()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    const int status = ParseProgramOptions(app, argc, argv, out, err);
    // required() already refuses an empty list, so this catches the single input, as in "merge
    // --out sum a".
    if (status == KEEP_GOING && options.inputs.size() < 2) {
        err << app.get_name() << ": two checkpoints or more are needed to merge\nTry '"
            << app.get_name() << " --help'.\n";
        return EXIT_USAGE;
    }
    return status;
}
