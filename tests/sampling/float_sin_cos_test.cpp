#include "sampling/float_sin_cos.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Float angles with the GNU C library's sinf and cosf as it gave them on
// x86-64 with fused multiply-add: each branch and quadrant, angles where
// those results are not the correctly rounded ones, and angles where only
// the fused steps settle the rounding. Held on every platform.
struct RecordedFloat {
    uint32_t angle, sine, cosine;
};
constexpr RecordedFloat RECORDED_FLOATS[] = {
    {0x00000000u, 0x00000000u, 0x3f800000u},  // zero
    {0x39000000u, 0x39000000u, 0x3f800000u},  // below 2^-12
    {0x3f000000u, 0x3ef57744u, 0x3f60a940u},  // no reduction
    {0x3f400000u, 0x3f2e7fe1u, 0x3f3b4ff6u},  // first reduced
    {0x3fc90fdbu, 0x3f800000u, 0xb33bbd2eu},  // next to pi/2
    {0x4019999au, 0x3f2ceb27u, 0xbf3cc5d7u},  // second quadrant, odd
    {0x40490fdbu, 0xb3bbbd2eu, 0xbf800000u},  // the float nearest pi
    {0xbf800000u, 0xbf576aa4u, 0x3f0a5140u},  // negative
    {0x3e066464u, 0x3e0601b6u, 0x3f7dcc65u},  // sinf not correctly rounded
    {0x3e3e52cfu, 0x3e3d3ac6u, 0x3f7b9749u},  // sinf not correctly rounded
    {0x3e664640u, 0x3e6456a8u, 0x3f798de6u},  // sinf not correctly rounded
    {0x403c18f6u, 0x3e4e03deu, 0xbf7ac3fbu},  // sinf not correctly rounded
    {0x4065a580u, 0xbedd262cu, 0xbf66e354u},  // sinf not correctly rounded
    {0x406a70cbu, 0xbeff165bu, 0xbf5df721u},  // sinf not correctly rounded
    {0x411a3989u, 0xbe59bc72u, 0xbf7a2555u},  // sinf not correctly rounded
    {0x411bd2a2u, 0xbe9e35d5u, 0xbf7378b5u},  // sinf not correctly rounded
    {0x3f7b0c85u, 0x3f54b38du, 0x3f0e751cu},  // cosf not correctly rounded
    {0x3f830a02u, 0x3f5aa3bdu, 0x3f052a0du},  // cosf not correctly rounded
    {0x3ff7b223u, 0x3f6f3274u, 0xbeb66fb5u},  // cosf not correctly rounded
    {0x40047aebu, 0x3f60c22eu, 0xbef51be9u},  // cosf not correctly rounded
    {0x40addf45u, 0xbf40461au, 0x3f290460u},  // cosf not correctly rounded
    {0x40ff5f40u, 0x3f7df533u, 0xbe0115b0u},  // cosf not correctly rounded
    {0x41328260u, 0xbf7cadc4u, 0x3e246936u},  // cosf not correctly rounded
    {0x4135b492u, 0xbf6f7f94u, 0x3eb4d932u},  // cosf not correctly rounded
    {0x39800000u, 0x39800000u, 0x3f800000u},  // only the fused steps decide
    {0x39800001u, 0x39800001u, 0x3f7fffffu},  // only the fused steps decide
    {0x39ddb3d7u, 0x39ddb3d7u, 0x3f7fffffu},  // only the fused steps decide
    {0x39e8976bu, 0x39e8976bu, 0x3f7ffffeu},  // only the fused steps decide
};

TEST(FloatSinCos, GivesTheRecordedResultsOnEveryPlatform) {
    for (const RecordedFloat& r : RECORDED_FLOATS) {
        const float angle = std::bit_cast<float>(r.angle);
        float s, c, exactS, exactC;
        FloatSinCosOfAngle(angle, s, c);
        FloatSinCosExact(angle, exactS, exactC);
        EXPECT_EQ(std::bit_cast<uint32_t>(s), r.sine) << std::hexfloat << "sin " << angle;
        EXPECT_EQ(std::bit_cast<uint32_t>(c), r.cosine) << std::hexfloat << "cos " << angle;
        EXPECT_EQ(std::bit_cast<uint32_t>(exactS), r.sine) << std::hexfloat << "sin " << angle;
        EXPECT_EQ(std::bit_cast<uint32_t>(exactC), r.cosine) << std::hexfloat << "cos " << angle;
    }
}

TEST(FloatSinCos, IsNaNWhereTheMethodEnds) {
    for (float angle : {120.0f, -1e30f, INFINITY, NAN}) {
        float s, c;
        FloatSinCosOfAngle(angle, s, c);
        EXPECT_TRUE(std::isnan(s) && std::isnan(c)) << angle;
    }
}

}  // namespace
