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
#include <string>

#include "render/file_output.h"
#include "render/render_context.h"
#include "render/render_pass.h"
#include "tools/stop_request.h"

namespace {

constexpr const char* PROGRAM = "kirune-batch";
constexpr int EXIT_USAGE = 2;
// Stopped on request: 128 plus the signal's number, as a shell reports a
// program the signal ended, but reached by a clean exit.
constexpr int EXIT_STOPPED_BASE = 128;
// The pass counter is a float: it counts whole passes exactly up to 2^24.
constexpr int64_t MAX_PASSES = 16777216;

struct BatchOptions {
    int64_t passes = 0;  // 0: not given
    const char* dir = nullptr;
    int32_t workers = WORKER_COUNT;
    bool help = false;
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: %s --passes N [--dir DIR] [--workers 1|2]\n"
                 "Renders the built-in scene without a window and saves the picture as\n"
                 "1.bmp, 2.bmp, 4.bmp, ... whenever the pass count reaches a power of two.\n"
                 "\n"
                 "  --passes N    number of passes, 1 to %lld (required)\n"
                 "  --dir DIR     write the snapshots into DIR (default: the current directory)\n"
                 "  --workers N   worker threads, 1 or 2 (default 2). With one worker the\n"
                 "                same passes give the same files, byte for byte, every run.\n"
                 "  --help        show this text\n"
                 "\n"
                 "Ctrl-C (SIGINT) or SIGTERM stops after the pass under way, with every\n"
                 "snapshot so far complete; the exit status is then 128 plus the signal's\n"
                 "number (130, 143). A second one stops at once.\n",
                 PROGRAM, static_cast<long long>(MAX_PASSES));
}

bool UsageError(const char* format, const char* detail) {
    std::fprintf(stderr, "%s: ", PROGRAM);
    std::fprintf(stderr, format, detail);
    std::fprintf(stderr, "\nTry '%s --help'.\n", PROGRAM);
    return false;
}

// A whole number in decimal digits, optionally negative, with nothing before
// or after it. A number of digits too long for int64 comes back as the
// nearest int64, so the range check refuses it as too large or too small.
bool ParseWholeNumber(const char* text, int64_t& value) {
    const char* digits = text[0] == '-' ? text + 1 : text;
    if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits)) return false;
    errno = 0;
    value = std::strtoll(text, nullptr, 10);  // ERANGE leaves INT64_MIN or INT64_MAX
    return true;
}

bool ParseCount(const char* option, const char* text, int64_t low, int64_t high, int64_t& value) {
    const std::string name = option;
    if (!ParseWholeNumber(text, value)) {
        return UsageError((name + " needs a whole number, not '%s'").c_str(), text);
    }
    if (value < low || value > high) {
        const std::string range = name + " must be from " + std::to_string(low) + " to " +
                                  std::to_string(high) + ", not %s";
        return UsageError(range.c_str(), text);
    }
    return true;
}

bool ParseOptions(int argc, char** argv, BatchOptions& options) {
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        const char* value = nullptr;
        // Both "--passes 16" and "--passes=16".
        const size_t equals = option.find('=');
        if (option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = argv[i] + equals + 1;
            option.resize(equals);
        }
        if (option == "--help" && value == nullptr) {
            options.help = true;
            continue;
        }
        if (option != "--passes" && option != "--dir" && option != "--workers") {
            if (option.rfind("-", 0) == 0) return UsageError("unknown option '%s'", argv[i]);
            return UsageError("unexpected argument '%s'", argv[i]);
        }
        if (value == nullptr) {
            if (i + 1 >= argc) return UsageError("%s needs a value", option.c_str());
            value = argv[++i];
        }
        if (option == "--passes") {
            if (!ParseCount("--passes", value, 1, MAX_PASSES, options.passes)) return false;
        } else if (option == "--workers") {
            int64_t workers = 0;
            if (!ParseCount("--workers", value, 1, WORKER_COUNT, workers)) return false;
            options.workers = static_cast<int32_t>(workers);
        } else {
            if (*value == '\0') return UsageError("%s needs a directory name", "--dir");
            options.dir = value;
        }
    }
    if (!options.help && options.passes == 0) return UsageError("%s is required", "--passes");
    return true;
}

// The renderer writes its snapshots under relative names, so the output
// directory becomes the current one. A file is created and removed again to
// learn whether it can really be written, which also catches read-only mounts.
bool EnterOutputDirectory(const char* dir) {
    const char* shown = dir != nullptr ? dir : "the current directory";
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

}  // namespace

int main(int argc, char** argv) {
    BatchOptions options;
    if (!ParseOptions(argc, argv, options)) return EXIT_USAGE;
    if (options.help) {
        PrintUsage(stdout);
        return 0;
    }
    // Under a file-size limit a snapshot write should fail with EFBIG, which
    // the writer handles, rather than end the program by signal.
    FailWritesPastSizeLimit();
    ListenForStopRequests();
    if (!EnterOutputDirectory(options.dir)) return 1;
    const char* where = options.dir != nullptr ? options.dir : ".";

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

    int32_t failuresReported = renderContext.failedSnapshotCount;
    int64_t done = 0;
    while (done < options.passes && StopRequest() == 0) {
        RenderPass();
        const int64_t pass = ++done;
        // The pass records a snapshot it could not write; each is told once.
        if (renderContext.failedSnapshotCount != failuresReported) {
            failuresReported = renderContext.failedSnapshotCount;
            progress.ClearLine();
            const int error = renderContext.lastFailedSnapshotError;
            std::fprintf(stderr, "%s: could not write %s in %s: %s\n", PROGRAM,
                         renderContext.lastFailedSnapshot, where,
                         error != 0 ? std::strerror(error) : "unknown error");
        }
        progress.Show(pass);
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
    std::fprintf(stderr, "%lld passes in %.2f s (%.2f passes/s), snapshots in %s\n",
                 static_cast<long long>(done), elapsed,
                 elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0, where);
    if (failuresReported != 0) {
        std::fprintf(stderr, "%s: %d snapshot%s could not be written\n", PROGRAM, failuresReported,
                     failuresReported == 1 ? "" : "s");
    }
    if (stoppedBy != 0) return EXIT_STOPPED_BASE + stoppedBy;
    return failuresReported != 0 ? 1 : 0;
}
