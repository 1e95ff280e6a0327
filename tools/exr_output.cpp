/*
 * Encodes the display buffer as an OpenEXR file in memory, then hands the finished bytes to
 * WriteWholeFile. Without the library a second pair of functions takes over, and EncodeExr fails
 * with a reason, so WriteExr and its callers need no conditional code. An empty result is the sign
 * of failure in both builds.
 */
#include "tools/exr_output.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include "render/image_size.h"
#include "render/whole_file.h"

#if defined(KIRUNE_HAVE_OPENEXR)
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStdIO.h>

bool ExrAvailable() {
    return true;
}

std::vector<uint8_t> EncodeExr(const float (*display)[4], std::string& error) {
    try {
        Imf::Header header(IMAGE_WIDTH, IMAGE_HEIGHT);
        header.lineOrder() = Imf::INCREASING_Y;  // row 0, the top, first
        header.compression() = Imf::ZIP_COMPRESSION;
        for (const char* name : {"R", "G", "B"}) header.channels().insert(name, Imf::FLOAT);
        // The display buffer as it is: four floats a cell, rows top down.
        char* base = const_cast<char*>(reinterpret_cast<const char*>(display[0]));
        // One cell is 16 bytes and one row 16 x 512 = 8192. The slices start at bytes 0, 4 and 8
        // of the cell, and the fourth float is stepped over.
        const size_t pixel = sizeof display[0];
        Imf::FrameBuffer frame;
        frame.insert("R", Imf::Slice(Imf::FLOAT, base, pixel, pixel * IMAGE_WIDTH));
        frame.insert("G", Imf::Slice(Imf::FLOAT, base + 4, pixel, pixel * IMAGE_WIDTH));
        frame.insert("B", Imf::Slice(Imf::FLOAT, base + 8, pixel, pixel * IMAGE_WIDTH));
        Imf::StdOSStream stream;
        {
            // The inner scope matters: the destructor of OutputFile completes the line offset
            // table, so the stream may be read only after it has run.
            Imf::OutputFile file(stream, header);
            file.setFrameBuffer(frame);
            file.writePixels(IMAGE_HEIGHT);
        }
        const std::string text = stream.str();
        return std::vector<uint8_t>(text.begin(), text.end());
    } catch (const std::exception& failure) {
        error = failure.what();
        return {};
    }
}

#else

bool ExrAvailable() {
    return false;
}

std::vector<uint8_t> EncodeExr(const float (*)[4], std::string& error) {
    error = "this build has no OpenEXR library";
    return {};
}

#endif

std::string WriteExr(const char* fileName, const float (*display)[4]) {
    std::string error;
    const std::vector<uint8_t> bytes = EncodeExr(display, error);
    if (bytes.empty()) return error;
    const FilePiece piece = {bytes.data(), bytes.size()};
    // Cleared first, so that an error left by some earlier call is not given as the reason for
    // this failure.
    errno = 0;
    if (WriteWholeFile(fileName, &piece, 1) == 0) {
        return errno != 0 ? std::strerror(errno) : "unknown error";
    }
    return "";
}
