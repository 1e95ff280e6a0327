#pragma once

// Icons: artwork of 16 colours, one image per size, compiled into the
// program. An icon handle points at the artwork; nothing is loaded or freed.

#include <cstdint>

// One image, drawn as rows of palette letters ('0'-'9', 'A'-'F' index the
// 16-colour palette below; ' ' is transparent).
struct IconImage {
    int width;
    int height;
    const char* const* rows;
};

// An icon group: the big image for the window's frame and task lists, the
// small one for its title bar.
struct IconResource {
    IconImage big;    // 32 x 32
    IconImage small;  // 16 x 16
};

#include "app/ui/ui_types.h"

#ifdef _WIN32
// HICON is the system's icon handle, made from the artwork once per icon
// group by the backend (app/ui/win32/).
HICON IconHandle(const IconResource* artwork);
const IconResource* IconArtwork(HICON icon);
#else
// A handle points at the artwork itself.
using HICON = const IconResource*;
inline HICON IconHandle(const IconResource* artwork) {
    return artwork;
}
inline const IconResource* IconArtwork(HICON icon) {
    return icon;
}
#endif

// The classic 16-colour palette, as red, green, blue.
struct PaletteColor {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};
extern const PaletteColor ICON_PALETTE[16];

// Red, green, blue, alpha of the pixel at (x, y); transparent pixels are all 0.
void IconPixelRgba(const IconImage& image, int x, int y, uint8_t rgba[4]);

// The image as rows of red, green, blue, alpha bytes, top row first
// (width * height * 4 bytes into `out`).
void IconImageToRgba(const IconImage& image, uint8_t* out);

#ifndef _WIN32
// The sizes the system draws icons at.
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
int GetSystemMetrics(int index);
#endif
