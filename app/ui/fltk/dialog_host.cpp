// The members of CDialog that need its toolkit window.

#include <FL/Fl.H>

#include <algorithm>

#include "app/ui/dialog.h"
#include "app/ui/dialog_font.h"
#include "app/ui/event_dispatch.h"
#include "app/ui/fltk/dialog_window.h"

void DialogWindowDeleter::operator()(DialogWindow* window) const {
    delete window;
}

void CDialog::BuildWindow() {
    m_window.reset(new DialogWindow(*this, DialogFontBaseUnits()));

    // Centred over the owner, or on the screen; an owned dialog takes all
    // input of the program until it ends.
    CDialog* owner = Owner();
    int X, Y, W, H;
    if (owner && owner->m_window && owner->m_window->shown()) {
        const DialogWindow& o = *owner->m_window;
        X = o.x();
        Y = o.y();
        W = o.w();
        H = o.h();
        m_window->set_modal();
    } else {
        Fl::screen_work_area(X, Y, W, H);
    }
    m_window->position(std::max(X, X + (W - m_window->w()) / 2),
                       std::max(Y, Y + (H - m_window->h()) / 2));
}

void CDialog::ShowWindow(BOOL focusFirstControl) {
    m_window->show();
    if (focusFirstControl) m_window->FocusFirstControl();
}

void CDialog::WaitUntilPainted() {
    m_window->wait_for_expose();
    DispatchPendingEvents();  // the first paint
}

void CDialog::DestroyWindow() {
    if (!m_window) return;
    m_window->hide();
    m_window.reset();
}

void CDialog::MinimizeWindow() {
    m_window->Minimize();
}

void CDialog::MaximizeWindow() {
    m_window->Maximize();
}

void CDialog::RestoreWindow() {
    m_window->Restore();
}

void CDialog::UpdateWindowIcons() {
    m_window->SetIcons(m_hBigIcon, m_hSmallIcon);
}

// The dialog's own painting is the background and the controls; it happens
// when the window is painting, and a direct call has nothing to repaint.
void CDialog::OnPaint() {
    if (m_window && m_window->Painting()) m_window->DrawControls();
}

void CDialog::SetWindowText(const char* text) {
    if (m_window) m_window->copy_label(text);
}

BOOL CDialog::IsIconic() const {
    return m_window && m_window->IsMinimized();
}

void CDialog::GetClientRect(CRect* rect) const {
    *rect = {0, 0, m_window ? m_window->w() : 0, m_window ? m_window->h() : 0};
}

void CDialog::BeginPaint(CDC* pDC) {
    if (m_window)
        m_window->AttachPicture(pDC);
    else
        pDC->Attach(nullptr, 0, 0, 0);
}

void CDialog::EndPaint(CDC* pDC) {
    if (m_window) m_window->Blit(pDC->DrawnRect());
}

void CDialog::IconEraseBackground(CDC* pDC) {
    uchar r, g, b;
    Fl::get_color(FL_BACKGROUND_COLOR, r, g, b);
    pDC->FillSolidRect({0, 0, pDC->Width(), pDC->Height()}, RGB(r, g, b));
}
