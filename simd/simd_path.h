#pragma once

// Which instructions the nearest-surface query runs on. Every path answers
// bit for bit as the reference query does; they differ only in speed, so the
// choice is the processor's, and a test may force one to compare them.

#include <cstdint>
#include <string>

enum SimdPath : int32_t {
    SIMD_SCALAR = 0,  // the reference query itself, one primitive at a time: any processor
    SIMD_SSE2 = 1,    // four lanes at a time, on every x86-64
    SIMD_AVX2 = 2,    // the distances of eight triangles at once
    SIMD_AVX512 = 3,  // sixteen triangles at once, edge tests included (AVX-512F)
};

inline constexpr SimdPath SIMD_PATHS[] = {SIMD_SCALAR, SIMD_SSE2, SIMD_AVX2, SIMD_AVX512};

// "scalar", "sse2", "avx2", "avx512": the names KIRUNE_SIMD takes.
const char* SimdPathName(SimdPath path);

// Whether this build has the path: all four on x86-64 (unless built with
// KIRUNE_X86_SIMD off), the scalar path alone elsewhere.
bool SimdPathBuilt(SimdPath path);

// Whether this build has the path and this processor (and its operating
// system) can run it. The scalar path is always there.
bool SimdPathAvailable(SimdPath path);

// A bit (1 << path) for each available path.
uint32_t AvailableSimdPaths();

// The fastest available path.
SimdPath BestSimdPath();

// The path a setting of KIRUNE_SIMD asks for, given the available paths (a
// bit per path, as AvailableSimdPaths gives them). Unset or empty: the
// fastest available. The name of an available path: that path. An unknown
// name, or a path that is not available: the fastest available, and note
// says in one line what was asked for and what is used instead; note is
// empty otherwise.
SimdPath SimdPathFromSetting(const char* setting, uint32_t available, std::string& note);

// The path every object list is built with: KIRUNE_SIMD from the environment,
// read once per process, the first time a list is built; its note, if any,
// goes to stderr then, once.
SimdPath ChosenSimdPath();
