#pragma once

// The dialog font: every label, button and menu of the program is drawn in it.
// Each backend provides these.

#include "app/ui/dialog_template.h"

// Makes the toolkit's label font the named face at the given point size, when
// fontconfig knows the face; otherwise the toolkit's sans font stays, at that
// size. Call once the display is open, before any window is built.
void SetDialogFont(const char* face, int pointSize);

// The base units of the dialog font, for turning dialog units into pixels.
DialogBaseUnits DialogFontBaseUnits();
