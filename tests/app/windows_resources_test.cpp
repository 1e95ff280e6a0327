// The Windows build's resource files: the kept copies in app/windows/ are
// what the resources make now, and ImageMagick (a decoder that is not ours)
// reads the icon file back as the artwork, both images.

#include "app/windows_resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Binary mode keeps line endings as they are on disk, which the byte-for-byte comparisons need. A
// file that cannot be opened gives an empty vector, so a missing kept copy shows up as a failed
// comparison.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

std::string Kept(const char* name) {
    return std::string(KIRUNE_SOURCE_DIR) + "/app/windows/" + name;
}

const IconResource& Artwork() {
    return *IconArtwork(LoadIconResource(IDI_APP));
}

// The comparison sits inside EXPECT_TRUE, so a mismatch prints the advice below and not two long
// lists of bytes.
TEST(WindowsResources, KeptIconIsTheArtworkAsMadeNow) {
    EXPECT_TRUE(ReadBytes(Kept("kirune.ico")) == EncodeIconIco(Artwork()))
        << "app/windows/kirune.ico is out of date: run kirune-export-windows-resources app/windows";
}

struct ScriptCase {
    const char* file;
    ExecutableInfo executable;
};

class KeptScript : public ::testing::TestWithParam<ScriptCase> {};

// The script must match to the last byte, so a change to VERSION_RECORD, to a row's texts or to
// WindowsResourceScript calls for a fresh export of the kept files.
TEST_P(KeptScript, IsTheVersionRecordAsMadeNow) {
    const std::vector<uint8_t> kept = ReadBytes(Kept(GetParam().file));
    const std::string made =
        WindowsResourceScript(VERSION_RECORD, GetParam().executable, "kirune.ico");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), made)
        << "app/windows/" << GetParam().file
        << " is out of date: run kirune-export-windows-resources app/windows";
}

INSTANTIATE_TEST_SUITE_P(Executables, KeptScript,
                         ::testing::Values(ScriptCase{"kirune.rc",
                                                      {VERSION_RECORD.fileDescription,
                                                       VERSION_RECORD.internalName, "kirune.exe"}},
                                           ScriptCase{"kirune-batch.rc",
                                                      {"Kirune without a window", "kirune-batch",
                                                       "kirune-batch.exe"}}),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the file names, with their dots and hyphen, cannot serve.
                             return std::string(info.param.file) == "kirune.rc" ? "window"
                                                                                : "batch";
                         });

TEST(WindowsResources, ScriptCarriesTheRecord) {
    // The made-up texts show that description, internal name and icon file come from the
    // arguments, while the version and product name come from the record. The language and code
    // page appear twice and must agree: 041104B0 is 0x0411 and 0x04B0, which is 1200 in the
    // Translation line. Code page 65001 is UTF-8, in which the Japanese product name is written.
    const std::string script =
        WindowsResourceScript(VERSION_RECORD, {"What it does", "name", "name.exe"}, "x.ico");
    for (const char* line : {"128 ICON \"x.ico\"", "FILEVERSION 1,0,0,1", "PRODUCTVERSION 1,0,0,1",
                             "BLOCK \"041104B0\"", "VALUE \"Translation\", 0x0411, 1200",
                             "VALUE \"FileDescription\", \"What it does\"",
                             "VALUE \"ProductName\", \"Kirune ｱﾌﾟﾘｹｰｼｮﾝ\"",
                             "VALUE \"InternalName\", \"name\"", "#pragma code_page(65001)"}) {
        EXPECT_NE(script.find(line), std::string::npos) << line << " missing from:\n" << script;
    }
}

// The parameter is the image's position in the icon file: 0 must be the big image and 1 the small
// one.
class IcoImage : public ::testing::TestWithParam<int> {};

TEST_P(IcoImage, ImageMagickReadsTheArtworkBack) {
    const int index = GetParam();
    const IconImage& image = index == 0 ? Artwork().big : Artwork().small;
    // The index in the name keeps the two instances off each other's file when they run at the
    // same time.
    const std::string path = ::testing::TempDir() + "kirune-test-" + std::to_string(index) + ".ico";
    const std::vector<uint8_t> ico = EncodeIconIco(Artwork());
    {
        // The inner block closes the stream, and so flushes it, before ImageMagick opens the file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(ico.data()), std::streamsize(ico.size()));
    }
    // The index in brackets picks one image of the icon file, and rgba:- sends its raw pixels to
    // standard output, four bytes each. The single quotes keep paths with spaces whole.
    const std::string command = std::string("'") + KIRUNE_CONVERT + "' '" + path + "[" +
                                std::to_string(index) + "]' -depth 8 rgba:-";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<uint8_t> decoded;
    // An int, not a byte, so that a pixel byte of 255 is not taken for EOF.
    int c;
    while ((c = std::fgetc(pipe)) != EOF) decoded.push_back(static_cast<uint8_t>(c));
    ASSERT_EQ(pclose(pipe), 0) << command;
    std::remove(path.c_str());
    // Checked before the loop so that its indexing stays in range: a 32 x 32 image must give 4096
    // bytes, a 16 x 16 one 1024.
    ASSERT_EQ(decoded.size(), size_t(image.width) * image.height * 4);
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint8_t expected[4];
            IconPixelRgba(image, x, y, expected);
            const uint8_t* got = &decoded[(size_t(y) * image.width + x) * 4];
            // A transparent pixel's colour is not the file's business.
            const bool same = expected[3] == 0 ? got[3] == 0
                                               : got[0] == expected[0] && got[1] == expected[1] &&
                                                     got[2] == expected[2] && got[3] == 255;
            wrong += !same;
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, IcoImage, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "big_32" : "small_16");
                         });

}  // namespace
