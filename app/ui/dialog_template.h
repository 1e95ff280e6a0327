#pragma once

// Dialog templates: what a dialog holds and where, written as tables.
// Positions and sizes are in dialog units, so a dialog keeps its proportions
// whatever its font: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height.

#include <cstdint>

#include "app/ui/icon.h"

enum class ControlClass {
    Button,  // push buttons; BS_DEFPUSHBUTTON marks the default one
    Static,  // text (SS_LEFT) or an icon (SS_ICON)
};

struct DialogControl {
    ControlClass controlClass;
    int id;                    // -1 for controls nobody asks for
    const char* text;          // label; unused for an icon
    const IconResource* icon;  // the icon of an SS_ICON static, else null
    int x, y, cx, cy;          // dialog units
    uint32_t style;
};

struct DialogTemplate {
    int x, y, cx, cy;  // dialog units; cx, cy are the client area
    uint32_t style;
    uint32_t exStyle;
    const char* caption;
    const char* fontFace;
    int fontPointSize;
    const DialogControl* controls;
    int controlCount;
};

// Pixels per four horizontal and per eight vertical dialog units.
struct DialogBaseUnits {
    int x;
    int y;
};

// The base units of a font: the average width of the 52 letters a-z, A-Z,
// rounded to whole pixels, and the font's height.
DialogBaseUnits ComputeBaseUnits(int alphabetWidth, int fontHeight);

#ifndef _WIN32
// a * b / c, rounded to the nearest whole number, halves away from zero (on
// Windows the system's own).
int MulDiv(int a, int b, int c);
#endif

// Dialog units to pixels.
int DialogUnitsToPixelsX(int units, DialogBaseUnits base);
int DialogUnitsToPixelsY(int units, DialogBaseUnits base);

// Pixels of a font of this point size on the 96-dots-per-inch screen dialogs
// are laid out for.
int PointsToPixels(int pointSize);
