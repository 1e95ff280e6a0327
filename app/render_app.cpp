#include "app/render_app.h"

#include <cstdio>

#include "app/render_dlg.h"
#include "render/render_context.h"

BOOL CRenderApp::InitInstance() {
    // The worker threads run from here on; without them no pass could end.
    if (StartupRenderer(workerCount, randomMode) != 0) {
        std::fprintf(stderr, "kirune: could not start the worker threads\n");
        ShutdownRenderer();
        return FALSE;
    }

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
