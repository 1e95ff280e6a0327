// System icons made from our artwork: one HICON per icon group, from its
// 32 x 32 image, made the first time it is asked for and kept for the
// program's life, as icons loaded from resources are; and the group's
// 16 x 16 image for where a small icon is shown.

#include <windows.h>

#include <map>
#include <utility>
#include <vector>

#include "app/ui/icon.h"
#include "app/ui/win32/dialog_window.h"

namespace {

std::map<const IconResource*, HICON>& Handles() {
    static std::map<const IconResource*, HICON> handles;
    return handles;
}

std::map<const IconResource*, HICON>& SmallHandles() {
    static std::map<const IconResource*, HICON> handles;
    return handles;
}

// A 32-bit colour image with its alpha, and the mask of transparent pixels.
HICON MakeIcon(const IconImage& image) {
    BITMAPV5HEADER header = {};
    header.bV5Size = sizeof header;
    header.bV5Width = image.width;
    header.bV5Height = -image.height;  // top-down, as the artwork's rows
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (color == nullptr) return nullptr;
    auto* pixels = static_cast<DWORD*>(bits);
    // Mask rows are whole WORDs of bits; 1 marks a transparent pixel.
    const int maskStride = (image.width + 15) / 16 * 2;
    std::vector<BYTE> mask(static_cast<size_t>(maskStride) * image.height, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint8_t rgba[4];
            IconPixelRgba(image, x, y, rgba);
            pixels[y * image.width + x] =
                DWORD(rgba[3]) << 24 | DWORD(rgba[0]) << 16 | DWORD(rgba[1]) << 8 | rgba[2];
            if (rgba[3] == 0) mask[y * maskStride + x / 8] |= BYTE(0x80 >> (x % 8));
        }
    }
    HBITMAP maskBitmap = CreateBitmap(image.width, image.height, 1, 1, mask.data());
    ICONINFO info = {};
    info.fIcon = TRUE;
    info.hbmMask = maskBitmap;
    info.hbmColor = color;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(maskBitmap);
    DeleteObject(color);
    return icon;
}

}  // namespace

HICON IconHandle(const IconResource* artwork) {
    if (artwork == nullptr) return nullptr;
    auto [at, added] = Handles().try_emplace(artwork, nullptr);
    if (added) at->second = MakeIcon(artwork->big);
    return at->second;
}

HICON SmallIconHandle(HICON icon) {
    const IconResource* artwork = IconArtwork(icon);
    if (artwork == nullptr) return icon;
    auto [at, added] = SmallHandles().try_emplace(artwork, nullptr);
    if (added) at->second = MakeIcon(artwork->small);
    return at->second;
}

const IconResource* IconArtwork(HICON icon) {
    for (const auto& [artwork, handle] : Handles()) {
        if (handle == icon && icon != nullptr) return artwork;
    }
    return nullptr;
}
