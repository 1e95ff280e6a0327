#pragma once

// A rectangle of the image handed to a worker: columns x0 .. x1 - 1 and rows
// y0 .. y1 - 1, row 0 at the top. An empty range traces nothing.

#include <cstdint>

struct TileJob {
    int32_t x0;
    int32_t x1;
    int32_t y0;
    int32_t y1;
};
