#pragma once

// The render's linear, unclamped average as an OpenEXR file: 32-bit float R,
// G and B, 512 x 512, rows from the top, written crash-safely as the
// snapshots are (render/whole_file.h).

#include <cstdint>
#include <string>
#include <vector>

// False when this build has no OpenEXR library (the Windows one).
bool ExrAvailable();

// The file of a display buffer (four floats a pixel, the fourth unused);
// empty when it could not be made, with the library's reason in error.
std::vector<uint8_t> EncodeExr(const float (*display)[4], std::string& error);

// "" when fileName is written, else why not.
std::string WriteExr(const char* fileName, const float (*display)[4]);
