#pragma once

// Where the preview goes in the render dialog and which source pixel each
// drawn pixel shows. The preview is a square beside the buttons, 120 pixels
// from the client area's left edge and 10 below its top, leaving at least 10
// pixels free at the right and the bottom.

inline constexpr int PREVIEW_LEFT = 120;
inline constexpr int PREVIEW_TOP = 10;
inline constexpr int PREVIEW_SOURCE_SIZE = 512;  // the renderer's image is 512 x 512

// The square's side for a client area of this size: the smaller of
// width - 130 and height - 20, and 0 (no preview) when either is negative.
int PreviewSize(int clientWidth, int clientHeight);

// The source row shown in row `drawn` of a square of side `size`, and the
// same for columns: the nearest source line at or before the scaled position.
int PreviewSourceLine(int drawn, int size);
