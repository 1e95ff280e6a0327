// kirune-batch: the renderer without a window. It starts the renderer as the
// window does, runs the given number of passes, writes the same snapshots
// (1.bmp, 2.bmp, 4.bmp, ...) and tears the renderer down again, showing its
// progress on the terminal. A stop request (stop_request.h) ends the run
// early, after the pass under way.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "render/file_output.h"
#include "render/render_context.h"
#include "render/render_pass.h"
#include "render/snapshot.h"
#include "tools/batch_options.h"
#include "tools/program_options.h"
#include "tools/stop_request.h"

namespace {

constexpr const char* PROGRAM = "kirune-batch";
// Stopped on request: 128 plus the signal's number, as a shell reports a
// program the signal ended, but reached by a clean exit.
constexpr int EXIT_STOPPED_BASE = 128;

// The renderer writes its snapshots under relative names, so the output
// directory becomes the current one. A file is created and removed again to
// learn whether it can really be written, which also catches read-only mounts.
bool EnterOutputDirectory(const char* dir) {
    const char* shown = dir != nullptr ? dir : "the current directory";
    if (dir != nullptr) {
        const std::string problem = MakeOutputDirectory(dir);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: cannot make the output directory '%s': %s\n", PROGRAM, dir,
                         problem.c_str());
            return false;
        }
    }
    if (dir != nullptr && chdir(dir) != 0) {
        std::fprintf(stderr, "%s: cannot use '%s' as the output directory: %s\n", PROGRAM, dir,
                     std::strerror(errno));
        return false;
    }
    const std::string probe = ".kirune-batch-" + std::to_string(CurrentProcessId()) + ".probe";
    const OutputFile file = CreateNewFile(probe.c_str());
    if (file == NO_OUTPUT) {
        std::fprintf(stderr, "%s: cannot write snapshots into %s%s%s: %s\n", PROGRAM,
                     dir != nullptr ? "'" : "", shown, dir != nullptr ? "'" : "",
                     std::strerror(errno));
        return false;
    }
    CloseFile(file);
    RemoveFile(probe.c_str());
    return true;
}

std::string FormatDuration(double seconds) {
    const long long whole = static_cast<long long>(seconds + 0.5);
    char text[48];
    if (whole < 60) {
        std::snprintf(text, sizeof text, "%lld s", whole);
    } else if (whole < 3600) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole / 60 % 60);
    }
    return text;
}

// Progress: on a terminal one line, rewritten in place a few times a second;
// elsewhere (a log, a pipe) a plain line at every snapshot pass and at most
// one every ten seconds in between.
struct Progress {
    using Clock = std::chrono::steady_clock;

    bool terminal = false;
    int64_t total = 0;
    Clock::time_point start;
    Clock::time_point lastShown;
    size_t shownLength = 0;  // of the line now on the terminal

    double Elapsed() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

    void ClearLine() {
        if (!terminal || shownLength == 0) return;
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(shownLength), "");
        shownLength = 0;
    }

    void Show(int64_t done) {
        const Clock::time_point now = Clock::now();
        const double sinceShown = std::chrono::duration<double>(now - lastShown).count();
        const bool snapshotPass = (done & (done - 1)) == 0;
        const bool last = done == total;
        if (terminal ? !(last || sinceShown >= 0.2) : !(last || snapshotPass || sinceShown >= 10.0))
            return;
        lastShown = now;

        const double elapsed = Elapsed();
        const double rate = elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0;
        const std::string left = rate > 0.0
                                     ? FormatDuration(static_cast<double>(total - done) / rate)
                                     : std::string("?");
        char line[160];
        const int length = std::snprintf(
            line, sizeof line, "pass %lld of %lld, %.2f passes/s, %s left",
            static_cast<long long>(done), static_cast<long long>(total), rate, left.c_str());
        if (terminal) {
            ClearLine();
            std::fprintf(stderr, "\r%s", line);
            shownLength = static_cast<size_t>(length);
        } else {
            std::fprintf(stderr, "%s\n", line);
        }
        std::fflush(stderr);
    }
};

std::string SnapshotName(int32_t pass) {
    return std::to_string(pass) + ".bmp";
}

// What became of the snapshots: each one that could not be written is told
// once, and the closing line names the newest that was.
struct SnapshotLog {
    const char* where = ".";
    std::string newest;        // as the user finds it: the directory and the name
    int32_t failures = 0;      // every snapshot not written
    int32_t failuresSeen = 0;  // of the render context's count, those already told

    // After a pass that was due for its snapshot, written or not.
    void Scheduled(int32_t pass) {
        if (renderContext.failedSnapshotCount == failuresSeen) {
            newest = std::string(where) + "/" + SnapshotName(pass);
            return;
        }
        failuresSeen = renderContext.failedSnapshotCount;
        Failed(renderContext.lastFailedSnapshot, renderContext.lastFailedSnapshotError);
    }

    // The snapshot of a pass the schedule passed over, written here.
    void Extra(int32_t pass) {
        const std::string name = SnapshotName(pass);
        errno = 0;
        if (WriteSnapshot(name.c_str(), renderContext.preview) != 0) {
            newest = std::string(where) + "/" + name;
        } else {
            Failed(name.c_str(), errno);
        }
    }

    void Failed(const char* name, int error) {
        failures += 1;
        std::fprintf(stderr, "%s: could not write %s in %s: %s\n", PROGRAM, name, where,
                     error != 0 ? std::strerror(error) : "unknown error");
    }
};

}  // namespace

int main(int argc, char** argv) {
    BatchOptions options;
    const int parsed = ParseBatchOptions(argc, argv, options, std::cout, std::cerr);
    if (parsed != KEEP_GOING) return parsed;
    // Under a file-size limit a snapshot write should fail with EFBIG, which
    // the writer handles, rather than end the program by signal.
    FailWritesPastSizeLimit();
    ListenForStopRequests();
    const char* dir = options.dir.empty() ? nullptr : options.dir.c_str();
    if (!EnterOutputDirectory(dir)) return 1;
    const char* where = dir != nullptr ? dir : ".";

    if (StartupRenderer(options.workers) != 0) {
        std::fprintf(stderr, "%s: could not start the worker threads\n", PROGRAM);
        ShutdownRenderer();
        return 1;
    }

    Progress progress;
    progress.terminal = isatty(STDERR_FILENO) != 0;
    progress.total = options.passes;
    progress.start = Progress::Clock::now();
    progress.lastShown = progress.start;

    SnapshotLog snapshots;
    snapshots.where = where;
    snapshots.failuresSeen = renderContext.failedSnapshotCount;
    int64_t done = 0;
    bool lastPassSaved = false;
    while (done < options.passes && StopRequest() == 0) {
        const int32_t exponent = renderContext.snapshotExponent;
        RenderPass();
        const int64_t pass = ++done;
        lastPassSaved = renderContext.snapshotExponent != exponent;
        if (lastPassSaved) {
            progress.ClearLine();
            snapshots.Scheduled(GetPassCount());
        }
        progress.Show(pass);
    }
    // The last pass is kept even when it is no power of two, or up to half
    // of the work would be in no file.
    if (done > 0 && !lastPassSaved) {
        progress.ClearLine();
        snapshots.Extra(GetPassCount());
    }
    const double elapsed = progress.Elapsed();
    ShutdownRenderer();

    progress.ClearLine();
    // A request after the last pass stopped nothing: the run is complete.
    const int stoppedBy = done < options.passes ? StopRequest() : 0;
    if (stoppedBy != 0) {
        std::fprintf(stderr, "%s: stopped by %s after pass %lld of %lld\n", PROGRAM,
                     StopRequestName(stoppedBy), static_cast<long long>(done),
                     static_cast<long long>(options.passes));
    }
    std::fprintf(stderr, "%lld passes in %.2f s (%.2f passes/s), ", static_cast<long long>(done),
                 elapsed, elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0);
    if (snapshots.newest.empty()) {
        std::fprintf(stderr, "no snapshot written in %s\n", where);
    } else {
        std::fprintf(stderr, "newest snapshot %s\n", snapshots.newest.c_str());
    }
    const int32_t failures = snapshots.failures;
    if (failures != 0) {
        std::fprintf(stderr, "%s: %d snapshot%s could not be written\n", PROGRAM, failures,
                     failures == 1 ? "" : "s");
    }
    if (stoppedBy != 0) return EXIT_STOPPED_BASE + stoppedBy;
    return failures != 0 ? 1 : 0;
}
