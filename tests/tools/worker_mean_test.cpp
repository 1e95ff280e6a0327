// With more than one worker, which words of the generator go to which pixel
// depends on the threads, and the picture is a different draw of the same
// estimator: its 64-pass mean must agree with the one-worker mean within the
// noise of the two. Both snapshots are decoded by ImageMagick; for each
// block of 16 x 16 pixels and for the whole picture, the mean difference of
// the two is held to six standard errors of that difference, the error
// estimated from the pixels' own differences (the pixels of a run are
// independent samples, so under agreement every difference has mean 0).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/long_form.h"
#include "tests/support/scratch_directory.h"
#include "tests/tools/batch_process.h"
#include "tests/tools/scene_properties.h"

namespace {

constexpr int BLOCK = 16;
constexpr double MOST_STANDARD_ERRORS = 6.0;

// Under a sanitizer, where a pass costs many times more, 4 passes, the
// fewest that show the scene: the noise is larger and the test less keen,
// but the workers' memory is checked. (Over renders of 4 and of 8 passes
// alike, the largest difference seen was under 5 standard errors.)
constexpr int PASSES = UNDER_SANITIZER ? 4 : 64;

std::vector<uint8_t> MeanOfThePasses(const std::string& workers) {
    ScratchDirectory dir;
    const std::string passes = std::to_string(PASSES);
    BatchProcess batch({"--passes", passes, "--workers", workers, "--dir", dir.path.string()});
    const BatchEnding ending = batch.Wait(std::chrono::seconds(600));
    EXPECT_TRUE(ending.exited && ending.exitCode == 0) << batch.Output();
    return DecodeWithImageMagick(dir / (passes + ".bmp"), dir / (passes + ".rgb"));
}

// One worker's render is the same bytes on every run. Under CTest a fixture
// renders it once for all the cases, each of which runs in a process of its
// own, and names its directory in KIRUNE_ONE_WORKER_REFERENCE; run by hand,
// the first case renders it for the others. It is taken inside a case, not
// in SetUpTestSuite: a failure there would skip the cases, which CTest counts
// as no failure.
const std::vector<uint8_t>& OneWorkersMean() {
    static const std::vector<uint8_t> mean = [] {
        const char* rendered = std::getenv("KIRUNE_ONE_WORKER_REFERENCE");
        if (rendered == nullptr) return MeanOfThePasses("1");
        const std::string name = std::to_string(PASSES) + ".bmp";
        const std::filesystem::path snapshot = std::filesystem::path(rendered) / name;
        ScratchDirectory dir;
        std::vector<uint8_t> rgb = DecodeWithImageMagick(snapshot, dir / (name + ".rgb"));
        EXPECT_FALSE(rgb.empty()) << "no one-worker reference in " << snapshot;
        return rgb;
    }();
    return mean;
}

struct Difference {
    double mean = 0.0;
    double standardError = 0.0;
};

// The mean of a - b over a region's pixels of one channel, and its standard
// error.
Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int channel,
                   int x0, int x1, int y0, int y1) {
    double sum = 0.0, squares = 0.0;
    const int n = (x1 - x0) * (y1 - y0);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const size_t i = (static_cast<size_t>(y) * 512 + x) * 3 + channel;
            const double d = static_cast<double>(a[i]) - b[i];
            sum += d;
            squares += d * d;
        }
    }
    const double mean = sum / n;
    const double variance = (squares - n * mean * mean) / (n - 1);
    return {mean, std::sqrt(variance / n)};
}

class ManyWorkers : public ::testing::TestWithParam<const char*> {};

TEST_P(ManyWorkers, MeanAgreesWithOneWorkersWithinTheNoise) {
    const std::vector<uint8_t>& one = OneWorkersMean();
    ASSERT_EQ(one.size(), 786432u);
    const std::vector<uint8_t> many = MeanOfThePasses(GetParam());
    ASSERT_EQ(many.size(), 786432u);
    ExpectTheScene(many);
    // Different draws: had the runs given the pixels the same words, the
    // comparison would say nothing.
    EXPECT_NE(one, many);

    const char* channels[3] = {"red", "green", "blue"};
    for (int c = 0; c < 3; ++c) {
        const Difference whole = Compare(one, many, c, 0, 512, 0, 512);
        EXPECT_LE(std::fabs(whole.mean), MOST_STANDARD_ERRORS * whole.standardError)
            << channels[c] << " over the whole picture";
        for (int y = 0; y < 512; y += BLOCK) {
            for (int x = 0; x < 512; x += BLOCK) {
                const Difference block = Compare(one, many, c, x, x + BLOCK, y, y + BLOCK);
                // A block saturated in both (the lamp) has no noise to compare.
                if (block.standardError == 0.0 && block.mean == 0.0) continue;
                EXPECT_LE(std::fabs(block.mean), MOST_STANDARD_ERRORS * block.standardError)
                    << channels[c] << " in the block at (" << x << ", " << y << ")";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ManyWorkers, ::testing::Values("2", "6"),
                         [](const auto& info) { return std::string(info.param) + "_workers"; });

}  // namespace
