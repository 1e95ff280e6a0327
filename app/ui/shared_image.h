#pragma once

// A picture in memory shared with the X server, for putting a large part of
// a window's client picture on the screen. Sent through the connection, a
// 980 x 980 preview is four megabytes copied through a socket and converted
// on the way; shared, the server reads it where it lies. Displays that share
// no memory with us (a remote one) or have pixels other than 8-bit red,
// green and blue in 32 bits refuse it, and the caller draws another way.

#include <FL/x.H>
#include <X11/extensions/XShm.h>

#include <cstdint>

class SharedImage {
public:
    SharedImage() = default;
    ~SharedImage();
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    // Draws w x h pixels, rows of red, green, blue bytes `lineBytes` apart,
    // with the top left at (x, y) of `target` through `gc` (whose clipping
    // applies). False, with nothing drawn, when the display refuses shared
    // pictures.
    bool Put(Drawable target, GC gc, const uint8_t* pixels, int lineBytes, int x, int y, int w, int h);

private:
    bool Reserve(int w, int h);
    void Release();

    XImage* m_image = nullptr;
    XShmSegmentInfo m_segment = {};
    Display* m_display = nullptr;
    bool m_refused = false;   // once refused, never tried again
    bool m_inFlight = false;  // the server may still be reading the last picture
};
