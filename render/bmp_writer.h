#pragma once

// Uncompressed Windows bitmap files from pixel bytes already in file order.
// The writer adds no row padding and no colour table and converts nothing.

#include <cstdint>

struct BmpImageDesc {
    const char* fileName;   // handed to the system as it is; relative to the current directory
    const uint8_t* pixels;  // (bitsPerPixel / 8) x height x width bytes, rows a multiple of 4 bytes
    int32_t width;
    int32_t height;  // positive: the bottom row comes first
    uint16_t bitsPerPixel;
};

inline constexpr int32_t BMP_HEADER_SIZE =
    54;  // the 14-byte file header and the 40-byte info header

// (bitsPerPixel / 8) x height x width, or -1 when that is negative or too
// large for the header's 32-bit file size.
int64_t BmpImageSize(const BmpImageDesc& desc);

// The two headers, little-endian field by field, for an image of imageSize bytes.
void BuildBmpHeader(const BmpImageDesc& desc, uint32_t imageSize, uint8_t header[BMP_HEADER_SIZE]);

// Writes the file and returns non-zero once it is complete under its name.
// The bytes go to a new file beside the target, which is renamed over the
// target only when every byte is written and the file is closed, so a reader
// finds either the older file or the whole new one, never a short image. On
// failure the new file is removed, the target is left as it was, the result
// is 0 and errno says why.
//
// A file-size limit (RLIMIT_FSIZE) makes write() fail with EFBIG only when
// SIGXFSZ is ignored; by default the signal ends the process. Programs that
// may run under such a limit call FailWritesPastSizeLimit (file_output.h).
int WriteBmp(const BmpImageDesc* desc);
