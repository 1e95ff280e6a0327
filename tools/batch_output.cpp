/*
 * Prepares the directory that snapshots go to and keeps the record of which were written.
 * EnterOutputDirectory changes the current directory of the whole process, so relative paths from
 * the command line must go through AbsolutePath before it. SnapshotLog then follows the snapshots
 * the renderer makes, through the failure count in renderContext, and writes extra ones itself;
 * both ways end in a new newest or in a reported failure.
 */
#include "tools/batch_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "render/file_output.h"
#include "render/render_context.h"
#include "render/snapshot.h"
#include "tools/program_options.h"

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
    // The process id keeps two runs that start in the same directory from using the same probe
    // name.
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

// An empty path stays empty, so callers can still read it as no file. If the path cannot be
// resolved it comes back as given, without an exception.
std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

std::string SnapshotName(int32_t pass, SnapshotFormat format) {
    char name[SNAPSHOT_NAME_LENGTH];
    FormatSnapshotName(name, sizeof name, pass, format);
    return name;
}

// Call this after each snapshot the renderer has tried: an unchanged failure count means it was
// written. With failuresSeen at 1, a count of 1 moves newest on, while a count of 2 reports the
// last failure and leaves newest at the last good file.
void SnapshotLog::Scheduled(int32_t pass) {
    if (renderContext.failedSnapshotCount == failuresSeen) {
        newest = std::string(where) + "/" + SnapshotName(pass, format);
        return;
    }
    failuresSeen = renderContext.failedSnapshotCount;
    Failed(renderContext.lastFailedSnapshot, renderContext.lastFailedSnapshotError);
}

void SnapshotLog::Extra(int32_t pass) {
    const std::string name = SnapshotName(pass, format);
    // Cleared so that an error left by an earlier call is not reported as the reason for this one.
    errno = 0;
    if (WriteSnapshotAs(format, name.c_str(), renderContext.preview) != 0) {
        newest = std::string(where) + "/" + name;
    } else {
        Failed(name.c_str(), errno);
    }
}

void SnapshotLog::Failed(const char* name, int error) {
    failures += 1;
    std::fprintf(stderr, "%s: could not write %s in %s: %s\n", PROGRAM, name, where,
                 error != 0 ? std::strerror(error) : "unknown error");
}
