/*
 * Decides when a snapshot is due, names it and writes it in the chosen format. A BMP goes through
 * a temporary block of reordered pixels, while a PNG is encoded straight from the preview.
 */
#include "render/snapshot.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "render/bmp_writer.h"
#include "render/png_writer.h"

bool SnapshotDue(int32_t passNumber, int32_t exponent) {
    if (exponent < 0 || exponent > 30) return false;
    // Exponent 3 gives 8: pass 7 is not due, pass 8 and all later ones are, so the caller has to
    // raise the exponent after each snapshot.
    return passNumber >= (int32_t{1} << exponent);
}

void LayoutSnapshot(const uint8_t (*preview)[4], int32_t width, int32_t height, uint8_t* out) {
    // A 2 x 2 preview comes out as cells 2, 3, 0, 1.
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* pixel = preview[y * width + x];
            *out++ = pixel[2];
            *out++ = pixel[1];
            *out++ = pixel[0];
        }
    }
}

int WriteSnapshot(const char* fileName, const uint8_t (*preview)[4]) {
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[SNAPSHOT_BYTES]);
    if (!pixels) {
        errno = ENOMEM;  // no memory for the block: this snapshot is skipped
        return 0;
    }
    LayoutSnapshot(preview, IMAGE_WIDTH, IMAGE_HEIGHT, pixels.get());
    const BmpImageDesc desc = {fileName, pixels.get(), IMAGE_WIDTH, IMAGE_HEIGHT, 24};
    return WriteBmp(&desc);
}

void FormatSnapshotName(char* name, size_t size, int32_t pass, SnapshotFormat format) {
    std::snprintf(name, size, format == SNAPSHOT_PNG ? "%d.png" : "%d.bmp", pass);
}

int WriteSnapshotAs(SnapshotFormat format, const char* fileName, const uint8_t (*preview)[4]) {
    // Any value but SNAPSHOT_PNG means BMP, as in FormatSnapshotName, so extension and contents
    // agree.
    if (format == SNAPSHOT_PNG) return WritePngSnapshot(fileName, preview);
    return WriteSnapshot(fileName, preview);
}
