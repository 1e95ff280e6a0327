// Painting a dialog: the system's default painting of its background and
// controls, and the client picture, a DIB section that SetPixel writes as
// memory and a release puts on the window with one BitBlt.

#include <windows.h>

#include "app/ui/dialog.h"
#include "app/ui/win32/dialog_window.h"

void DialogWindow::FitPicture() {
    RECT client = {0, 0, 0, 0};
    ::GetClientRect(hwnd, &client);
    const int width = client.right, height = client.bottom;
    if (picture != nullptr && width == pictureWidth && height == pictureHeight) return;
    if (pictureDC == nullptr) pictureDC = CreateCompatibleDC(nullptr);
    if (picture != nullptr) {
        SelectObject(pictureDC, previousBitmap);
        DeleteObject(picture);
        picture = nullptr;
        pixels = nullptr;
    }
    pictureWidth = pictureHeight = 0;
    if (width <= 0 || height <= 0) return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row 0 first, as the client area's
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;  // blue, green, red, unused: 0x00RRGGBB as a word
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    picture = CreateDIBSection(pictureDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (picture == nullptr) return;
    previousBitmap = SelectObject(pictureDC, picture);
    pixels = static_cast<PicturePixel*>(bits);
    pictureWidth = width;
    pictureHeight = height;
}

// The background and the controls, when the window asked to be painted; a
// direct call has nothing to repaint.
void CDialog::OnPaint() {
    if (!m_window || !m_window->inPaintMessage || m_window->paintBegun) return;
    PAINTSTRUCT paint;
    ::BeginPaint(m_window->hwnd, &paint);
    ::EndPaint(m_window->hwnd, &paint);
    m_window->paintBegun = true;
}

// A paint context (CPaintDC) takes the paint the window asked for; the
// client context (GetDC) draws whenever it is asked.
void CDialog::BeginPaint(CDC* pDC) {
    if (!m_window || m_window->hwnd == nullptr) {
        pDC->Attach(nullptr, 0, 0, 0);
        return;
    }
    DialogWindow& window = *m_window;
    if (pDC != &m_clientDC && window.inPaintMessage && !window.paintBegun) {
        ::BeginPaint(window.hwnd, &window.paint);
        window.paintBegun = true;
        window.paintOpen = true;
    }
    window.FitPicture();
    GdiFlush();  // GDI is done with the picture before we write it
    pDC->Attach(window.pixels, window.pictureWidth, window.pictureHeight, window.pictureWidth);
}

void CDialog::EndPaint(CDC* pDC) {
    if (!m_window || m_window->hwnd == nullptr) return;
    DialogWindow& window = *m_window;
    const CRect& drawn = pDC->DrawnRect();
    if (drawn.right > drawn.left && drawn.bottom > drawn.top && window.picture != nullptr) {
        HDC screen = ::GetDC(window.hwnd);
        BitBlt(screen, drawn.left, drawn.top, drawn.Width(), drawn.Height(), window.pictureDC,
               drawn.left, drawn.top, SRCCOPY);
        ::ReleaseDC(window.hwnd, screen);
    }
    if (pDC != &m_clientDC && window.paintOpen) {
        ::EndPaint(window.hwnd, &window.paint);
        window.paintOpen = false;
    }
}

void CDialog::IconEraseBackground(CDC* pDC) {
    pDC->FillSolidRect({0, 0, pDC->Width(), pDC->Height()}, GetSysColor(COLOR_3DFACE));
}
