/*
 * Encodes the preview as a PNG held wholly in memory, then passes the finished bytes to
 * WriteWholeFile as one piece, so a failed encoding returns before that call. Without
 * KIRUNE_HAVE_PNG the encoder yields an empty vector, which WritePngSnapshot turns into an errno
 * value.
 */
#include "render/png_writer.h"

#include <cerrno>

#include "render/image_size.h"
#include "render/whole_file.h"

#if defined(KIRUNE_HAVE_PNG)
#include <png.h>

namespace {

// libpng calls this with each run of encoded bytes; the io pointer is the vector that EncodePng
// registered.
void AppendToBuffer(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void NothingToFlush(png_structp) {}

}  // namespace

bool PngAvailable() {
    return true;
}

std::vector<uint8_t> EncodePng(const uint8_t (*preview)[4]) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return out;
    png_infop info = png_create_info_struct(png);
    // libpng reports its errors by longjmp; nothing here needs unwinding.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        // Reached when info is null or by a jump from a later libpng call; bytes gathered so far
        // are not returned.
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToBuffer, NothingToFlush);
    png_set_IHDR(png, info, IMAGE_WIDTH, IMAGE_HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The preview's fourth byte is no alpha: libpng drops it on the way.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int32_t y = 0; y < IMAGE_HEIGHT; ++y) {
        // Row y starts at cell y x 512, so row 2 is read from byte 4096 on.
        png_write_row(png, preview[y * IMAGE_WIDTH]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

#else

bool PngAvailable() {
    return false;
}

std::vector<uint8_t> EncodePng(const uint8_t (*)[4]) {
    return {};
}

#endif

int WritePngSnapshot(const char* fileName, const uint8_t (*preview)[4]) {
    const std::vector<uint8_t> png = EncodePng(preview);
    if (png.empty()) {
        // An empty result carries no cause: with libpng built in, every encoding failure is
        // reported as ENOMEM.
        errno = PngAvailable() ? ENOMEM : ENOSYS;
        return 0;
    }
    const FilePiece piece = {png.data(), png.size()};
    return WriteWholeFile(fileName, &piece, 1);
}
