#pragma once

// Drawing the renderer's 512 x 512 preview into the render dialog: a square
// of side `size` at (PREVIEW_LEFT, PREVIEW_TOP), each drawn pixel the source
// pixel at or before its scaled position (PreviewSourceLine).

#include <cstdint>

#include "app/ui/device_context.h"

// Draws the square from `src` (four bytes a pixel: red, green, blue, unused;
// rows top down). Nothing is drawn when size is 0.
void DrawPreview(CDC* pDC, const uint8_t* src, int size);
