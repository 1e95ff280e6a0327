#pragma once

// 8-bit PNG snapshots of the preview, through libpng: the same pixels as the
// BMP snapshot, top row first as PNG has it, no alpha. Written crash-safely
// as the BMP is (whole_file.h).

#include <cstdint>
#include <vector>

// False when this build has no PNG library (the Windows one).
bool PngAvailable();

// The PNG file of a 512 x 512 preview (four bytes a pixel, the fourth
// unused); empty when it could not be encoded.
std::vector<uint8_t> EncodePng(const uint8_t (*preview)[4]);

// Writes it as fileName; non-zero on success, else errno says why.
int WritePngSnapshot(const char* fileName, const uint8_t (*preview)[4]);
