// The keys of a dialog and where its focus goes.

#include <FL/Enumerations.H>
#include <FL/Fl.H>

#include "app/ui/event_dispatch.h"
#include "app/ui/fltk/dialog_window.h"
#include "app/ui/fltk/push_button.h"

namespace {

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

}  // namespace

int DialogWindow::HandleKey(int event) {
    // A key can reach the window while none of its controls has the focus:
    // without a window manager the keyboard follows the pointer, and the
    // toolkit hands the focus on only when it hears that a window has the
    // keyboard. The control that had the focus last takes it back first, as
    // when a dialog becomes active. A window that a modal one blocks never
    // takes it.
    bool blocked = Fl::modal() && Fl::modal() != this;
    bool refocused = !blocked && !contains(Fl::focus()) && RestoreFocus();
    int key = Fl::event_key();
    if (!IsDialogKey(key)) {
        // Without a focus the key came as a shortcut; it is the focused
        // control's now.
        if (refocused && event == FL_SHORTCUT && Fl::focus() != this &&
            Fl::focus()->handle(FL_KEYBOARD))
            return 1;
        return Fl_Double_Window::handle(event);
    }
    // Keys drained while the program is busy go past the dialog keys.
    if (DialogKeysBypassed()) return 1;
    if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return Fl_Double_Window::handle(event);
    if (key == FL_Escape) {
        m_dialog.PressButton(IDCANCEL);
        return 1;
    }
    if (key == FL_Enter || key == FL_KP_Enter) {
        PressDefaultButton();
        return 1;
    }
    return Fl_Double_Window::handle(event);  // Tab and the arrows: the toolkit moves the focus
}

void DialogWindow::FocusFirstControl() {
    for (int i = 0; i < children(); ++i) {
        Fl_Widget* control = child(i);
        if (control->visible_focus() && control->visible() && control->take_focus()) break;
    }
}

bool DialogWindow::RestoreFocus() {
    // Not the toolkit's own take_focus(): during Tab or an arrow key that
    // moves the focus along, from the first control, instead of back.
    if (m_lastFocus && m_lastFocus->take_focus()) return true;
    for (Fl_Widget* control : m_controls)
        if (control->visible_focus() && control->visible() && control->take_focus()) return true;
    return false;
}

void DialogWindow::PressDefaultButton() {
    // The focused push button is the default one while it has the focus.
    int id = IDOK;
    for (Fl_Widget* widget : m_controls) {
        auto* button = dynamic_cast<PushButton*>(widget);
        if (button && button->ShowsDefaultFrame()) id = button->Id();
    }
    m_dialog.PressButton(id);
}
