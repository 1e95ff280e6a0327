/*
 * Turns an image description into a bitmap file in three steps: compute the pixel byte count, lay
 * out the headers on the stack, then hand headers and pixels as two pieces to WriteWholeFile. The
 * size comes first because the headers store it and because its range check is what makes the
 * later 32-bit arithmetic exact.
 */
#include "render/bmp_writer.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>

#include "render/whole_file.h"

namespace {

// Shifting out the low byte first gives the file's byte order on any host and needs no alignment
// of the target.
void PutU16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace

int64_t BmpImageSize(const BmpImageDesc& desc) {
    if (desc.width < 0 || desc.height < 0) return -1;
    // Leaves room for the headers, so that adding BMP_HEADER_SIZE to an accepted size still fits
    // in 32 bits.
    constexpr uint64_t LARGEST = uint64_t{UINT32_MAX} - BMP_HEADER_SIZE;
    // At most 8191 x 2^31 before the last factor, so this product cannot overflow.
    const uint64_t rows =
        static_cast<uint64_t>(desc.bitsPerPixel / 8) * static_cast<uint64_t>(desc.height);
    const uint64_t width = static_cast<uint64_t>(desc.width);
    // Dividing the limit tests the product without forming it; a zero width skips the division and
    // gives size 0.
    if (width != 0 && rows > LARGEST / width) return -1;
    // For 512 x 512 at 24 bits: rows is 3 x 512 = 1536, and the result is 786432.
    return static_cast<int64_t>(rows * width);
}

void BuildBmpHeader(const BmpImageDesc& desc, uint32_t imageSize, uint8_t header[BMP_HEADER_SIZE]) {
    // File header.
    header[0] = 'B';
    header[1] = 'M';
    // For 786432 pixel bytes this is 786486, or 0x0C0036, stored as 36 00 0C 00.
    PutU32(header + 2, imageSize + BMP_HEADER_SIZE);  // bfSize
    PutU16(header + 6, 0);                            // bfReserved1
    PutU16(header + 8, 0);                            // bfReserved2
    PutU32(header + 10, BMP_HEADER_SIZE);             // bfOffBits: the pixels follow the headers
    // Info header.
    PutU32(header + 14, 40);                                  // biSize
    PutU32(header + 18, static_cast<uint32_t>(desc.width));   // biWidth
    PutU32(header + 22, static_cast<uint32_t>(desc.height));  // biHeight
    PutU16(header + 26, 1);                                   // biPlanes
    PutU16(header + 28, desc.bitsPerPixel);                   // biBitCount
    PutU32(header + 30, 0);                                   // biCompression: none
    PutU32(header + 34, imageSize);                           // biSizeImage
    PutU32(header + 38, 0);                                   // biXPelsPerMeter
    PutU32(header + 42, 0);                                   // biYPelsPerMeter
    PutU32(header + 46, 0);                                   // biClrUsed
    PutU32(header + 50, 0);                                   // biClrImportant
}

int WriteBmp(const BmpImageDesc* desc) {
    const int64_t imageSize = BmpImageSize(*desc);
    if (imageSize < 0) {
        // Set here because no system call has failed yet that would leave a reason in errno.
        errno = EINVAL;
        return 0;
    }
    uint8_t header[BMP_HEADER_SIZE];
    BuildBmpHeader(*desc, static_cast<uint32_t>(imageSize), header);

    // The headers must stay the first piece, since bfOffBits places the pixels directly after
    // them.
    const FilePiece pieces[2] = {{header, BMP_HEADER_SIZE},
                                 {desc->pixels, static_cast<size_t>(imageSize)}};
    return WriteWholeFile(desc->fileName, pieces, 2);
}
