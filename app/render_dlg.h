#pragma once

// The render dialog: OK, Cancel and Render beside the preview. Render starts
// the passes, one after another until the dialog closes; the title counts
// them and the preview is repainted about once a second.

#include <cstdint>

#include "app/ui/dialog.h"

class CRenderDlg : public CDialog {
public:
    explicit CRenderDlg(CDialog* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnClose() override;
    void OnSysCommand(UINT nID, LPARAM lParam) override;
    void OnPaint() override;
    HICON OnQueryDragIcon() override;
    void OnCommand(int nID) override;

    void OnRender();

private:
    int m_bStop = 0;  // set by OK, Cancel and the close box; read by the render loop
    int32_t m_failedSnapshotsTold = 0;  // the renderer's failed snapshots told so far
    HICON m_hIcon;
};
