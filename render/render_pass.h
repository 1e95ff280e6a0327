#pragma once

// One step of the progressive renderer, and what the window reads of it.

#include <cstdint>

// Adds one sample to every pixel through the workers, recomputes the display
// buffer and the preview, and saves the preview as "<n>.bmp" in the current
// directory when the pass count n reaches the next power of two. Returns 0;
// how a snapshot fared is recorded in the render context, not returned.
// Once 16777216 passes (2^24, the most the counter holds exactly) are done,
// or when there are no workers, it adds nothing and keeps the last picture,
// pausing about 10 ms a call.
int32_t RenderPass();

// The number of passes begun, 0 before the first.
int32_t GetPassCount();

// The 512 x 512 preview, four bytes a pixel (red, green, blue, unused), rows top down.
const uint8_t* GetPreviewImage();
