// kirune-batch's command line, parsed in the test: what each argument list
// gives, or the message and exit status it is refused with.

#include "tools/batch_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "render/hardware_threads.h"
#include "tools/program_options.h"

namespace {

// Runs the batch and merge parsers in the test's own process and compares what they fill in, print
// and return. Each test hands a list of arguments to Parse, which picks the parser, catches both
// output streams as strings and returns everything in one value. Accepted lists are checked by
// their options, refused ones by their exact error text and status, and help and version by what
// they print. Most cases sit in tables, where the name field becomes the test's name and so has to
// be unique within its table and made of letters, digits and underscores.
struct Parsed {
    // What the parser returned: KEEP_GOING when the run may start, EXIT_USAGE for a refused
    // command line, 0 once help or the version has been shown.
    int status = 0;
    BatchOptions options;
    // Only the options of the parser that ran are filled in; the other set keeps its defaults.
    MergeOptions merge;
    std::string out;
    std::string err;
};

// As main() takes them: a first argument "merge" makes it a merge's.
Parsed Parse(std::vector<std::string> args) {
    // Has to come before the pointers are collected: inserting moves the strings, which would
    // leave earlier c_str() pointers dangling. After this args stays unchanged, so the pointers
    // hold until Parse returns.
    args.insert(args.begin(), "kirune-batch");
    std::vector<const char*> argv;
    // Unlike main's, this argv has no null pointer after its last entry, so the parsers must go by
    // argc.
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    Parsed parsed;
    std::ostringstream out, err;
    const int argc = static_cast<int>(argv.size());
    if (argc > 1 && args[1] == "merge") {
        // Shifted by one, so that "merge" stands where the program's name would: {"merge", "a.ck"}
        // makes argc 3, and the parser gets 2 with "merge" first and "a.ck" second.
        parsed.status = ParseMergeOptions(argc - 1, argv.data() + 1, parsed.merge, out, err);
    } else {
        parsed.status = ParseBatchOptions(argc, argv.data(), parsed.options, out, err);
    }
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

// The fields after args are the options expected, defaults included: without --workers that is 2,
// and without --dir an empty name.
struct GoodCase {
    const char* name;
    std::vector<std::string> args;
    int64_t passes;
    int32_t workers;
    const char* dir;
};

class GoodBatchArguments : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodBatchArguments, GiveTheRun) {
    const GoodCase& c = GetParam();
    const Parsed parsed = Parse(c.args);
    // Stops here on a refusal, as the options would then mean nothing, and shows the parser's
    // message as the reason.
    ASSERT_EQ(parsed.status, KEEP_GOING) << parsed.err;
    EXPECT_EQ(parsed.options.passes, c.passes);
    EXPECT_EQ(parsed.options.workers, c.workers);
    EXPECT_EQ(parsed.options.dir, c.dir);
    EXPECT_EQ(parsed.err, "");
}

// Values may follow an equals sign or stand as the next argument, and the options may come in any
// order. 16777216 passes and 64 workers are the largest accepted; the refused cases hold 16777217
// and 65 against them.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoodBatchArguments,
    ::testing::Values(
        GoodCase{"passes_only_two_workers", {"--passes", "8"}, 8, 2, ""},
        GoodCase{"with_equals", {"--passes=8", "--workers=1", "--dir=out"}, 8, 1, "out"},
        GoodCase{
            "separate_values", {"--dir", "out", "--workers", "64", "--passes", "3"}, 3, 64, "out"},
        GoodCase{"largest_pass_count", {"--passes", "16777216"}, 16777216, 2, ""},
        GoodCase{"leading_zeros", {"--passes", "007", "--workers", "03"}, 7, 3, ""}),
    [](const ::testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.name); });

TEST(BatchOptions, TheRenderOptionsBeyondThePasses) {
    const Parsed parsed = Parse({"--passes", "9", "--seed", "4294967295", "--format=png",
                                 "--checkpoint", "a.ck", "--exr", "a.exr"});
    ASSERT_EQ(parsed.status, KEEP_GOING) << parsed.err;
    // The largest 32-bit value, which a signed 32-bit parse would not hold; one more is among the
    // refused cases.
    EXPECT_EQ(parsed.options.seed, 4294967295u);
    EXPECT_EQ(parsed.options.format, SNAPSHOT_PNG);
    EXPECT_EQ(parsed.options.checkpoint, "a.ck");
    EXPECT_EQ(parsed.options.exr, "a.exr");
    // A second parse with only the required option shows the defaults of what the first one set.
    const Parsed plain = Parse({"--passes", "9"});
    EXPECT_EQ(plain.options.seed, 0u);
    EXPECT_EQ(plain.options.format, SNAPSHOT_BMP);
    EXPECT_EQ(plain.options.resume, "");
}

// The random words by --rng, or else by the workers: the shared generator
// for the window's two and fewer, per-pixel streams beyond.
struct RngCase {
    std::vector<std::string> args;
    RandomMode mode;
    // Whether --rng was on the command line, recorded apart from the mode: "--workers 3" and
    // "--rng pixel" both end in RANDOM_PIXEL, but only the second was asked for.
    bool given;
};

// The switch lies between two and three workers. The last two cases set --rng against what the
// workers would pick, one before --workers and one after it, so neither the count nor the order
// may override it.
TEST(BatchOptions, TheRandomWordsAreAskedForOrPickedByTheWorkers) {
    const RngCase cases[] = {
        {{}, RANDOM_SHARED, false},
        {{"--workers", "1"}, RANDOM_SHARED, false},
        {{"--workers", "3"}, RANDOM_PIXEL, false},
        // However few threads the machine has.
        {{"--workers", "all"}, RANDOM_PIXEL, false},
        {{"--workers", "1", "--rng", "pixel"}, RANDOM_PIXEL, true},
        {{"--rng=shared", "--workers", "64"}, RANDOM_SHARED, true},
    };
    for (const RngCase& c : cases) {
        // Every list needs --passes, which is required; without it each case would be refused
        // before its mode could be seen.
        std::vector<std::string> args = {"--passes", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Parsed parsed = Parse(args);
        ASSERT_EQ(parsed.status, KEEP_GOING) << parsed.err;
        EXPECT_EQ(parsed.options.rng, c.mode) << testing::PrintToString(c.args);
        EXPECT_EQ(parsed.options.rngGiven, c.given) << testing::PrintToString(c.args);
    }
}

TEST(BatchOptions, AllWorkersAreTheThreadsTheProcessMayUse) {
    const Parsed parsed = Parse({"--passes", "1", "--workers", "all"});
    ASSERT_EQ(parsed.status, KEEP_GOING) << parsed.err;
    // A machine with more threads than MOST_WORKERS gets that limit rather than a refusal.
    // std::min takes two values of one type, so the two must keep the same type.
    EXPECT_EQ(parsed.options.workers, std::min(AvailableHardwareThreads(), MOST_WORKERS));
    EXPECT_GE(parsed.options.workers, 1);
}

TEST(MergeOptions, TakeTheOutputAndTheInputsInAnyOrder) {
    const Parsed parsed =
        Parse({"merge", "a.ck", "--out", "m.ck", "b.ck", "--format=png", "c.ck", "--dir", "d"});
    ASSERT_EQ(parsed.status, KEEP_GOING) << parsed.err;
    EXPECT_EQ(parsed.merge.out, "m.ck");
    // Words that belong to no option are the inputs, kept in command-line order even with options
    // between them: "m.ck", "png" and "d" are taken as values and stay out of the list.
    EXPECT_EQ(parsed.merge.inputs, (std::vector<std::string>{"a.ck", "b.ck", "c.ck"}));
    EXPECT_EQ(parsed.merge.dir, "d");
    EXPECT_EQ(parsed.merge.format, SNAPSHOT_PNG);
    EXPECT_EQ(parsed.err, "");
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;  // what the first line says after the program's name
};

class RefusedBatchArguments : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBatchArguments, ExitWithStatus2AndSayWhy) {
    const RefusedCase& c = GetParam();
    const Parsed parsed = Parse(c.args);
    // A merge signs its messages with both words, so that its hint leads to the merge's own help.
    // The empty check comes first because the case "nothing" has no args[0] to read.
    const std::string program =
        !c.args.empty() && c.args[0] == "merge" ? "kirune-batch merge" : "kirune-batch";
    EXPECT_EQ(parsed.status, EXIT_USAGE);
    // Compares the whole text, so an extra line fails too. {"--passes"} must give "kirune-batch:
    // --passes needs a value" and then "Try 'kirune-batch --help'.", each ending its line.
    EXPECT_EQ(parsed.err, program + ": " + c.message + "\nTry '" + program + " --help'.\n");
    EXPECT_EQ(parsed.out, "");
}

// Numbers fail in two ways: a whole number out of range "must be from" its limits and is repeated
// bare, while other text "needs a whole number" and is quoted. So -1 is out of range but '0x10' is
// no number, and a value beyond 64 bits still has to come back with all its digits. An empty value
// differs by spelling as well: "--dir=" lacks a value, while "--dir" followed by an empty argument
// has one that is then refused as a directory name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedBatchArguments,
    ::testing::Values(
        RefusedCase{"nothing", {}, "--passes is required"},
        RefusedCase{
            "passes_repeated", {"--passes", "2", "--passes=3"}, "--passes is given more than once"},
        RefusedCase{"workers_repeated",
                    {"--passes", "2", "--workers", "1", "--workers", "1"},
                    "--workers is given more than once"},
        RefusedCase{"passes_without_value", {"--passes"}, "--passes needs a value"},
        RefusedCase{"rng_of_another_kind",
                    {"--passes", "2", "--rng", "mt"},
                    "--rng: must be shared or pixel, not 'mt'"},
        RefusedCase{"rng_repeated",
                    {"--passes", "2", "--rng", "pixel", "--rng", "pixel"},
                    "--rng is given more than once"},
        RefusedCase{
            "passes_zero", {"--passes", "0"}, "--passes: must be from 1 to 16777216, not 0"},
        RefusedCase{"passes_beyond_2_to_24",
                    {"--passes", "16777217"},
                    "--passes: must be from 1 to 16777216, not 16777217"},
        RefusedCase{"passes_beyond_64_bits",
                    {"--passes", "99999999999999999999999"},
                    "--passes: must be from 1 to 16777216, not 99999999999999999999999"},
        RefusedCase{"passes_leading_space",
                    {"--passes", " 4"},
                    "--passes: needs a whole number from 1 to 16777216, not ' 4'"},
        RefusedCase{"passes_hexadecimal",
                    {"--passes", "0x10"},
                    "--passes: needs a whole number from 1 to 16777216, not '0x10'"},
        RefusedCase{"passes_exponent",
                    {"--passes", "1e3"},
                    "--passes: needs a whole number from 1 to 16777216, not '1e3'"},
        RefusedCase{"workers_zero",
                    {"--passes", "1", "--workers", "0"},
                    "--workers: must be from 1 to 64 or 'all', not 0"},
        RefusedCase{"workers_65",
                    {"--passes", "1", "--workers", "65"},
                    "--workers: must be from 1 to 64 or 'all', not 65"},
        RefusedCase{"workers_minus_one",
                    {"--passes", "1", "--workers=-1"},
                    "--workers: must be from 1 to 64 or 'all', not -1"},
        RefusedCase{"workers_word",
                    {"--passes", "1", "--workers", "x"},
                    "--workers: needs a whole number from 1 to 64 or 'all', not 'x'"},
        RefusedCase{"workers_empty",
                    {"--passes", "1", "--workers", ""},
                    "--workers: needs a whole number from 1 to 64 or 'all', not ''"},
        RefusedCase{"workers_all_capitalised",
                    {"--passes", "1", "--workers", "All"},
                    "--workers: needs a whole number from 1 to 64 or 'all', not 'All'"},
        RefusedCase{"dir_empty", {"--passes", "1", "--dir", ""}, "--dir: needs a directory name"},
        RefusedCase{"dir_equals_nothing", {"--passes", "1", "--dir="}, "--dir needs a value"},
        RefusedCase{"format_gif",
                    {"--passes", "1", "--format", "gif"},
                    "--format: must be bmp or png, not 'gif'"},
        RefusedCase{"seed_beyond_32_bits",
                    {"--passes", "1", "--seed", "4294967296"},
                    "--seed: must be from 0 to 4294967295, not 4294967296"},
        RefusedCase{"seed_negative",
                    {"--passes", "1", "--seed", "-1"},
                    "--seed: must be from 0 to 4294967295, not -1"},
        RefusedCase{"seed_with_resume",
                    {"--passes", "9", "--resume", "a.ck", "--seed", "1"},
                    "--seed cannot go with --resume: the checkpoint has its own seed"},
        RefusedCase{"checkpoint_empty",
                    {"--passes", "1", "--checkpoint", ""},
                    "--checkpoint: needs a file name"},
        RefusedCase{"unknown_option",
                    {"--passes", "1", "--fast"},
                    "The following argument was not expected: --fast"},
        RefusedCase{"stray_argument",
                    {"--passes", "1", "scene.txt"},
                    "The following argument was not expected: scene.txt"},
        // Taken as "--dir out", the empty value would pass unseen.
        RefusedCase{"dir_equals_nothing_before_a_word",
                    {"--passes", "1", "--dir=", "out"},
                    "--dir needs a value"},
        RefusedCase{"merge_without_out", {"merge", "a.ck", "b.ck"}, "--out is required"},
        RefusedCase{"merge_format_gif",
                    {"merge", "--out", "m.ck", "--format", "gif", "a.ck", "b.ck"},
                    "--format: must be bmp or png, not 'gif'"},
        RefusedCase{"merge_one_input",
                    {"merge", "--out", "m.ck", "a.ck"},
                    "two checkpoints or more are needed to merge"},
        RefusedCase{"merge_no_input", {"merge", "--out", "m.ck"}, "inputs is required"},
        RefusedCase{"merge_unknown_option",
                    {"merge", "--out", "m.ck", "--fast", "a.ck", "b.ck"},
                    "The following argument was not expected: --fast"},
        RefusedCase{"merge_render_option",
                    {"merge", "--out", "m.ck", "--passes", "8", "a.ck", "b.ck"},
                    "The following argument was not expected: --passes"},
        RefusedCase{"merge_out_repeated",
                    {"merge", "--out", "a.ck", "--out", "b.ck", "c.ck", "d.ck"},
                    "--out is given more than once"},
        RefusedCase{"merge_out_repeated_after_the_inputs",
                    {"merge", "--out", "m.ck", "a.ck", "b.ck", "--out=n.ck"},
                    "--out is given more than once"},
        RefusedCase{"merge_format_repeated",
                    {"merge", "--out", "m.ck", "--format", "bmp", "--format", "png", "a", "b"},
                    "--format is given more than once"},
        RefusedCase{
            "merge_out_empty", {"merge", "--out", "", "a.ck", "b.ck"}, "--out: needs a file name"},
        // Taken as "--out a.ck", the merge of the others would go over a.ck.
        RefusedCase{"merge_out_equals_nothing",
                    {"merge", "--out=", "a.ck", "b.ck", "c.ck"},
                    "--out needs a value"},
        RefusedCase{
            "merge_out_without_value", {"merge", "a.ck", "b.ck", "--out"}, "--out needs a value"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(BatchOptions, HelpAndVersionAreShownOnTheStandardOutputWithStatus0) {
    for (const char* flag : {"--help", "-h"}) {
        const Parsed help = Parse({flag});
        EXPECT_EQ(help.status, 0) << flag;
        // Looks for phrases rather than the full text, so the help can be reworded around them;
        // the options, SIGTERM and the rule for --rng must stay mentioned.
        for (const char* text :
             {"Usage: kirune-batch", "--passes N", "--dir DIR", "--workers N|all", "--version",
              "SIGTERM", "--rng shared|pixel", "pixel for three or more"}) {
            EXPECT_NE(help.out.find(text), std::string::npos) << flag << " lacks " << text;
        }
        EXPECT_EQ(help.err, "");
    }
    const Parsed version = Parse({"--version"});
    EXPECT_EQ(version.status, 0);
    // Compared whole, so the version has to be a single line with nothing around it.
    EXPECT_EQ(version.out, std::string("kirune-batch ") + KIRUNE_VERSION + "\n");
}

}  // namespace
