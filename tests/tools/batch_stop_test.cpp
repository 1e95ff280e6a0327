// kirune-batch asked to stop while it renders: SIGINT (Ctrl-C) or SIGTERM
// lets the pass under way finish, tears the renderer down, leaves every
// snapshot complete and exits with 128 plus the signal's number. A second
// signal ends it at once, and even then no snapshot is left short.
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
    int pass;  // the pass the signal meets: a power of two, or a pass kept as the last
};

class StopOnSignal : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopOnSignal, FinishesThePassUnderWayKeepsTheSnapshotsAndExitsWith128PlusTheSignal) {
    const StopCase& c = GetParam();
    ScratchDirectory scratch;
    BatchProcess batch({"--passes", MANY_PASSES, "--dir", scratch.path.string()},
                       HeldInPass(c.pass));
    ASSERT_TRUE(batch.Started());
    ASSERT_TRUE(batch.WaitForOutput(Held(c.pass), RUN_LIMIT)) << batch.Output();
    batch.Signal(c.signal);
    const BatchEnding ending = batch.Wait(RUN_LIMIT);

    ASSERT_FALSE(ending.timedOut) << batch.Output();
    ASSERT_TRUE(ending.exited) << "ended by signal " << ending.signal << " instead of stopping:\n"
                               << batch.Output();
    EXPECT_EQ(ending.exitCode, 128 + c.signal) << batch.Output();
    EXPECT_NE(batch.Output().find(StopTaken(c.pass)), std::string::npos) << batch.Output();

    // The pass the signal met is finished, and no other begun.
    const std::string name = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
    const std::string pass = std::to_string(c.pass);
    EXPECT_NE(batch.Output().find("stopped by " + name + " after pass " + pass + " of " +
                                  MANY_PASSES + LINE_END),
              std::string::npos)
        << batch.Output();
    EXPECT_NE(batch.Output().find("\n" + pass + " passes in"), std::string::npos) << batch.Output();
    // That pass is kept, power of two or not, and named last.
    EXPECT_NE(
        batch.Output().find("newest snapshot " + scratch.path.string() + "/" + pass + ".bmp\n"),
        std::string::npos)
        << batch.Output();

    EXPECT_EQ(scratch.Entries(), KeptSnapshots(c.pass));
    for (const std::string& snapshot : KeptSnapshots(c.pass)) {
        SCOPED_TRACE(snapshot);
        EXPECT_EQ(std::filesystem::file_size(scratch / snapshot), 54u + 786432u);
        EXPECT_EQ(DecodeWithImageMagick(scratch / snapshot, scratch / (snapshot + ".rgb")).size(),
                  786432u);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, StopOnSignal,
                         ::testing::Values(StopCase{"SIGINT", SIGINT, 3},
                                           StopCase{"SIGTERM", SIGTERM, 2}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(StopOnSignal, ASecondSignalEndsItAtOnceWithNoShortSnapshot) {
    ScratchDirectory scratch;
    BatchProcess batch({"--passes", MANY_PASSES, "--dir", scratch.path.string()},
                       HeldInPass(2, true));
    ASSERT_TRUE(batch.WaitForOutput(Held(2), RUN_LIMIT)) << batch.Output();
    batch.Signal(SIGINT);
    // Two signals sent together may arrive as one: the second goes once the
    // first has been taken, while pass 2 is still held under way.
    ASSERT_TRUE(batch.WaitForOutput(StopTaken(2), RUN_LIMIT)) << batch.Output();
    batch.Signal(SIGINT);
    const BatchEnding ending = batch.Wait(ENDS_AT_ONCE);

    ASSERT_FALSE(ending.timedOut) << "the second SIGINT did not end it:\n" << batch.Output();
    EXPECT_FALSE(ending.exited) << "exit " << ending.exitCode << "\n" << batch.Output();
    EXPECT_EQ(ending.signal, SIGINT);
    EXPECT_EQ(batch.Output().find("stopped by"), std::string::npos) << batch.Output();
    // Ended while tracing pass 2: pass 1's snapshot whole, and nothing else.
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"1.bmp"});
    EXPECT_EQ(std::filesystem::file_size(scratch / "1.bmp"), 54u + 786432u);
    EXPECT_EQ(DecodeWithImageMagick(scratch / "1.bmp", scratch / "1.rgb").size(), 786432u);
}

// Stopped with a checkpoint: the checkpoint holds the pass the stop met, the
// average is saved too, and going on from it gives the uninterrupted files.
TEST(StopOnSignal, ARenderStoppedWithACheckpointGoesOnFromWhereItStopped) {
    ScratchDirectory parts, whole;
    // Under a sanitizer, where a pass costs seconds, one pass after the stop.
    const int passes = UNDER_SANITIZER ? 3 : 6;
    const std::string checkpoint = parts / "render.ck", all = std::to_string(passes);
    BatchProcess stopped({"--workers", "1", "--passes", all, "--checkpoint", checkpoint, "--exr",
                          parts / "average.exr", "--dir", parts.path.string()},
                         HeldInPass(2));
    ASSERT_TRUE(stopped.WaitForOutput(Held(2), RUN_LIMIT)) << stopped.Output();
    stopped.Signal(SIGTERM);
    const BatchEnding ending = stopped.Wait(RUN_LIMIT);
    ASSERT_TRUE(ending.exited) << stopped.Output();
    ASSERT_EQ(ending.exitCode, 128 + SIGTERM) << stopped.Output();
    Checkpoint saved;
    ASSERT_EQ(ReadCheckpoint(checkpoint.c_str(), saved), "");
    EXPECT_EQ(saved.passes, 2);
    EXPECT_NE(stopped.Output().find("after pass 2 of " + all), std::string::npos)
        << stopped.Output();
    // OpenEXR's magic number begins the average.
    const std::vector<uint8_t> exr = ReadFileBytes(parts / "average.exr");
    ASSERT_GT(exr.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(exr.begin(), exr.begin() + 4),
              (std::vector<uint8_t>{0x76, 0x2f, 0x31, 0x01}));

    // Without the hold's variable the test build is the program itself.
    BatchProcess resumed(
        {"--workers", "1", "--passes", all, "--resume", checkpoint, "--dir", parts.path.string()});
    ASSERT_EQ(resumed.Wait(RUN_LIMIT).exitCode, 0) << resumed.Output();
    BatchProcess uninterrupted({"--workers", "1", "--passes", all, "--dir", whole.path.string()});
    ASSERT_EQ(uninterrupted.Wait(RUN_LIMIT).exitCode, 0) << uninterrupted.Output();
    for (const std::string& name : KeptSnapshots(passes)) {
        if (std::stoi(name) <= 2) continue;
        const std::vector<uint8_t> one = ReadFileBytes(parts / name);
        ASSERT_EQ(one.size(), 54u + 786432u) << name;
        EXPECT_TRUE(one == ReadFileBytes(whole / name)) << name << " differs";
    }
}

}  // namespace
