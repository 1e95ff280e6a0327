// kirune-batch asked to stop while it renders: SIGINT (Ctrl-C) or SIGTERM
// lets the pass under way finish, tears the renderer down, leaves every
// snapshot complete and exits with 128 plus the signal's number. A second
// signal ends it at once, and even then no snapshot is left short.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/render/scratch_directory.h"
#include "tests/tools/batch_process.h"
#include "tests/tools/scene_properties.h"
#include "tests/tools/snapshot_names.h"

namespace {

constexpr auto RUN_LIMIT = std::chrono::seconds(600);  // ends a hang
constexpr const char* MANY_PASSES = "100000";          // far more than the test waits for

// True while the program still has its own handler for signal: it is reset
// when the first one is taken, which is how a test knows it has been.
bool Catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
            return (mask >> (signal - 1)) & 1;
        }
    }
    return false;
}

class StopOnSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopOnSignal, FinishesThePassUnderWayKeepsTheSnapshotsAndExitsWith128PlusTheSignal) {
    const int signal = GetParam();
    ScratchDirectory scratch;
    BatchProcess batch({"--passes", MANY_PASSES, "--dir", scratch.path.string()});
    ASSERT_GT(batch.pid, 0);
    // Written once pass 1 and its snapshot are done.
    ASSERT_TRUE(batch.WaitForOutput("pass 1 of ", RUN_LIMIT)) << batch.Output();
    batch.Signal(signal);
    const BatchEnding ending = batch.Wait(RUN_LIMIT);

    ASSERT_FALSE(ending.timedOut) << batch.Output();
    ASSERT_TRUE(ending.exited) << "ended by signal " << ending.signal << " instead of stopping:\n"
                               << batch.Output();
    EXPECT_EQ(ending.exitCode, 128 + signal) << batch.Output();

    const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
    const std::string stopped = "stopped by " + name + " after pass ";
    const size_t at = batch.Output().find(stopped);
    ASSERT_NE(at, std::string::npos) << batch.Output();
    const int64_t done = std::stoll(batch.Output().substr(at + stopped.size()));
    EXPECT_NE(batch.Output().find(stopped + std::to_string(done) + " of " + MANY_PASSES),
              std::string::npos)
        << batch.Output();
    // The signal meets pass 2 under way, or the moment between passes 1 and
    // 2; one pass more only should the test itself have been held up.
    EXPECT_GE(done, 1);
    EXPECT_LE(done, 3);
    EXPECT_NE(batch.Output().find(std::to_string(done) + " passes in"), std::string::npos)
        << batch.Output();
    // The pass the stop met is kept, power of two or not, and named last.
    EXPECT_NE(batch.Output().find("newest snapshot " + scratch.path.string() + "/" +
                                  std::to_string(done) + ".bmp\n"),
              std::string::npos)
        << batch.Output();

    EXPECT_EQ(scratch.Entries(), KeptSnapshots(done));
    for (const std::string& snapshot : KeptSnapshots(done)) {
        SCOPED_TRACE(snapshot);
        EXPECT_EQ(std::filesystem::file_size(scratch / snapshot), 54u + 786432u);
        EXPECT_EQ(DecodeWithImageMagick(scratch / snapshot, scratch / (snapshot + ".rgb")).size(),
                  786432u);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, StopOnSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

TEST(StopOnSignal, ASecondSignalEndsItAtOnceWithNoShortSnapshot) {
    ScratchDirectory scratch;
    BatchProcess batch({"--passes", MANY_PASSES, "--dir", scratch.path.string()});
    ASSERT_TRUE(batch.WaitForOutput("pass 1 of ", RUN_LIMIT)) << batch.Output();
    // Well into pass 2, which takes a good part of a second, so the program
    // is still at work when the second signal comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    batch.Signal(SIGINT);
    // Two signals sent together may arrive as one; wait until the first has been taken.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Catches(batch.pid, SIGINT) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    batch.Signal(SIGINT);
    const BatchEnding ending = batch.Wait(RUN_LIMIT);

    ASSERT_FALSE(ending.timedOut) << batch.Output();
    EXPECT_FALSE(ending.exited) << "exit " << ending.exitCode
                                << ": it finished the pass after all\n"
                                << batch.Output();
    EXPECT_EQ(ending.signal, SIGINT);
    EXPECT_EQ(batch.Output().find("stopped by"), std::string::npos) << batch.Output();
    for (const std::string& name : scratch.Entries()) {
        if (!IsSnapshotName(name)) continue;  // the file it was writing when it died
        EXPECT_EQ(std::filesystem::file_size(scratch / name), 54u + 786432u) << name;
    }
    EXPECT_EQ(std::filesystem::file_size(scratch / "1.bmp"), 54u + 786432u);
}

}  // namespace
