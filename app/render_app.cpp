#include "app/render_app.h"

#include "app/render_dlg.h"
#include "render/render_context.h"

BOOL CRenderApp::InitInstance() {
    StartupRenderer();  // the worker threads run from here on

    {
        CRenderDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();  // OK or Cancel: either way the program ends
        // The dialog has closed, so the last pass has finished.
        ShutdownRenderer();
        m_pMainWnd = nullptr;
    }

    // No event loop follows: the program ends here.
    return FALSE;
}
