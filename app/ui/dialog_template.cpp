/*
 * Turns dialog units and point sizes into whole pixels through MulDiv, so the conversions all
 * round alike.
 */
#include "app/ui/dialog_template.h"

#include <cstdint>

DialogBaseUnits ComputeBaseUnits(int alphabetWidth, int fontHeight) {
    // Width of 52 letters / 26 is twice the average; +1 then / 2 rounds it.
    return {(alphabetWidth / 26 + 1) / 2, fontHeight};
}

#ifndef _WIN32
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    // 64 bits hold the product of any two ints.
    int64_t product = int64_t(a) * b;
    // Rounding works on magnitudes, so halves move away from zero: -7 * 6 / 4 gives (42 + 2) / 4 =
    // 11, then -11.
    int64_t half = (c < 0 ? -int64_t(c) : int64_t(c)) / 2;
    bool negative = (product < 0) != (c < 0);
    int64_t magnitude = (product < 0 ? -product : product) + half;
    int64_t quotient = magnitude / (c < 0 ? -int64_t(c) : int64_t(c));
    return int(negative ? -quotient : quotient);
}
#endif

int DialogUnitsToPixelsX(int units, DialogBaseUnits base) {
    return MulDiv(units, base.x, 4);
}

int DialogUnitsToPixelsY(int units, DialogBaseUnits base) {
    return MulDiv(units, base.y, 8);
}

int PointsToPixels(int pointSize) {
    // 9 points give 12 pixels.
    return MulDiv(pointSize, 96, 72);
}
