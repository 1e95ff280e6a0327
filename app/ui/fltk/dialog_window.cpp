#include "app/ui/fltk/dialog_window.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdint>

#include "app/ui/fltk/push_button.h"

namespace {

void ButtonCallback(Fl_Widget* widget, void* data) {
    static_cast<CDialog*>(data)->PressButton(static_cast<PushButton*>(widget)->Id());
}

// The close box: the window's callback, run for a close request (and by the
// toolkit for Esc, which handle() takes first).
void WindowCallback(Fl_Widget*, void* data) {
    if (Fl::event() != FL_CLOSE) return;
    static_cast<CDialog*>(data)->OnSysCommand(SC_CLOSE, 0);
}

// An icon's image as the toolkit draws it; the pixels live in `pixels`,
// which must outlast the image.
std::unique_ptr<Fl_RGB_Image> ToolkitImage(const IconImage& image,
                                           std::vector<std::vector<uint8_t>>& pixels) {
    pixels.emplace_back(size_t(image.width) * image.height * 4);
    IconImageToRgba(image, pixels.back().data());
    return std::make_unique<Fl_RGB_Image>(pixels.back().data(), image.width, image.height, 4);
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
                button->callback(ButtonCallback, &dialog);
                widget = button;
                break;
            }
            case ControlClass::Static: {
                if ((c.style & SS_TYPEMASK) == SS_ICON && c.icon) {
                    // An icon static takes the size of its icon.
                    const IconImage& image = c.icon->big;
                    m_images.push_back(ToolkitImage(image, m_iconPixels));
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
        case FL_SHORTCUT:
            return HandleKey(event);
        default:
            break;
    }
    return Fl_Double_Window::handle(event);
}

void DialogWindow::SetIcons(HICON big, HICON small) {
    m_windowIcons.clear();
    m_windowIconPixels.clear();
    // The big icon's big image and the small icon's small one.
    for (const IconImage* image : {big ? &big->big : nullptr, small ? &small->small : nullptr})
        if (image) m_windowIcons.push_back(ToolkitImage(*image, m_windowIconPixels));
    std::vector<const Fl_RGB_Image*> list;
    for (auto& image : m_windowIcons) list.push_back(image.get());
    icons(list.data(), int(list.size()));
}
