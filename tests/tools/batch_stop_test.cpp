// kirune-batch asked to stop while it renders: SIGINT (Ctrl-C) or SIGTERM
// on Linux, Ctrl-C or Ctrl-Break from the console on Windows, which the C
// runtime gives the program as SIGINT and SIGBREAK. The pass under way
// finishes, the renderer is torn down, every snapshot is left complete and
// the program exits with 128 plus the signal's number. A second signal ends
// it at once, and even then no snapshot is left short.
//
// The program run here is the test build of kirune-batch (hold_in_pass.cpp),
// held inside a chosen pass until it has taken the stop, so each signal meets
// that pass under way however fast or slow the machine is.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/long_form.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/snapshot_names.h"
#include "tests/tools/batch_process.h"
#include "tests/tools/held_in_pass.h"
#include "tests/tools/scene_properties.h"
#include "tools/checkpoint_file.h"

namespace {

constexpr const char* MANY_PASSES = "100000";  // far more than the test waits for
// A signal's default action ends a process at once; this only bounds how long
// a program that outlives it makes the test wait before it fails.
constexpr auto ENDS_AT_ONCE = std::chrono::seconds(60);

struct StopCase {
    const char* name;
    int signal;
    const char* shown;  // as the closing message names it
    int pass;           // the pass the signal meets: a power of two, or a pass kept as the last
};

// What each system has: its two stops; the one the checkpoint test sends
// (SIGTERM, as a service manager or a cluster's scheduler does, where there
// is one; else Ctrl-C, which every console sends); and whether the build
// writes OpenEXR, which the Windows one does not.
#ifdef _WIN32
const StopCase STOPS[] = {{"CtrlC", SIGINT, "Ctrl-C", 3}, {"CtrlBreak", SIGBREAK, "Ctrl-Break", 2}};
constexpr int CHECKPOINT_STOP = SIGINT;
constexpr bool WRITES_EXR = false;
#else
const StopCase STOPS[] = {{"SIGINT", SIGINT, "SIGINT", 3}, {"SIGTERM", SIGTERM, "SIGTERM", 2}};
constexpr int CHECKPOINT_STOP = SIGTERM;
constexpr bool WRITES_EXR = true;
#endif

void ExpectCompleteSnapshots(const ScratchDirectory& scratch, const std::set<std::string>& names) {
    EXPECT_EQ(scratch.Entries(), names);
    for (const std::string& snapshot : names) {
        SCOPED_TRACE(snapshot);
        EXPECT_EQ(std::filesystem::file_size(scratch / snapshot), 54u + 786432u);
        EXPECT_EQ(DecodeSnapshot(scratch / snapshot).size(), 786432u);
    }
}

class StopOnSignal : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopOnSignal, FinishesThePassUnderWayKeepsTheSnapshotsAndExitsWith128PlusTheSignal) {
    const StopCase& c = GetParam();
    ScratchDirectory scratch;
    BatchProcess batch({"--passes", MANY_PASSES, "--dir", scratch.path.string()},
                       HeldInPass(c.pass));
    ASSERT_TRUE(batch.Started());
    ASSERT_TRUE(batch.WaitForOutput(Held(c.pass), RUN_LIMIT)) << batch.Output();
    const bool sent = batch.Signal(c.signal);
#ifdef _WIN32
    if (!sent) GTEST_SKIP() << "this system does not send " << c.shown << " to a console";
#endif
    ASSERT_TRUE(sent);
    const BatchEnding ending = batch.Wait(RUN_LIMIT);

    ASSERT_FALSE(ending.timedOut) << batch.Output();
    ASSERT_TRUE(ending.exited) << "ended by signal " << ending.signal << " instead of stopping:\n"
                               << batch.Output();
    EXPECT_EQ(ending.exitCode, 128 + c.signal) << batch.Output();
    EXPECT_NE(batch.Output().find(StopTaken(c.pass)), std::string::npos) << batch.Output();

    // The pass the signal met is finished, and no other begun.
    const std::string pass = std::to_string(c.pass);
    EXPECT_NE(batch.Output().find(std::string("stopped by ") + c.shown + " after pass " + pass +
                                  " of " + MANY_PASSES + LINE_END),
              std::string::npos)
        << batch.Output();
    EXPECT_NE(batch.Output().find("\n" + pass + " passes in"), std::string::npos) << batch.Output();
    // That pass is kept, power of two or not, and named last.
    EXPECT_NE(batch.Output().find("newest snapshot " + scratch.path.string() + "/" + pass + ".bmp" +
                                  LINE_END),
              std::string::npos)
        << batch.Output();
    ExpectCompleteSnapshots(scratch, KeptSnapshots(c.pass));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopOnSignal, ::testing::ValuesIn(STOPS),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

// The second signal once the first has been taken, while pass 2 is still
// held under way: two sent together may arrive as one. A console may also
// drop an event, so there it goes again until the program has ended.
void SendTheSecondSignal(BatchProcess& batch) {
    ASSERT_TRUE(batch.WaitForOutput(StopTaken(2), RUN_LIMIT)) << batch.Output();
#ifdef _WIN32
    const auto deadline = std::chrono::steady_clock::now() + ENDS_AT_ONCE;
    while (batch.Running() && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(batch.Signal(SIGINT));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
#else
    ASSERT_TRUE(batch.Signal(SIGINT));
#endif
}

TEST(StopOnSignal, ASecondSignalEndsItAtOnceWithNoShortSnapshot) {
    ScratchDirectory scratch;
    BatchProcess batch({"--passes", MANY_PASSES, "--dir", scratch.path.string()},
                       HeldInPass(2, true));
    ASSERT_TRUE(batch.WaitForOutput(Held(2), RUN_LIMIT)) << batch.Output();
    ASSERT_TRUE(batch.Signal(SIGINT));
    ASSERT_NO_FATAL_FAILURE(SendTheSecondSignal(batch));
    const BatchEnding ending = batch.Wait(ENDS_AT_ONCE);

    ASSERT_FALSE(ending.timedOut) << "the second SIGINT did not end it:\n" << batch.Output();
    EXPECT_FALSE(ending.exited) << "exit " << ending.exitCode << "\n" << batch.Output();
    EXPECT_EQ(ending.signal, SIGINT);
    EXPECT_EQ(batch.Output().find("stopped by"), std::string::npos) << batch.Output();
    // Ended while tracing pass 2: pass 1's snapshot whole, and nothing else.
    ExpectCompleteSnapshots(scratch, {"1.bmp"});
}

// The files of passes after the second, which the resumed render wrote,
// against those of one that never stopped.
void ExpectTheUninterruptedFiles(const ScratchDirectory& parts, int passes) {
    ScratchDirectory whole;
    BatchProcess uninterrupted(
        {"--workers", "1", "--passes", std::to_string(passes), "--dir", whole.path.string()});
    ASSERT_EQ(uninterrupted.Wait(RUN_LIMIT).exitCode, 0) << uninterrupted.Output();
    for (const std::string& name : KeptSnapshots(passes)) {
        if (std::stoi(name) <= 2) continue;
        const std::vector<uint8_t> one = ReadFileBytes(parts / name);
        ASSERT_EQ(one.size(), 54u + 786432u) << name;
        EXPECT_TRUE(one == ReadFileBytes(whole / name)) << name << " differs";
    }
}

// Stopped with a checkpoint: the checkpoint holds the pass the stop met, the
// average is saved too, and going on from it gives the uninterrupted files.
TEST(StopOnSignal, ARenderStoppedWithACheckpointGoesOnFromWhereItStopped) {
    ScratchDirectory parts;
    // Under a sanitizer, where a pass costs seconds, one pass after the stop.
    const int passes = UNDER_SANITIZER ? 3 : 6;
    const std::string checkpoint = parts / "render.ck", all = std::to_string(passes);
    std::vector<std::string> args = {"--workers",    "1",        "--passes", all,
                                     "--checkpoint", checkpoint, "--dir",    parts.path.string()};
    if (WRITES_EXR) args.insert(args.end(), {"--exr", parts / "average.exr"});
    BatchProcess stopped(args, HeldInPass(2));
    ASSERT_TRUE(stopped.WaitForOutput(Held(2), RUN_LIMIT)) << stopped.Output();
    ASSERT_TRUE(stopped.Signal(CHECKPOINT_STOP));
    const BatchEnding ending = stopped.Wait(RUN_LIMIT);
    ASSERT_TRUE(ending.exited) << stopped.Output();
    ASSERT_EQ(ending.exitCode, 128 + CHECKPOINT_STOP) << stopped.Output();
    Checkpoint saved;
    ASSERT_EQ(ReadCheckpoint(checkpoint.c_str(), saved), "");
    EXPECT_EQ(saved.passes, 2);
    EXPECT_NE(stopped.Output().find("after pass 2 of " + all), std::string::npos)
        << stopped.Output();
    if (WRITES_EXR) {
        // OpenEXR's magic number begins the average.
        const std::vector<uint8_t> exr = ReadFileBytes(parts / "average.exr");
        ASSERT_GT(exr.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(exr.begin(), exr.begin() + 4),
                  (std::vector<uint8_t>{0x76, 0x2f, 0x31, 0x01}));
    }

    // Without the hold's variable the test build is the program itself.
    BatchProcess resumed(
        {"--workers", "1", "--passes", all, "--resume", checkpoint, "--dir", parts.path.string()});
    ASSERT_EQ(resumed.Wait(RUN_LIMIT).exitCode, 0) << resumed.Output();
    ExpectTheUninterruptedFiles(parts, passes);
}

}  // namespace
