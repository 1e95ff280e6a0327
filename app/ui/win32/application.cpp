/*
 * Answers the start-up calls on Windows; a run lasts as long as InitInstance and then returns 0.
 */
#include "app/ui/application.h"

#include <windows.h>

#include <string>

#include "app/ui/win32/utf16.h"

// The executable's name without its folder and extension.
const char* ProgramName() {
    // Built on the first call and kept, so the returned pointer outlives the call.
    static const std::string name = [] {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring stem = path;
        const size_t slash = stem.find_last_of(L"\\/");
        if (slash != std::wstring::npos) stem.erase(0, slash + 1);
        // The folder is already gone, so only the file name's last dot cuts: my.app.exe gives
        // my.app.
        const size_t dot = stem.rfind(L'.');
        if (dot != std::wstring::npos) stem.erase(dot);
        return Utf8(stem.c_str());
    }();
    return name.c_str();
}

// A Windows program always has its desktop.
BOOL OpenDisplay() {
    return TRUE;
}

const char* DisplayName() {
    return "the desktop";
}

int RunApplication(CWinApp& app) {
    app.InitInstance();
    return 0;
}
