#pragma once

// The sine and cosine tests take the GNU C library's sin, cos, sinf and cosf
// as their oracle: our code gives those bits on every platform. The oracle
// holds only where that library runs, and on x86-64 only on processors with
// fused multiply-add: without it the library picks another build of sin and
// cos whose last bits differ on about one angle in 1,500.

inline bool GlibcIsTheOracle() {
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports("fma");
#elif defined(__GLIBC__)
    return true;
#else
    return false;
#endif
}

inline constexpr const char* GLIBC_ORACLE_MISSING =
    "the C library here is not the GNU C library on a processor with fused multiply-add, "
    "whose results our sine and cosine reproduce; the fixed-results tests cover it";
