#include "render/tone_map.h"

#include <cmath>

void NormaliseAccumulation(const float (*accumulation)[4], float (*display)[4], int32_t cellCount,
                           float passCount) {
    const double inv = 1.0 / static_cast<double>(passCount);
    for (int32_t i = 0; i < cellCount; ++i) {
        for (int32_t channel = 0; channel < 3; ++channel) {
            double v = inv * static_cast<double>(accumulation[i][channel]);
            if (v < 0.0) v = 0.0;
            display[i][channel] = static_cast<float>(v);
        }
    }
}

uint8_t ToneMapValue(float value) {
    float x = value;
    if (x > 1.0f) {
        x = 1.0f;
    } else if (x < 0.0f) {
        x = 0.0f;
    }
    // A NaN passes both tests; converting it to an integer would be undefined.
    if (std::isnan(x)) return 0;
    return static_cast<uint8_t>(static_cast<double>(x) * TONE_SCALE);
}

void ToneMapDisplay(const float (*display)[4], uint8_t (*preview)[4], int32_t pixelCount) {
    for (int32_t i = 0; i < pixelCount; ++i) {
        preview[i][0] = ToneMapValue(display[i][0]);
        preview[i][1] = ToneMapValue(display[i][1]);
        preview[i][2] = ToneMapValue(display[i][2]);
    }
}
