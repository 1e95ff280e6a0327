#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cerrno>
#include <cstdlib>

#include "app/ui/application.h"

const char* ProgramName() {
    return program_invocation_short_name;
}

BOOL OpenDisplay() {
    // Opened here rather than by the toolkit, which would end the program
    // with a message of its own.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return FALSE;
    fl_open_display(display);
    // The face colour of dialogs.
    Fl::background(240, 240, 240);
    return TRUE;
}

const char* DisplayName() {
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}

int RunApplication(CWinApp& app) {
    // The window class names the program, so the desktop finds its entry.
    if (app.m_pszAppName) Fl_Window::default_xclass(app.m_pszAppName);
    app.InitInstance();
    return 0;
}
