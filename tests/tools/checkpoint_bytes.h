#pragma once

// A checkpoint's bytes edited by a test: a field put in, and the checksum
// made right again, so that only the edit is wrong.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/checkpoint_file.h"

inline void PutU32At(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void Reseal(std::vector<uint8_t>& bytes) {
    PutU32At(bytes, bytes.size() - 4, Crc32(bytes.data(), bytes.size() - 4));
}
