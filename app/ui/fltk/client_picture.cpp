#include "app/ui/fltk/client_picture.h"

#include <FL/fl_draw.H>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>

namespace {

// Whether an X error came while attaching; the toolkit's own handler would
// only report it.
bool attachFailed;

int NoteAttachError(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

// Whether the display reads a PicturePixel as it lies in our memory: 32 bits
// a pixel in this machine's byte order, red, green, blue from the top byte down.
bool TakesPicturePixels(const XImage& image) {
    const int nativeOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    return image.bits_per_pixel == 32 && image.byte_order == nativeOrder &&
           image.red_mask == 0xFF0000 && image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
}

// One row of the picture as red, green, blue bytes, for the toolkit.
struct RowSource {
    const PicturePixel* first;  // the part's top left pixel
    int stride;
};

void ConvertRow(void* data, int x, int y, int w, uchar* out) {
    const RowSource& source = *static_cast<const RowSource*>(data);
    const PicturePixel* in = source.first + size_t(y) * source.stride + x;
    for (int i = 0; i < w; ++i, out += 3) {
        COLORREF color = PicturePixelColor(in[i]);
        out[0] = GetRValue(color);
        out[1] = GetGValue(color);
        out[2] = GetBValue(color);
    }
}

}  // namespace

ClientPicture::~ClientPicture() {
    ReleaseShared();
}

void ClientPicture::Resize(int width, int height, PicturePixel fill) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    bool fits = m_image && m_width <= m_image->width && m_height <= m_image->height;
    if (!fits && !m_sharingRefused && m_width > 0 && m_height > 0) {
        // A shared picture keeps the largest size it has had, so a window
        // being enlarged step by step does not make a new one at every step.
        int sharedWidth = m_image ? std::max(m_width, m_image->width) : m_width;
        int sharedHeight = m_image ? std::max(m_height, m_image->height) : m_height;
        ReleaseShared();
        m_sharingRefused = !MakeShared(sharedWidth, sharedHeight);
    }
    if (!m_image) {
        m_local.assign(size_t(m_width) * m_height, fill);
        m_stride = m_width;
        return;
    }
    std::vector<PicturePixel>().swap(m_local);
    m_stride = m_image->bytes_per_line / 4;
    if (m_inFlight) XSync(m_display, False);
    m_inFlight = false;
    for (int y = 0; y < m_height; ++y) std::fill_n(Row(y), m_width, fill);
}

PicturePixel* ClientPicture::Row(int y) {
    PicturePixel* first = m_image ? reinterpret_cast<PicturePixel*>(m_image->data) : m_local.data();
    return first + size_t(y) * m_stride;
}

void ClientPicture::AttachTo(CDC* pDC) {
    // The server reads a shared part when it gets to the request: it must be
    // done with it before the picture changes under it.
    if (m_inFlight) XSync(m_display, False);
    m_inFlight = false;
    pDC->Attach(m_height > 0 ? Row(0) : nullptr, m_width, m_height, m_stride);
}

bool ClientPicture::PutShared(Drawable target, GC gc, const CRect& rect) {
    if (!m_image) return false;
    XShmPutImage(m_display, target, gc, m_image, rect.left, rect.top, rect.left, rect.top,
                 unsigned(rect.Width()), unsigned(rect.Height()), False);
    m_inFlight = true;
    return true;
}

void ClientPicture::Draw(const CRect& rect) {
    if (PutShared(fl_window, fl_gc, rect)) return;
    RowSource source = {Row(rect.top) + rect.left, m_stride};
    fl_draw_image(ConvertRow, &source, rect.left, rect.top, rect.Width(), rect.Height(), 3);
}

bool ClientPicture::MakeShared(int width, int height) {
    m_display = fl_display;
    if (!m_display || !fl_visual || !XShmQueryExtension(m_display)) return false;
    XImage* image =
        XShmCreateImage(m_display, fl_visual->visual, unsigned(fl_visual->depth), ZPixmap, nullptr,
                        &m_segment, unsigned(width), unsigned(height));
    if (!image) return false;
    if (!TakesPicturePixels(*image)) {
        XDestroyImage(image);
        return false;
    }
    m_segment.shmid =
        shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    void* memory =
        m_segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(m_segment.shmid, nullptr, 0);
    bool attached = memory != reinterpret_cast<void*>(-1);
    if (attached) {
        m_segment.shmaddr = image->data = static_cast<char*>(memory);
        m_segment.readOnly = False;
        attachFailed = false;
        XErrorHandler toolkitHandler = XSetErrorHandler(NoteAttachError);
        attached = XShmAttach(m_display, &m_segment);
        XSync(m_display, False);
        XSetErrorHandler(toolkitHandler);
        attached = attached && !attachFailed;
    }
    // Marked for removal at once: it goes when both sides have let go of it,
    // however the program ends.
    if (m_segment.shmid >= 0) shmctl(m_segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (memory != reinterpret_cast<void*>(-1)) shmdt(memory);
        image->data = nullptr;
        XDestroyImage(image);
        m_segment = {};
        return false;
    }
    m_image = image;
    return true;
}

void ClientPicture::ReleaseShared() {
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
