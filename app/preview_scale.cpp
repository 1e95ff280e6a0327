/*
 * Sizes the preview and maps its lines by truncating integer division; size must not be zero.
 */
#include "app/preview_scale.h"

#include <algorithm>

int PreviewSize(int clientWidth, int clientHeight) {
    int w = std::max(clientWidth - 130, 0);
    int h = std::max(clientHeight - 20, 0);
    return std::min(h, w);
}

int PreviewSourceLine(int drawn, int size) {
    return (drawn * PREVIEW_SOURCE_SIZE) / size;
}
