/*
 * Runs a dialog from its template: prepare the state, build the window, let OnInitDialog fill it,
 * show it, then dispatch events until EndDialog sets m_bEnded. Buttons arrive through PressButton
 * and reach the virtual handlers, whose defaults end the dialog with IDOK or IDCANCEL.
 */
#include "app/ui/dialog.h"

#include "app/ui/application.h"
#include "app/ui/dialog_font.h"
#include "app/ui/event_dispatch.h"

CDialog::CDialog(const DialogTemplate* pTemplate, CDialog* pParentWnd)
    : m_pTemplate(pTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

// The main window itself gets null here, so that it never becomes its own owner.
CDialog* CDialog::Owner() const {
    if (m_pParentWnd) return m_pParentWnd;
    CWinApp* app = AfxGetApp();
    CDialog* main = app ? app->m_pMainWnd : nullptr;
    return main == this ? nullptr : main;
}

int CDialog::DoModal() {
    PrepareWindow();
    BuildWindow();
    BOOL focusFirstControl = OnInitDialog();
    // OnInitDialog may already have ended the dialog; it is then destroyed without being shown.
    if (!m_bEnded) {
        ShowWindow(focusFirstControl);
        while (!m_bEnded) WaitAndDispatchEvents();
    }
    DestroyWindow();
    return m_nResult;
}

// Unlike DoModal this returns with the window open, so the caller has to see that events are
// dispatched.
BOOL CDialog::Create() {
    PrepareWindow();
    BuildWindow();
    ShowWindow(OnInitDialog());
    WaitUntilPainted();
    return TRUE;
}

void CDialog::PrepareWindow() {
    const DialogTemplate& t = *m_pTemplate;
    // Resetting both lets the same object run again, with Cancel as the result until EndDialog
    // sets another.
    m_bEnded = FALSE;
    m_nResult = IDCANCEL;
    m_bHasWindowMenu = (t.style & WS_SYSMENU) != 0;
    if (m_bHasWindowMenu) FillDefaultWindowMenu(m_windowMenu, t.style);
    if (t.style & DS_SETFONT) SetDialogFont(t.fontFace, t.fontPointSize);
}

// Only records the ending. DoModal destroys the window once the running handler returns, so a
// handler with a loop of its own, such as CRenderDlg::OnRender, needs its own stop flag.
void CDialog::EndDialog(int nResult) {
    m_nResult = nResult;
    m_bEnded = TRUE;
}

void CDialog::PressButton(int id) {
    // Presses handled after the dialog was ended, in the same drain of
    // events, come too late: they would start what the ending stopped.
    if (m_bEnded) return;
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
    else
        OnCommand(id);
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

void CDialog::OnSysCommand(UINT nID, LPARAM lParam) {
    DefaultSysCommand(nID, lParam);
}

HICON CDialog::OnQueryDragIcon() {
    return nullptr;
}

void CDialog::OnCommand(int) {}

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
    // Before the window exists the handle is only stored.
    if (m_window) UpdateWindowIcons();
}

// The dialog has a single client context, so release it before asking for it again.
CDC* CDialog::GetDC() {
    BeginPaint(&m_clientDC);
    return &m_clientDC;
}

int CDialog::ReleaseDC(CDC* pDC) {
    EndPaint(pDC);
    return 1;
}
