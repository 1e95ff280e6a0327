#include "app/preview_scale.h"

#include <algorithm>

int PreviewSize(int clientWidth, int clientHeight) {
    int w = std::max(clientWidth - 130, 0);
    int h = std::max(clientHeight - 20, 0);
    return std::min(h, w);
}

int PreviewSourceIndex(int x, int y, int size) {
    int sourceRow = (y * PREVIEW_SOURCE_SIZE) / size;
    int sourceColumn = (x * PREVIEW_SOURCE_SIZE) / size;
    return sourceRow * PREVIEW_SOURCE_SIZE + sourceColumn;
}
