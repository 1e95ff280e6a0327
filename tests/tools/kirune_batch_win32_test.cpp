// kirune-batch on Windows as a user runs it: the built program started with
// CreateProcess, its snapshots read back by the system's own image loader.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/decode_with_windows.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/snapshot_names.h"
#include "tests/tools/batch_process.h"
#include "tests/tools/scene_properties.h"

namespace {

// Runs the built program with given arguments, waits for it to end, and checks its exit code, its
// text and the files left in a scratch directory. Every case goes through RunBatch, which folds a
// process's ending and its output into this one result. Exit code 0 stands for a finished render,
// 1 for a run that failed on its directory or a snapshot, and 2 for refused arguments.
struct RunResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// A run still going after 600 seconds comes back as -1, which equals none of the exit codes the
// cases expect, so a hang fails them with the output so far in the message. The directory is the
// one the program is started in, not its --dir.
RunResult RunBatch(const std::vector<std::string>& args, const std::string& directory = {}) {
    BatchProcess batch(args, {}, directory);
    const BatchEnding ending = batch.Wait(std::chrono::seconds(600));
    return {ending.timedOut ? -1 : ending.exitCode, batch.Output()};
}

TEST(KiruneBatch, RendersTheSceneIntoTheSnapshots) {
    ScratchDirectory scratch;
    const RunResult run = RunBatch({"--passes", "16", "--dir", scratch.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(scratch.Entries(), SnapshotsUpTo(16));
    for (const std::string& name : SnapshotsUpTo(16)) {
        // 54 bytes of BMP headers (14 + 40), then 512 x 512 pixels of 3 bytes: 786432. A row is
        // 1536 bytes, a multiple of 4, so it needs no padding.
        EXPECT_EQ(std::filesystem::file_size(scratch / name), 54u + 786432u) << name;
    }
    ExpectTheScene(DecodeWithWindows(scratch / "16.bmp"));
}

TEST(KiruneBatch, WritesIntoTheCurrentDirectoryWithoutDir) {
    ScratchDirectory scratch;
    const RunResult run = RunBatch({"--passes=1"}, scratch.path.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"1.bmp"});
}

TEST(KiruneBatch, ShowsProgressAsPlainLinesWhenNotOnATerminal) {
    ScratchDirectory scratch;
    const RunResult run = RunBatch({"--passes", "2", "--dir", scratch.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("pass 1 of 2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("pass 2 of 2"), std::string::npos) << run.output;
    // Lines end in CR LF here, as text output does on Windows; a lone CR
    // would be a line rewritten in place, which a log must not have.
    for (size_t at = run.output.find('\r'); at != std::string::npos;
         at = run.output.find('\r', at + 1)) {
        // A CR as the very last character leaves only one character to compare, which differs from
        // CR LF and so fails too.
        EXPECT_EQ(run.output.compare(at, 2, "\r\n"), 0)
            << "a lone CR at " << at << ": " << run.output;
    }
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct BadArguments {
    const char* name;
    std::vector<std::string> args;
};

class RejectedArguments : public ::testing::TestWithParam<BadArguments> {};

TEST_P(RejectedArguments, AreRefusedWithAMessageAndExitCode2) {
    ScratchDirectory scratch;
    // Started inside the scratch directory because no case passes --dir: a wrongly accepted run
    // would leave its snapshots there, where the check for no entries finds them.
    const RunResult run = RunBatch(GetParam().args, scratch.path.string());
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("kirune-batch: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("--help"), std::string::npos) << run.output;
    EXPECT_TRUE(scratch.Entries().empty()) << "nothing rendered";
}

// 16777217 is 2^24 + 1, one past the largest count. The last two cases give a valid --passes, so
// only the other argument can cause the refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedArguments,
    ::testing::Values(BadArguments{"nothing", {}},
                      BadArguments{"passes_not_a_number", {"--passes", "many"}},
                      BadArguments{"passes_zero", {"--passes", "0"}},
                      BadArguments{"passes_beyond_2_to_24", {"--passes", "16777217"}},
                      BadArguments{"workers_65", {"--passes", "1", "--workers", "65"}},
                      BadArguments{"unknown_option", {"--passes", "1", "--fast"}}),
    [](const ::testing::TestParamInfo<BadArguments>& info) {
        return std::string(info.param.name);
    });

// The directory's trouble is told with the C library's own words, as on Linux.
TEST(KiruneBatch, RejectsADirectoryUnderAPlainFile) {
    ScratchDirectory scratch;
    WriteFileBytes(scratch / "plain", {1});
    const RunResult run = RunBatch({"--passes", "1", "--dir", scratch / "plain/out"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("cannot make the output directory"), std::string::npos) << run.output;
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"plain"});
}

TEST(KiruneBatch, ReportsASnapshotItCouldNotWriteOnceAndFailsAtTheEnd) {
    ScratchDirectory scratch;
    std::filesystem::create_directory(scratch / "1.bmp");  // takes the name of the first snapshot
    const RunResult run = RunBatch({"--passes", "2", "--dir", scratch.path.string()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string message = "could not write 1.bmp";
    const size_t first = run.output.find(message);
    // Must be fatal: with npos, first + 1 would wrap round to 0 and the next search would start
    // from the beginning.
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(message, first + 1), std::string::npos)
        << "told once: " << run.output;
    EXPECT_NE(run.output.find("Is a directory"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("1 snapshot could not be written"), std::string::npos) << run.output;
    // The set must match exactly, so a leftover temporary file would fail here as well.
    EXPECT_EQ(scratch.Entries(), (std::set<std::string>{"1.bmp", "2.bmp"}));
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "1.bmp"));
    EXPECT_EQ(std::filesystem::file_size(scratch / "2.bmp"), 54u + 786432u);
}

}  // namespace
