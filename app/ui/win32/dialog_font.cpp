// The dialog font: a Japanese gothic of the template's size. The system's
// UI gothic where it has one, else any Japanese gothic it has (a
// proportional one first), else its default GUI font.

#include "app/ui/dialog_font.h"

#include <windows.h>

#include <string>

#include "app/ui/win32/dialog_window.h"

namespace {

std::wstring chosenFace;
int chosenPointSize = 9;

struct Search {
    std::wstring wanted;  // a face to look for, or empty: any Japanese gothic
    std::wstring proportional, fixed;
};

int CALLBACK SeeFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) {
    Search& search = *reinterpret_cast<Search*>(data);
    const std::wstring face = font->lfFaceName;
    if (face.empty() || face[0] == L'@') return 1;  // vertical-writing variants
    if (!search.wanted.empty()) {
        if (face == search.wanted) search.proportional = face;
        return 1;
    }
    const bool gothic =
        face.find(L"Gothic") != std::wstring::npos || face.find(L"ゴシック") != std::wstring::npos;
    if (!gothic) return 1;
    std::wstring& slot =
        (font->lfPitchAndFamily & 0x3) == FIXED_PITCH ? search.fixed : search.proportional;
    if (slot.empty()) slot = face;
    return 1;
}

std::wstring FindFace(const wchar_t* wanted) {
    Search search;
    if (wanted != nullptr) search.wanted = wanted;
    LOGFONTW pattern = {};
    pattern.lfCharSet = wanted != nullptr ? DEFAULT_CHARSET : SHIFTJIS_CHARSET;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &pattern, SeeFace, reinterpret_cast<LPARAM>(&search), 0);
    ReleaseDC(nullptr, screen);
    return !search.proportional.empty() ? search.proportional : search.fixed;
}

std::wstring DefaultGuiFace() {
    LOGFONTW font = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    return font.lfFaceName;
}

}  // namespace

// The face named by the template is the one of the system the program was
// made for; this system's own Japanese gothic stands in for it.
void SetDialogFont(const char*, int pointSize) {
    chosenPointSize = pointSize;
    if (!chosenFace.empty()) return;
    chosenFace = FindFace(L"MS UI Gothic");
    if (chosenFace.empty()) chosenFace = FindFace(nullptr);
    if (chosenFace.empty()) chosenFace = DefaultGuiFace();
}

const wchar_t* DialogFontFace() {
    if (chosenFace.empty()) SetDialogFont(nullptr, chosenPointSize);
    return chosenFace.c_str();
}

// As the system measures a dialog's font: the average width of the 52
// letters and the height, at the screen's resolution.
DialogBaseUnits DialogFontBaseUnits() {
    HDC screen = GetDC(nullptr);
    HFONT font =
        CreateFontW(-MulDiv(chosenPointSize, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0,
                    FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, DialogFontFace());
    HGDIOBJ previous = SelectObject(screen, font);
    SIZE letters = {};
    GetTextExtentPoint32W(screen, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                          &letters);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    return ComputeBaseUnits(letters.cx, metrics.tmHeight);
}
