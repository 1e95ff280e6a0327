// The PNG snapshots and the OpenEXR average, read back by decoders that are
// not ours: ImageMagick for the PNG, tinyexr and OpenEXR's exrheader for the
// EXR.

#include <gtest/gtest.h>
#include <tinyexr.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/support/long_form.h"
#include "tests/support/scratch_directory.h"
#include "tests/tools/batch_process.h"
#include "tests/tools/scene_properties.h"
#include "tools/checkpoint_file.h"

namespace {

// A failed ASSERT here ends only this function, not the test that called it; the output is printed
// with the failure.
void Render(const std::vector<std::string>& args) {
    BatchProcess batch(args);
    const BatchEnding ending = batch.Wait(RUN_LIMIT);
    ASSERT_TRUE(ending.exited && ending.exitCode == 0) << batch.Output();
}

// Three passes: two scheduled snapshots and a last one. Under a sanitizer,
// where a pass costs many times more, two: the writer's memory is checked
// on each snapshot alike.
TEST(PngSnapshots, HoldTheBmpSnapshotsPixels) {
    ScratchDirectory png, bmp;
    const int passes = UNDER_SANITIZER ? 2 : 3;
    const std::string all = std::to_string(passes);
    Render({"--workers", "1", "--passes", all, "--format", "png", "--dir", png.path.string()});
    Render({"--workers", "1", "--passes", all, "--dir", bmp.path.string()});
    std::set<std::string> names;
    for (int n = 1; n <= passes; ++n) names.insert(std::to_string(n) + ".png");
    ASSERT_EQ(png.Entries(), names);
    for (int pass = 1; pass <= passes; ++pass) {
        const std::string n = std::to_string(pass);
        SCOPED_TRACE(n);
        const std::vector<uint8_t> file = ReadFileBytes(png / (n + ".png"));
        ASSERT_GT(file.size(), 33u);
        // The signature, then IHDR: 512 x 512, 8 bits, colour type 2 (RGB, no alpha).
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 8),
                  (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 12, file.begin() + 26),
                  (std::vector<uint8_t>{'I', 'H', 'D', 'R', 0, 0, 2, 0, 0, 0, 2, 0, 8, 2}));
        const std::vector<uint8_t> fromPng =
            DecodeWithImageMagick(png / (n + ".png"), png / "decoded.rgb");
        const std::vector<uint8_t> fromBmp =
            DecodeWithImageMagick(bmp / (n + ".bmp"), bmp / "decoded.rgb");
        ASSERT_EQ(fromPng.size(), 786432u);
        EXPECT_TRUE(fromPng == fromBmp) << "the PNG's pixels are not the BMP's";
    }
}

// Four floats to a pixel: channel c of the pixel at x, y is rgba[4 * (y * width + x) + c].
struct ExrImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;  // top row first, as the file's rows go
};

ExrImage ReadWithTinyexr(const std::string& file) {
    ExrImage image;
    float* rgba = nullptr;
    const char* error = nullptr;
    if (LoadEXR(&rgba, &image.width, &image.height, file.c_str(), &error) != TINYEXR_SUCCESS) {
        // ADD_FAILURE and not ASSERT, which cannot be used in a function that returns a value. The
        // caller gets an image without pixels.
        ADD_FAILURE() << "tinyexr cannot read " << file << ": " << (error ? error : "?");
        FreeEXRErrorMessage(error);
        return image;
    }
    // Copied into the vector first, because tinyexr allocates the array with malloc and leaves it
    // to the caller to free.
    image.rgba.assign(rgba, rgba + 4 * image.width * image.height);
    std::free(rgba);
    return image;
}

// Error output is folded in, so when the tool cannot run, the shell's complaint appears in the
// test's failure message. If the pipe cannot be opened the text is empty and every search in it
// fails.
std::string Exrheader(const std::string& file) {
    const std::string command = "exrheader '" + file + "' 2>&1";
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// The display buffer is the sums divided by the passes at double precision,
// rounded to float, negatives 0; the checkpoint of the same run holds the sums.
TEST(ExrOutput, HoldsTheUnclampedAverageTopRowFirst) {
    ScratchDirectory scratch;
    Render({"--workers", "1", "--passes", "3", "--exr", scratch / "average.exr", "--checkpoint",
            scratch / "render.ck", "--dir", scratch.path.string()});
    Checkpoint checkpoint;
    // The reader returns its error as text, so an empty string means success.
    ASSERT_EQ(ReadCheckpoint((scratch / "render.ck").c_str(), checkpoint), "");

    const std::string header = Exrheader(scratch / "average.exr");
    // The data window's corners are inclusive: 0 to 511 makes 512 columns and rows.
    for (const char* line :
         {"R, 32-bit floating-point", "G, 32-bit floating-point", "B, 32-bit floating-point",
          "dataWindow (type box2i): (0 0) - (511 511)",
          "lineOrder (type lineOrder): increasing y"}) {
        EXPECT_NE(header.find(line), std::string::npos) << line << " in\n" << header;
    }

    const ExrImage image = ReadWithTinyexr(scratch / "average.exr");
    ASSERT_EQ(image.width, 512);
    ASSERT_EQ(image.height, 512);
    // Multiplying by a rounded third may differ in the last bit from dividing by 3. As the values
    // are compared for equality, the order of the steps and the roundings matters.
    const double inverse = 1.0 / 3.0;
    float brightest = 0.0f;
    // Both arrays run row by row from the top but with different strides, 3 sums and 4 floats to a
    // pixel. Pixel 513, at 1, 1, has its red at sums[1539] and rgba[2052].
    for (int i = 0; i < 512 * 512; ++i) {
        for (int c = 0; c < 3; ++c) {
            double average = inverse * static_cast<double>(checkpoint.sums[3 * i + c]);
            if (average < 0.0) average = 0.0;
            ASSERT_EQ(image.rgba[4 * i + c], static_cast<float>(average))
                << "pixel " << i % 512 << ", " << i / 512 << " channel " << c;
            // Kept to show that the file really holds values above 1; if none occurred, the
            // comparison alone could not tell an unclamped average from a clamped one.
            if (image.rgba[4 * i + c] > brightest) brightest = image.rgba[4 * i + c];
        }
    }
    EXPECT_GT(brightest, 1.0f) << "the lamp is far brighter than the 8-bit picture can show";
}

}  // namespace
