#include "app/render_dlg.h"

#include <cstdint>
#include <cstdio>

#include "app/about_dlg.h"
#include "app/draw_preview.h"
#include "app/preview_scale.h"
#include "app/pump_messages.h"
#include "app/resources.h"
#include "app/snapshot_failures.h"
#include "app/ui/multimedia_timer.h"
#include "render/render_pass.h"

// The loop repaints the preview after the first pass that ends more than this
// long after the last repaint.
static constexpr uint32_t REPAINT_INTERVAL_MS = 1000;
static constexpr UINT TIMER_PERIOD_MS = 500;

CRenderDlg::CRenderDlg(CDialog* pParent)
    : CDialog(FindDialogTemplate(IDD_RENDER), pParent), m_hIcon(LoadIconResource(IDI_APP)) {}

BOOL CRenderDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    // The About item goes at the end of the window menu, after a separator.
    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        const char* aboutText = LoadStringResource(IDS_ABOUTBOX);
        if (aboutText[0] != '\0') {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutText);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    return TRUE;  // the focus goes to the first control, OK
}

void CRenderDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CRenderDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        IconEraseBackground(&dc);

        // The icon, centred in the client area.
        int cxIcon = GetSystemMetrics(SM_CXICON);
        int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        int x = (rect.Width() - cxIcon + 1) / 2;
        int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
        return;
    }

    CDialog::OnPaint();

    // The device context covers the whole client area, so the preview is
    // drawn in full whether or not anything needed repainting.
    CDC* pDC = GetDC();
    CRect rect;
    GetClientRect(&rect);
    int size = PreviewSize(rect.Width(), rect.Height());
    const uint8_t* src = GetPreviewImage();
    DrawPreview(pDC, src, size);
    ReleaseDC(pDC);
}

HICON CRenderDlg::OnQueryDragIcon() {
    return m_hIcon;
}

void CRenderDlg::OnCommand(int nID) {
    if (nID == IDC_RENDER) OnRender();
}

// Passes run back to back until the dialog is closed. Events are handled only
// between passes; a second press of Render runs this loop again inside the
// first, which carries on from the same pass count.
void CRenderDlg::OnRender() {
    m_bStop = 0;
    timeBeginPeriod(TIMER_PERIOD_MS);
    uint32_t last = timeGetTime();
    for (;;) {
        RenderPass();
        TellFailedSnapshots(m_failedSnapshotsTold);

        char title[256];
        std::snprintf(title, sizeof title, "%d回目", GetPassCount());
        SetWindowText(title);

        PumpMessages();
        if (m_bStop) {
            timeEndPeriod(TIMER_PERIOD_MS);
            return;
        }

        uint32_t now = timeGetTime();
        if (MillisecondsBetween(last, now) > REPAINT_INTERVAL_MS) {
            OnPaint();
            last = now;
        }
    }
}

void CRenderDlg::OnOK() {
    m_bStop = 1;
    CDialog::OnOK();
}

void CRenderDlg::OnCancel() {
    m_bStop = 1;
    CDialog::OnCancel();
}

void CRenderDlg::OnClose() {
    m_bStop = 1;
    CDialog::OnClose();
}
