// The scaled sine and cosine of a renderer angle: the fast form against the C
// library's sin and cos in double, both multiplied by a float and rounded;
// and the bounce's float sine and cosine against the C library's sinf and
// cosf. The angles and scales come from a table made beforehand, as the
// renderer's lens and bounce draws would make them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "sampling/float_sin_cos.h"
#include "sampling/mersenne_twister.h"
#include "sampling/scaled_sin_cos.h"

namespace {

struct Input {
    double angle;
    float scale;
};

const std::vector<Input>& Inputs() {
    static const std::vector<Input> inputs = [] {
        std::mt19937 random(1);
        std::vector<Input> made(4096);
        for (Input& input : made) {
            input.angle = UnitFromWord(static_cast<uint32_t>(random())) * 6.2831855f;
            input.scale = static_cast<float>(UnitFromWord(static_cast<uint32_t>(random())));
        }
        return made;
    }();
    return inputs;
}

void BM_ScaledSinCosFast(benchmark::State& state) {
    const std::vector<Input>& inputs = Inputs();
    size_t i = 0;
    for (auto _ : state) {
        const Input& input = inputs[i++ & 4095];
        float s, c;
        ScaledSinCos(input.angle, input.scale, s, c);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_ScaledSinCosFast);

void BM_ScaledSinCosCLibrary(benchmark::State& state) {
    const std::vector<Input>& inputs = Inputs();
    size_t i = 0;
    for (auto _ : state) {
        const Input& input = inputs[i++ & 4095];
        const float s = static_cast<float>(input.scale * std::sin(input.angle));
        const float c = static_cast<float>(input.scale * std::cos(input.angle));
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_ScaledSinCosCLibrary);

// The bounce's theta: a draw x pi, rounded to float.
const std::vector<float>& Thetas() {
    static const std::vector<float> thetas = [] {
        std::mt19937 random(2);
        std::vector<float> made(4096);
        for (float& theta : made) {
            theta = static_cast<float>(UnitFromWord(static_cast<uint32_t>(random())) *
                                       static_cast<double>(3.1415927f));
        }
        return made;
    }();
    return thetas;
}

void BM_FloatSinCos(benchmark::State& state) {
    const std::vector<float>& thetas = Thetas();
    size_t i = 0;
    for (auto _ : state) {
        float s, c;
        FloatSinCosOfAngle(thetas[i++ & 4095], s, c);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_FloatSinCos);

void BM_FloatSinCosCLibrary(benchmark::State& state) {
    const std::vector<float>& thetas = Thetas();
    size_t i = 0;
    for (auto _ : state) {
        const float theta = thetas[i++ & 4095];
        const float s = std::sin(theta), c = std::cos(theta);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_FloatSinCosCLibrary);

}  // namespace

BENCHMARK_MAIN();
