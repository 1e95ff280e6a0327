#pragma once

// The Win32 window behind a CDialog: the dialog window made from our own
// template, and the DIB section its client picture lives in.

#include <windows.h>

#include <vector>

#include "app/ui/device_context.h"
#include "app/ui/dialog_template.h"

class CDialog;

struct DialogWindow {
    CDialog* dialog = nullptr;
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    HWND disabledOwner = nullptr;  // the owner, disabled while this dialog runs

    // The client picture: a top-down 32-bit DIB section selected into a
    // memory DC, so that SetPixel writes memory and a release is one BitBlt.
    HDC pictureDC = nullptr;
    HBITMAP picture = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    PicturePixel* pixels = nullptr;
    int pictureWidth = 0;
    int pictureHeight = 0;

    // While WM_PAINT is handled: the paint the window asked for, begun once.
    bool inPaintMessage = false;
    bool paintBegun = false;
    bool paintOpen = false;  // BeginPaint called for a paint context, EndPaint not yet
    PAINTSTRUCT paint = {};

    ~DialogWindow();

    // Makes the picture the size of the client area, keeping it when it is.
    void FitPicture();
};

// The template in the layout the system reads (DLGTEMPLATEEX and its
// items), with our UTF-8 texts in UTF-16 and the given font face. WS_VISIBLE
// is left out: the dialog is shown once it is initialised.
std::vector<WORD> MemoryTemplate(const DialogTemplate& t, const wchar_t* fontFace);

// The group's own 16 x 16 image for an icon made from our artwork (the icon
// itself for any other), for the window's small icon (icon_handles.cpp).
HICON SmallIconHandle(HICON icon);

// The face the dialogs are set in (dialog_font.cpp).
const wchar_t* DialogFontFace();
