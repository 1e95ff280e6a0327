// The window program's command line, parsed in the test: without options it
// runs as it always has; --dir and --workers; refusals with status 2.

#include "app/window_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/resources.h"
#include "render/hardware_threads.h"
#include "tools/program_options.h"

namespace {

// What one call to the parser leaves behind, held by value so that a test can read it after the
// streams and the argument array are gone.
struct Parsed {
    int status = 0;
    WindowOptions options;
    std::string out;
    std::string err;
};

// Takes the arguments without the program name, which is put in front as argv[0]. args is a copy,
// so the insertion leaves the caller's vector alone.
Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "kirune");
    std::vector<const char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // parser has returned; the name therefore has to be inserted before this loop.
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    Parsed parsed;
    std::ostringstream out, err;
    parsed.status =
        ParseWindowOptions(static_cast<int>(argv.size()), argv.data(), parsed.options, out, err);
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

// In a refused case workers and dir are fillers: the test body reads them only when status is
// KEEP_GOING, and message only otherwise.
struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;           // KEEP_GOING for a window to open
    int32_t workers;      // when it opens
    const char* dir;      // when it opens
    const char* message;  // when refused: the first line after "kirune: "
};

class WindowArguments : public ::testing::TestWithParam<Case> {};

TEST_P(WindowArguments, GiveTheWindowOrARefusal) {
    const Case& c = GetParam();
    const Parsed parsed = Parse(c.args);
    // A wrong status ends the case here, since the status decides which of the other fields hold
    // an expected value.
    ASSERT_EQ(parsed.status, c.status) << parsed.err;
    if (c.status == KEEP_GOING) {
        EXPECT_EQ(parsed.options.workers, c.workers);
        EXPECT_EQ(parsed.options.dir, c.dir);
        EXPECT_EQ(parsed.err, "");
    } else {
        // The whole text is compared, so a refusal writes exactly two lines, the message and the
        // hint about the help.
        EXPECT_EQ(parsed.err, std::string("kirune: ") + c.message + "\nTry 'kirune --help'.\n");
    }
    // Holds for both outcomes: a refusal goes to err alone, and an accepted command line prints
    // nothing.
    EXPECT_EQ(parsed.out, "");
}

// The random words as kirune-batch picks them: asked for, or by the workers.
TEST(WindowOptions, TheRandomWordsAreAskedForOrPickedByTheWorkers) {
    // Without --rng the number of workers decides, and the change comes between 2 and 3. An
    // explicit --rng wins over that, as 8 workers with shared words show.
    const std::pair<std::vector<std::string>, RandomMode> cases[] = {
        {{}, RANDOM_SHARED},
        {{"--workers", "2"}, RANDOM_SHARED},
        {{"--workers", "3"}, RANDOM_PIXEL},
        {{"--workers", "all"}, RANDOM_PIXEL},
        {{"--rng", "pixel"}, RANDOM_PIXEL},
        {{"--workers=8", "--rng=shared"}, RANDOM_SHARED},
    };
    for (const auto& [args, mode] : cases) {
        const Parsed parsed = Parse(args);
        ASSERT_EQ(parsed.status, KEEP_GOING) << parsed.err;
        EXPECT_EQ(parsed.options.rng, mode) << testing::PrintToString(args);
    }
    const Parsed refused = Parse({"--rng", "pixels"});
    EXPECT_EQ(refused.status, EXIT_USAGE);
    EXPECT_EQ(refused.err,
              "kirune: --rng: must be shared or pixel, not 'pixels'\nTry 'kirune --help'.\n");
}

// 0 and 65 lie just outside the accepted range of 1 to 64. The name of each case becomes part of a
// test name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowArguments,
    ::testing::Values(
        Case{"no_options_two_workers_here", {}, KEEP_GOING, 2, "", ""},
        Case{"dir_and_workers",
             {"--dir", "pictures", "--workers=16"},
             KEEP_GOING,
             16,
             "pictures",
             ""},
        Case{"one_worker", {"--workers", "1"}, KEEP_GOING, 1, "", ""},
        Case{"workers_zero",
             {"--workers", "0"},
             EXIT_USAGE,
             0,
             "",
             "--workers: must be from 1 to 64 or 'all', not 0"},
        Case{"workers_65",
             {"--workers=65"},
             EXIT_USAGE,
             0,
             "",
             "--workers: must be from 1 to 64 or 'all', not 65"},
        Case{"workers_empty",
             {"--workers", ""},
             EXIT_USAGE,
             0,
             "",
             "--workers: needs a whole number from 1 to 64 or 'all', not ''"},
        Case{
            "workers_equals_nothing", {"--workers="}, EXIT_USAGE, 0, "", "--workers needs a value"},
        Case{"dir_repeated",
             {"--dir", "a", "--dir", "b"},
             EXIT_USAGE,
             0,
             "",
             "--dir is given more than once"},
        Case{"dir_without_value", {"--dir"}, EXIT_USAGE, 0, "", "--dir needs a value"},
        Case{"batch_option",
             {"--passes", "4"},
             EXIT_USAGE,
             0,
             "",
             "The following arguments were not expected: 4 --passes"},
        Case{"stray_argument",
             {"scene.txt"},
             EXIT_USAGE,
             0,
             "",
             "The following argument was not expected: scene.txt"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(WindowOptions, AllWorkersAreTheThreadsTheProcessMayUse) {
    const Parsed parsed = Parse({"--workers", "all"});
    ASSERT_EQ(parsed.status, KEEP_GOING) << parsed.err;
    // A process with more threads than MOST_WORKERS gets the cap and one with fewer gets its own
    // number, so the expectation does not depend on the machine.
    EXPECT_EQ(parsed.options.workers, std::min(AvailableHardwareThreads(), MOST_WORKERS));
}

TEST(WindowOptions, VersionComesFromTheVersionRecord) {
    const Parsed parsed = Parse({"--version"});
    EXPECT_EQ(parsed.status, 0);
    // The version goes to out, the stream that the cases above find empty both for a window and
    // for a refusal.
    EXPECT_EQ(parsed.out, std::string("kirune ") + VERSION_RECORD.productVersion + "\n");
    // kirune-batch says the project's version; the two must not drift apart.
    EXPECT_STREQ(VERSION_RECORD.productVersion, KIRUNE_VERSION);
}

TEST(WindowOptions, HelpNamesTheOptions) {
    for (const char* flag : {"-h", "--help"}) {
        const Parsed parsed = Parse({flag});
        EXPECT_EQ(parsed.status, 0);
        // Only these fragments are looked for, so the rest of the help can be reworded without
        // touching the test.
        for (const char* text : {"Usage: kirune", "--dir DIR", "--workers N|all", "--version"}) {
            EXPECT_NE(parsed.out.find(text), std::string::npos) << flag << " lacks " << text;
        }
    }
}

}  // namespace
