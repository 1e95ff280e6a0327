// How a dialog's window is painted: the dialog paints into the off-screen
// client picture through its device contexts, and parts of the picture go
// on the window, within the toolkit's painting or straight away.

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/x.H>

#include <algorithm>

#include "app/ui/fltk/dialog_window.h"

namespace {

// The smallest rectangle holding both; an empty one adds nothing.
CRect UnionRect(const CRect& a, const CRect& b) {
    if (a.right <= a.left || a.bottom <= a.top) return b;
    if (b.right <= b.left || b.bottom <= b.top) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

}  // namespace

void DialogWindow::draw() {
    uchar damaged = damage();
    if (damaged & ~(FL_DAMAGE_CHILD | FL_DAMAGE_USER1)) {
        // The whole window needs paint: the dialog paints it.
        m_painting = true;
        m_dialog.OnPaint();
        m_painting = false;
        m_pendingBlit = {0, 0, 0, 0};
        return;
    }
    if (damaged & FL_DAMAGE_CHILD) Fl_Double_Window::draw();  // a control changed
    if (damaged & FL_DAMAGE_USER1) {
        CRect r = m_pendingBlit;
        m_pendingBlit = {0, 0, 0, 0};
        m_painting = true;
        Blit(r);
        m_painting = false;
    }
}

void DialogWindow::flush() {
    // Asked to repaint a part of itself (one uncovered, say), the window
    // repaints all of it: the dialog draws its picture through a context of
    // the whole client area, so no part may show a newer picture than the
    // rest. Damage to the whole window leaves the toolkit nothing to clip to.
    if (damage() & ~(FL_DAMAGE_CHILD | FL_DAMAGE_USER1)) damage(FL_DAMAGE_ALL);
    // Parts put straight on the window are missing from the off-screen copy
    // the toolkit repaints the window from: they go into it first.
    if (m_staleBack.right > m_staleBack.left) {
        m_pendingBlit = UnionRect(m_pendingBlit, m_staleBack);
        damage(FL_DAMAGE_USER1, m_staleBack.left, m_staleBack.top, m_staleBack.Width(),
               m_staleBack.Height());
        m_staleBack = {0, 0, 0, 0};
    }
    Fl_Double_Window::flush();
}

void DialogWindow::resize(int x, int y, int w, int h) {
    bool sized = w != this->w() || h != this->h();
    Fl_Double_Window::resize(x, y, w, h);
    if (sized) {
        ResizeClientPicture();
        redraw();
    }
}

void DialogWindow::DrawControls() {
    Fl_Double_Window::draw();
}

void DialogWindow::AttachPicture(CDC* pDC) {
    m_picture.AttachTo(pDC);
}

void DialogWindow::Blit(const CRect& drawn) {
    CRect r = {std::max(drawn.left, 0), std::max(drawn.top, 0),
               std::min(drawn.right, m_picture.Width()),
               std::min(drawn.bottom, m_picture.Height())};
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (m_painting) {
        m_picture.Draw(r);  // into the off-screen copy the toolkit is painting
        return;
    }
    if (!shown()) return;
    // Outside painting (the render loop's repaint), a shared picture goes
    // straight on the window, one copy in the server instead of two; the
    // off-screen copy catches up at the window's next repaint (flush).
    if (visible_r()) {
        if (!m_directGc) m_directGc = XCreateGC(fl_display, fl_xid(this), 0, nullptr);
        if (m_picture.PutShared(fl_xid(this), m_directGc, r)) {
            m_staleBack = UnionRect(m_staleBack, r);
            XFlush(fl_display);
            return;
        }
    }
    // Else through a repaint of just that part: drawn on the window without
    // the off-screen copy, it would be lost at the window's next repaint.
    m_pendingBlit = UnionRect(m_pendingBlit, r);
    damage(FL_DAMAGE_USER1, r.left, r.top, r.Width(), r.Height());
    Fl::flush();
}

void DialogWindow::ResizeClientPicture() {
    uchar r, g, b;
    Fl::get_color(FL_BACKGROUND_COLOR, r, g, b);
    m_picture.Resize(w(), h(), ToPicturePixel(RGB(r, g, b)));
}
