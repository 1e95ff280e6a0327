// Our dialog tables in the template layout the system builds dialogs from:
// the extended template (DLGTEMPLATEEX) with one item per control.

#include <string>

#include "app/ui/win32/dialog_window.h"
#include "app/ui/win32/utf16.h"

namespace {

constexpr WORD BUTTON_CLASS = 0x0080;  // the predefined window classes, by atom
constexpr WORD STATIC_CLASS = 0x0082;

void PutDword(std::vector<WORD>& out, DWORD value) {
    out.push_back(LOWORD(value));
    out.push_back(HIWORD(value));
}

void PutText(std::vector<WORD>& out, const std::wstring& text) {
    for (const wchar_t c : text) out.push_back(static_cast<WORD>(c));
    out.push_back(0);
}

// Items start on a 4-byte boundary.
void AlignToDword(std::vector<WORD>& out) {
    if (out.size() % 2 != 0) out.push_back(0);
}

}  // namespace

std::vector<WORD> MemoryTemplate(const DialogTemplate& t, const wchar_t* fontFace) {
    std::vector<WORD> out;
    out.push_back(1);       // dlgVer
    out.push_back(0xFFFF);  // signature: the extended layout
    PutDword(out, 0);       // helpID
    PutDword(out, t.exStyle);
    PutDword(out, t.style & ~WS_VISIBLE);
    out.push_back(static_cast<WORD>(t.controlCount));
    out.push_back(static_cast<WORD>(t.x));
    out.push_back(static_cast<WORD>(t.y));
    out.push_back(static_cast<WORD>(t.cx));
    out.push_back(static_cast<WORD>(t.cy));
    out.push_back(0);  // no menu
    out.push_back(0);  // the dialog class
    PutText(out, Utf16(t.caption));
    if (t.style & DS_SETFONT) {
        out.push_back(static_cast<WORD>(t.fontPointSize));
        out.push_back(FW_NORMAL);
        out.push_back(MAKEWORD(FALSE, DEFAULT_CHARSET));  // italic, character set
        PutText(out, fontFace);
    }
    for (int i = 0; i < t.controlCount; ++i) {
        const DialogControl& c = t.controls[i];
        AlignToDword(out);
        PutDword(out, 0);  // helpID
        PutDword(out, 0);  // exStyle
        PutDword(out, c.style);
        out.push_back(static_cast<WORD>(c.x));
        out.push_back(static_cast<WORD>(c.y));
        out.push_back(static_cast<WORD>(c.cx));
        out.push_back(static_cast<WORD>(c.cy));
        PutDword(out, static_cast<DWORD>(c.id));
        out.push_back(0xFFFF);
        out.push_back(c.controlClass == ControlClass::Button ? BUTTON_CLASS : STATIC_CLASS);
        // An icon static gets its icon once it exists (STM_SETICON).
        PutText(out, c.icon != nullptr ? std::wstring() : Utf16(c.text));
        out.push_back(0);  // no creation data
    }
    return out;
}
