#pragma once

// The off-screen picture of a window's client area, which the dialog's device
// contexts draw into and which goes on the screen a part at a time. Its
// pixels are in the display's own layout (PicturePixel), and where the
// display allows they lie in memory shared with the X server: then putting a
// 980 x 980 preview on the screen is one copy in the server, instead of a
// conversion here and four megabytes sent through the connection. Displays
// that share no memory with us (a remote one) or keep pixels of another
// layout get the picture through the toolkit, converted row by row.

#include <FL/x.H>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <vector>

#include "app/ui/device_context.h"
#include "app/ui/ui_types.h"

class ClientPicture {
public:
    ClientPicture() = default;
    ~ClientPicture();
    ClientPicture(const ClientPicture&) = delete;
    ClientPicture& operator=(const ClientPicture&) = delete;

    // Makes the picture width x height pixels, each `fill`.
    void Resize(int width, int height, PicturePixel fill);

    // Attaches a device context to the whole picture. The display may still be
    // reading the part put last from the same memory; drawing waits for it.
    void AttachTo(CDC* pDC);

    // Puts the part `rect` of the picture at the same place of `target`,
    // through `gc` (its clipping applies). False, with nothing drawn, when the
    // picture is not shared with the display.
    bool PutShared(Drawable target, GC gc, const CRect& rect);

    // Puts the part `rect` where the toolkit is painting now, shared or not.
    void Draw(const CRect& rect);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    bool MakeShared(int width, int height);
    void ReleaseShared();
    PicturePixel* Row(int y);

    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;           // pixels from one row to the next
    XImage* m_image = nullptr;  // when shared: the picture, in the segment below
    XShmSegmentInfo m_segment = {};
    Display* m_display = nullptr;
    bool m_sharingRefused = false;      // once refused, never tried again
    bool m_inFlight = false;            // the server may still be reading the last part put
    std::vector<PicturePixel> m_local;  // when not shared
};
