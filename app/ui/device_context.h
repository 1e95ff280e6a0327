#pragma once

// A device context: drawing into an off-screen picture of a window's client
// area. Nothing reaches the screen while drawing; releasing the context puts
// the part that was drawn on the window in one copy, so a picture of many
// single pixels costs one transfer.

#include <cstddef>
#include <cstdint>

#include "app/ui/icon.h"
#include "app/ui/ui_types.h"

class CDialog;

// A pixel of the off-screen picture: red, green and blue as 0x00RRGGBB, the
// layout of the display's own 24-bit colour, so that the picture goes to the
// screen as it is, without a conversion on the way.
using PicturePixel = uint32_t;

constexpr PicturePixel ToPicturePixel(COLORREF color) {
    return PicturePixel(GetRValue(color)) << 16 | PicturePixel(GetGValue(color)) << 8 |
           GetBValue(color);
}
constexpr COLORREF PicturePixelColor(PicturePixel pixel) {
    return RGB(uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel));
}

class CDC {
public:
    CDC() = default;
    // Over width x height pixels whose rows lie `stride` pixels apart.
    CDC(PicturePixel* pixels, int width, int height, int stride) {
        Attach(pixels, width, height, stride);
    }

    // Colours the pixel at (x, y); outside the client area nothing happens and
    // the result is -1, else the colour set.
    COLORREF SetPixel(int x, int y, COLORREF color) {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return COLORREF(-1);
        m_pixels[size_t(y) * m_stride + x] = ToPicturePixel(color);
        if (x < m_drawn.left) m_drawn.left = x;
        if (x >= m_drawn.right) m_drawn.right = x + 1;
        if (y < m_drawn.top) m_drawn.top = y;
        if (y >= m_drawn.bottom) m_drawn.bottom = y + 1;
        return color;
    }

    // Pixels x ... x + count - 1 of row y, for writing a run of pixels
    // straight into the picture; the run counts as drawn, as if each pixel
    // had been set. Null, with nothing marked, when the run does not lie
    // wholly inside the client area: then SetPixel, which clips, is the way.
    PicturePixel* PixelRun(int x, int y, int count) {
        if (count <= 0 || x < 0 || y < 0 || y >= m_height || count > m_width - x) return nullptr;
        if (x < m_drawn.left) m_drawn.left = x;
        if (x + count > m_drawn.right) m_drawn.right = x + count;
        if (y < m_drawn.top) m_drawn.top = y;
        if (y >= m_drawn.bottom) m_drawn.bottom = y + 1;
        return m_pixels + size_t(y) * m_stride + x;
    }

    void FillSolidRect(const CRect& rect, COLORREF color);

    // Draws the big image of an icon with its top left corner at (x, y);
    // transparent pixels leave what is there.
    BOOL DrawIcon(int x, int y, HICON hIcon);

    // The part drawn since the context was made: empty when nothing was.
    const CRect& DrawnRect() const { return m_drawn; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void Attach(PicturePixel* pixels, int width, int height, int stride);

private:
    PicturePixel* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    CRect m_drawn = {0, 0, 0, 0};
};

// The context for painting a window; what it drew goes on the window when it
// goes out of scope.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CDialog* pWnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

private:
    CDialog* m_pWnd;
};
