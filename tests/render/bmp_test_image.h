#pragma once

// The picture and the small helpers the snapshot writer's tests share.

#include <cstdint>
#include <string>
#include <vector>

#include "render/bmp_writer.h"

namespace bmp_test {

constexpr int32_t SIDE = 512;
constexpr size_t IMAGE_BYTES = 786432;

// A bottom-up BGR image whose bytes differ from place to place, with four
// plain corners: in image terms top-left red, top-right green, bottom-left
// blue, bottom-right white.
inline std::vector<uint8_t> TestImage() {
    std::vector<uint8_t> pixels(IMAGE_BYTES);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 1536);
    const auto set = [&pixels](int32_t x, int32_t yFromTop, uint8_t r, uint8_t g, uint8_t b) {
        const size_t at = (static_cast<size_t>(SIDE - 1 - yFromTop) * SIDE + x) * 3;
        pixels[at] = b;
        pixels[at + 1] = g;
        pixels[at + 2] = r;
    };
    set(0, 0, 255, 0, 0);
    set(511, 0, 0, 255, 0);
    set(0, 511, 0, 0, 255);
    set(511, 511, 255, 255, 255);
    return pixels;
}

inline uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<uint32_t>(bytes[at + 3]) << 24;
}
inline uint32_t ReadU16(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}

inline int Write(const std::string& name, const std::vector<uint8_t>& pixels, int32_t width = SIDE,
                 int32_t height = SIDE, uint16_t bits = 24) {
    const BmpImageDesc desc = {name.c_str(), pixels.data(), width, height, bits};
    return WriteBmp(&desc);
}

}  // namespace bmp_test
