#pragma once

// The one image size of the renderer. Every per-pixel buffer holds its rows
// top to bottom, x fastest: pixel (x, y) is cell y x IMAGE_WIDTH + x.

#include <cstdint>

inline constexpr int32_t IMAGE_WIDTH = 512;
inline constexpr int32_t IMAGE_HEIGHT = 512;
inline constexpr int32_t PIXEL_COUNT = IMAGE_WIDTH * IMAGE_HEIGHT;
