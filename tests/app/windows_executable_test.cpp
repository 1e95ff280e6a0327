// What Explorer reads from the Windows executables, read back through the
// system's own calls: the version record and icon 128, each as the program's
// resources have them.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/resources.h"
#include "app/ui/win32/utf16.h"

namespace {

struct Executable {
    const char* name;
    const char* path;
    const char* description;
    const char* internalName;
};

class ExecutableResources : public ::testing::TestWithParam<Executable> {};

// Looks up one named string in a version block. 041104B0 is the table's key in hexadecimal,
// language 0x0411 followed by code page 0x04B0, which is 1200. A missing string comes back as
// "(none)", so the caller's comparison fails with a readable value.
std::string VersionText(const std::vector<BYTE>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length)) return "(none)";
    return Utf8(static_cast<const wchar_t*>(value));
}

TEST_P(ExecutableResources, CarryTheVersionRecord) {
    const std::wstring path = Utf16(GetParam().path);
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u) << "no version record in " << GetParam().path;
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);  // 1.0
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);  // .0.1
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // The length is in bytes and one translation is two 16-bit words, language then code page, so
    // 4 bytes must be there before both are read.
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], RESOURCE_LANGUAGE);
    EXPECT_EQ(translation[1], VERSION_RECORD.codePage);

    EXPECT_EQ(VersionText(block, L"FileVersion"), VERSION_RECORD.fileVersion);
    EXPECT_EQ(VersionText(block, L"ProductVersion"), VERSION_RECORD.productVersion);
    EXPECT_EQ(VersionText(block, L"ProductName"), VERSION_RECORD.productName);
    EXPECT_EQ(VersionText(block, L"FileDescription"), GetParam().description);
    EXPECT_EQ(VersionText(block, L"InternalName"), GetParam().internalName);
}

// Icon 128 as the system loads it at 32 x 32: every pixel the artwork's
// colour, or transparent where the artwork is.
TEST_P(ExecutableResources, CarryIcon128AsTheArtwork) {
    // Loading the program as data maps it for its resources without running any of its code.
    HMODULE module = LoadLibraryExW(Utf16(GetParam().path).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    HICON icon =
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(icon, nullptr) << "no icon 128";
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    HDC screen = GetDC(nullptr);
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = 32;
    // A negative height asks for rows from the top down, so y * 32 + x finds the pixel the artwork
    // calls (x, y); with +32 the picture would come out upside down.
    format.bmiHeader.biHeight = -32;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> colour(32 * 32), mask(32 * 32);
    const int colourRows =
        GetDIBits(screen, info.hbmColor, 0, 32, colour.data(), &format, DIB_RGB_COLORS);
    const int maskRows =
        GetDIBits(screen, info.hbmMask, 0, 32, mask.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // GetIconInfo makes new bitmaps that the caller has to delete, apart from the icon itself. The
    // handles are released before the row counts are asserted, because a failed ASSERT_EQ leaves
    // the test at once.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    FreeLibrary(module);
    ASSERT_EQ(colourRows, 32);
    ASSERT_EQ(maskRows, 32);

    const IconImage& image = IconArtwork(LoadIconResource(IDI_APP))->big;
    int wrong = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            uint8_t rgba[4];
            IconPixelRgba(image, x, y, rgba);
            const DWORD c = colour[y * 32 + x] & 0xFFFFFF;
            // In an icon's mask a white pixel lets the background through and a black one shows
            // the colour bitmap.
            const bool transparent = (mask[y * 32 + x] & 0xFFFFFF) != 0;
            // A 32-bit DIB pixel reads as 0x00RRGGBB, so red 255, green 128, blue 0 becomes
            // 0xFF8000. The unused top byte is masked off above.
            const DWORD expected = DWORD(rgba[0]) << 16 | DWORD(rgba[1]) << 8 | rgba[2];
            // Where the artwork has alpha 0 only the mask is judged; elsewhere the pixel must be
            // opaque in the mask and match in colour.
            wrong += rgba[3] == 0 ? !transparent : (transparent || c != expected);
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ExecutableResources,
    ::testing::Values(Executable{"kirune", KIRUNE_EXE, VERSION_RECORD.fileDescription,
                                 VERSION_RECORD.internalName},
                      Executable{"kirune_batch", KIRUNE_BATCH_EXE, "Kirune without a window",
                                 "kirune-batch"}),
    [](const ::testing::TestParamInfo<Executable>& info) { return std::string(info.param.name); });

}  // namespace
