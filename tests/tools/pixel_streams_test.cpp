// kirune-batch with per-pixel streams as a user meets them: the same seed
// and passes give the same files whatever the workers and the SIMD path, a
// render resumed by other workers gives the files of one that never stopped,
// a merge writes the same bytes whatever the order of its inputs, and a
// resume keeps to the random words and the scene it began with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simd/simd_path.h"
#include "tests/support/long_form.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/snapshot_names.h"
#include "tests/tools/batch_process.h"
#include "tests/tools/checkpoint_bytes.h"
#include "tools/checkpoint_file.h"

// Named: the test files of one executable are compiled as one.
namespace pixel_streams_test {
namespace {

// Enough passes for the snapshots 1, 2 and 4.
constexpr int64_t PASSES = 4;

// The files' bytes are the release build's to check: under a sanitizer a
// one-worker pass costs seconds, and the per-pixel paths' memory is checked
// by the tracer's own tests (tests/transport/packet_tracer_pixel_test.cpp).
constexpr const char* BYTES_IN_RELEASE =
    "bytes, checked by the release build; the per-pixel paths' memory is checked by the "
    "tracer's tests";

std::vector<std::string> Snapshots(int64_t passes) {
    const std::set<std::string> kept = KeptSnapshots(passes);
    return {kept.begin(), kept.end()};
}

void ExpectSameFiles(const ScratchDirectory& a, const ScratchDirectory& b,
                     const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::vector<uint8_t> one = ReadFileBytes(a / name);
        ASSERT_FALSE(one.empty()) << name;
        EXPECT_TRUE(one == ReadFileBytes(b / name)) << name << " differs";
    }
}

BatchRun Render(const ScratchDirectory& dir, std::vector<std::string> args,
                const std::string& simd = "") {
    BatchEnvironment environment;
    if (!simd.empty()) environment.variables.push_back({"KIRUNE_SIMD", simd});
    args.insert(args.end(), {"--dir", dir.path.string()});
    return RunBatch(args, environment);
}

struct Workers {
    const char* name;
    std::vector<std::string> args;
    const char* simd;  // KIRUNE_SIMD, or "" for the processor's best
};

const Workers WORKERS[] = {
    {"two", {"--rng", "pixel", "--workers", "2"}, ""},
    // Three and more take per-pixel streams unasked, on small tiles.
    {"three unasked, scalar", {"--workers", "3"}, "scalar"},
    {"all, sse2", {"--workers", "all"}, "sse2"},
    {"two, avx2", {"--rng", "pixel", "--workers", "2"}, "avx2"},
    {"all, avx512", {"--rng=pixel", "--workers", "all"}, "avx512"},
};

bool Available(const std::string& simd) {
    for (const SimdPath path : SIMD_PATHS) {
        if (simd == SimdPathName(path)) return SimdPathAvailable(path);
    }
    return true;
}

// One worker's files against each case's, one worker rendered once for all.
TEST(PixelStreams, EveryWorkerCountAndPathWritesTheFilesOfOneWorker) {
    if (UNDER_SANITIZER) GTEST_SKIP() << BYTES_IN_RELEASE;
    const std::string passes = std::to_string(PASSES);
    ScratchDirectory one;
    const BatchRun reference =
        Render(one, {"--rng", "pixel", "--workers", "1", "--passes", passes});
    ASSERT_EQ(reference.exitCode, 0) << reference.output;
    int compared = 0;
    for (const Workers& c : WORKERS) {
        if (!Available(c.simd)) continue;  // the path's identity tests say so
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--passes", passes});
        const BatchRun run = Render(dir, args, c.simd);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ExpectSameFiles(one, dir, Snapshots(PASSES));
        ++compared;
    }
    EXPECT_GE(compared, 2) << "every processor has its best path and the scalar one";
}

TEST(PixelStreams, AnotherSeedGivesAnotherPicture) {
    ScratchDirectory dir;
    const BatchRun run = Render(dir, {"--workers", "all", "--seed", "1", "--passes", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ScratchDirectory zero;
    ASSERT_EQ(Render(zero, {"--workers", "all", "--passes", "1"}).exitCode, 0);
    EXPECT_FALSE(ReadFileBytes(zero / "1.bmp") == ReadFileBytes(dir / "1.bmp"));
}

// Stopped after the first part by all workers, resumed by three: the files
// of a render of two workers that never stopped, every snapshot after the
// first part (across a power of two), the OpenEXR picture and the
// checkpoint itself.
TEST(PixelStreams, AResumeByOtherWorkersGivesTheFilesOfOneThatNeverStopped) {
    if (UNDER_SANITIZER) GTEST_SKIP() << BYTES_IN_RELEASE;
    const std::string first = "3", all = "8";
    ScratchDirectory parts, whole;
    const std::string checkpoint = parts / "render.ck";
#ifdef _WIN32
    const std::vector<std::string> exrParts, exrWhole;  // no OpenEXR library on Windows
#else
    const std::vector<std::string> exrParts = {"--exr", parts / "last.exr"};
    const std::vector<std::string> exrWhole = {"--exr", whole / "last.exr"};
#endif
    BatchRun run = Render(
        parts, {"--workers", "all", "--seed", "11", "--passes", first, "--checkpoint", checkpoint});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> args = {"--workers", "3", "--passes", all, "--resume", checkpoint};
    args.insert(args.end(), exrParts.begin(), exrParts.end());
    run = Render(parts, args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    args = {"--workers", "2",        "--rng", "pixel",        "--seed",
            "11",        "--passes", all,     "--checkpoint", whole / "render.ck"};
    args.insert(args.end(), exrWhole.begin(), exrWhole.end());
    run = Render(whole, args);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::vector<std::string> after = {"render.ck"};
    if (!exrParts.empty()) after.push_back("last.exr");
    for (const std::string& name : Snapshots(std::stoll(all))) {
        if (std::stoll(name) > std::stoll(first)) after.push_back(name);
    }
    ExpectSameFiles(parts, whole, after);
}

// Three renders merged in two orders: float sums depend on the order they
// are added in, so only a merge that fixes its own order writes the same
// bytes both times.
TEST(PixelStreams, AMergeWritesTheSameBytesInAnyOrderOfItsInputs) {
    if (UNDER_SANITIZER) GTEST_SKIP() << BYTES_IN_RELEASE;
    ScratchDirectory renders, forward, backward;
    std::vector<std::string> inputs;
    for (const char* seed : {"21", "5", "13"}) {
        inputs.push_back(renders / (std::string(seed) + ".ck"));
        const BatchRun run = Render(renders, {"--workers", "all", "--seed", seed, "--passes", "2",
                                              "--checkpoint", inputs.back()});
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    BatchRun run = RunBatch({"merge", "--out", forward / "merged.ck", inputs[0], inputs[1],
                             inputs[2], "--dir", forward.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = RunBatch({"merge", "--out", backward / "merged.ck", inputs[2], inputs[0], inputs[1],
                    "--dir", backward.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ExpectSameFiles(forward, backward, {"merged.ck", "6.bmp"});
    Checkpoint merged;
    ASSERT_EQ(ReadCheckpoint((forward / "merged.ck").c_str(), merged), "");
    EXPECT_EQ(merged.randomMode, RANDOM_PIXEL);
    EXPECT_EQ(merged.seeds, (std::vector<uint32_t>{5, 13, 21})) << "in the order added";
}

struct Refusal {
    const char* name;
    const char* rng;    // what the render that made the checkpoint took
    bool otherScene;    // its scene's check changed, the checksum made right
    const char* asked;  // --rng on the resume, or ""
    const char* reason;
};

class RefusedResume : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedResume, EndsWithStatus2AndLeavesTheFileAsItWas) {
    const Refusal& c = GetParam();
    ScratchDirectory scratch;
    const std::string file = scratch / "render.ck";
    BatchRun run =
        Render(scratch, {"--workers", "2", "--rng", c.rng, "--passes", "1", "--checkpoint", file});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<uint8_t> bytes = ReadFileBytes(file);
    if (c.otherScene) {
        PutU32At(bytes, 2540, 12345);
        Reseal(bytes);
        WriteFileBytes(file, bytes);
    }
    std::vector<std::string> args = {"--workers", "2", "--passes", "2", "--resume", file};
    if (c.asked[0] != '\0') args.insert(args.end(), {"--rng", c.asked});
    run = Render(scratch, args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("kirune-batch: the checkpoint '" + file + "' " + c.reason),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(ReadFileBytes(file) == bytes) << "the checkpoint was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedResume,
    ::testing::Values(
        Refusal{"pixel_resumed_as_shared", "pixel", false, "shared",
                "was rendered with --rng pixel, and a render goes on with the random words it "
                "began with; leave out --rng shared"},
        Refusal{"shared_resumed_as_pixel", "shared", false, "pixel",
                "was rendered with --rng shared"},
        Refusal{"another_scene", "pixel", true, "",
                "is of another scene than this program renders"}),
    [](const auto& info) { return std::string(info.param.name); });

// A checkpoint of the first version, written before there were per-pixel
// streams: the same fields without the kind of words and the scene. It
// still resumes, by the shared generator, to the files of a render that
// never stopped.
TEST(PixelStreams, AVersion1CheckpointResumesAsBefore) {
    if (UNDER_SANITIZER) GTEST_SKIP() << BYTES_IN_RELEASE;
    ScratchDirectory parts, whole;
    const std::string file = parts / "render.ck";
    BatchRun run = Render(parts, {"--workers", "1", "--passes", "2", "--checkpoint", file});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<uint8_t> bytes = ReadFileBytes(file);
    constexpr size_t VERSION_1_HEADER = 40 + 4 * 624;
    bytes.erase(bytes.begin() + VERSION_1_HEADER, bytes.begin() + VERSION_1_HEADER + 8);
    PutU32At(bytes, 8, 1);
    Reseal(bytes);
    WriteFileBytes(file, bytes);
    run = Render(parts, {"--workers", "1", "--passes", "4", "--resume", file});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = Render(whole, {"--workers", "1", "--passes", "4"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ExpectSameFiles(parts, whole, {"4.bmp"});
    Checkpoint resumed;
    ASSERT_EQ(ReadCheckpoint(file.c_str(), resumed), "");
    EXPECT_EQ(resumed.passes, 4) << "written back, in this version";
}

}  // namespace
}  // namespace pixel_streams_test
