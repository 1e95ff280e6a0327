// kirune-batch as a user runs it: the built program, started from the test,
// its snapshots read back by a decoder that is not ours. The cases run on
// Linux and on Windows alike, but for the few that need what one system
// alone has: a terminal, resource limits, permissions that root passes over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/long_form.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/snapshot_names.h"
#include "tests/tools/batch_process.h"
#include "tests/tools/scene_properties.h"

namespace {

// The snapshot as the closing line names it: the directory as given, then the name.
std::string Named(const ScratchDirectory& dir, const std::string& name) {
    return dir.path.string() + "/" + name;
}

// Under a sanitizer a pass costs many times more; four passes already show
// the scene clearly enough for every check below, and write the snapshots
// of three passes for the memory checks. The repeated runs take one pass
// there instead of two.
constexpr int32_t SCENE_PASSES = UNDER_SANITIZER ? 4 : 16;
constexpr int32_t REPEAT_PASSES = UNDER_SANITIZER ? 1 : 2;

TEST(KiruneBatch, RendersTheSceneIntoTheSnapshots) {
    ScratchDirectory scratch;
    const BatchRun run =
        RunBatch({"--passes", std::to_string(SCENE_PASSES), "--dir", scratch.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(scratch.Entries(), SnapshotsUpTo(SCENE_PASSES));
    for (const std::string& name : SnapshotsUpTo(SCENE_PASSES)) {
        EXPECT_EQ(std::filesystem::file_size(scratch / name), 54u + 786432u) << name;
    }
    ExpectTheScene(DecodeSnapshot(scratch / (std::to_string(SCENE_PASSES) + ".bmp")));
}

// The last pass is saved whether or not it is a power of two, in the same
// file format, and the closing line names the newest file.
TEST(KiruneBatch, KeepsTheLastPassAndNamesTheNewestSnapshot) {
    ScratchDirectory scratch;
    const BatchRun run =
        RunBatch({"--passes", "3", "--workers", "1", "--dir", scratch.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(scratch.Entries(), (std::set<std::string>{"1.bmp", "2.bmp", "3.bmp"}));
    EXPECT_NE(run.output.find("newest snapshot " + Named(scratch, "3.bmp") + LINE_END),
              std::string::npos)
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
    const int32_t passes = UNDER_SANITIZER ? 2 : 4;
    const std::string last = std::to_string(passes);
    const BatchRun run = RunBatch({"--passes", last, "--dir", scratch.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(scratch.Entries(), SnapshotsUpTo(passes));
    EXPECT_NE(run.output.find("newest snapshot " + Named(scratch, last + ".bmp") + LINE_END),
              std::string::npos)
        << run.output;
}

TEST(KiruneBatch, WritesIntoTheCurrentDirectoryWithoutDir) {
    ScratchDirectory scratch;
    BatchEnvironment environment;
    environment.workingDirectory = scratch.path.string();
    const BatchRun run = RunBatch({"--passes=1"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"1.bmp"});
}

TEST(KiruneBatch, ShowsProgressAsPlainLinesWhenNotOnATerminal) {
    ScratchDirectory scratch;
    const BatchRun run = RunBatch({"--passes", "2", "--dir", scratch.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("pass 1 of 2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("pass 2 of 2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("passes/s"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("left"), std::string::npos) << run.output;
    // A CR that does not end a line (every one, where lines end in LF alone)
    // would be a line rewritten in place, which a log must not have.
    for (size_t at = run.output.find('\r'); at != std::string::npos;
         at = run.output.find('\r', at + 1)) {
        EXPECT_EQ(run.output.compare(at, LINE_END.size(), LINE_END), 0)
            << "a carriage return in a log at " << at << ": " << run.output;
    }
}

TEST(KiruneBatch, HelpDescribesTheOptions) {
    const BatchRun run = RunBatch({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"Usage", "--passes", "--dir", "--workers"}) {
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
    }
}

// Should a run that ought to stop at once render after all, on POSIX a CPU
// limit ends it by SIGXCPU rather than after weeks; on Windows the run limit
// does.
BatchEnvironment StoppingAtOnce() {
    BatchEnvironment environment;
#ifndef _WIN32
    environment.cpuSeconds = 20;
#endif
    return environment;
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique within the list.
struct BadArguments {
    const char* name;
    std::vector<std::string> args;
};

class RejectedArguments : public ::testing::TestWithParam<BadArguments> {};

TEST_P(RejectedArguments, AreRefusedWithAMessageAndExitCode2) {
    ScratchDirectory scratch;
    BatchEnvironment environment = StoppingAtOnce();
    environment.workingDirectory = scratch.path.string();
    const BatchRun run = RunBatch(GetParam().args, environment);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("kirune-batch: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("--help"), std::string::npos)
        << "points to the usage text: " << run.output;
    EXPECT_TRUE(scratch.Entries().empty()) << "nothing rendered";
}

// Numbers must be read as a whole: "12x" and " 4" are texts that strtol would partly or fully
// accept. 16777217 is 2^24 + 1, one above the largest count allowed, and the longest number must
// be noticed as overflow, not wrapped into range. A repeated option is refused even when both
// values agree.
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
        // Shows the case's name in the test list instead of its index.
        return std::string(info.param.name);
    });

TEST(KiruneBatch, AcceptsTheLargestPassCount) {
    // 2^24 passes would take weeks; a directory that cannot be made stops
    // the run after the arguments were accepted, with the directory's error
    // instead of a usage error.
    ScratchDirectory scratch;
    WriteFileBytes(scratch / "plain", {1});
    const BatchRun run =
        RunBatch({"--passes", "16777216", "--dir", scratch / "plain/out"}, StoppingAtOnce());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("plain/out"), std::string::npos) << run.output;
}

TEST(KiruneBatch, MakesADirectoryThatDoesNotExistWithItsParents) {
    ScratchDirectory scratch;
    const std::string dir = scratch / "renders/today";
    const BatchRun run = RunBatch({"--passes", "1", "--workers", "1", "--dir", dir});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(std::filesystem::file_size(dir + "/1.bmp"), 54u + 786432u);
}

// The directory's trouble is told with the C library's own words.
TEST(KiruneBatch, RejectsADirectoryUnderAPlainFile) {
    ScratchDirectory scratch;
    WriteFileBytes(scratch / "plain", {1});
    const BatchRun run = RunBatch({"--passes", "1", "--dir", scratch / "plain/out"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("cannot make the output directory '" + (scratch / "plain/out") +
                              "': Not a directory"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(scratch.Entries(), std::set<std::string>{"plain"});
}

TEST(KiruneBatch, RejectsAPlainFileAsDirectory) {
    ScratchDirectory scratch;
    WriteFileBytes(scratch / "plain", {1});
    const BatchRun run = RunBatch({"--passes", "1", "--dir", scratch / "plain"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("plain"), std::string::npos) << run.output;
}

TEST(KiruneBatch, ReportsASnapshotItCouldNotWriteOnceAndFailsAtTheEnd) {
    ScratchDirectory scratch;
    std::filesystem::create_directory(scratch / "1.bmp");  // takes the name of the first snapshot
    const BatchRun run = RunBatch({"--passes", "2", "--dir", scratch.path.string()});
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

#ifndef _WIN32
// On Windows one_worker_identity_test holds two runs to each other.
TEST(KiruneBatch, OneWorkerGivesTheSameFilesEveryRun) {
    ScratchDirectory first, second;
    const std::string passes = std::to_string(REPEAT_PASSES);
    const BatchRun a =
        RunBatch({"--passes", passes, "--workers", "1", "--dir", first.path.string()});
    const BatchRun b =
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

// A pseudo-terminal, which a Windows console has no counterpart of that a
// test could read.
TEST(KiruneBatch, RewritesOneProgressLineOnATerminal) {
    ScratchDirectory scratch;
    BatchEnvironment environment;
    environment.onATerminal = true;
    const BatchRun run = RunBatch({"--passes", "2", "--dir", scratch.path.string()}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\rpass 2 of 2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("passes/s"), std::string::npos) << run.output;
}

// Root may write into a read-only directory, so the program runs without the
// capabilities that allow it, as the same user: it still reaches its own
// binary wherever the build lives. Where they cannot be given up the test
// is skipped.
TEST(KiruneBatch, RejectsADirectoryItCannotWrite) {
    ScratchDirectory scratch;
    const std::filesystem::path dir = scratch.path / "readonly";
    std::filesystem::create_directory(dir);
    using std::filesystem::perms;
    std::filesystem::permissions(dir, perms::owner_write | perms::group_write | perms::others_write,
                                 std::filesystem::perm_options::remove);
    BatchEnvironment environment;
    environment.withoutFilePermissionOverride = true;
    const BatchRun run = RunBatch({"--passes", "1", "--dir", dir.string()}, environment);
    std::filesystem::permissions(dir, perms::owner_write, std::filesystem::perm_options::add);
    if (run.exitCode == CANNOT_DROP_FILE_PERMISSION_OVERRIDE)
        GTEST_SKIP() << "cannot give up the capabilities that pass over file permissions here";
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("cannot write snapshots into"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Permission denied"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(KiruneBatch, SurvivesAFileSizeLimitAndReportsEverySnapshot) {
    ScratchDirectory scratch;
    BatchEnvironment environment;
    environment.fileSizeLimit = 4096;
    const BatchRun run = RunBatch({"--passes", "2", "--dir", scratch.path.string()}, environment);
    // Not ended by SIGXFSZ: the program ignores it and reports the writes.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("could not write 1.bmp"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("could not write 2.bmp"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("File too large"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("2 snapshots could not be written"), std::string::npos) << run.output;
    EXPECT_TRUE(scratch.Entries().empty()) << "no short files";
}
#endif

}  // namespace
