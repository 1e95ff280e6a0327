#pragma once

// The process-wide render context's buffers and counters put back to what a
// fresh process has, so that each test starts from there and leaves it so.
// The pointers are left alone: ShutdownRenderer is what clears those.

#include <cstring>

#include "render/render_context.h"

inline void ResetRenderContext() {
    std::memset(renderContext.accumulation, 0, sizeof renderContext.accumulation);
    std::memset(renderContext.display, 0, sizeof renderContext.display);
    std::memset(renderContext.preview, 0, sizeof renderContext.preview);
    renderContext.passCount = 0.0f;
    renderContext.snapshotExponent = 0;
    renderContext.failedSnapshotCount = 0;
    renderContext.lastFailedSnapshot[0] = '\0';
    renderContext.lastFailedSnapshotError = 0;
}
