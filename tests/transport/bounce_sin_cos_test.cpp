// The bounce's float sine and cosine as the packet stages work them out
// (the library's polynomials in ordinary operations, the fused steps where
// the rounding is in doubt) against the GNU C library's sinf and cosf, on
// the float angles a bounce can take: 0 to the float nearest pi, about a
// billion angles. KIRUNE_LONG=1 checks every one of them, spread over the
// processor's threads; the default run every 61st. The correctly rounded
// float differs from sinf or cosf on about one angle in 860, so a stage that
// rounded correctly instead meets thousands of those in the sample.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <thread>
#include <vector>

#include "sampling/float_sin_cos.h"
#include "tests/support/glibc_oracle.h"
#include "tests/support/long_form.h"
#include "transport/packet_stages.h"

namespace {

uint32_t Bits(float x) {
    return std::bit_cast<uint32_t>(x);
}

// The oracle: the C library's sinf and cosf.
void EstimatorSinCos(float theta, float& sine, float& cosine) {
    sine = std::sin(theta);
    cosine = std::cos(theta);
}

struct Mismatch {
    float angle = 0.0f, ours = 0.0f, theirs = 0.0f;
};

TEST(BounceSinCos, IsTheCLibrarysOnTheFloatAnglesOfABounce) {
    if (!GlibcIsTheOracle()) GTEST_SKIP() << GLIBC_ORACLE_MISSING;
    // theta = float(u pi) for u in [0, 1) runs from 0 to the float nearest pi.
    const uint32_t last = Bits(3.14159274f);
    // A prime stride, so the sample falls on every residue of the angles' bits.
    const uint32_t stride = LongFormAsked() ? 1 : 61;
    const uint32_t threads = std::max(1u, std::thread::hardware_concurrency());
    constexpr int32_t CHUNK = 4096;
    std::atomic<uint64_t> checked{0}, mismatches{0};
    std::vector<Mismatch> first(threads);
    std::vector<std::thread> workers;
    for (uint32_t t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::vector<float> angles(CHUNK), sine(CHUNK), cosine(CHUNK);
            uint64_t seen = 0, wrong = 0;
            // Chunk c holds angles c CHUNK stride + k stride; thread t takes
            // every threads-th chunk.
            const uint64_t span = uint64_t{CHUNK} * stride;
            for (uint64_t start = uint64_t{t} * span; start <= last; start += span * threads) {
                int32_t count = 0;
                for (uint64_t bits = start; bits <= last && count < CHUNK; bits += stride)
                    angles[count++] = std::bit_cast<float>(static_cast<uint32_t>(bits));
                // A whole chunk always: pad with the last angle.
                for (int32_t k = count; k < CHUNK; ++k) angles[k] = angles[count - 1];
                BounceSinCos(angles.data(), CHUNK, sine.data(), cosine.data());
                for (int32_t k = 0; k < count; ++k) {
                    float s, c;
                    EstimatorSinCos(angles[k], s, c);
                    ++seen;
                    if (Bits(s) != Bits(sine[k]) || Bits(c) != Bits(cosine[k])) {
                        if (wrong++ == 0) {
                            const bool sinWrong = Bits(s) != Bits(sine[k]);
                            first[t] = {angles[k], sinWrong ? sine[k] : cosine[k],
                                        sinWrong ? s : c};
                        }
                    }
                }
            }
            checked += seen;
            mismatches += wrong;
        });
    }
    for (std::thread& w : workers) w.join();
    EXPECT_GE(checked.load(), (uint64_t{last} + 1) / stride);
    for (const Mismatch& m : first) {
        EXPECT_EQ(m.ours, m.theirs) << "at angle " << m.angle << " (" << std::hexfloat << m.angle
                                    << "): ours " << m.ours << ", the C library's " << m.theirs;
    }
    EXPECT_EQ(mismatches.load(), 0u);
}

// Everywhere, with or without the GNU C library: the lanes' ordinary
// operations give what the fused steps give, on every 61st bounce angle,
// negated too. A bound on their difference that were too tight would show
// here.
TEST(BounceSinCos, LanesGiveTheFusedStepsAnswer) {
    const uint32_t last = Bits(3.14159274f);
    constexpr int32_t CHUNK = 4096;
    std::vector<float> angles, sine(CHUNK), cosine(CHUNK);
    uint64_t wrong = 0;
    auto check = [&] {
        const int32_t count = static_cast<int32_t>(angles.size());
        angles.resize(CHUNK, angles.back());
        BounceSinCos(angles.data(), CHUNK, sine.data(), cosine.data());
        for (int32_t k = 0; k < count; ++k) {
            float s, c;
            FloatSinCosExact(angles[k], s, c);
            if (Bits(s) != Bits(sine[k]) || Bits(c) != Bits(cosine[k])) {
                if (wrong++ == 0) ADD_FAILURE() << std::hexfloat << "at angle " << angles[k];
            }
        }
        angles.clear();
    };
    const uint32_t stride = UNDER_SANITIZER ? 997 : 61;
    for (uint64_t bits = 0; bits <= last; bits += stride) {
        const float angle = std::bit_cast<float>(static_cast<uint32_t>(bits));
        angles.push_back(bits % 2 == 0 ? angle : -angle);
        if (angles.size() == CHUNK) check();
    }
    if (!angles.empty()) check();
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
