/*
 * Push buttons whose black default frame follows the focus: a focus change redraws the sibling
 * buttons, and each one works out again in draw() whether the frame is its own.
 */
#include "app/ui/fltk/push_button.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "app/ui/fltk/dialog_window.h"

bool PushButton::ShowsDefaultFrame() const {
    Fl_Widget* focus = Fl::focus();
    // Focus in another window doesn't count, so the template's default button keeps its frame
    // meanwhile.
    bool focusOnPushButton =
        focus && focus->window() == window() && dynamic_cast<PushButton*>(focus);
    return focusOnPushButton ? focus == this : m_isDefault;
}

void PushButton::draw() {
    Fl_Button::draw();
    if (ShowsDefaultFrame()) {
        fl_color(FL_BLACK);
        fl_rect(x(), y(), w(), h());
    }
}

int PushButton::handle(int event) {
    int used = Fl_Button::handle(event);
    // The frame moves with the focus: every push button may change.
    if ((event == FL_FOCUS || event == FL_UNFOCUS) && parent()) {
        for (int i = 0; i < parent()->children(); ++i)
            if (auto* button = dynamic_cast<PushButton*>(parent()->child(i))) button->redraw();
    }
    // Noted only once accepted, since RestoreFocus() later offers the focus to this button first.
    if (event == FL_FOCUS && used)
        if (auto* dialogWindow = dynamic_cast<DialogWindow*>(window()))
            dialogWindow->NoteFocus(this);
    return used;
}
