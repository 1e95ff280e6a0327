// kirune-batch's checkpoints as a user meets them: a render stopped and
// resumed gives the very files of one that never stopped, damaged or unfit
// checkpoints are refused and left alone, and renders of different seeds
// merge into one picture.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/long_form.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/snapshot_names.h"
#include "tests/tools/batch_process.h"
#include "tests/tools/checkpoint_bytes.h"
#include "tools/checkpoint_file.h"

namespace {

// The render stopped and resumed: a few passes across a power of two show
// any generator state or sum the checkpoint lost (under a sanitizer, where a
// pass costs many times more and the run is for the memory checks, a pass
// each side of the stop); KIRUNE_LONG=1 renders the hundreds of a real long
// render.
int64_t FirstPart() {
    return LongFormAsked() ? 100 : UNDER_SANITIZER ? 1 : 5;
}
int64_t Whole() {
    return LongFormAsked() ? 200 : UNDER_SANITIZER ? 2 : 12;
}

// A failed read is recorded but does not end the test, since gtest's ASSERT macros cannot be used
// in a function that returns a value. The caller then goes on with whatever the checkpoint holds.
Checkpoint Read(const std::string& file) {
    Checkpoint checkpoint;
    EXPECT_EQ(ReadCheckpoint(file.c_str(), checkpoint), "") << file;
    return checkpoint;
}

// Compares just the names given, so either directory may hold more. The ASSERT on the size leaves
// this helper at once but not the calling test.
void ExpectSameFiles(const ScratchDirectory& a, const ScratchDirectory& b,
                     const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::vector<uint8_t> one = ReadFileBytes(a / name);
        // Without the size check, two files cut equally short would pass as the same.
        ASSERT_EQ(one.size(), 54u + 786432u) << name;
        EXPECT_TRUE(one == ReadFileBytes(b / name)) << name << " differs";
    }
}

// A snapshot holds the sums averaged at double precision, rounded to float,
// clamped to [0, 1] and scaled by 255.9, rows bottom up, blue first.
void ExpectThePictureOfTheSums(const std::vector<uint8_t>& bmp, const std::vector<float>& sums,
                               int passes) {
    ASSERT_EQ(bmp.size(), 54u + 786432u);
    const double inverse = 1.0 / passes;
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            for (int c = 0; c < 3; ++c) {
                // The cast to float and back is part of the result: leaving it out could move a
                // value across a whole number in the scaling below and change the byte by one.
                const double average = static_cast<float>(inverse * sums[3 * (y * 512 + x) + c]);
                const double clamped = average > 1.0 ? 1.0 : (average < 0.0 ? 0.0 : average);
                // The cast cuts off the fraction: 1.0 gives 255.9 and so 255, 0.5 gives 127.95 and
                // so 127. A negative sum has been clamped to 0 before this, as a negative value
                // could not be converted to uint8_t.
                const uint8_t expected = static_cast<uint8_t>(clamped * 255.9);
                // The red of pixel 0, 0 is at 54 + 3 * (511 * 512) + 2 = 784952, in the last row
                // stored. Rows need no padding, as 1536 bytes is already a multiple of four.
                // ASSERT stops at the first wrong byte instead of reporting up to 786432 of them.
                ASSERT_EQ(bmp[54 + 3 * ((511 - y) * 512 + x) + (2 - c)], expected)
                    << "pixel " << x << ", " << y << " channel " << c;
            }
        }
    }
}

// The snapshot of a last pass that is no power of two is that pass's
// picture, as a scheduled one would be.
TEST(Checkpoint, TheLastPassSnapshotIsThePictureOfItsSums) {
    ScratchDirectory scratch;
    const BatchRun run = RunBatch({"--workers", "1", "--passes", "3", "--checkpoint",
                                   scratch / "render.ck", "--dir", scratch.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Checkpoint checkpoint = Read(scratch / "render.ck");
    ASSERT_EQ(checkpoint.passes, 3);
    ExpectThePictureOfTheSums(ReadFileBytes(scratch / "3.bmp"), checkpoint.sums, 3);
    // The power-of-two schedule goes on where it was: 4 is due next.
    EXPECT_EQ(checkpoint.snapshotExponent, 2);
}

TEST(Checkpoint, ResumedRenderGivesTheFilesOfOneThatNeverStopped) {
    ScratchDirectory parts, whole;
    const std::string checkpoint = parts / "render.ck";
    const int64_t firstPasses = FirstPart(), allPasses = Whole();
    const std::string first = std::to_string(firstPasses), all = std::to_string(allPasses);
    BatchRun run = RunBatch({"--workers", "1", "--passes", first, "--checkpoint", checkpoint,
                             "--dir", parts.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Read(checkpoint).passes, firstPasses);
    run = RunBatch(
        {"--workers", "1", "--passes", all, "--resume", checkpoint, "--dir", parts.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("pass " + all + " of " + all), std::string::npos) << run.output;
    EXPECT_EQ(Read(checkpoint).passes, allPasses) << "written back where it came from";
    run = RunBatch({"--workers", "1", "--passes", all, "--dir", whole.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::vector<std::string> after;  // the snapshots the resumed part wrote
    for (const std::string& name : KeptSnapshots(allPasses)) {
        if (std::stoll(name) > firstPasses) after.push_back(name);
    }
    ASSERT_FALSE(after.empty());
    ExpectSameFiles(parts, whole, after);
}

TEST(Checkpoint, AnotherSeedGivesAnotherPictureAndSeedZeroIsTheDefault) {
    ScratchDirectory plain, zero, one;
    ASSERT_EQ(RunBatch({"--workers", "1", "--passes", "1", "--dir", plain.path.string()}).exitCode,
              0);
    ASSERT_EQ(
        RunBatch({"--workers", "1", "--passes", "1", "--seed", "0", "--dir", zero.path.string()})
            .exitCode,
        0);
    ASSERT_EQ(RunBatch({"--workers", "1", "--passes", "1", "--seed=1", "--dir", one.path.string()})
                  .exitCode,
              0);
    EXPECT_TRUE(ReadFileBytes(plain / "1.bmp") == ReadFileBytes(zero / "1.bmp"));
    EXPECT_FALSE(ReadFileBytes(plain / "1.bmp") == ReadFileBytes(one / "1.bmp"));
}

// A checkpoint of two passes from seed 0, made once for the refusals. Under
// CTest, where each case is a process of its own, a fixture renders it once
// for all and names it in KIRUNE_GOOD_CHECKPOINT; run by hand, the first case
// renders it for the others.
const std::vector<uint8_t>& GoodCheckpoint() {
    static const std::vector<uint8_t> bytes = [] {
        if (const char* rendered = std::getenv("KIRUNE_GOOD_CHECKPOINT")) {
            std::vector<uint8_t> read = ReadFileBytes(rendered);
            EXPECT_FALSE(read.empty()) << "no checkpoint in " << rendered;
            return read;
        }
        ScratchDirectory scratch;
        const BatchRun run = RunBatch({"--workers", "1", "--passes", "2", "--checkpoint",
                                       scratch / "good.ck", "--dir", scratch.path.string()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return ReadFileBytes(scratch / "good.ck");
    }();
    return bytes;
}

// Serves both the resume and the merge suites. The merge suite leaves passes empty, and in both
// the reason need only be the start of what the message says.
struct Refusal {
    const char* name;
    void (*damage)(std::vector<uint8_t>& bytes);
    const char* passes;  // what --passes asks for
    const char* reason;  // what the message says after "the checkpoint 'FILE' "
};

class RefusedCheckpoint : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedCheckpoint, EndsWithStatus2AndLeavesTheFileAsItWas) {
    const Refusal& c = GetParam();
    std::vector<uint8_t> bytes = GoodCheckpoint();
    ASSERT_FALSE(bytes.empty());
    c.damage(bytes);
    ScratchDirectory scratch;
    const std::string file = scratch / "render.ck";
    WriteFileBytes(file, bytes);

    const BatchRun run = RunBatch(
        {"--workers", "1", "--passes", c.passes, "--resume", file, "--dir", scratch / "out"});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("kirune-batch: the checkpoint '" + file + "' " + c.reason),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(ReadFileBytes(file) == bytes) << "the checkpoint was changed";
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"render.ck"}) << "nothing rendered";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCheckpoint,
    ::testing::Values(
        Refusal{"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }, "8",
                "is truncated: 1574140 bytes of the 3148280 bytes it should have"},
        Refusal{"corrupt", [](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 4; }, "8",
                "is corrupt: its checksum does not match its content"},
        Refusal{"another_version",
                [](std::vector<uint8_t>& b) {
                    PutU32At(b, 8, 7);
                    Reseal(b);
                },
                "8", "is of version 7; this program reads versions 1 to 2"},
        Refusal{"another_image_size",
                [](std::vector<uint8_t>& b) {
                    PutU32At(b, 16, 1024);
                    Reseal(b);
                },
                "8", "is of a 512 x 1024 image; this program renders 512 x 512"},
        Refusal{"already_past_the_passes", [](std::vector<uint8_t>&) {}, "1",
                "already holds 2 passes; --passes is the total to reach and must be more"},
        Refusal{"already_at_the_passes", [](std::vector<uint8_t>&) {}, "2",
                "already holds 2 passes; --passes is the total to reach and must be more"},
        Refusal{"merged",
                [](std::vector<uint8_t>& b) {
                    PutU32At(b, 32, 0);  // as a merge writes it: no generator
                    Reseal(b);
                },
                "8", "was merged from several renders"},
        // Resumed, it would save 3.bmp as well as 4.bmp.
        Refusal{"snapshot_exponent_behind_its_passes",
                [](std::vector<uint8_t>& b) {
                    PutU32At(b, 24, 1);
                    Reseal(b);
                },
                "8", "is corrupt: its snapshot exponent is 1; after 2 passes it is 2"},
        Refusal{"more_passes_than_the_counter_holds",
                [](std::vector<uint8_t>& b) {
                    PutU32At(b, 20, 16777217);
                    PutU32At(b, 24, 25);
                    Reseal(b);
                },
                "8",
                "is corrupt: it holds 16777217 passes, more than the 16777216 a picture can "
                "count"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(Checkpoint, AMissingOneIsRefusedWithTheSystemsReason) {
    ScratchDirectory scratch;
    const std::string file = scratch / "absent.ck";
    const BatchRun run = RunBatch({"--passes", "4", "--resume", file});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    const std::string message = "the checkpoint '" + file + "' cannot be read: ";
    EXPECT_NE(run.output.find(message + "No such file or directory"), std::string::npos)
        << run.output;
}

// The merged picture is the average of every sample of both renders: the
// sums added, the passes added, tone-mapped as a render's preview is.
TEST(Merge, AddsTheRendersOfTwoSeedsIntoOnePicture) {
    ScratchDirectory scratch;
    for (const char* seed : {"0", "1"}) {
        const BatchRun run =
            RunBatch({"--workers", "1", "--passes", "2", "--seed", seed, "--checkpoint",
                      scratch / (std::string("seed") + seed + ".ck"), "--dir",
                      scratch / (std::string("seed") + seed)});
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    const BatchRun run = RunBatch({"merge", "--out", scratch / "merged.ck", "--dir",
                                   scratch / "merged", scratch / "seed0.ck", scratch / "seed1.ck"});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const Checkpoint a = Read(scratch / "seed0.ck");
    const Checkpoint b = Read(scratch / "seed1.ck");
    const Checkpoint merged = Read(scratch / "merged.ck");
    EXPECT_EQ(merged.passes, 4);
    EXPECT_EQ(merged.seeds, (std::vector<uint32_t>{0, 1}));
    EXPECT_FALSE(merged.hasGenerator);
    ASSERT_EQ(merged.sums.size(), a.sums.size());
    for (size_t i = 0; i < merged.sums.size(); ++i) {
        ASSERT_EQ(merged.sums[i], a.sums[i] + b.sums[i]) << "sum " << i;
    }

    ASSERT_EQ(EntriesOf(scratch.path / "merged"), std::set<std::string>{"4.bmp"});
    ExpectThePictureOfTheSums(ReadFileBytes(scratch / "merged/4.bmp"), merged.sums, 4);
    EXPECT_NE(run.output.find("snapshot " + (scratch / "merged") + "/4.bmp"), std::string::npos)
        << run.output;
}

TEST(Merge, RefusesTwoRendersOfTheSameSeed) {
    ScratchDirectory scratch;
    const std::string file = scratch / "a.ck", copy = scratch / "b.ck";
    WriteFileBytes(file, GoodCheckpoint());
    WriteFileBytes(copy, GoodCheckpoint());
    const BatchRun run = RunBatch({"merge", "--out", scratch / "merged.ck", file, copy});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("'" + file + "' and '" + copy + "' were both rendered from seed 0"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(scratch.Entries(), (std::set<std::string>{"a.ck", "b.ck"}));
}

// The second input damaged, or of another version or image size: refused,
// named, and nothing written.
class MergeOfAnUnfitInput : public ::testing::TestWithParam<Refusal> {};

TEST_P(MergeOfAnUnfitInput, IsRefusedAndNamesIt) {
    ScratchDirectory scratch;
    std::vector<uint8_t> unfit = GoodCheckpoint();
    ASSERT_FALSE(unfit.empty());
    // Another seed (after the header and the kind of words and scene), so
    // only the damage stands in the way.
    PutU32At(unfit, 40 + 4 * 624 + 8, 9);
    Reseal(unfit);
    GetParam().damage(unfit);
    WriteFileBytes(scratch / "good.ck", GoodCheckpoint());
    WriteFileBytes(scratch / "unfit.ck", unfit);
    const BatchRun run = RunBatch(
        {"merge", "--out", scratch / "merged.ck", scratch / "good.ck", scratch / "unfit.ck"});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("kirune-batch merge: the checkpoint '" + (scratch / "unfit.ck") +
                              "' " + GetParam().reason),
              std::string::npos)
        << run.output;
    EXPECT_EQ(scratch.Entries(), (std::set<std::string>{"good.ck", "unfit.ck"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeOfAnUnfitInput,
    ::testing::Values(Refusal{"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); },
                              "", "is truncated"},
                      Refusal{"another_version",
                              [](std::vector<uint8_t>& b) {
                                  PutU32At(b, 8, 3);
                                  Reseal(b);
                              },
                              "", "is of version 3; this program reads versions 1 to 2"},
                      Refusal{"another_image_size",
                              [](std::vector<uint8_t>& b) {
                                  PutU32At(b, 12, 640);
                                  Reseal(b);
                              },
                              "", "is of a 640 x 512 image; this program renders 512 x 512"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A merge command line refused before any checkpoint is read: it names its
// own cause and writes nothing, not even over one of the inputs.
struct MergeRefusal {
    const char* name;
    std::vector<std::string> args;  // after "merge", in a directory of a.ck, b.ck and c.ck
    const char* message;            // what follows "kirune-batch merge: "
};

class RefusedMergeCommandLine : public ::testing::TestWithParam<MergeRefusal> {};

TEST_P(RefusedMergeCommandLine, EndsWithStatus2AndWritesNothing) {
    ScratchDirectory scratch;
    // Three renders of different seeds, so a command line taken wrongly
    // would find something to merge.
    std::vector<std::vector<uint8_t> > inputs(3, GoodCheckpoint());
    ASSERT_FALSE(inputs[0].empty());
    for (uint32_t k = 1; k < 3; ++k) {
        PutU32At(inputs[k], 40 + 4 * 624, 8 + k);
        Reseal(inputs[k]);
    }
    const std::vector<std::string> names = {"a.ck", "b.ck", "c.ck"};
    for (size_t k = 0; k < 3; ++k) WriteFileBytes(scratch / names[k], inputs[k]);

    std::vector<std::string> args = GetParam().args;
    args.insert(args.begin(), "merge");
    const CurrentDirectory inScratch{scratch.path};
    const BatchRun run = RunBatch(args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_EQ(run.output, std::string("kirune-batch merge: ") + GetParam().message +
                              "\nTry 'kirune-batch merge --help'.\n");
    EXPECT_EQ(scratch.Entries(), (std::set<std::string>{"a.ck", "b.ck", "c.ck"}));
    for (size_t k = 0; k < 3; ++k)
        EXPECT_TRUE(ReadFileBytes(scratch / names[k]) == inputs[k]) << names[k] << " was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedMergeCommandLine,
    ::testing::Values(MergeRefusal{"without_out", {"a.ck", "b.ck"}, "--out is required"},
                      MergeRefusal{"one_input",
                                   {"--out", "m.ck", "a.ck"},
                                   "two checkpoints or more are needed to merge"},
                      MergeRefusal{"format_gif",
                                   {"--out", "m.ck", "--format", "gif", "a.ck", "b.ck"},
                                   "--format: must be bmp or png, not 'gif'"},
                      MergeRefusal{"unknown_option",
                                   {"--out", "m.ck", "--fast", "a.ck", "b.ck"},
                                   "The following argument was not expected: --fast"},
                      MergeRefusal{"out_repeated",
                                   {"--out", "m.ck", "a.ck", "b.ck", "--out", "n.ck"},
                                   "--out is given more than once"},
                      MergeRefusal{"out_equals_nothing",
                                   {"--out=", "a.ck", "b.ck", "c.ck"},
                                   "--out needs a value"},
                      MergeRefusal{"dir_equals_nothing",
                                   {"--out", "m.ck", "--dir=", "a.ck", "b.ck", "c.ck"},
                                   "--dir needs a value"}),
    [](const ::testing::TestParamInfo<MergeRefusal>& info) {
        return std::string(info.param.name);
    });

}  // namespace
