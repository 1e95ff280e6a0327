// kirune-batch as a user runs it: the built program, started from the test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/file_permission_override.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/snapshot_names.h"
#include "tests/tools/batch_process.h"
#include "tests/tools/scene_properties.h"

namespace {

struct RunResult {
    int exitCode = -1;   // 128 + signal when ended by one
    std::string output;  // stdout and stderr together
};

struct RunOptions {
    std::string workingDirectory;
    bool dropOverride = false;  // without the capabilities that pass over file permissions
    rlim_t fileSizeLimit = 0;   // 0: none
    bool terminal = false;      // stdout and stderr on a pseudo-terminal
    rlim_t cpuSeconds = 0;      // 0: no limit; a run that should stop at once gets one
};

constexpr int CANNOT_DROP_OVERRIDE = 125;

[[noreturn]] void ExecBatchWith(const std::vector<std::string>& args, const RunOptions& options) {
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
        _exit(126);
    if (options.dropOverride && !DropFilePermissionOverride()) _exit(CANNOT_DROP_OVERRIDE);
    if (options.fileSizeLimit != 0) {
        // Under the limit a write raises SIGXFSZ, which ends the program
        // unless it ignores the signal itself; that is what the test wants
        // to see. An ignored signal stays ignored across exec, so the child
        // starts from the default whatever the test runner set.
        std::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.cpuSeconds != 0) {
        const struct rlimit limit = {options.cpuSeconds, options.cpuSeconds};
        setrlimit(RLIMIT_CPU, &limit);
    }
    ExecBatch(args);
}

RunResult RunBatch(const std::vector<std::string>& args, const RunOptions& options = {}) {
    std::fflush(nullptr);
    int readEnd = -1;
    pid_t child = -1;
    if (options.terminal) {
        child = forkpty(&readEnd, nullptr, nullptr, nullptr);
        if (child == 0) ExecBatchWith(args, options);
    } else {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return {};
        child = fork();
        if (child == 0) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            dup2(pipeEnds[1], STDERR_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            ExecBatchWith(args, options);
        }
        close(pipeEnds[1]);
        readEnd = pipeEnds[0];
    }
    RunResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(readEnd, buffer, sizeof buffer);
        if (n > 0) {
            result.output.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // end of output (a pseudo-terminal says EIO once the child has gone)
        }
    }
    close(readEnd);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Under ThreadSanitizer a pass costs many times more; four passes already
// show the scene clearly enough for every check below.
// The repeated runs take one pass there instead of two.
#if defined(__SANITIZE_THREAD__)
constexpr int32_t SCENE_PASSES = 4;
constexpr int32_t REPEAT_PASSES = 1;
#else
constexpr int32_t SCENE_PASSES = 16;
constexpr int32_t REPEAT_PASSES = 2;
#endif

TEST(KiruneBatch, RendersTheSceneIntoTheSnapshots) {
    ScratchDirectory scratch;
    const RunResult run =
        RunBatch({"--passes", std::to_string(SCENE_PASSES), "--dir", scratch.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(scratch.Entries(), SnapshotsUpTo(SCENE_PASSES));

    const std::string last = std::to_string(SCENE_PASSES) + ".bmp";
    EXPECT_EQ(std::filesystem::file_size(scratch / last), 54u + 786432u);
    const std::vector<uint8_t> rgb =
        DecodeWithImageMagick(scratch / last, scratch / (last + ".rgb"));
    ExpectTheScene(rgb);
}

TEST(KiruneBatch, OneWorkerGivesTheSameFilesEveryRun) {
    ScratchDirectory first, second;
    const std::string passes = std::to_string(REPEAT_PASSES);
    const RunResult a =
        RunBatch({"--passes", passes, "--workers", "1", "--dir", first.path.string()});
    const RunResult b =
        RunBatch({"--passes", passes, "--workers", "1", "--dir", second.path.string()});
    ASSERT_EQ(a.exitCode, 0) << a.output;
    ASSERT_EQ(b.exitCode, 0) << b.output;
    ASSERT_EQ(first.Entries(), SnapshotsUpTo(REPEAT_PASSES));
    ASSERT_EQ(second.Entries(), SnapshotsUpTo(REPEAT_PASSES));
    for (const std::string& name : SnapshotsUpTo(REPEAT_PASSES)) {
        const std::vector<uint8_t> one = ReadFileBytes(first / name);
        EXPECT_EQ(one.size(), 54u + 786432u);
        EXPECT_TRUE(one == ReadFileBytes(second / name)) << name << " differs between the runs";
    }
}

// The last pass is saved whether or not it is a power of two, in the same
// file format, and the closing line names the newest file.
TEST(KiruneBatch, KeepsTheLastPassAndNamesTheNewestSnapshot) {
    ScratchDirectory scratch;
    const RunResult run =
        RunBatch({"--passes", "3", "--workers", "1", "--dir", scratch.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(scratch.Entries(), (std::set<std::string>{"1.bmp", "2.bmp", "3.bmp"}));
    EXPECT_NE(run.output.find("newest snapshot " + (scratch / "3.bmp") + "\n"), std::string::npos)
        << run.output;
    const std::vector<uint8_t> third = ReadFileBytes(scratch / "3.bmp");
    const std::vector<uint8_t> second = ReadFileBytes(scratch / "2.bmp");
    ASSERT_EQ(third.size(), 54u + 786432u);
    EXPECT_TRUE(std::equal(third.begin(), third.begin() + 54, second.begin()))
        << "the header of every snapshot";
    EXPECT_FALSE(third == second) << "the third pass's picture, not the second's";
}

TEST(KiruneBatch, WritesNoExtraSnapshotWhenTheLastPassIsAPowerOfTwo) {
    ScratchDirectory scratch;
    const RunResult run = RunBatch({"--passes", "4", "--dir", scratch.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(scratch.Entries(), SnapshotsUpTo(4));
    EXPECT_NE(run.output.find("newest snapshot " + (scratch / "4.bmp") + "\n"), std::string::npos)
        << run.output;
}

TEST(KiruneBatch, WritesIntoTheCurrentDirectoryWithoutDir) {
    ScratchDirectory scratch;
    RunOptions options;
    options.workingDirectory = scratch.path.string();
    const RunResult run = RunBatch({"--passes=1"}, options);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"1.bmp"});
}

TEST(KiruneBatch, ShowsProgressAsPlainLinesWhenNotOnATerminal) {
    ScratchDirectory scratch;
    const RunResult run = RunBatch({"--passes", "2", "--dir", scratch.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("pass 1 of 2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("pass 2 of 2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("passes/s"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("left"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\r'), std::string::npos) << "no carriage returns in a log";
}

TEST(KiruneBatch, RewritesOneProgressLineOnATerminal) {
    ScratchDirectory scratch;
    RunOptions options;
    options.terminal = true;
    const RunResult run = RunBatch({"--passes", "2", "--dir", scratch.path.string()}, options);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\rpass 2 of 2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("passes/s"), std::string::npos) << run.output;
}

TEST(KiruneBatch, HelpDescribesTheOptions) {
    const RunResult run = RunBatch({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"Usage", "--passes", "--dir", "--workers"}) {
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
    }
}

struct BadArguments {
    const char* name;
    std::vector<std::string> args;
};

class RejectedArguments : public ::testing::TestWithParam<BadArguments> {};

TEST_P(RejectedArguments, AreRefusedWithAMessageAndExitCode2) {
    ScratchDirectory scratch;
    RunOptions options;
    options.workingDirectory = scratch.path.string();
    options.cpuSeconds = 20;  // should it render after all, it ends by SIGXCPU, not after weeks
    const RunResult run = RunBatch(GetParam().args, options);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("kirune-batch: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("--help"), std::string::npos)
        << "points to the usage text: " << run.output;
    EXPECT_TRUE(scratch.Entries().empty()) << "nothing rendered";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedArguments,
    ::testing::Values(BadArguments{"nothing", {}},
                      BadArguments{"passes_without_value", {"--passes"}},
                      BadArguments{"passes_empty", {"--passes", ""}},
                      BadArguments{"passes_not_a_number", {"--passes", "many"}},
                      BadArguments{"passes_trailing_junk", {"--passes", "12x"}},
                      BadArguments{"passes_fraction", {"--passes", "2.5"}},
                      BadArguments{"passes_leading_space", {"--passes", " 4"}},
                      BadArguments{"passes_zero", {"--passes", "0"}},
                      BadArguments{"passes_negative", {"--passes", "-3"}},
                      BadArguments{"passes_beyond_2_to_24", {"--passes", "16777217"}},
                      BadArguments{"passes_beyond_64_bits",
                                   {"--passes", "99999999999999999999999"}},
                      BadArguments{"workers_zero", {"--passes", "1", "--workers", "0"}},
                      BadArguments{"workers_65", {"--passes", "1", "--workers", "65"}},
                      BadArguments{"passes_repeated", {"--passes", "1", "--passes", "1"}},
                      BadArguments{"workers_not_a_number", {"--passes", "1", "--workers", "two"}},
                      BadArguments{"dir_without_value", {"--passes", "1", "--dir"}},
                      BadArguments{"unknown_option", {"--passes", "1", "--fast"}},
                      BadArguments{"stray_argument", {"--passes", "1", "scene.txt"}},
                      BadArguments{"workers_without_passes", {"--workers", "1"}}),
    [](const ::testing::TestParamInfo<BadArguments>& info) {
        return std::string(info.param.name);
    });

TEST(KiruneBatch, AcceptsTheLargestPassCount) {
    // 2^24 passes would take weeks; a directory that cannot be made stops
    // the run after the arguments were accepted, with the directory's error
    // instead of a usage error.
    ScratchDirectory scratch;
    WriteFileBytes(scratch / "plain", {1});
    RunOptions options;
    options.cpuSeconds = 20;
    const RunResult run =
        RunBatch({"--passes", "16777216", "--dir", scratch / "plain/out"}, options);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("plain/out"), std::string::npos) << run.output;
}

TEST(KiruneBatch, MakesADirectoryThatDoesNotExistWithItsParents) {
    ScratchDirectory scratch;
    const std::string dir = scratch / "renders/today";
    const RunResult run = RunBatch({"--passes", "1", "--workers", "1", "--dir", dir});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(std::filesystem::file_size(dir + "/1.bmp"), 54u + 786432u);
}

TEST(KiruneBatch, RejectsADirectoryUnderAPlainFile) {
    ScratchDirectory scratch;
    WriteFileBytes(scratch / "plain", {1});
    const RunResult run = RunBatch({"--passes", "1", "--dir", scratch / "plain/out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("cannot make the output directory '" + (scratch / "plain/out") +
                              "': Not a directory"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"plain"});
}

TEST(KiruneBatch, RejectsAPlainFileAsDirectory) {
    ScratchDirectory scratch;
    WriteFileBytes(scratch / "plain", {1});
    const RunResult run = RunBatch({"--passes", "1", "--dir", scratch / "plain"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("plain"), std::string::npos) << run.output;
}

// Root may write into a read-only directory, so the program runs without the
// capabilities that allow it, as the same user: it still reaches its own
// binary wherever the build lives. Where they cannot be given up the test
// is skipped.
TEST(KiruneBatch, RejectsADirectoryItCannotWrite) {
    ScratchDirectory scratch;
    const std::filesystem::path dir = scratch.path / "readonly";
    std::filesystem::create_directory(dir);
    chmod(dir.c_str(), 0555);
    RunOptions options;
    options.dropOverride = true;
    const RunResult run = RunBatch({"--passes", "1", "--dir", dir.string()}, options);
    chmod(dir.c_str(), 0755);
    if (run.exitCode == CANNOT_DROP_OVERRIDE)
        GTEST_SKIP() << "cannot give up the capabilities that pass over file permissions here";
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("cannot write snapshots into"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Permission denied"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(KiruneBatch, ReportsASnapshotItCouldNotWriteOnceAndFailsAtTheEnd) {
    ScratchDirectory scratch;
    std::filesystem::create_directory(scratch / "1.bmp");  // takes the name of the first snapshot
    const RunResult run = RunBatch({"--passes", "2", "--dir", scratch.path.string()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string message = "could not write 1.bmp";
    const size_t first = run.output.find(message);
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(message, first + 1), std::string::npos)
        << "told once: " << run.output;
    EXPECT_NE(run.output.find("1 snapshot could not be written"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Is a directory"), std::string::npos) << run.output;
    // The next one is written all the same.
    EXPECT_EQ(scratch.Entries(), (std::set<std::string>{"1.bmp", "2.bmp"}));
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "1.bmp"));
    EXPECT_EQ(std::filesystem::file_size(scratch / "2.bmp"), 54u + 786432u);
}

TEST(KiruneBatch, SurvivesAFileSizeLimitAndReportsEverySnapshot) {
    ScratchDirectory scratch;
    RunOptions options;
    options.fileSizeLimit = 4096;
    const RunResult run = RunBatch({"--passes", "2", "--dir", scratch.path.string()}, options);
    // Not ended by SIGXFSZ: the program ignores it and reports the writes.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("could not write 1.bmp"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("could not write 2.bmp"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("File too large"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("2 snapshots could not be written"), std::string::npos) << run.output;
    EXPECT_TRUE(scratch.Entries().empty()) << "no short files";
}

}  // namespace
