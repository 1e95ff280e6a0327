#pragma once

// A snapshot decoded by the system's own image loader (a decoder that is not
// ours), as top-down RGB, 3 bytes a pixel; empty when it cannot be read.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/windows_text.h"

inline std::vector<uint8_t> DecodeWithWindows(const std::string& bmpPath) {
    HBITMAP bitmap =
        static_cast<HBITMAP>(LoadImageW(nullptr, Widened(bmpPath).c_str(), IMAGE_BITMAP, 0, 0,
                                        LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (bitmap == nullptr) return {};
    DIBSECTION section = {};
    std::vector<uint8_t> rgb;
    if (GetObjectW(bitmap, sizeof section, &section) == sizeof section &&
        section.dsBm.bmBitsPixel == 24 && section.dsBm.bmBits != nullptr) {
        const int width = section.dsBm.bmWidth, height = section.dsBm.bmHeight;
        const auto* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
        rgb.resize(static_cast<size_t>(width) * height * 3);
        // The section keeps the file's bottom-up rows of blue, green, red.
        for (int y = 0; y < height; ++y) {
            const uint8_t* row =
                bits + static_cast<size_t>(height - 1 - y) * section.dsBm.bmWidthBytes;
            for (int x = 0; x < width; ++x) {
                uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                out[0] = row[x * 3 + 2];
                out[1] = row[x * 3 + 1];
                out[2] = row[x * 3];
            }
        }
    }
    DeleteObject(bitmap);
    return rgb;
}
