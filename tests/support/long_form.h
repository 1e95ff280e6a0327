#pragma once

// KIRUNE_LONG=1 asks for the long forms of the tests: every angle instead of
// a sample, thousands of passes instead of a few. The default run keeps a
// sampled form of each that still fails on the fault the long form is for.

#include <cstdlib>
#include <cstring>

inline bool LongFormAsked() {
    const char* value = std::getenv("KIRUNE_LONG");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Under a sanitizer every call costs many times more: those builds take the
// smaller of two sizes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool UNDER_SANITIZER = true;
#else
inline constexpr bool UNDER_SANITIZER = false;
#endif
