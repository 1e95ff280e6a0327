#pragma once

// The icon as a PNG file, for the desktop's icon theme.

#include <cstdint>
#include <vector>

#include "app/ui/icon.h"

// A complete PNG file (8-bit red, green, blue, alpha, not interlaced) of the
// image. The pixels are stored, not compressed: a 32 x 32 icon stays small.
std::vector<uint8_t> EncodeIconPng(const IconImage& image);
