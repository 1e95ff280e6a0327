#include "app/ui/shared_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

namespace {

// Whether an X error came while attaching; the toolkit's own handler would
// only report it.
bool attachFailed;

int NoteAttachError(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

// Pixels of 32 bits, blue in the lowest byte, as this program writes them.
bool TakesOurPixels(const XImage& image) {
    return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000 &&
           image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
}

}  // namespace

SharedImage::~SharedImage() { Release(); }

void SharedImage::Release() {
    if (!m_image) return;
    XShmDetach(m_display, &m_segment);
    XSync(m_display, False);
    shmdt(m_segment.shmaddr);
    m_image->data = nullptr;  // the segment's, not the image's to free
    XDestroyImage(m_image);
    m_image = nullptr;
    m_segment = {};
    m_inFlight = false;
}

bool SharedImage::Reserve(int w, int h) {
    if (m_image && m_display == fl_display && m_image->width >= w && m_image->height >= h) return true;
    // Grown to the largest part asked for so far, so a window being enlarged
    // does not make a new one at every step.
    if (m_image) {
        w = std::max(w, m_image->width);
        h = std::max(h, m_image->height);
    }
    Release();
    m_display = fl_display;
    if (!XShmQueryExtension(m_display)) return false;
    m_image = XShmCreateImage(m_display, fl_visual->visual, unsigned(fl_visual->depth), ZPixmap, nullptr,
                              &m_segment, unsigned(w), unsigned(h));
    if (!m_image) return false;
    if (!TakesOurPixels(*m_image)) {
        XDestroyImage(m_image);
        m_image = nullptr;
        return false;
    }
    m_segment.shmid = shmget(IPC_PRIVATE, size_t(m_image->bytes_per_line) * m_image->height, IPC_CREAT | 0600);
    if (m_segment.shmid < 0) {
        XDestroyImage(m_image);
        m_image = nullptr;
        return false;
    }
    m_segment.shmaddr = m_image->data = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
    m_segment.readOnly = False;
    bool attached = m_segment.shmaddr != reinterpret_cast<char*>(-1);
    if (attached) {
        attachFailed = false;
        XErrorHandler toolkitHandler = XSetErrorHandler(NoteAttachError);
        attached = XShmAttach(m_display, &m_segment) && (XSync(m_display, False), !attachFailed);
        XSetErrorHandler(toolkitHandler);
    }
    // Marked for removal at once: it goes when both sides have let go of it,
    // however the program ends.
    shmctl(m_segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (m_segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(m_segment.shmaddr);
        m_image->data = nullptr;
        XDestroyImage(m_image);
        m_image = nullptr;
        m_segment = {};
        return false;
    }
    return true;
}

bool SharedImage::Put(Drawable target, GC gc, const uint8_t* pixels, int lineBytes, int x, int y, int w,
                      int h) {
    if (m_refused || w <= 0 || h <= 0) return !m_refused;
    if (!Reserve(w, h)) {
        m_refused = true;
        return false;
    }
    // The server reads the picture when it gets to the request: it must be
    // done with the last one before this one overwrites it.
    if (m_inFlight) XSync(m_display, False);
    for (int row = 0; row < h; ++row) {
        const uint8_t* in = pixels + size_t(row) * lineBytes;
        uint32_t* out = reinterpret_cast<uint32_t*>(m_image->data + size_t(row) * m_image->bytes_per_line);
        for (int column = 0; column < w; ++column, in += 3)
            out[column] = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
    }
    XShmPutImage(m_display, target, gc, m_image, 0, 0, x, y, unsigned(w), unsigned(h), False);
    m_inFlight = true;
    return true;
}
