// kirune-batch left rendering for a long time: its memory stays level, every
// snapshot is complete and decodes, and the picture is still the scene. The
// short form (300 passes) always runs; with KIRUNE_LONG=1 in the environment
// it runs 10000 passes, about 40 minutes, and checks snapshots 1 ... 8192.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/long_form.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/snapshot_names.h"
#include "tests/tools/batch_process.h"
#include "tests/tools/scene_properties.h"

namespace {

struct SoakPlan {
    int32_t passes;
    int32_t checkpoint;  // the pass at which the peak memory is first read
    bool measureMemory;  // false where a sanitizer's own bookkeeping grows
};

// AddressSanitizer slows a pass several times over and keeps freed memory in
// quarantine, so there the run is short and its memory is not judged; what
// it adds is its check of every snapshot written and of the teardown at exit,
// which the first three snapshots show as well as many more would.
// Under ThreadSanitizer the soak is not run (below): the pipeline tests
// already put the passes' threads under it, and a pass there costs seconds.
SoakPlan Plan() {
#if defined(__SANITIZE_ADDRESS__)
    return {4, 2, false};
#else
    // The checkpoint is a snapshot pass, where the log shows a line, after
    // the first few snapshots have had their buffers allocated and freed.
    return LongFormAsked() ? SoakPlan{10000, 256, true} : SoakPlan{300, 16, true};
#endif
}

TEST(Soak, MemoryStaysLevelAndEverySnapshotIsCompleteAndTheScene) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the passes' threads are checked by the pipeline tests; not soaked under "
                    "ThreadSanitizer";
#endif
    const SoakPlan plan = Plan();
    ScratchDirectory scratch;
    BatchProcess batch({"--passes", std::to_string(plan.passes), "--dir", scratch.path.string()});
    ASSERT_TRUE(batch.Started());

    const std::string checkpointLine = "pass " + std::to_string(plan.checkpoint) + " of ";
    // A generous two seconds a pass: the limit is there to end a hang.
    const auto limit = std::chrono::seconds(120 + 2 * plan.passes);
    ASSERT_TRUE(batch.WaitForOutput(checkpointLine, limit)) << batch.Output();
    const long atCheckpoint = batch.PeakRssKiB();
    const BatchEnding ending = batch.Wait(limit);

    ASSERT_FALSE(ending.timedOut) << batch.Output();
    ASSERT_TRUE(ending.exited) << "ended by signal " << ending.signal << "\n" << batch.Output();
    ASSERT_EQ(ending.exitCode, 0) << batch.Output();
    EXPECT_NE(batch.Output().find(std::to_string(plan.passes) + " passes in"), std::string::npos)
        << batch.Output();

    std::cout << "peak resident memory: " << atCheckpoint << " KiB at pass " << plan.checkpoint
              << ", " << ending.peakRssKiB << " KiB after pass " << plan.passes << "\n";
    if (plan.measureMemory) {
        // Read while it ran, so the number must include the static buffers (9 MiB).
        EXPECT_GT(atCheckpoint, 9 * 1024) << "not the program's memory";
        EXPECT_LT(ending.peakRssKiB - atCheckpoint, 1024) << "the peak grew by a megabyte or more";
    }

    ASSERT_EQ(scratch.Entries(), KeptSnapshots(plan.passes)) << "the snapshots and nothing else";
    for (const std::string& name : KeptSnapshots(plan.passes)) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::filesystem::file_size(scratch / name), 54u + 786432u);
        const std::vector<uint8_t> rgb =
            DecodeWithImageMagick(scratch / name, scratch / (name + ".rgb"));
        ASSERT_EQ(rgb.size(), 786432u) << "ImageMagick could not decode it";
        // One or two samples a pixel are too noisy to judge; from four on the
        // picture must show the scene.
        if (std::stoi(name) >= 4) ExpectTheScene(rgb);
    }
}

}  // namespace
