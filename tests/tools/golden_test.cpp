// The one-worker picture, guarded bit for bit: kirune-batch --workers 1
// must write exactly the snapshots it wrote when these sums were taken.
//
// How the sums were made: commit c06379d, release build, on Linux (glibc's
// sine and cosine), `kirune-batch --passes 8 --workers 1`, then
// `sha256sum 1.bmp 2.bmp 4.bmp 8.bmp`. One worker consumes the generator's
// words in one fixed order, so every later build must reproduce them; a
// change that moves a single bit of a single sample changes a sum.
// sha256sum (coreutils) is the hash, so no code of ours is the oracle.

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "simd/simd_path.h"
#include "tests/support/long_form.h"
#include "tests/support/scratch_directory.h"
#include "tests/tools/batch_process.h"

namespace {

struct GoldenSnapshot {
    const char* name;
    const char* sha256;
};

constexpr GoldenSnapshot GOLDEN[] = {
    {"1.bmp", "7b5c4f622a79959ad8708b0bafac170d74cd70ff9b6ea54cae5916192538be4f"},
    {"2.bmp", "d28b8e605d5ab6c332b8e101c1cc88d51a40ad9d9cbcd8fb0e4bd0efa158ea49"},
    {"4.bmp", "ba070346d6e7f0abe9bc9fddb97d1879b768a497e6a12b4c5b23d9002be5a8a0"},
    {"8.bmp", "9d42e9ab83a5963441cc4db83466a63259179bd6ca075f04864422720d0838e3"},
};

std::string Sha256Of(const std::string& path) {
    const std::string command = "sha256sum '" + path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    char digest[65] = {};
    const bool read = std::fscanf(pipe, "%64s", digest) == 1;
    const int status = pclose(pipe);
    if (!read || status != 0) return "sha256sum failed";
    return digest;
}

// The nearest-surface path to force (KIRUNE_SIMD), or "" for the one the
// processor would choose. Every path must give the same bytes.
class GoldenSnapshots : public testing::TestWithParam<std::string> {};

TEST_P(GoldenSnapshots, OneWorkerWritesTheSameBytesAsEver) {
#ifdef _WIN32
    GTEST_SKIP() << "the sums are of the Linux build's files and are not yet checked on Windows "
                    "(one_worker_identity_test holds this build to its own bytes, the "
                    "cross-platform test to the Linux picture)";
#endif
    for (const SimdPath path : SIMD_PATHS) {
        if (GetParam() == SimdPathName(path) && !SimdPathAvailable(path))
            GTEST_SKIP() << GetParam() << " is not available on this build or processor";
    }
    ScratchDirectory dir;
    BatchEnvironment environment;
    if (!GetParam().empty()) environment.variables.push_back({"KIRUNE_SIMD", GetParam()});
    // Under a sanitizer, whose every pass costs many times more, the first
    // snapshot: its run is for the memory checks on each path, which a
    // second pass of the same code would only repeat.
    const size_t snapshots = UNDER_SANITIZER ? 1 : std::size(GOLDEN);
    const std::string passes = std::to_string(1 << (snapshots - 1));
    BatchProcess batch({"--passes", passes, "--workers", "1", "--dir", dir.path.string()},
                       environment);
    const BatchEnding ending = batch.Wait(std::chrono::seconds(600));
    ASSERT_TRUE(ending.exited) << batch.Output();
    ASSERT_EQ(ending.exitCode, 0) << batch.Output();
    for (size_t k = 0; k < snapshots; ++k) {
        EXPECT_EQ(Sha256Of(dir / GOLDEN[k].name), GOLDEN[k].sha256) << GOLDEN[k].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, GoldenSnapshots,
                         testing::Values(std::string(), "scalar", "sse2", "avx2", "avx512"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param.empty() ? std::string("chosen") : info.param;
                         });

// An unknown value forces nothing: the run says so once, on one line, and
// goes on with the path the processor would choose.
TEST(GoldenSnapshotsSetting, UnknownPathIsNamedOnceAndIgnored) {
    ScratchDirectory dir;
    BatchEnvironment environment;
    environment.variables.push_back({"KIRUNE_SIMD", "avx3"});
    BatchProcess batch({"--passes", "1", "--workers", "1", "--dir", dir.path.string()},
                       environment);
    const BatchEnding ending = batch.Wait(std::chrono::seconds(600));
    ASSERT_TRUE(ending.exited) << batch.Output();
    ASSERT_EQ(ending.exitCode, 0) << batch.Output();
    const std::string& output = batch.Output();
    const std::string line = "KIRUNE_SIMD=avx3: not one of scalar, sse2, avx2, avx512; using ";
    const size_t at = output.find(line);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find(line, at + 1), std::string::npos) << "said more than once: " << output;
#ifndef _WIN32  // the sums are of the Linux build's files
    EXPECT_EQ(Sha256Of(dir / GOLDEN[0].name), GOLDEN[0].sha256);
#endif
}

}  // namespace
