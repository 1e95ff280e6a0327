/*
 * Decides which SIMD path the process runs on. Build flag and processor checks are reduced to a
 * bit mask of usable paths, from which the highest bit wins unless the KIRUNE_SIMD setting names
 * another usable path. The mask is passed in as an argument, so the setting logic can be exercised
 * for processors other than the current one.
 */
#include "simd/simd_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef KIRUNE_X86_SIMD
#define KIRUNE_X86_SIMD 0
#endif

const char* SimdPathName(SimdPath path) {
    switch (path) {
        case SIMD_SCALAR:
            return "scalar";
        case SIMD_SSE2:
            return "sse2";
        case SIMD_AVX2:
            return "avx2";
        case SIMD_AVX512:
            return "avx512";
    }
    return "unknown";
}

bool SimdPathBuilt(SimdPath path) {
    switch (path) {
        case SIMD_SCALAR:
            return true;
        case SIMD_SSE2:
            return KIRUNE_X86_SIMD != 0;
        case SIMD_AVX2:
        case SIMD_AVX512:
            return KIRUNE_X86_SIMD != 0;
    }
    return false;
}

bool SimdPathAvailable(SimdPath path) {
    switch (path) {
        case SIMD_SCALAR:
            return true;
#if KIRUNE_X86_SIMD
        case SIMD_SSE2:
            return true;  // part of x86-64 itself
        // The processor's checks include the operating system's saving of the
        // wider registers.
        case SIMD_AVX2:
            return __builtin_cpu_supports("avx2");
        case SIMD_AVX512:
            return __builtin_cpu_supports("avx512f");
#endif
        // With KIRUNE_X86_SIMD at 0 the three vector cases are compiled out and land here.
        default:
            return false;
    }
}

uint32_t AvailableSimdPaths() {
    uint32_t available = 0;
    for (const SimdPath path : SIMD_PATHS) {
        if (SimdPathAvailable(path)) available |= 1u << path;
    }
    return available;
}

namespace {

// The highest path of the set; scalar when none is set.
SimdPath Fastest(uint32_t available) {
    // Relies on the enum values ascending with speed. The scalar bit is never tested, so even an
    // empty mask yields scalar.
    for (int path = SIMD_AVX512; path > SIMD_SCALAR; --path) {
        // The shift binds before the mask: for available = 7, 7 >> 3 & 1 is 0 and 7 >> 2 & 1 is 1,
        // giving SIMD_AVX2.
        if (available >> path & 1) return static_cast<SimdPath>(path);
    }
    return SIMD_SCALAR;
}

}  // namespace

SimdPath BestSimdPath() {
    return Fastest(AvailableSimdPaths());
}

SimdPath SimdPathFromSetting(const char* setting, uint32_t available, std::string& note) {
    note.clear();
    const SimdPath best = Fastest(available);
    if (setting == nullptr || *setting == '\0') return best;
    for (const SimdPath path : SIMD_PATHS) {
        // The match is exact and case-sensitive, so "AVX2" ends up as an unknown name.
        if (std::strcmp(setting, SimdPathName(path)) != 0) continue;
        if (available >> path & 1) return path;
        note = std::string("KIRUNE_SIMD=") + setting + ": not available here; using " +
               SimdPathName(best);
        return best;
    }
    note = std::string("KIRUNE_SIMD=") + setting +
           ": not one of scalar, sse2, avx2, avx512; using " + SimdPathName(best);
    return best;
}

SimdPath ChosenSimdPath() {
    // The static's initialiser runs once even when threads race here; later changes to the
    // environment have no effect.
    static const SimdPath chosen = [] {
        std::string note;
        const SimdPath path =
            SimdPathFromSetting(std::getenv("KIRUNE_SIMD"), AvailableSimdPaths(), note);
        if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
        return path;
    }();
    return chosen;
}
