/*
 * Remembers the most recently constructed CWinApp for AfxGetApp until that object is destroyed.
 */
#include "app/ui/application.h"

static CWinApp* theApp;

CWinApp::CWinApp() : m_pszAppName(ProgramName()) {
    theApp = this;
}

CWinApp::~CWinApp() {
    if (theApp == this) theApp = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

CWinApp* AfxGetApp() {
    return theApp;
}
