// kirune-batch on Windows asked to stop from the console: Ctrl-C or
// Ctrl-Break lets the pass under way finish, keeps every snapshot complete
// and exits with 128 plus the number of the signal the C runtime gives the
// event (SIGINT 2, SIGBREAK 21). A second Ctrl-C ends it at once through the
// system's default handler, and even then no snapshot is left short.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/render/scratch_directory.h"
#include "tests/tools/batch_process.h"
#include "tests/tools/decode_with_windows.h"
#include "tests/tools/snapshot_names.h"

namespace {

constexpr auto RUN_LIMIT = std::chrono::seconds(600);  // ends a hang
constexpr const char* MANY_PASSES = "100000";          // far more than the test waits for
constexpr int STATUS_CONTROL_C_EXIT_CODE = static_cast<int>(0xC000013A);

struct StopCase {
    const char* name;
    int signal;
    const char* shown;  // as the closing message names it
};

class StopFromTheConsole : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopFromTheConsole, FinishesThePassUnderWayKeepsTheSnapshotsAndExitsWith128PlusTheSignal) {
    const StopCase& c = GetParam();
    ScratchDirectory scratch;
    BatchProcess batch({"--passes", MANY_PASSES, "--dir", scratch.path.string()});
    ASSERT_GT(batch.pid, 0u);
    ASSERT_TRUE(batch.WaitForOutput("pass 1 of ", RUN_LIMIT)) << batch.Output();
    if (!batch.Signal(c.signal)) {
        GTEST_SKIP() << "this system does not send " << c.shown << " to a console";
    }
    const BatchEnding ending = batch.Wait(RUN_LIMIT);

    ASSERT_FALSE(ending.timedOut) << batch.Output();
    EXPECT_EQ(ending.exitCode, 128 + c.signal) << batch.Output();
    const std::string stopped = std::string("stopped by ") + c.shown + " after pass ";
    const size_t at = batch.Output().find(stopped);
    ASSERT_NE(at, std::string::npos) << batch.Output();
    const int64_t done = std::stoll(batch.Output().substr(at + stopped.size()));
    EXPECT_NE(batch.Output().find(stopped + std::to_string(done) + " of " + MANY_PASSES),
              std::string::npos)
        << batch.Output();
    EXPECT_GE(done, 1);
    EXPECT_LE(done, 3);

    // The snapshots due, and the pass the stop met, all complete and readable.
    const std::set<std::string> expected = KeptSnapshots(done);
    EXPECT_EQ(scratch.Entries(), expected);
    for (const std::string& snapshot : expected) {
        SCOPED_TRACE(snapshot);
        EXPECT_EQ(std::filesystem::file_size(scratch / snapshot), 54u + 786432u);
        EXPECT_EQ(DecodeWithWindows(scratch / snapshot).size(), 786432u);
    }
}

INSTANTIATE_TEST_SUITE_P(Events, StopFromTheConsole,
                         ::testing::Values(StopCase{"CtrlC", SIGINT, "Ctrl-C"},
                                           StopCase{"CtrlBreak", SIGBREAK, "Ctrl-Break"}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(StopFromTheConsole, ASecondCtrlCEndsItAtOnceWithNoShortSnapshot) {
    ScratchDirectory scratch;
    BatchProcess batch({"--passes", MANY_PASSES, "--workers", "1", "--dir", scratch.path.string()});
    ASSERT_TRUE(batch.WaitForOutput("pass 1 of ", RUN_LIMIT)) << batch.Output();
    // Two events sent together may reach the program as one: Ctrl-C again
    // until it has ended, which the second one taken must do at once, well
    // inside the pass under way (one worker: a pass takes a good part of a second).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (batch.Running() && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(batch.Signal(SIGINT));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const BatchEnding ending = batch.Wait(RUN_LIMIT);

    ASSERT_FALSE(ending.timedOut) << batch.Output();
    EXPECT_EQ(ending.exitCode, STATUS_CONTROL_C_EXIT_CODE) << batch.Output();
    EXPECT_EQ(batch.Output().find("stopped by"), std::string::npos) << batch.Output();
    for (const std::string& name : scratch.Entries()) {
        if (!IsSnapshotName(name)) continue;  // the file it was writing when it ended
        EXPECT_EQ(std::filesystem::file_size(scratch / name), 54u + 786432u) << name;
    }
    EXPECT_EQ(std::filesystem::file_size(scratch / "1.bmp"), 54u + 786432u);
}

}  // namespace
