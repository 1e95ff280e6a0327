#pragma once

// What any rendering of the scene must show, read from a snapshot that a
// decoder not ours has decoded (ImageMagick on Linux, the system's own image
// loader on Windows): the lamp at the top, the red wall on the left, the
// blue wall on the right, a lit warm floor. Shared by every test that
// renders the whole pipeline, whatever its length.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

#ifdef _WIN32
#include "tests/support/decode_with_windows.h"
#else
// Top-down RGB, 3 bytes a pixel, as ImageMagick decodes the file; empty when
// it cannot. The decoded bytes go to rgbPath on the way.
inline std::vector<uint8_t> DecodeWithImageMagick(const std::string& bmpPath,
                                                  const std::string& rgbPath) {
    const std::string command = std::string("'") + KIRUNE_CONVERT + "' '" + bmpPath +
                                "' -depth 8 rgb:'" + rgbPath + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::vector<uint8_t> rgb = ReadFileBytes(rgbPath);
    std::remove(rgbPath.c_str());
    return rgb;
}
#endif

// A snapshot as the platform's decoder reads it: top-down RGB, 3 bytes a
// pixel, empty when it cannot. Nothing is left beside the file.
inline std::vector<uint8_t> DecodeSnapshot(const std::string& bmpPath) {
#ifdef _WIN32
    return DecodeWithWindows(bmpPath);
#else
    return DecodeWithImageMagick(bmpPath, bmpPath + ".rgb");
#endif
}

struct RegionStats {
    double red = 0, green = 0, blue = 0;  // means
    double saturated = 0;                 // share of pure white pixels
};

inline RegionStats Region(const std::vector<uint8_t>& rgb, int x0, int x1, int y0, int y1) {
    RegionStats stats;
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * 512 + x) * 3];
            stats.red += p[0];
            stats.green += p[1];
            stats.blue += p[2];
            stats.saturated += p[0] == 255 && p[1] == 255 && p[2] == 255;
            ++count;
        }
    }
    stats.red /= count;
    stats.green /= count;
    stats.blue /= count;
    stats.saturated /= count;
    return stats;
}

// The properties hold from about four passes on; callers say which snapshot
// they check with SCOPED_TRACE.
inline void ExpectTheScene(const std::vector<uint8_t>& rgb) {
    ASSERT_EQ(rgb.size(), 786432u) << "a 512 x 512 picture";
    // The lamp hangs at the top centre of the picture and saturates.
    const RegionStats lamp = Region(rgb, 225, 285, 60, 71);
    EXPECT_GT(lamp.saturated, 0.95) << "lamp";
    // The camera's right is -x: the red wall at large x fills the left edge,
    // the blue one the right edge.
    const RegionStats left = Region(rgb, 8, 40, 80, 430);
    EXPECT_GT(left.red, 90.0);
    EXPECT_GT(left.red, 3.0 * left.green);
    EXPECT_GT(left.red, 3.0 * left.blue);
    const RegionStats right = Region(rgb, 472, 504, 80, 430);
    EXPECT_GT(right.blue, 50.0);
    EXPECT_GT(right.blue, 1.8 * right.red);
    EXPECT_GT(right.blue, 1.8 * right.green);
    // The floor at the bottom is lit, warm, and not the lamp.
    const RegionStats floor = Region(rgb, 40, 300, 478, 500);
    EXPECT_GT(floor.red, 90.0);
    EXPECT_GT(floor.green, 80.0);
    EXPECT_GT(floor.red, floor.blue);
    EXPECT_LT(floor.saturated, 0.5);
}
