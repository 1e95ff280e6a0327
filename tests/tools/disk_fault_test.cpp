// kirune-batch on a failing disk: a directory that turns read-only while it
// renders, a file system that is or becomes full, a file-size limit, and the
// program killed in the middle of a snapshot. Whatever happens, no short or
// partial file is ever left under a snapshot's name, an older complete
// snapshot survives a replacement that failed, rendering goes on to the last
// pass, and each failed snapshot is reported once, with a non-zero exit.
//
// The tests run as root, which writes into a directory whatever its
// permissions say, so read-only and full disks are real mounts: a read-only
// bind mount and a small tmpfs, in a mount namespace of the test's own that
// no other process sees and that ends with the test. Where no namespace can
// be made the mount cases are skipped and say why.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"
#include "tests/support/snapshot_names.h"
#include "tests/tools/batch_process.h"
#include "tests/tools/scene_properties.h"

namespace {

constexpr uintmax_t SNAPSHOT_FILE_SIZE = 54 + 786432;

// Snapshots are written by one thread, so ThreadSanitizer has nothing to
// find in these runs that the pipeline tests under it do not already show,
// and it would take minutes over them.
#if defined(__SANITIZE_THREAD__)
constexpr bool UNDER_THREAD_SANITIZER = true;
#else
constexpr bool UNDER_THREAD_SANITIZER = false;
#endif
constexpr const char* NOT_UNDER_THREAD_SANITIZER =
    "single-threaded file handling: not run under ThreadSanitizer";

bool WriteText(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

// Empty when the process now has mounts of its own, else the reason why not.
// As root a plain mount namespace will do; otherwise a user namespace, in
// which the test's user is root of its own mounts.
std::string EnterPrivateMounts() {
    static const std::string reason = []() -> std::string {
        if (unshare(CLONE_NEWNS) != 0) {
            const uid_t uid = geteuid();
            const gid_t gid = getegid();
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
                return std::string("no mount namespace can be made here: ") + std::strerror(errno);
            }
            WriteText("/proc/self/setgroups", "deny");
            if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
                return "the user namespace's identity could not be set";
            }
        }
        // Nothing mounted from here on reaches the rest of the machine.
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("mounts cannot be made private: ") + std::strerror(errno);
        }
        return "";
    }();
    return reason;
}

// The mounts a test makes on its directory; each returns "" or the system's
// reason for refusing. Detach lets go lazily, even of a busy mount.
class Mount {
public:
    // A tmpfs of sizeBytes (rounded up to whole pages).
    static std::string Tmpfs(const std::string& dir, uintmax_t sizeBytes) {
        const std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0755";
        if (mount("kirune-test", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::strerror(errno);
        return "";
    }
    // dir over itself, so that it can be made read-only on its own.
    static std::string Bind(const std::string& dir) {
        if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::strerror(errno);
        return "";
    }
    static std::string MakeReadOnly(const std::string& dir) {
        if (mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            return std::strerror(errno);
        }
        return "";
    }
    static void Detach(const std::string& dir) { umount2(dir.c_str(), MNT_DETACH); }
};

// Lets go of a mount made for the test when the test ends, however it ends.
struct Unmount {
    std::string dir;
    bool active;
    ~Unmount() {
        if (active) Mount::Detach(dir);
    }
};

// A complete 512 x 512 24-bit snapshot from an earlier run, made by
// ImageMagick so that it is nothing our writer produced.
std::vector<uint8_t> PlaceOlderSnapshot(const std::filesystem::path& file) {
    const std::string command =
        std::string("'") + KIRUNE_CONVERT +
        "' -size 512x512 'xc:rgb(10,200,30)' -type truecolor 'BMP3:" + file.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    return ReadFileBytes(file.string());
}

// Every file under a snapshot's name is whole: an older one whose
// replacement failed is exactly as it was, every other one is new, of full
// size and decodes. Nothing but snapshots is left in the directory.
void ExpectOnlySoundSnapshots(const std::filesystem::path& dir, int32_t passes,
                              const std::set<std::string>& failed,
                              const std::map<std::string, std::vector<uint8_t>>& older,
                              const std::set<std::string>& allowedOthers = {}) {
    std::set<std::string> expected;
    for (const std::string& name : SnapshotsUpTo(passes)) {
        if (failed.count(name) == 0 || older.count(name) != 0) expected.insert(name);
    }
    for (const auto& [name, bytes] : older) expected.insert(name);
    std::set<std::string> present = EntriesOf(dir);
    for (const std::string& other : allowedOthers) present.erase(other);
    EXPECT_EQ(present, expected);

    for (const std::string& name : present) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        const auto previous = older.find(name);
        if (previous != older.end() && failed.count(name) != 0) {
            EXPECT_TRUE(ReadFileBytes(path) == previous->second)
                << "the older snapshot must survive unchanged";
            continue;
        }
        EXPECT_EQ(std::filesystem::file_size(path), SNAPSHOT_FILE_SIZE);
        if (previous != older.end()) {
            EXPECT_FALSE(ReadFileBytes(path) == previous->second) << "should have been replaced";
        }
        EXPECT_EQ(
            DecodeWithImageMagick(path, (dir.parent_path() / (name + ".rgb")).string()).size(),
            786432u)
            << "ImageMagick could not decode it";
    }
}

// Each failed snapshot named once with the reason, no other one named, the
// count at the end, and the last pass reached all the same.
void ExpectReportedOnce(const std::string& output, int32_t passes,
                        const std::set<std::string>& failed, const std::string& reason) {
    for (const std::string& name : SnapshotsUpTo(passes)) {
        const std::string message = "could not write " + name + " in ";
        const size_t first = output.find(message);
        if (failed.count(name) == 0) {
            EXPECT_EQ(first, std::string::npos) << name << " was written, yet reported:\n"
                                                << output;
            continue;
        }
        ASSERT_NE(first, std::string::npos) << name << " not reported:\n" << output;
        EXPECT_EQ(output.find(message, first + 1), std::string::npos)
            << name << " reported twice:\n"
            << output;
        const size_t lineEnd = output.find('\n', first);
        EXPECT_NE(output.substr(first, lineEnd - first).find(reason), std::string::npos) << output;
    }
    const std::string count = std::to_string(failed.size()) +
                              (failed.size() == 1 ? " snapshot" : " snapshots") +
                              " could not be written";
    EXPECT_NE(output.find(count), std::string::npos) << output;
    EXPECT_NE(output.find(std::to_string(passes) + " passes in"), std::string::npos)
        << "rendering went on:\n"
        << output;
}

enum class Fault {
    READ_ONLY_DURING_RUN,  // the directory is remounted read-only after faultAfterPass
    SMALL_TMPFS,           // the directory is a tmpfs of tmpfsBytes
    FILE_SIZE_LIMIT,       // RLIMIT_FSIZE of fileSizeLimit, SIGXFSZ ignored by the program
};

struct DiskCase {
    const char* name;
    Fault fault;
    int32_t passes;
    std::set<std::string> older;   // complete snapshots of an earlier run, there before the start
    std::set<std::string> failed;  // the snapshots that cannot be written
    const char* reason;            // as the system words the error
    int32_t faultAfterPass = 0;
    uintmax_t tmpfsBytes = 0;
    rlim_t fileSizeLimit = 0;
};

// Test listings name the case rather than show its bytes.
void PrintTo(const DiskCase& c, std::ostream* out) {
    *out << c.name;
}

// The disk a snapshot takes: 786486 bytes are 193 pages of 4 KiB.
constexpr uintmax_t PAGE = 4096;
constexpr uintmax_t SNAPSHOT_PAGES = 193;

class DiskFault : public ::testing::TestWithParam<DiskCase> {};

TEST_P(DiskFault, NoBrokenSnapshotOlderOnesSurviveRenderingGoesOnEachFailureToldOnce) {
    if (UNDER_THREAD_SANITIZER) GTEST_SKIP() << NOT_UNDER_THREAD_SANITIZER;
    const DiskCase& c = GetParam();
    ScratchDirectory scratch;
    const std::filesystem::path dir = scratch.path / "snapshots";
    std::filesystem::create_directory(dir);

    bool mounted = false;
    if (c.fault != Fault::FILE_SIZE_LIMIT) {
        const std::string why = EnterPrivateMounts();
        if (!why.empty()) GTEST_SKIP() << why;
        const std::string failure = c.fault == Fault::SMALL_TMPFS
                                        ? Mount::Tmpfs(dir.string(), c.tmpfsBytes)
                                        : Mount::Bind(dir.string());
        ASSERT_EQ(failure, "") << "mounting on " << dir;
        mounted = true;
    }
    const Unmount unmount{dir.string(), mounted};

    std::map<std::string, std::vector<uint8_t>> older;
    for (const std::string& name : c.older) {
        older[name] = PlaceOlderSnapshot(dir / name);
        ASSERT_EQ(older[name].size(), SNAPSHOT_FILE_SIZE) << "placing the older " << name;
    }

    BatchEnvironment environment;
    environment.fileSizeLimit = c.fileSizeLimit;
    BatchProcess batch({"--passes", std::to_string(c.passes), "--dir", dir.string()}, environment);
    ASSERT_TRUE(batch.Started());
    if (c.fault == Fault::READ_ONLY_DURING_RUN) {
        // The line comes after the pass and its snapshot are done. Held
        // still while the mount changes, the program meets the read-only
        // directory at its next snapshot and not half-way into it.
        ASSERT_TRUE(
            batch.WaitForOutput("pass " + std::to_string(c.faultAfterPass) + " of ", RUN_LIMIT))
            << batch.Output();
        batch.Signal(SIGSTOP);
        const std::string failure = Mount::MakeReadOnly(dir.string());
        batch.Signal(SIGCONT);
        ASSERT_EQ(failure, "") << "remounting read-only";
    }
    const BatchEnding ending = batch.Wait(RUN_LIMIT);

    ASSERT_FALSE(ending.timedOut) << batch.Output();
    ASSERT_TRUE(ending.exited) << "ended by signal " << ending.signal << "\n" << batch.Output();
    EXPECT_EQ(ending.exitCode, 1) << batch.Output();
    ExpectReportedOnce(batch.Output(), c.passes, c.failed, c.reason);
    ExpectOnlySoundSnapshots(dir, c.passes, c.failed, older);
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFault,
                         ::testing::Values(
                             // 1.bmp is written; then the directory turns read-only.
                             DiskCase{"read_only_during_the_run",
                                      Fault::READ_ONLY_DURING_RUN,
                                      4,
                                      {"2.bmp"},
                                      {"2.bmp", "4.bmp"},
                                      "Read-only file system",
                                      1},
                             // A few hundred kilobytes: not even the first snapshot fits.
                             DiskCase{"full_from_the_start",
                                      Fault::SMALL_TMPFS,
                                      2,
                                      {},
                                      {"1.bmp", "2.bmp"},
                                      "No space left on device",
                                      0,
                                      300 * 1024},
                             // Room for two snapshots, one of them an older 2.bmp: 1.bmp fills
                             // it, and the new 2.bmp has nowhere to go.
                             DiskCase{"fills_up_during_the_run",
                                      Fault::SMALL_TMPFS,
                                      4,
                                      {"2.bmp"},
                                      {"2.bmp", "4.bmp"},
                                      "No space left on device",
                                      0,
                                      2 * SNAPSHOT_PAGES* PAGE},
                             // Every snapshot is larger than the limit; the older 2.bmp stays.
                             DiskCase{"file_size_limit",
                                      Fault::FILE_SIZE_LIMIT,
                                      2,
                                      {"2.bmp"},
                                      {"1.bmp", "2.bmp"},
                                      "File too large",
                                      0,
                                      0,
                                      100000}),
                         [](const ::testing::TestParamInfo<DiskCase>& info) {
                             return std::string(info.param.name);
                         });

// A directory that is read-only from the start is refused before any pass,
// with the system's reason, and what it holds is left alone.
TEST(ReadOnlyDirectory, IsRefusedAtTheStartAndKeepsItsSnapshots) {
    if (UNDER_THREAD_SANITIZER) GTEST_SKIP() << NOT_UNDER_THREAD_SANITIZER;
    const std::string why = EnterPrivateMounts();
    if (!why.empty()) GTEST_SKIP() << why;
    ScratchDirectory scratch;
    const std::filesystem::path dir = scratch.path / "snapshots";
    std::filesystem::create_directory(dir);
    const std::vector<uint8_t> older = PlaceOlderSnapshot(dir / "1.bmp");
    ASSERT_EQ(Mount::Bind(dir.string()), "");
    ASSERT_EQ(Mount::MakeReadOnly(dir.string()), "");

    BatchProcess batch({"--passes", "1", "--dir", dir.string()});
    const BatchEnding ending = batch.Wait(RUN_LIMIT);
    Mount::Detach(dir.string());

    ASSERT_TRUE(ending.exited) << batch.Output();
    EXPECT_EQ(ending.exitCode, 1) << batch.Output();
    EXPECT_NE(batch.Output().find("cannot write snapshots into"), std::string::npos)
        << batch.Output();
    EXPECT_NE(batch.Output().find("Read-only file system"), std::string::npos) << batch.Output();
    EXPECT_EQ(EntriesOf(dir), std::set<std::string>{"1.bmp"});
    EXPECT_TRUE(ReadFileBytes((dir / "1.bmp").string()) == older);
}

// The program killed while it writes the pixels of 2.bmp (the preloaded
// helper does it at that very moment). An older complete 2.bmp is still
// there; what the killed write leaves is a temporary file that bears no
// snapshot's name, and a new run in the same directory is not disturbed by it.
TEST(KilledDuringASnapshot, LeavesTheOlderSnapshotAndNoPartialFileUnderItsName) {
    if (UNDER_THREAD_SANITIZER) GTEST_SKIP() << NOT_UNDER_THREAD_SANITIZER;
    ScratchDirectory scratch;
    const std::filesystem::path dir = scratch.path / "snapshots";
    std::filesystem::create_directory(dir);
    const std::vector<uint8_t> older = PlaceOlderSnapshot(dir / "2.bmp");
    ASSERT_EQ(older.size(), SNAPSHOT_FILE_SIZE);

    BatchEnvironment environment;
    environment.variables = {{"LD_PRELOAD", KILL_IN_WRITE}, {"KIRUNE_KILL_IN_WRITE", "2.bmp"}};
#if defined(__SANITIZE_ADDRESS__)
    // The helper is loaded ahead of the sanitizer's runtime, which would refuse to start.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.variables.push_back(
        {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"});
#endif
    BatchProcess killed({"--passes", "4", "--dir", dir.string()}, environment);
    const BatchEnding ending = killed.Wait(RUN_LIMIT);
    ASSERT_FALSE(ending.timedOut) << killed.Output();
    ASSERT_EQ(ending.signal, SIGKILL) << "the kill inside the write of 2.bmp never came:\n"
                                      << killed.Output();

    std::set<std::string> leftovers;
    for (const std::string& name : EntriesOf(dir)) {
        if (!IsSnapshotName(name)) leftovers.insert(name);
    }
    ASSERT_FALSE(leftovers.empty()) << "the half-written file should still exist somewhere";
    for (const std::string& name : leftovers) {
        EXPECT_LT(std::filesystem::file_size(dir / name), SNAPSHOT_FILE_SIZE)
            << name << " is the partial write";
    }
    ExpectOnlySoundSnapshots(dir, 2, {"2.bmp"}, {{"2.bmp", older}}, leftovers);

    // The next run in the same directory writes every snapshot, 2.bmp included.
    BatchProcess next({"--passes", "2", "--dir", dir.string()});
    const BatchEnding nextEnding = next.Wait(RUN_LIMIT);
    ASSERT_TRUE(nextEnding.exited) << next.Output();
    EXPECT_EQ(nextEnding.exitCode, 0) << next.Output();
    ExpectOnlySoundSnapshots(dir, 2, {}, {{"2.bmp", older}}, leftovers);
}

}  // namespace

namespace {

// A checkpoint that cannot be written leaves the one before it exactly as it
// was, and no other file beside it: the new bytes go to a file of their own
// first, which is removed when the write fails.
enum class CheckpointFault { FULL_DISK, FILE_SIZE_LIMIT };

class CheckpointWrite : public ::testing::TestWithParam<CheckpointFault> {};

TEST_P(CheckpointWrite, ThatFailsLeavesThePreviousCheckpointIntact) {
    if (UNDER_THREAD_SANITIZER) GTEST_SKIP() << NOT_UNDER_THREAD_SANITIZER;
    const bool fullDisk = GetParam() == CheckpointFault::FULL_DISK;
    if (fullDisk) {
        const std::string why = EnterPrivateMounts();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    ScratchDirectory scratch;
    const std::filesystem::path dir = scratch.path / "checkpoints";
    std::filesystem::create_directory(dir);
    const std::string checkpoint = (dir / "render.ck").string();
    // Room for one checkpoint of 3 MB, not for two.
    constexpr uintmax_t ROOM = 5 * 1024 * 1024;
    bool mounted = false;
    if (fullDisk) {
        ASSERT_EQ(Mount::Tmpfs(dir.string(), ROOM), "");
        mounted = true;
    }
    const Unmount unmount{dir.string(), mounted};

    BatchProcess first({"--workers", "1", "--passes", "1", "--checkpoint", checkpoint, "--dir",
                        (scratch.path / "first").string()});
    const BatchEnding firstEnding = first.Wait(RUN_LIMIT);
    ASSERT_TRUE(firstEnding.exited && firstEnding.exitCode == 0) << first.Output();
    const std::vector<uint8_t> previous = ReadFileBytes(checkpoint);
    ASSERT_GT(previous.size(), 3u * 1024 * 1024);

    BatchEnvironment environment;
    // Above a snapshot's size, below a checkpoint's.
    if (!fullDisk) environment.fileSizeLimit = 1024 * 1024;
    BatchProcess second({"--workers", "1", "--passes", "2", "--checkpoint", checkpoint, "--dir",
                         (scratch.path / "second").string()},
                        environment);
    const BatchEnding ending = second.Wait(RUN_LIMIT);
    ASSERT_TRUE(ending.exited) << "ended by signal " << ending.signal << "\n" << second.Output();
    EXPECT_EQ(ending.exitCode, 1) << second.Output();
    const std::string reason = fullDisk ? "No space left on device" : "File too large";
    EXPECT_NE(
        second.Output().find("could not write the checkpoint '" + checkpoint + "': " + reason),
        std::string::npos)
        << second.Output();
    EXPECT_TRUE(ReadFileBytes(checkpoint) == previous) << "the previous checkpoint changed";
    EXPECT_EQ(EntriesOf(dir), std::set<std::string>{"render.ck"});
    EXPECT_EQ(EntriesOf(scratch.path / "second"), SnapshotsUpTo(2)) << "the snapshots are written";
}

INSTANTIATE_TEST_SUITE_P(Faults, CheckpointWrite,
                         ::testing::Values(CheckpointFault::FULL_DISK,
                                           CheckpointFault::FILE_SIZE_LIMIT),
                         [](const ::testing::TestParamInfo<CheckpointFault>& info) {
                             return std::string(info.param == CheckpointFault::FULL_DISK
                                                    ? "full_disk"
                                                    : "file_size_limit");
                         });

}  // namespace
