#include "app/ui/dialog_window.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdint>

#include "app/ui/event_dispatch.h"

namespace {

// A push button that shows the default-button frame: on the focused push
// button, or on the template's default one while no push button has the focus.
class PushButton : public Fl_Button {
public:
    PushButton(int x, int y, int w, int h, const char* label, int id, bool isDefault)
        : Fl_Button(x, y, w, h, label), m_id(id), m_isDefault(isDefault) {}

    int Id() const { return m_id; }

    bool ShowsDefaultFrame() const {
        Fl_Widget* focus = Fl::focus();
        bool focusOnPushButton =
            focus && focus->window() == window() && dynamic_cast<PushButton*>(focus);
        return focusOnPushButton ? focus == this : m_isDefault;
    }

    void draw() override {
        Fl_Button::draw();
        if (ShowsDefaultFrame()) {
            fl_color(FL_BLACK);
            fl_rect(x(), y(), w(), h());
        }
    }

    int handle(int event) override {
        int used = Fl_Button::handle(event);
        // The frame moves with the focus: every push button may change.
        if ((event == FL_FOCUS || event == FL_UNFOCUS) && parent()) {
            for (int i = 0; i < parent()->children(); ++i)
                if (auto* button = dynamic_cast<PushButton*>(parent()->child(i))) button->redraw();
        }
        if (event == FL_FOCUS && used)
            if (auto* dialogWindow = dynamic_cast<DialogWindow*>(window()))
                dialogWindow->NoteFocus(this);
        return used;
    }

private:
    int m_id;
    bool m_isDefault;
};

void ButtonCallback(Fl_Widget* widget, void* data) {
    static_cast<DialogWindow*>(data)->PressButton(static_cast<PushButton*>(widget)->Id());
}

// The close box: the window's callback, run for a close request (and by the
// toolkit for Esc, which handle() takes first).
void WindowCallback(Fl_Widget*, void* data) {
    if (Fl::event() != FL_CLOSE) return;
    static_cast<CDialog*>(data)->OnSysCommand(SC_CLOSE, 0);
}

bool IsDialogKey(int key) {
    switch (key) {
        case FL_Tab:
        case FL_Enter:
        case FL_KP_Enter:
        case FL_Escape:
        case FL_Up:
        case FL_Down:
        case FL_Left:
        case FL_Right:
            return true;
        default:
            return false;
    }
}

// The smallest rectangle holding both; an empty one adds nothing.
CRect UnionRect(const CRect& a, const CRect& b) {
    if (a.right <= a.left || a.bottom <= a.top) return b;
    if (b.right <= b.left || b.bottom <= b.top) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

LPARAM CursorLParam(int rootX, int rootY) {
    return LPARAM(uint32_t(uint16_t(rootX)) | uint32_t(uint16_t(rootY)) << 16);
}

}  // namespace

DialogWindow::DialogWindow(CDialog& dialog, DialogBaseUnits base)
    : Fl_Double_Window(DialogUnitsToPixelsX(dialog.Template().cx, base),
                       DialogUnitsToPixelsY(dialog.Template().cy, base)),
      m_dialog(dialog) {
    const DialogTemplate& t = dialog.Template();
    copy_label(t.caption);
    callback(WindowCallback, &dialog);

    int controlsRight = 0;
    int controlsBottom = 0;
    begin();
    for (int i = 0; i < t.controlCount; ++i) {
        const DialogControl& c = t.controls[i];
        int x = DialogUnitsToPixelsX(c.x, base);
        int y = DialogUnitsToPixelsY(c.y, base);
        int w = DialogUnitsToPixelsX(c.cx, base);
        int h = DialogUnitsToPixelsY(c.cy, base);
        Fl_Widget* widget = nullptr;
        switch (c.controlClass) {
            case ControlClass::Button: {
                bool isDefault = (c.style & 0xF) == BS_DEFPUSHBUTTON;
                auto* button = new PushButton(x, y, w, h, c.text, c.id, isDefault);
                button->callback(ButtonCallback, this);
                widget = button;
                break;
            }
            case ControlClass::Static: {
                if ((c.style & SS_TYPEMASK) == SS_ICON && c.icon) {
                    // An icon static takes the size of its icon.
                    const IconImage& image = c.icon->big;
                    m_iconPixels.emplace_back(size_t(image.width) * image.height * 4);
                    IconImageToRgba(image, m_iconPixels.back().data());
                    m_images.push_back(std::make_unique<Fl_RGB_Image>(
                        m_iconPixels.back().data(), image.width, image.height, 4));
                    auto* box = new Fl_Box(x, y, image.width, image.height);
                    box->image(m_images.back().get());
                    box->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER);
                    widget = box;
                } else {
                    auto* box = new Fl_Box(x, y, w, h, c.text);
                    box->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP);
                    widget = box;
                }
                widget->box(FL_NO_BOX);
                break;
            }
        }
        if (!(c.style & WS_TABSTOP)) widget->clear_visible_focus();
        if (!(c.style & WS_VISIBLE)) widget->hide();
        m_controls.push_back(widget);
        controlsRight = std::max(controlsRight, widget->x() + widget->w());
        controlsBottom = std::max(controlsBottom, widget->y() + widget->h());
    }
    if (t.style & WS_THICKFRAME) {
        // Resizing stretches only what lies right of and below every control,
        // so the controls keep their places and sizes.
        auto* stretch = new Fl_Box(controlsRight, controlsBottom, std::max(1, w() - controlsRight),
                                   std::max(1, h() - controlsBottom));
        stretch->box(FL_NO_BOX);
        resizable(stretch);
        size_range(1, 1);
    } else {
        size_range(w(), h(), w(), h());
    }
    end();
    ResizeClientPicture();
}

DialogWindow::~DialogWindow() {
    if (m_directGc) XFreeGC(fl_display, m_directGc);
}

int DialogWindow::handle(int event) {
    switch (event) {
        case FL_PUSH:
            if (Fl::event_button() == FL_RIGHT_MOUSE && m_dialog.GetSystemMenu(FALSE)) {
                PopupWindowMenu();
                return 1;
            }
            break;
        case FL_SHOW: {
            // Back from minimised, where painting went to the hidden client
            // area: the whole window is painted afresh.
            int used = Fl_Double_Window::handle(event);
            redraw();
            return used;
        }
        case FL_KEYBOARD:
        case FL_SHORTCUT: {
            // A key can reach the window while none of its controls has the
            // focus: without a window manager the keyboard follows the
            // pointer, and the toolkit hands the focus on only when it hears
            // that a window has the keyboard. The control that had the focus
            // last takes it back first, as when a dialog becomes active.
            // A window that a modal one blocks never takes it.
            bool blocked = Fl::modal() && Fl::modal() != this;
            bool refocused = !blocked && !contains(Fl::focus()) && RestoreFocus();
            int key = Fl::event_key();
            if (!IsDialogKey(key)) {
                // Without a focus the key came as a shortcut; it is the
                // focused control's now.
                if (refocused && event == FL_SHORTCUT && Fl::focus() != this &&
                    Fl::focus()->handle(FL_KEYBOARD))
                    return 1;
                break;
            }
            // Keys drained while the program is busy go past the dialog keys.
            if (DialogKeysBypassed()) return 1;
            if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) break;
            if (key == FL_Escape) {
                PressButton(IDCANCEL);
                return 1;
            }
            if (key == FL_Enter || key == FL_KP_Enter) {
                PressDefaultButton();
                return 1;
            }
            break;  // Tab and the arrows: the toolkit moves the focus
        }
        default:
            break;
    }
    return Fl_Double_Window::handle(event);
}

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

void DialogWindow::SetIcons(HICON big, HICON small) {
    m_windowIcons.clear();
    m_windowIconPixels.clear();
    // The big icon's big image and the small icon's small one.
    for (const IconImage* image : {big ? &big->big : nullptr, small ? &small->small : nullptr}) {
        if (!image) continue;
        m_windowIconPixels.emplace_back(size_t(image->width) * image->height * 4);
        IconImageToRgba(*image, m_windowIconPixels.back().data());
        m_windowIcons.push_back(std::make_unique<Fl_RGB_Image>(m_windowIconPixels.back().data(),
                                                               image->width, image->height, 4));
    }
    std::vector<const Fl_RGB_Image*> list;
    for (auto& image : m_windowIcons) list.push_back(image.get());
    icons(list.data(), int(list.size()));
}

bool DialogWindow::IsMinimized() {
    return shown() && !visible();
}

void DialogWindow::Minimize() {
    iconize();
}

void DialogWindow::Maximize() {
    if (m_maximized) return;
    m_restoreX = x();
    m_restoreY = y();
    m_restoreW = w();
    m_restoreH = h();
    int X, Y, W, H;
    Fl::screen_work_area(X, Y, W, H, x() + w() / 2, y() + h() / 2);
    m_maximized = true;
    resize(X, Y, W, H);
}

void DialogWindow::Restore() {
    if (IsMinimized()) {
        show();
        return;
    }
    if (!m_maximized) return;
    m_maximized = false;
    resize(m_restoreX, m_restoreY, m_restoreW, m_restoreH);
}

bool DialogWindow::RestoreFocus() {
    // Not the toolkit's own take_focus(): during Tab or an arrow key that
    // moves the focus along, from the first control, instead of back.
    if (m_lastFocus && m_lastFocus->take_focus()) return true;
    for (Fl_Widget* control : m_controls)
        if (control->visible_focus() && control->visible() && control->take_focus()) return true;
    return false;
}

void DialogWindow::PressButton(int id) {
    // Presses handled after the dialog was ended, in the same drain of
    // events, come too late: they would start what the ending stopped.
    if (m_dialog.m_bEnded) return;
    if (id == IDOK)
        m_dialog.OnOK();
    else if (id == IDCANCEL)
        m_dialog.OnCancel();
    else
        m_dialog.OnCommand(id);
}

void DialogWindow::PressDefaultButton() {
    // The focused push button is the default one while it has the focus.
    int id = IDOK;
    for (Fl_Widget* widget : m_controls) {
        auto* button = dynamic_cast<PushButton*>(widget);
        if (button && button->ShowsDefaultFrame()) id = button->Id();
    }
    PressButton(id);
}

void DialogWindow::PopupWindowMenu() {
    CMenu& menu = *m_dialog.GetSystemMenu(FALSE);
    bool minimized = IsMinimized();
    menu.EnableMenuItem(SC_RESTORE, m_maximized || minimized);
    menu.EnableMenuItem(SC_MINIMIZE, !minimized);
    menu.EnableMenuItem(SC_MAXIMIZE, !m_maximized);

    // The toolkit marks a separator on the item above it.
    std::vector<Fl_Menu_Item> items(size_t(menu.GetMenuItemCount()) + 1, Fl_Menu_Item{});
    int count = 0;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        const MenuItem& item = menu.GetItem(i);
        if (item.flags & MF_SEPARATOR) {
            if (count > 0) items[count - 1].flags |= FL_MENU_DIVIDER;
            continue;
        }
        items[count].text = item.text.c_str();
        items[count].user_data_ = reinterpret_cast<void*>(uintptr_t(item.id));
        if (item.flags & (MF_GRAYED | MF_DISABLED)) items[count].flags |= FL_MENU_INACTIVE;
        ++count;
    }
    if (count == 0) return;
    LPARAM where = CursorLParam(Fl::event_x_root(), Fl::event_y_root());
    const Fl_Menu_Item* picked = items[0].popup(Fl::event_x(), Fl::event_y());
    if (picked) m_dialog.OnSysCommand(UINT(reinterpret_cast<uintptr_t>(picked->user_data_)), where);
}

void DialogWindow::ResizeClientPicture() {
    uchar r, g, b;
    Fl::get_color(FL_BACKGROUND_COLOR, r, g, b);
    m_picture.Resize(w(), h(), ToPicturePixel(RGB(r, g, b)));
}
