#pragma once

// The application base: one object for the program's life, whose start-up
// hook does all the program's work. There is no event loop of the
// application's own: when InitInstance returns, the program ends.

#include "app/ui/ui_types.h"

class CDialog;

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The start-up hook. Its result says whether the application would go on
    // to an event loop; none exists, so either way the program then ends.
    virtual BOOL InitInstance();

    // The application's primary window while it runs; dialogs without a
    // parent belong to it.
    CDialog* m_pMainWnd = nullptr;
    // The program's name (its executable's), also its window class.
    const char* m_pszAppName;
};

// The one application object, or null.
CWinApp* AfxGetApp();

// What each backend provides:

// The program's name as the system knows it (its executable's).
const char* ProgramName();

// Connects to the display named by the environment. FALSE when there is none.
BOOL OpenDisplay();

// The display the program would use, for telling the user which one failed.
const char* DisplayName();

// Runs the application object's start-up hook and gives the exit status.
int RunApplication(CWinApp& app);
