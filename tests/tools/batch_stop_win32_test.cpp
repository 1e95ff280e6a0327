// kirune-batch on Windows asked to stop from the console: Ctrl-C or
// Ctrl-Break lets the pass under way finish, keeps every snapshot complete
// and exits with 128 plus the number of the signal the C runtime gives the
// event (SIGINT 2, SIGBREAK 21). A second Ctrl-C ends it at once through the
// system's default handler, and even then no snapshot is left short.
//
// The program run here is the test build of kirune-batch (hold_in_pass.cpp),
// held inside a chosen pass until it has taken the stop, so each event meets
// that pass under way however fast or slow the machine is.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "tests/support/decode_with_windows.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/snapshot_names.h"
#include "tests/tools/batch_process.h"
#include "tests/tools/held_in_pass.h"

namespace {

constexpr const char* MANY_PASSES = "100000";  // far more than the test waits for
// The default handler ends a process at once; this only bounds how long a
// program that outlives it makes the test wait before it fails.
constexpr auto ENDS_AT_ONCE = std::chrono::seconds(60);

struct StopCase {
    const char* name;
    int signal;
    const char* shown;  // as the closing message names it
    int pass;           // the pass the event meets: a power of two, or a pass kept as the last
};

class StopFromTheConsole : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopFromTheConsole, FinishesThePassUnderWayKeepsTheSnapshotsAndExitsWith128PlusTheSignal) {
    const StopCase& c = GetParam();
    ScratchDirectory scratch;
    BatchProcess batch({"--passes", MANY_PASSES, "--dir", scratch.path.string()},
                       HeldInPass(c.pass));
    ASSERT_TRUE(batch.Started());
    ASSERT_TRUE(batch.WaitForOutput(Held(c.pass), RUN_LIMIT)) << batch.Output();
    if (!batch.Signal(c.signal)) {
        GTEST_SKIP() << "this system does not send " << c.shown << " to a console";
    }
    const BatchEnding ending = batch.Wait(RUN_LIMIT);

    ASSERT_FALSE(ending.timedOut) << batch.Output();
    EXPECT_EQ(ending.exitCode, 128 + c.signal) << batch.Output();
    EXPECT_NE(batch.Output().find(StopTaken(c.pass)), std::string::npos) << batch.Output();
    // The pass the event met is finished, and no other begun.
    const std::string pass = std::to_string(c.pass);
    EXPECT_NE(batch.Output().find(std::string("stopped by ") + c.shown + " after pass " + pass +
                                  " of " + MANY_PASSES + LINE_END),
              std::string::npos)
        << batch.Output();
    EXPECT_NE(batch.Output().find("\n" + pass + " passes in"), std::string::npos) << batch.Output();

    // The snapshots due, and the pass the stop met, all complete and readable.
    const std::set<std::string> expected = KeptSnapshots(c.pass);
    EXPECT_EQ(scratch.Entries(), expected);
    for (const std::string& snapshot : expected) {
        SCOPED_TRACE(snapshot);
        EXPECT_EQ(std::filesystem::file_size(scratch / snapshot), 54u + 786432u);
        EXPECT_EQ(DecodeWithWindows(scratch / snapshot).size(), 786432u);
    }
}

INSTANTIATE_TEST_SUITE_P(Events, StopFromTheConsole,
                         ::testing::Values(StopCase{"CtrlC", SIGINT, "Ctrl-C", 3},
                                           StopCase{"CtrlBreak", SIGBREAK, "Ctrl-Break", 2}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(StopFromTheConsole, ASecondCtrlCEndsItAtOnceWithNoShortSnapshot) {
    ScratchDirectory scratch;
    BatchProcess batch({"--passes", MANY_PASSES, "--dir", scratch.path.string()},
                       HeldInPass(2, true));
    ASSERT_TRUE(batch.WaitForOutput(Held(2), RUN_LIMIT)) << batch.Output();
    ASSERT_TRUE(batch.Signal(SIGINT));
    // Two events sent together may reach the program as one: the next goes
    // once the first has been taken, while pass 2 is still held under way,
    // and again until the program has ended, should the console drop one.
    ASSERT_TRUE(batch.WaitForOutput(StopTaken(2), RUN_LIMIT)) << batch.Output();
    const auto deadline = std::chrono::steady_clock::now() + ENDS_AT_ONCE;
    while (batch.Running() && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(batch.Signal(SIGINT));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const BatchEnding ending = batch.Wait(ENDS_AT_ONCE);

    ASSERT_FALSE(ending.timedOut) << "a second Ctrl-C did not end it:\n" << batch.Output();
    // The default handler's end, which the harness shows as SIGINT.
    EXPECT_FALSE(ending.exited) << "exit " << ending.exitCode << "\n" << batch.Output();
    EXPECT_EQ(ending.signal, SIGINT);
    EXPECT_EQ(batch.Output().find("stopped by"), std::string::npos) << batch.Output();
    // Ended while tracing pass 2: pass 1's snapshot whole, and nothing else.
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"1.bmp"});
    EXPECT_EQ(std::filesystem::file_size(scratch / "1.bmp"), 54u + 786432u);
    EXPECT_EQ(DecodeWithWindows(scratch / "1.bmp").size(), 786432u);
}

}  // namespace
