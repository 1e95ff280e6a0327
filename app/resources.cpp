/*
 * Holds the program's icon, dialogs, texts and version record as constant tables, and finds them
 * by id. A dialog template points to its control array, and the About box's icon control points to
 * APP_ICON, so each table stands before the one that uses it. The lookups hand out pointers to
 * static data, which callers may keep for the program's life and must not free.
 */
#include "app/resources.h"

#include <iterator>

#include "app/ui/ui_types.h"

// Icon 128: the box room with its lamp, block and two spheres, in the 16
// colours of the icon palette (0 black, 6 dark cyan, 7 light grey, 8 grey,
// 9 red, B yellow, C blue, E cyan, F white).
static const char* const APP_ICON_BIG[32] = {
    "00000000000000000000000000000000", "09FFFFFFFFFFFFFFFFFFFFFFFFFFFFC0",
    "099FFFFFFFFFFFFFFFFFFFFFFFFFFCC0", "0999FFFFFFFFBBBBBBBBFFFFFFFFCCC0",
    "09999FFFFFFFBBBBBBBBFFFFFFFCCCC0", "099999FFFFFFBBBBBBBBFFFFFFCCCCC0",
    "0999999FFFFFFFFFFFFFFFFFFCCCCCC0", "09999999FFFFFFFFFFFFFFFFCCCCCCC0",
    "099999999FFFFFFFFFFFFFFCCCCCCCC0", "0999999999777777777888CCCCCCCCC0",
    "0999999999777777778FF88CCCCCCCC0", "0999999999777777778F888CCCCCCCC0",
    "09999999997777777788888CCCCCCCC0", "0999999999777777777888CCCCCCCCC0",
    "099999999977777777FFFFFCCCCCCCC0", "099999999977777777777778CCCCCCC0",
    "099999999977777777777778CCCCCCC0", "099999999977777777777778CCCCCCC0",
    "099999999977777777777778CCCCCCC0", "099999999977777777777778CCCCCCC0",
    "0999999999EEEEE777777778CCCCCCC0", "099999999EFFEEEE88777778CCCCCCC0",
    "099999999EFFEEEE88777778CCCCCCC0", "099999998EEEEEEE88777778CCCCCCC0",
    "099999988EEEEEEE887777788CCCCCC0", "099999888EEEEEEE8877777888CCCCC0",
    "099998888866666888888888888CCCC0", "0999888888888888888888888888CCC0",
    "09988888888888888888888888888CC0", "098888888888888888888888888888C0",
    "08888888888888888888888888888880", "00000000000000000000000000000000",
};

// One character a pixel, as in the big icon. Readers index a row by the image's width, so each
// string needs 16 characters. The resource exporter repeats each pixel 3 x 3 to make the 48 x 48
// icon.
static const char* const APP_ICON_SMALL[16] = {
    "0000000000000000", "09FFFFBBBBFFFFC0", "099FFFBBBBFFFCC0", "0999FFFFFFFFCCC0",
    "09999777778CCCC0", "099997777F88CCC0", "09999777788CCCC0", "099997777778CCC0",
    "099997777778CCC0", "099997777778CCC0", "09999FEE8778CCC0", "0999EFEE8778CCC0",
    "0998EEEE87788CC0", "09888668888888C0", "0888888888888880", "0000000000000000",
};

// The big image comes first: CDC::DrawIcon paints that one, and the exporter doubles it to 64 x
// 64. The sizes given here must match the arrays, since nothing else tells a reader where the rows
// end.
static const IconResource APP_ICON = {
    {32, 32, APP_ICON_BIG},
    {16, 16, APP_ICON_SMALL},
};

// Dialog 102, the render dialog: resizable, with minimise and maximise boxes.
static const DialogControl RENDER_DIALOG_CONTROLS[] = {
    {ControlClass::Button, IDOK, "OK", nullptr, 7, 7, 50, 14,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {ControlClass::Button, IDCANCEL, "ｷｬﾝｾﾙ", nullptr, 7, 28, 50, 14,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {ControlClass::Button, IDC_RENDER, "Render", nullptr, 7, 49, 51, 28,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};

// WS_SYSMENU is what gives the dialog a window menu; without it GetSystemMenu returns null and
// CRenderDlg adds no About item. DS_SETFONT makes PrepareWindow apply the face and point size
// below. The control count comes from the array, so a new button needs no change here.
static const DialogTemplate RENDER_DIALOG = {
    0,
    0,
    326,
    273,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
        WS_MAXIMIZEBOX | DS_SETFONT,
    WS_EX_APPWINDOW,
    "Kirune",
    // A proportional Japanese gothic; the toolkit's sans font stands in
    // where it is not installed.
    "IPAPGothic",
    9,
    RENDER_DIALOG_CONTROLS,
    int(std::size(RENDER_DIALOG_CONTROLS)),
};

// Dialog 100, the About box.
static const DialogControl ABOUT_BOX_CONTROLS[] = {
    {ControlClass::Static, -1, nullptr, &APP_ICON, 11, 17, 20, 20, WS_CHILD | WS_VISIBLE | SS_ICON},
    {ControlClass::Static, -1, "Kirune Version 1.0", nullptr, 40, 10, 119, 8,
     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX},
    {ControlClass::Static, -1, "Copyright (C) 2024 Kirune", nullptr, 40, 25, 119, 8,
     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
    {ControlClass::Button, IDOK, "OK", nullptr, 178, 7, 50, 14,
     WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
};

// This box opens while the render dialog is still up, and PrepareWindow then sets the dialog font
// again, to the same face and size as that dialog's.
static const DialogTemplate ABOUT_BOX = {
    0,
    0,
    235,
    55,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    "Kiruneのﾊﾞｰｼﾞｮﾝ情報",
    "IPAPGothic",
    9,
    ABOUT_BOX_CONTROLS,
    int(std::size(ABOUT_BOX_CONTROLS)),
};

// CDialog::PrepareWindow dereferences the template it was given, so a new dialog needs its case
// here before its class can run.
const DialogTemplate* FindDialogTemplate(int id) {
    switch (id) {
        case IDD_ABOUTBOX:
            return &ABOUT_BOX;
        case IDD_RENDER:
            return &RENDER_DIALOG;
        default:
            return nullptr;
    }
}

// An unknown id gives an empty string rather than null, so a caller can test the first character
// directly, as CRenderDlg::OnInitDialog does.
const char* LoadStringResource(int id) {
    switch (id) {
        case IDS_ABOUTBOX:
            return "Kirune のﾊﾞｰｼﾞｮﾝ情報(&A)...";
        default:
            return "";
    }
}

// Each load refers to the same static artwork.
HICON LoadIconResource(int id) {
    return id == IDI_APP ? IconHandle(&APP_ICON) : nullptr;
}

// The exporter writes productVersion into the desktop entry. The version line in the About box is
// a separate text and does not follow a change made here.
const VersionRecord VERSION_RECORD = {
    "1.0.0.1",          "1.0.0.1", RESOURCE_LANGUAGE, 1200, "Kirune MFC ｱﾌﾟﾘｹｰｼｮﾝ",
    "Kirune ｱﾌﾟﾘｹｰｼｮﾝ", "Kirune",
};
