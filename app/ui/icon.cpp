/*
 * Turns icon artwork, held as rows of palette letters, into RGBA bytes by looking up each pixel's
 * letter in a 16-colour table, and outside Windows also answers the icon size queries.
 */
#include "app/ui/icon.h"

const PaletteColor ICON_PALETTE[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

static int PaletteIndex(char letter) {
    if (letter >= '0' && letter <= '9') return letter - '0';
    // 'C' gives 2 + 10 = 12, pure blue; a lower-case letter matches neither range and ends up
    // transparent.
    if (letter >= 'A' && letter <= 'F') return letter - 'A' + 10;
    return -1;  // transparent
}

void IconPixelRgba(const IconImage& image, int x, int y, uint8_t rgba[4]) {
    // Nothing is range-checked here: x and y must lie inside the image.
    int index = PaletteIndex(image.rows[y][x]);
    if (index < 0) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
        return;
    }
    rgba[0] = ICON_PALETTE[index].red;
    rgba[1] = ICON_PALETTE[index].green;
    rgba[2] = ICON_PALETTE[index].blue;
    rgba[3] = 255;
}

void IconImageToRgba(const IconImage& image, uint8_t* out) {
    // Rows are packed without padding: in an image 16 wide, pixel (3, 2) starts at byte (2 * 16 +
    // 3) * 4 = 140.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            IconPixelRgba(image, x, y, out + (y * image.width + x) * 4);
}

#ifndef _WIN32
int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        default:
            return 0;
    }
}
#endif
