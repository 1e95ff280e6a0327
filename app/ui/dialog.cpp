#include "app/ui/dialog.h"

#include <FL/Fl.H>

#include <algorithm>

#include "app/ui/application.h"
#include "app/ui/dialog_font.h"
#include "app/ui/dialog_window.h"
#include "app/ui/event_dispatch.h"

CDialog::CDialog(const DialogTemplate* pTemplate, CDialog* pParentWnd)
    : m_pTemplate(pTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

CDialog* CDialog::Owner() const {
    if (m_pParentWnd) return m_pParentWnd;
    CWinApp* app = AfxGetApp();
    CDialog* main = app ? app->m_pMainWnd : nullptr;
    return main == this ? nullptr : main;
}

int CDialog::DoModal() {
    BuildWindow();
    BOOL focusFirstControl = OnInitDialog();
    if (!m_bEnded) {
        ShowWindow(focusFirstControl);
        while (!m_bEnded) WaitAndDispatchEvents();
    }
    DestroyWindow();
    return m_nResult;
}

BOOL CDialog::Create() {
    BuildWindow();
    ShowWindow(OnInitDialog());
    m_window->wait_for_expose();
    DispatchPendingEvents();  // the first paint
    return TRUE;
}

void CDialog::DestroyWindow() {
    if (!m_window) return;
    m_window->hide();
    m_window.reset();
}

void CDialog::BuildWindow() {
    const DialogTemplate& t = *m_pTemplate;
    m_bEnded = FALSE;
    m_nResult = IDCANCEL;
    m_bHasWindowMenu = (t.style & WS_SYSMENU) != 0;
    if (m_bHasWindowMenu) FillDefaultWindowMenu(m_windowMenu, t.style);
    if (t.style & DS_SETFONT) SetDialogFont(t.fontFace, t.fontPointSize);
    m_window = std::make_unique<DialogWindow>(*this, DialogFontBaseUnits());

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
    if (!focusFirstControl) return;
    for (int i = 0; i < m_window->children(); ++i) {
        Fl_Widget* child = m_window->child(i);
        if (child->visible_focus() && child->visible() && child->take_focus()) break;
    }
}

void CDialog::EndDialog(int nResult) {
    m_nResult = nResult;
    m_bEnded = TRUE;
}

BOOL CDialog::OnInitDialog() {
    return TRUE;
}

void CDialog::OnOK() {
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

// A dialog asked to close presses Cancel.
void CDialog::OnClose() {
    OnCancel();
}

void CDialog::OnSysCommand(UINT nID, LPARAM) {
    DefaultSysCommand(nID & 0xFFF0);
}

void CDialog::DefaultSysCommand(UINT nID) {
    if (!m_window) return;
    switch (nID) {
        case SC_MINIMIZE:
            m_window->Minimize();
            break;
        case SC_MAXIMIZE:
            m_window->Maximize();
            break;
        case SC_RESTORE:
            m_window->Restore();
            break;
        case SC_CLOSE:
            OnClose();
            break;
        default:
            break;
    }
}

// The dialog's own painting is the background and the controls; it happens
// when the window is painting, and a direct call has nothing to repaint.
void CDialog::OnPaint() {
    if (m_window && m_window->Painting()) m_window->DrawControls();
}

HICON CDialog::OnQueryDragIcon() {
    return nullptr;
}

void CDialog::OnCommand(int) {}

void CDialog::SetWindowText(const char* text) {
    if (m_window) m_window->copy_label(text);
}

CMenu* CDialog::GetSystemMenu(BOOL bRevert) {
    if (!m_bHasWindowMenu) return nullptr;
    if (bRevert) {
        FillDefaultWindowMenu(m_windowMenu, m_pTemplate->style);
        return nullptr;
    }
    return &m_windowMenu;
}

void CDialog::SetIcon(HICON hIcon, BOOL bBigIcon) {
    (bBigIcon ? m_hBigIcon : m_hSmallIcon) = hIcon;
    if (m_window) m_window->SetIcons(m_hBigIcon, m_hSmallIcon);
}

BOOL CDialog::IsIconic() const {
    return m_window && m_window->IsMinimized();
}

void CDialog::GetClientRect(CRect* rect) const {
    *rect = {0, 0, m_window ? m_window->w() : 0, m_window ? m_window->h() : 0};
}

CDC* CDialog::GetDC() {
    BeginPaint(&m_clientDC);
    return &m_clientDC;
}

int CDialog::ReleaseDC(CDC* pDC) {
    EndPaint(pDC);
    return 1;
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
