#pragma once

// The handful of plain types and command numbers the user-interface classes
// speak in. The numbers are those the dialog code and its resources expect;
// none of them means anything to the toolkit underneath.

#include <cstdint>

#ifdef _WIN32
// On Windows these are the system's own (windows.h), with the same values.
#include <windows.h>
#else
using BOOL = int;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

using UINT = unsigned int;
using LPARAM = intptr_t;

// A colour as 0x00BBGGRR: red in the low byte.
using COLORREF = uint32_t;

constexpr COLORREF RGB(uint8_t red, uint8_t green, uint8_t blue) {
    return COLORREF(red) | COLORREF(green) << 8 | COLORREF(blue) << 16;
}
constexpr uint8_t GetRValue(COLORREF color) {
    return uint8_t(color);
}
constexpr uint8_t GetGValue(COLORREF color) {
    return uint8_t(color >> 8);
}
constexpr uint8_t GetBValue(COLORREF color) {
    return uint8_t(color >> 16);
}

// Results of a dialog and the commands of its standard buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Window commands, as they reach OnSysCommand. Their low four bits are free
// for the system's own use, which is why handlers compare id & 0xFFF0.
inline constexpr UINT SC_MINIMIZE = 0xF020;
inline constexpr UINT SC_MAXIMIZE = 0xF030;
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr UINT SC_RESTORE = 0xF120;

// Window styles of dialog templates.
inline constexpr uint32_t WS_POPUP = 0x80000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_CAPTION = 0x00C00000;
inline constexpr uint32_t WS_SYSMENU = 0x00080000;
inline constexpr uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
inline constexpr uint32_t WS_GROUP = 0x00020000;    // on controls
inline constexpr uint32_t WS_TABSTOP = 0x00010000;  // on controls
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t DS_MODALFRAME = 0x00000080;
inline constexpr uint32_t DS_SETFONT = 0x00000040;
inline constexpr uint32_t WS_EX_APPWINDOW = 0x00040000;

// Button and static styles (the low bits of a control's style).
inline constexpr uint32_t BS_PUSHBUTTON = 0x0;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr uint32_t SS_LEFT = 0x0;
inline constexpr uint32_t SS_ICON = 0x3;
inline constexpr uint32_t SS_TYPEMASK = 0x1F;
inline constexpr uint32_t SS_NOPREFIX = 0x80;
#endif

// A rectangle in pixels; right and bottom lie just outside it.
struct CRect {
    int left;
    int top;
    int right;
    int bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};
