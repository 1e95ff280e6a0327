#pragma once

// The BMP snapshots of the preview: when one falls due and how the preview's
// pixels are laid out in the file.

#include <cstddef>
#include <cstdint>

#include "render/image_size.h"

// 0xC0000: 24-bit pixels, rows of 1536 bytes, already a multiple of 4.
inline constexpr int32_t SNAPSHOT_BYTES = PIXEL_COUNT * 3;

// True when passNumber has reached 2^exponent, compared as signed 32-bit
// numbers. An exponent outside 0 .. 30 names no power of two that a signed
// 32-bit count reaches, so nothing falls due there.
bool SnapshotDue(int32_t passNumber, int32_t exponent);

// Top-down RGBx pixels to the file's order: the bottom row first, each pixel
// as blue, green, red, rows packed back to back. out holds width x height x 3 bytes.
void LayoutSnapshot(const uint8_t (*preview)[4], int32_t width, int32_t height, uint8_t* out);

// Writes a 512 x 512 preview as the 24-bit BMP fileName; non-zero on
// success. The pixel block lives only for the length of the call.
int WriteSnapshot(const char* fileName, const uint8_t (*preview)[4]);

// The file format of the snapshots: BMP as ever, or PNG when asked for.
enum SnapshotFormat : int32_t {
    SNAPSHOT_BMP = 0,
    SNAPSHOT_PNG = 1,
};

// "<pass>.bmp" or "<pass>.png" into name (SNAPSHOT_NAME_LENGTH is enough).
void FormatSnapshotName(char* name, size_t size, int32_t pass, SnapshotFormat format);

// The preview written in that format; non-zero on success, else errno says why.
int WriteSnapshotAs(SnapshotFormat format, const char* fileName, const uint8_t (*preview)[4]);
