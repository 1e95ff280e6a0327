// The one-worker picture within one platform: the same passes give the same
// files byte for byte, run after run and whichever nearest-surface path the
// processor takes. (On Linux the golden sums guard the same bytes; they are
// not checked on Windows yet, so there the runs are held to each other, and
// to the reference path, instead.)

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "simd/simd_path.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/snapshot_names.h"
#include "tests/tools/batch_process.h"

namespace {

constexpr const char* PASSES = "8";

// Runs kirune-batch --workers 1 into dir, with KIRUNE_SIMD set unless path is empty.
void Render(const ScratchDirectory& dir, const std::string& path) {
    BatchEnvironment environment;
    if (!path.empty()) environment.variables.push_back({"KIRUNE_SIMD", path});
    BatchProcess batch({"--passes", PASSES, "--workers", "1", "--dir", dir.path.string()},
                       environment);
    const BatchEnding ending = batch.Wait(std::chrono::seconds(600));
    ASSERT_FALSE(ending.timedOut) << batch.Output();
    ASSERT_EQ(ending.exitCode, 0) << batch.Output();
    ASSERT_EQ(dir.Entries(), SnapshotsUpTo(8));
}

void ExpectSameFiles(const ScratchDirectory& a, const ScratchDirectory& b) {
    for (const std::string& name : SnapshotsUpTo(8)) {
        const std::vector<uint8_t> one = ReadFileBytes(a / name);
        ASSERT_EQ(one.size(), 54u + 786432u) << name;
        EXPECT_TRUE(one == ReadFileBytes(b / name)) << name << " differs";
    }
}

TEST(OneWorker, TwoRunsWriteTheSameBytes) {
    ScratchDirectory first, second;
    Render(first, "");
    Render(second, "");
    ExpectSameFiles(first, second);
}

// The scalar reference, rendered once for all the paths a process tests, on
// first use inside a case: a failure in SetUpTestSuite would skip the cases
// instead of failing them.
const ScratchDirectory& ScalarReference() {
    static ScratchDirectory reference;
    static bool rendered = false;
    if (!rendered) {
        rendered = true;
        Render(reference, SimdPathName(SIMD_SCALAR));
    }
    return reference;
}

class OneWorkerPath : public ::testing::TestWithParam<SimdPath> {};

TEST_P(OneWorkerPath, WritesTheSameBytesAsTheScalarReference) {
    if (!SimdPathAvailable(GetParam()))
        GTEST_SKIP() << SimdPathName(GetParam()) << " is not available on this build or processor";
    ScratchDirectory forced;
    Render(forced, SimdPathName(GetParam()));
    ExpectSameFiles(ScalarReference(), forced);
}

INSTANTIATE_TEST_SUITE_P(Paths, OneWorkerPath, ::testing::Values(SIMD_SSE2, SIMD_AVX2, SIMD_AVX512),
                         [](const ::testing::TestParamInfo<SimdPath>& info) {
                             return std::string(SimdPathName(info.param));
                         });

}  // namespace
