#include "app/draw_preview.h"

#include <cstring>
#include <vector>

#include "app/preview_scale.h"

// The square is drawn row by row, pixel by pixel, as PreviewSourceLine says,
// but arranged for a repaint of a million pixels to take about a millisecond:
// each drawn column's source column is worked out once for the whole square
// rather than once per pixel, a row is written straight into the client
// picture, and a row that shows the same source row as the one above it (as
// about half of them do when the preview is enlarged) is a copy of that row.
void DrawPreview(CDC* pDC, const uint8_t* src, int size) {
    if (size <= 0) return;
    std::vector<int> sourceColumn(size);
    for (int x = 0; x < size; ++x) sourceColumn[x] = PreviewSourceLine(x, size);

    const PicturePixel* previousRow = nullptr;
    int previousSourceRow = -1;
    for (int y = 0; y < size; ++y) {
        const int sourceRow = PreviewSourceLine(y, size);
        const uint8_t* source = src + size_t(sourceRow) * PREVIEW_SOURCE_SIZE * 4;
        PicturePixel* row = pDC->PixelRun(PREVIEW_LEFT, PREVIEW_TOP + y, size);
        if (!row) {
            // The square reaches past the client area: pixel by pixel, clipped.
            for (int x = 0; x < size; ++x) {
                const uint8_t* pixel = source + sourceColumn[x] * 4;
                pDC->SetPixel(PREVIEW_LEFT + x, PREVIEW_TOP + y, RGB(pixel[0], pixel[1], pixel[2]));
            }
            previousRow = nullptr;
            continue;
        }
        if (previousRow && sourceRow == previousSourceRow) {
            std::memcpy(row, previousRow, size_t(size) * sizeof *row);
        } else {
            for (int x = 0; x < size; ++x) {
                const uint8_t* pixel = source + sourceColumn[x] * 4;
                row[x] = ToPicturePixel(RGB(pixel[0], pixel[1], pixel[2]));
            }
        }
        previousRow = row;
        previousSourceRow = sourceRow;
    }
}
