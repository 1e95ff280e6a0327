#include "app/snapshot_failures.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "render/render_context.h"

void TellFailedSnapshots(int32_t& told) {
    const RenderContext& context = renderContext;
    if (context.failedSnapshotCount == told) return;
    // One snapshot is due at most once a pass, and this runs after every
    // pass, so the last failure recorded is the only new one.
    told = context.failedSnapshotCount;
    char directory[4096];
    const char* where =
        getcwd(directory, sizeof directory) != nullptr ? directory : "the current directory";
    const int error = context.lastFailedSnapshotError;
    std::fprintf(stderr, "kirune: could not write %s in %s: %s\n", context.lastFailedSnapshot,
                 where, error != 0 ? std::strerror(error) : "unknown error");
}
