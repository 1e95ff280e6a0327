#pragma once

// The lane type: W values side by side, one per ray, worked on by the
// estimator's rules as if they were one. Lanes<W>::Float, Int, Double and
// Mask are W floats, int32_t words, doubles and conditions; Lanes<1> is a
// plain float, int32_t, double and bool, so a rule written once over
// Lanes<W> is also the one-ray form.
//
// Over the compiler's vector types: their operators work lane by lane in the
// same IEEE operations as the plain ones, so each lane rounds exactly as the
// one-lane form does, and the compiler gives them the widest registers the
// file is built for (four lanes to an SSE2 register, eight to AVX2, sixteen
// to AVX-512, four to NEON). A condition is -1 or 0 in each lane; masks
// combine with &&, || and !, and pick with Select, never with a branch.
//
// Everything here has internal linkage and is always inlined: a file
// compiled for AVX-512 keeps its own copy of every function it uses, and no
// copy of it can stand in, at link time, for a file built for less.

#include <concepts>
#include <cstdint>

#pragma GCC diagnostic push
// Vectors wider than the baseline's registers are passed by value only
// between functions that are inlined into one compiled for them.
#pragma GCC diagnostic ignored "-Wpsabi"

#define LANE_INLINE [[gnu::always_inline]] inline

namespace {

template <int W>
struct MaskLanes;
template <int W>
struct FloatLanes;
template <int W>
struct IntLanes;
template <int W>
struct DoubleLanes;

template <int W>
struct MaskLanes {
    typedef int32_t V __attribute__((vector_size(sizeof(int32_t) * W)));
    V v;  // -1 where the condition holds, 0 elsewhere

    LANE_INLINE friend MaskLanes operator&&(MaskLanes a, MaskLanes b) { return {a.v & b.v}; }
    LANE_INLINE friend MaskLanes operator||(MaskLanes a, MaskLanes b) { return {a.v | b.v}; }
    LANE_INLINE friend MaskLanes operator!(MaskLanes a) { return {~a.v}; }
};

template <int W>
struct FloatLanes {
    typedef float V __attribute__((vector_size(sizeof(float) * W)));
    V v;

    FloatLanes() = default;
    LANE_INLINE FloatLanes(V lanes) : v(lanes) {}
    template <std::same_as<float> T>
    LANE_INLINE FloatLanes(T x) : v(V{} + x) {}

    LANE_INLINE friend FloatLanes operator+(FloatLanes a, FloatLanes b) { return a.v + b.v; }
    LANE_INLINE friend FloatLanes operator-(FloatLanes a, FloatLanes b) { return a.v - b.v; }
    LANE_INLINE friend FloatLanes operator*(FloatLanes a, FloatLanes b) { return a.v * b.v; }
    LANE_INLINE friend FloatLanes operator/(FloatLanes a, FloatLanes b) { return a.v / b.v; }
    LANE_INLINE friend FloatLanes operator-(FloatLanes a) { return -a.v; }
    LANE_INLINE friend MaskLanes<W> operator<(FloatLanes a, FloatLanes b) { return {a.v < b.v}; }
    LANE_INLINE friend MaskLanes<W> operator<=(FloatLanes a, FloatLanes b) { return {a.v <= b.v}; }
    LANE_INLINE friend MaskLanes<W> operator>(FloatLanes a, FloatLanes b) { return {a.v > b.v}; }
    LANE_INLINE friend MaskLanes<W> operator>=(FloatLanes a, FloatLanes b) { return {a.v >= b.v}; }
    LANE_INLINE friend MaskLanes<W> operator==(FloatLanes a, FloatLanes b) { return {a.v == b.v}; }
    LANE_INLINE friend MaskLanes<W> operator!=(FloatLanes a, FloatLanes b) { return {a.v != b.v}; }
};

template <int W>
struct IntLanes {
    typedef int32_t V __attribute__((vector_size(sizeof(int32_t) * W)));
    V v;

    IntLanes() = default;
    LANE_INLINE IntLanes(V lanes) : v(lanes) {}
    template <std::same_as<int32_t> T>
    LANE_INLINE IntLanes(T x) : v(V{} + x) {}

    LANE_INLINE friend IntLanes operator+(IntLanes a, IntLanes b) { return a.v + b.v; }
    LANE_INLINE friend IntLanes operator-(IntLanes a, IntLanes b) { return a.v - b.v; }
    LANE_INLINE friend IntLanes operator&(IntLanes a, IntLanes b) { return a.v & b.v; }
    LANE_INLINE friend IntLanes operator|(IntLanes a, IntLanes b) { return a.v | b.v; }
    LANE_INLINE friend IntLanes operator^(IntLanes a, IntLanes b) { return a.v ^ b.v; }
    LANE_INLINE friend MaskLanes<W> operator<(IntLanes a, IntLanes b) { return {a.v < b.v}; }
    LANE_INLINE friend MaskLanes<W> operator<=(IntLanes a, IntLanes b) { return {a.v <= b.v}; }
    LANE_INLINE friend MaskLanes<W> operator>(IntLanes a, IntLanes b) { return {a.v > b.v}; }
    LANE_INLINE friend MaskLanes<W> operator>=(IntLanes a, IntLanes b) { return {a.v >= b.v}; }
    LANE_INLINE friend MaskLanes<W> operator==(IntLanes a, IntLanes b) { return {a.v == b.v}; }
    LANE_INLINE friend MaskLanes<W> operator!=(IntLanes a, IntLanes b) { return {a.v != b.v}; }
};

template <int W>
struct DoubleLanes {
    typedef double V __attribute__((vector_size(sizeof(double) * W)));
    typedef int64_t Condition __attribute__((vector_size(sizeof(int64_t) * W)));
    V v;

    DoubleLanes() = default;
    LANE_INLINE DoubleLanes(V lanes) : v(lanes) {}
    template <std::same_as<double> T>
    LANE_INLINE DoubleLanes(T x) : v(V{} + x) {}

    LANE_INLINE friend DoubleLanes operator+(DoubleLanes a, DoubleLanes b) { return a.v + b.v; }
    LANE_INLINE friend DoubleLanes operator-(DoubleLanes a, DoubleLanes b) { return a.v - b.v; }
    LANE_INLINE friend DoubleLanes operator*(DoubleLanes a, DoubleLanes b) { return a.v * b.v; }
    LANE_INLINE friend DoubleLanes operator/(DoubleLanes a, DoubleLanes b) { return a.v / b.v; }
    // A double condition as the lanes' one kind of mask.
    LANE_INLINE static MaskLanes<W> Mask(Condition c) {
        return {__builtin_convertvector(c, typename MaskLanes<W>::V)};
    }
    LANE_INLINE friend MaskLanes<W> operator<(DoubleLanes a, DoubleLanes b) {
        return Mask(a.v < b.v);
    }
    LANE_INLINE friend MaskLanes<W> operator>(DoubleLanes a, DoubleLanes b) {
        return Mask(a.v > b.v);
    }
};

// W lanes of each kind; one lane is the plain types themselves.
template <int W>
struct Lanes {
    static constexpr int WIDTH = W;
    using Float = FloatLanes<W>;
    using Int = IntLanes<W>;
    using Double = DoubleLanes<W>;
    using Mask = MaskLanes<W>;
};

template <>
struct Lanes<1> {
    static constexpr int WIDTH = 1;
    using Float = float;
    using Int = int32_t;
    using Double = double;
    using Mask = bool;
};

// ---- Picking by a mask -------------------------------------------------------

LANE_INLINE float Select(bool m, float a, float b) { return m ? a : b; }
LANE_INLINE int32_t Select(bool m, int32_t a, int32_t b) { return m ? a : b; }
LANE_INLINE double Select(bool m, double a, double b) { return m ? a : b; }
LANE_INLINE bool Select(bool m, bool a, bool b) { return m ? a : b; }

template <int W>
LANE_INLINE FloatLanes<W> Select(MaskLanes<W> m, FloatLanes<W> a, FloatLanes<W> b) {
    return m.v ? a.v : b.v;
}
template <int W>
LANE_INLINE FloatLanes<W> Select(MaskLanes<W> m, FloatLanes<W> a, float b) {
    return Select(m, a, FloatLanes<W>(b));
}
template <int W>
LANE_INLINE FloatLanes<W> Select(MaskLanes<W> m, float a, FloatLanes<W> b) {
    return Select(m, FloatLanes<W>(a), b);
}
template <int W>
LANE_INLINE IntLanes<W> Select(MaskLanes<W> m, IntLanes<W> a, IntLanes<W> b) {
    return m.v ? a.v : b.v;
}
template <int W>
LANE_INLINE DoubleLanes<W> Select(MaskLanes<W> m, DoubleLanes<W> a, DoubleLanes<W> b) {
    const typename DoubleLanes<W>::Condition wide =
        __builtin_convertvector(m.v, typename DoubleLanes<W>::Condition);
    return wide ? a.v : b.v;
}
template <int W>
LANE_INLINE MaskLanes<W> Select(MaskLanes<W> m, MaskLanes<W> a, MaskLanes<W> b) {
    return {m.v ? a.v : b.v};
}

// Whether any lane, or every lane, holds the condition: plain branches on
// one lane.
LANE_INLINE bool Any(bool m) { return m; }
LANE_INLINE bool All(bool m) { return m; }
template <int W>
LANE_INLINE bool Any(MaskLanes<W> m) {
    int32_t any = 0;
    for (int i = 0; i < W; ++i) any |= m.v[i];
    return any != 0;
}
template <int W>
LANE_INLINE bool All(MaskLanes<W> m) {
    int32_t all = -1;
    for (int i = 0; i < W; ++i) all &= m.v[i];
    return all != 0;
}

// ---- Conversions and bits ----------------------------------------------------

LANE_INLINE double ToDouble(float x) { return static_cast<double>(x); }
LANE_INLINE double ToDouble(int32_t x) { return static_cast<double>(x); }
LANE_INLINE float ToFloat(double x) { return static_cast<float>(x); }
LANE_INLINE float ToFloat(int32_t x) { return static_cast<float>(x); }
template <int W>
LANE_INLINE DoubleLanes<W> ToDouble(FloatLanes<W> x) {
    return __builtin_convertvector(x.v, typename DoubleLanes<W>::V);
}
template <int W>
LANE_INLINE DoubleLanes<W> ToDouble(IntLanes<W> x) {
    return __builtin_convertvector(x.v, typename DoubleLanes<W>::V);
}
template <int W>
LANE_INLINE FloatLanes<W> ToFloat(DoubleLanes<W> x) {
    return __builtin_convertvector(x.v, typename FloatLanes<W>::V);
}
template <int W>
LANE_INLINE FloatLanes<W> ToFloat(IntLanes<W> x) {
    return __builtin_convertvector(x.v, typename FloatLanes<W>::V);
}

// A condition as a word: 1 where it holds, 0 elsewhere.
LANE_INLINE int32_t ToInt(bool m) { return m ? 1 : 0; }
template <int W>
LANE_INLINE IntLanes<W> ToInt(MaskLanes<W> m) {
    return -m.v;
}

// A float's bits as a word, and back.
LANE_INLINE int32_t BitsOf(float x) { return __builtin_bit_cast(int32_t, x); }
LANE_INLINE float FloatOfBits(int32_t x) { return __builtin_bit_cast(float, x); }
template <int W>
LANE_INLINE IntLanes<W> BitsOf(FloatLanes<W> x) {
    return __builtin_bit_cast(typename IntLanes<W>::V, x.v);
}
template <int W>
LANE_INLINE FloatLanes<W> FloatOfBits(IntLanes<W> x) {
    return __builtin_bit_cast(typename FloatLanes<W>::V, x.v);
}

// The correctly rounded square root of each lane.
LANE_INLINE float Sqrt(float x) { return __builtin_sqrtf(x); }
LANE_INLINE double Sqrt(double x) { return __builtin_sqrt(x); }
template <int W>
LANE_INLINE FloatLanes<W> Sqrt(FloatLanes<W> x) {
    typename FloatLanes<W>::V root;
    for (int i = 0; i < W; ++i) root[i] = __builtin_sqrtf(x.v[i]);
    return root;
}
template <int W>
LANE_INLINE DoubleLanes<W> Sqrt(DoubleLanes<W> x) {
    typename DoubleLanes<W>::V root;
    for (int i = 0; i < W; ++i) root[i] = __builtin_sqrt(x.v[i]);
    return root;
}

// ---- Memory ------------------------------------------------------------------

// W consecutive values from p, which need no particular alignment.
template <int W, typename T>
LANE_INLINE auto Load(const T* p) {
    if constexpr (W == 1) {
        return *p;
    } else if constexpr (std::same_as<T, float>) {
        FloatLanes<W> x;
        __builtin_memcpy(&x.v, p, sizeof x.v);
        return x;
    } else if constexpr (std::same_as<T, double>) {
        DoubleLanes<W> x;
        __builtin_memcpy(&x.v, p, sizeof x.v);
        return x;
    } else {
        static_assert(sizeof(T) == sizeof(int32_t));
        IntLanes<W> x;
        __builtin_memcpy(&x.v, p, sizeof x.v);
        return x;
    }
}

LANE_INLINE void Store(float* p, float x) { *p = x; }
LANE_INLINE void Store(double* p, double x) { *p = x; }
LANE_INLINE void Store(int32_t* p, int32_t x) { *p = x; }
template <int W>
LANE_INLINE void Store(float* p, FloatLanes<W> x) {
    __builtin_memcpy(p, &x.v, sizeof x.v);
}
template <int W>
LANE_INLINE void Store(double* p, DoubleLanes<W> x) {
    __builtin_memcpy(p, &x.v, sizeof x.v);
}
template <int W>
LANE_INLINE void Store(int32_t* p, IntLanes<W> x) {
    __builtin_memcpy(p, &x.v, sizeof x.v);
}

// table[index] in each lane.
template <typename T>
LANE_INLINE T Gather(const T* table, int32_t index) {
    return table[index];
}
template <int W>
LANE_INLINE FloatLanes<W> Gather(const float* table, IntLanes<W> index) {
    typename FloatLanes<W>::V x;
    for (int i = 0; i < W; ++i) x[i] = table[index.v[i]];
    return x;
}
template <int W>
LANE_INLINE IntLanes<W> Gather(const int32_t* table, IntLanes<W> index) {
    typename IntLanes<W>::V x;
    for (int i = 0; i < W; ++i) x[i] = table[index.v[i]];
    return x;
}

// One lane's value.
LANE_INLINE float Lane(float x, int) { return x; }
LANE_INLINE int32_t Lane(int32_t x, int) { return x; }
LANE_INLINE double Lane(double x, int) { return x; }
template <int W>
LANE_INLINE float Lane(FloatLanes<W> x, int i) {
    return x.v[i];
}
template <int W>
LANE_INLINE int32_t Lane(IntLanes<W> x, int i) {
    return x.v[i];
}
template <int W>
LANE_INLINE double Lane(DoubleLanes<W> x, int i) {
    return x.v[i];
}

}  // namespace

#pragma GCC diagnostic pop
