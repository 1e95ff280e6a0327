/*
 * Fills and icons are drawn through SetPixel, which clips to the client area and widens the drawn
 * rectangle; CPaintDC brackets such drawing with the dialog's BeginPaint and EndPaint.
 */
#include "app/ui/device_context.h"

#include <climits>

#include "app/ui/dialog.h"

// After SetPixel(5, 7) alone the drawn rectangle is left 5, top 7, right 6, bottom 8.
void CDC::Attach(PicturePixel* pixels, int width, int height, int stride) {
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    m_stride = stride;
    // Inverted, so that the first pixel drawn sets every edge.
    m_drawn = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
}

void CDC::FillSolidRect(const CRect& rect, COLORREF color) {
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) SetPixel(x, y, color);
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
    const IconResource* artwork = IconArtwork(hIcon);
    if (!artwork) return FALSE;
    const IconImage& image = artwork->big;
    for (int row = 0; row < image.height; ++row) {
        for (int column = 0; column < image.width; ++column) {
            uint8_t rgba[4];
            IconPixelRgba(image, column, row, rgba);
            if (rgba[3] != 0) SetPixel(x + column, y + row, RGB(rgba[0], rgba[1], rgba[2]));
        }
    }
    return TRUE;
}

CPaintDC::CPaintDC(CDialog* pWnd) : m_pWnd(pWnd) {
    pWnd->BeginPaint(this);
}

// Ending the paint here covers early returns too, such as the iconic branch of
// CRenderDlg::OnPaint.
CPaintDC::~CPaintDC() {
    m_pWnd->EndPaint(this);
}
