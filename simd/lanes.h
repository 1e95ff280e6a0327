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
#include <type_traits>
#include <utility>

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

    MaskLanes() = default;
    LANE_INLINE MaskLanes(V lanes) : v(lanes) {}
    template <std::same_as<bool> T>
    LANE_INLINE MaskLanes(T b) : v(V{} - static_cast<int32_t>(b)) {}

    // != 0 says that the result is a condition again: it costs nothing on
    // SSE2 and AVX2, and keeps AVX-512's conditions in mask registers, where
    // a bare & or | after a test of the lanes (Any) has GCC 12 rebuild them
    // lane by lane.
    LANE_INLINE friend MaskLanes operator&&(MaskLanes a, MaskLanes b) { return {(a.v & b.v) != 0}; }
    LANE_INLINE friend MaskLanes operator||(MaskLanes a, MaskLanes b) { return {(a.v | b.v) != 0}; }
    LANE_INLINE friend MaskLanes operator!(MaskLanes a) { return {~a.v}; }
};

template <int W>
struct FloatLanes {
    typedef float V __attribute__((vector_size(sizeof(float) * W)));
    V v;

    FloatLanes() = default;
    LANE_INLINE FloatLanes(V lanes) : v(lanes) {}
    // x - 0 is x for every x, -0 included, and compiles to a plain
    // broadcast; 0 + x would turn -0 into +0.
    template <std::same_as<float> T>
    LANE_INLINE FloatLanes(T x) : v(x - V{}) {}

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
    LANE_INLINE friend IntLanes operator*(IntLanes a, IntLanes b) { return a.v * b.v; }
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

template <int OFFSET, int... I>
constexpr std::integer_sequence<int, (OFFSET + I)...> OffsetSequence(
    std::integer_sequence<int, I...>) {
    return {};
}

template <int... I>
constexpr std::integer_sequence<int, (2 * I)...> EvenSequence(std::integer_sequence<int, I...>) {
    return {};
}

// Lanes' halves and their joining, by index lists.
template <int... I, typename V>
LANE_INLINE auto Pick(V a, V b, std::integer_sequence<int, I...>) {
    return __builtin_shufflevector(a, b, I...);
}
template <int W, typename H>
LANE_INLINE auto Join(H low, H high) {
    return Pick(low, high, std::make_integer_sequence<int, W>{});
}

// The widest register the file is built for, in bytes.
#if defined(__AVX512F__) && !defined(KIRUNE_PORTABLE_LANES)
constexpr int NATIVE_BYTES = 64;
#elif defined(__AVX__) && !defined(KIRUNE_PORTABLE_LANES)
constexpr int NATIVE_BYTES = 32;
#else
constexpr int NATIVE_BYTES = 16;
#endif

// W doubles as PARTS register-wide parts: one where they fit the widest
// register, else two halves, each then as wide as W floats. Operations on a
// vector wider than the instructions have are not all split into registers
// by the compiler: its comparisons and selects would go one lane at a time.
template <int W>
struct DoubleLanes {
    static constexpr int PARTS = W * int{sizeof(double)} > NATIVE_BYTES ? 2 : 1;
    static constexpr int PART = W / PARTS;  // lanes a part
    static_assert(PART * PARTS == W);
    typedef double V __attribute__((vector_size(sizeof(double) * PART)));
    typedef int64_t Condition __attribute__((vector_size(sizeof(int64_t) * PART)));
    V part[PARTS];

    DoubleLanes() = default;
    LANE_INLINE DoubleLanes(V only) : part{only} { static_assert(PARTS == 1); }
    LANE_INLINE DoubleLanes(V low, V high) : part{low, high} { static_assert(PARTS == 2); }
    // x - 0 is x exactly, -0 included (0 + x would make -0 into +0).
    template <std::same_as<double> T>
    LANE_INLINE DoubleLanes(T x) {
        for (V& p : part) p = x - V{};
    }

    template <typename Op>
    LANE_INLINE static DoubleLanes Each(DoubleLanes a, DoubleLanes b, Op op) {
        DoubleLanes r;
        for (int i = 0; i < PARTS; ++i) r.part[i] = op(a.part[i], b.part[i]);
        return r;
    }
    LANE_INLINE friend DoubleLanes operator+(DoubleLanes a, DoubleLanes b) {
        return Each(a, b, [](V x, V y) { return x + y; });
    }
    LANE_INLINE friend DoubleLanes operator-(DoubleLanes a, DoubleLanes b) {
        return Each(a, b, [](V x, V y) { return x - y; });
    }
    LANE_INLINE friend DoubleLanes operator*(DoubleLanes a, DoubleLanes b) {
        return Each(a, b, [](V x, V y) { return x * y; });
    }
    LANE_INLINE friend DoubleLanes operator/(DoubleLanes a, DoubleLanes b) {
        return Each(a, b, [](V x, V y) { return x / y; });
    }
    // A double condition as the lanes' one kind of mask. A condition is all
    // ones or all zeros in each 64-bit lane, so either 32-bit half of a lane
    // is the mask's lane: the even ones of the parts side by side.
    template <typename C>
    LANE_INLINE static MaskLanes<W> Mask(const C (&c)[PARTS]) {
        typedef int32_t Words __attribute__((vector_size(sizeof(int32_t) * 2 * PART)));
        const Words first = __builtin_bit_cast(Words, c[0]);
        const Words second = __builtin_bit_cast(Words, c[PARTS - 1]);
        return {Pick(first, second, EvenSequence(std::make_integer_sequence<int, W>{}))};
    }
    LANE_INLINE friend MaskLanes<W> operator<(DoubleLanes a, DoubleLanes b) {
        Condition c[PARTS];
        for (int i = 0; i < PARTS; ++i) c[i] = a.part[i] < b.part[i];
        return Mask(c);
    }
    LANE_INLINE friend MaskLanes<W> operator>(DoubleLanes a, DoubleLanes b) {
        Condition c[PARTS];
        for (int i = 0; i < PARTS; ++i) c[i] = a.part[i] > b.part[i];
        return Mask(c);
    }
};

// Part i of W lanes of any kind cut into PARTS, as a vector.
template <int PARTS, int I, int W, typename V>
LANE_INLINE auto PartOf(V v) {
    if constexpr (PARTS == 1) {
        return v;
    } else {
        return Pick(v, v,
                    OffsetSequence<I * W / PARTS>(std::make_integer_sequence<int, W / PARTS>{}));
    }
}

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

LANE_INLINE float Select(bool m, float a, float b) {
    return m ? a : b;
}
LANE_INLINE int32_t Select(bool m, int32_t a, int32_t b) {
    return m ? a : b;
}
LANE_INLINE double Select(bool m, double a, double b) {
    return m ? a : b;
}
LANE_INLINE bool Select(bool m, bool a, bool b) {
    return m ? a : b;
}

// a where the mask holds, b elsewhere, for any vector of W 32-bit lanes.
// Without AVX there is no blend of a mask's lanes, and the compiler's
// conditional would first test the mask against zero wherever it cannot
// see that it came from a comparison: the mask's bits pick directly.
template <int W, typename V>
LANE_INLINE V PickLanes(typename MaskLanes<W>::V m, V a, V b) {
#if defined(__AVX__)
    return m ? a : b;
#else
    using Bits = typename MaskLanes<W>::V;
    return __builtin_bit_cast(
        V, (__builtin_bit_cast(Bits, a) & m) | (__builtin_bit_cast(Bits, b) & ~m));
#endif
}

template <int W>
LANE_INLINE FloatLanes<W> Select(MaskLanes<W> m, FloatLanes<W> a, FloatLanes<W> b) {
    return PickLanes<W>(m.v, a.v, b.v);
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
    return PickLanes<W>(m.v, a.v, b.v);
}
template <int W>
LANE_INLINE DoubleLanes<W> Select(MaskLanes<W> m, DoubleLanes<W> a, DoubleLanes<W> b) {
    using D = DoubleLanes<W>;
    using C = typename D::Condition;
    D r;
    r.part[0] = __builtin_convertvector(PartOf<D::PARTS, 0, W>(m.v), C) ? a.part[0] : b.part[0];
    if constexpr (D::PARTS == 2) {
        r.part[1] = __builtin_convertvector(PartOf<2, 1, W>(m.v), C) ? a.part[1] : b.part[1];
    }
    return r;
}
template <int W>
LANE_INLINE MaskLanes<W> Select(MaskLanes<W> m, MaskLanes<W> a, MaskLanes<W> b) {
    return {m.v ? a.v : b.v};
}

// A select whose condition is a coin toss: on one lane too by a mask of the
// condition rather than the branch the compiler may keep for it, which
// would be guessed wrong half the time; the same bits as Select.
template <typename T, typename Bits>
LANE_INLINE T PickByMask(bool m, T a, T b) {
    static_assert(sizeof(T) == sizeof(Bits));
    const Bits mask = Bits{0} - static_cast<Bits>(m);
    const Bits picked =
        (__builtin_bit_cast(Bits, a) & mask) | (__builtin_bit_cast(Bits, b) & ~mask);
    return __builtin_bit_cast(T, picked);
}
LANE_INLINE float Blend(bool m, float a, float b) {
    return PickByMask<float, uint32_t>(m, a, b);
}
LANE_INLINE double Blend(bool m, double a, double b) {
    return PickByMask<double, uint64_t>(m, a, b);
}
template <typename M, typename T>
LANE_INLINE T Blend(M m, T a, T b) {
    return Select(m, a, b);
}

// Whether any lane, or every lane, holds the condition: plain branches on
// one lane, a test of the lanes' bits (LaneBits, below) on more.
LANE_INLINE bool Any(bool m) {
    return m;
}
LANE_INLINE bool All(bool m) {
    return m;
}
template <int W>
LANE_INLINE bool Any(MaskLanes<W> m) {
    return LaneBits(m) != 0;
}
template <int W>
LANE_INLINE bool All(MaskLanes<W> m) {
    return LaneBits(m) == ~0u >> (32 - W);
}

// ---- Conversions and bits ----------------------------------------------------

LANE_INLINE double ToDouble(float x) {
    return static_cast<double>(x);
}
LANE_INLINE double ToDouble(int32_t x) {
    return static_cast<double>(x);
}
LANE_INLINE float ToFloat(double x) {
    return static_cast<float>(x);
}
LANE_INLINE float ToFloat(int32_t x) {
    return static_cast<float>(x);
}
// Floats or words widened to doubles, a part at a time.
template <int W, typename V>
LANE_INLINE DoubleLanes<W> Widened(V x) {
    using D = DoubleLanes<W>;
    D r;
    r.part[0] = __builtin_convertvector(PartOf<D::PARTS, 0, W>(x), typename D::V);
    if constexpr (D::PARTS == 2) {
        r.part[1] = __builtin_convertvector(PartOf<2, 1, W>(x), typename D::V);
    }
    return r;
}
template <int W>
LANE_INLINE DoubleLanes<W> ToDouble(FloatLanes<W> x) {
    return Widened<W>(x.v);
}
template <int W>
LANE_INLINE DoubleLanes<W> ToDouble(IntLanes<W> x) {
    return Widened<W>(x.v);
}
template <int W>
LANE_INLINE FloatLanes<W> ToFloat(DoubleLanes<W> x) {
    using D = DoubleLanes<W>;
    typedef float Part __attribute__((vector_size(sizeof(float) * D::PART)));
    if constexpr (D::PARTS == 1) {
        return __builtin_convertvector(x.part[0], Part);
    } else {
        return Join<W>(__builtin_convertvector(x.part[0], Part),
                       __builtin_convertvector(x.part[1], Part));
    }
}
template <int W>
LANE_INLINE FloatLanes<W> ToFloat(IntLanes<W> x) {
    return __builtin_convertvector(x.v, typename FloatLanes<W>::V);
}

// A condition as a word: 1 where it holds, 0 elsewhere.
LANE_INLINE int32_t ToInt(bool m) {
    return m ? 1 : 0;
}
template <int W>
LANE_INLINE IntLanes<W> ToInt(MaskLanes<W> m) {
    return -m.v;
}

// A float's bits as a word, and back.
LANE_INLINE int32_t BitsOf(float x) {
    return __builtin_bit_cast(int32_t, x);
}
LANE_INLINE float FloatOfBits(int32_t x) {
    return __builtin_bit_cast(float, x);
}
template <int W>
LANE_INLINE IntLanes<W> BitsOf(FloatLanes<W> x) {
    return __builtin_bit_cast(typename IntLanes<W>::V, x.v);
}
template <int W>
LANE_INLINE FloatLanes<W> FloatOfBits(IntLanes<W> x) {
    return __builtin_bit_cast(typename FloatLanes<W>::V, x.v);
}

// The correctly rounded square root of each lane.
LANE_INLINE float Sqrt(float x) {
    return __builtin_sqrtf(x);
}
LANE_INLINE double Sqrt(double x) {
    return __builtin_sqrt(x);
}
template <int W>
LANE_INLINE FloatLanes<W> Sqrt(FloatLanes<W> x) {
    typename FloatLanes<W>::V root;
    for (int i = 0; i < W; ++i) root[i] = __builtin_sqrtf(x.v[i]);
    return root;
}
template <int W>
LANE_INLINE DoubleLanes<W> Sqrt(DoubleLanes<W> x) {
    DoubleLanes<W> root;
    for (int p = 0; p < DoubleLanes<W>::PARTS; ++p) {
        for (int i = 0; i < DoubleLanes<W>::PART; ++i)
            root.part[p][i] = __builtin_sqrt(x.part[p][i]);
    }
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
        __builtin_memcpy(&x.part, p, sizeof x.part);
        return x;
    } else {
        static_assert(sizeof(T) == sizeof(int32_t));
        IntLanes<W> x;
        __builtin_memcpy(&x.v, p, sizeof x.v);
        return x;
    }
}

LANE_INLINE void Store(float* p, float x) {
    *p = x;
}
LANE_INLINE void Store(double* p, double x) {
    *p = x;
}
LANE_INLINE void Store(int32_t* p, int32_t x) {
    *p = x;
}
template <int W>
LANE_INLINE void Store(float* p, FloatLanes<W> x) {
    __builtin_memcpy(p, &x.v, sizeof x.v);
}
template <int W>
LANE_INLINE void Store(double* p, DoubleLanes<W> x) {
    __builtin_memcpy(p, &x.part, sizeof x.part);
}
template <int W>
LANE_INLINE void Store(int32_t* p, IntLanes<W> x) {
    __builtin_memcpy(p, &x.v, sizeof x.v);
}
// Words as the generators make them.
template <int W>
LANE_INLINE void Store(uint32_t* p, IntLanes<W> x) {
    __builtin_memcpy(p, &x.v, sizeof x.v);
}

// table[index] in each lane.
template <typename T>
LANE_INLINE T Gather(const T* table, int32_t index) {
    return table[index];
}
// Through arrays, which the compiler turns into its gather instructions where
// the instruction set has them.
template <int W, typename T>
LANE_INLINE auto Gather(const T* table, IntLanes<W> index) {
    int32_t at[W];
    T gathered[W];
    Store(at, index);
    for (int i = 0; i < W; ++i) gathered[i] = table[at[i]];
    return Load<W>(static_cast<const T*>(gathered));
}

// columns[c][index[i] + offset] for each of N tables and W lanes: a lane at
// a time, each lane's index read from memory once for all the tables (an
// index taken out of a register costs more than its load).
template <int W, int N>
LANE_INLINE void GatherColumns(const float* const (&columns)[N], const int32_t* index,
                               int32_t offset, FloatLanes<W> (&out)[N]) {
    float gathered[N][W];
    for (int i = 0; i < W; ++i) {
        const int32_t at = index[i] + offset;
        for (int c = 0; c < N; ++c) gathered[c][i] = columns[c][at];
    }
    for (int c = 0; c < N; ++c) out[c] = Load<W>(static_cast<const float*>(gathered[c]));
}

// One lane's value.
LANE_INLINE float Lane(float x, int) {
    return x;
}
LANE_INLINE int32_t Lane(int32_t x, int) {
    return x;
}
LANE_INLINE double Lane(double x, int) {
    return x;
}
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
    return x.part[i / DoubleLanes<W>::PART][i % DoubleLanes<W>::PART];
}

}  // namespace

namespace {

// table[index] in each lane for a table of at most 2 W entries: with
// sixteen lanes, the table in two registers and one two-source permute
// (with eight, the compiler's form of it is slower than loads).
template <int W, typename T>
LANE_INLINE auto GatherFromSmall(const T* table, IntLanes<W> index) {
    if constexpr (W == 16) {
        using V = std::conditional_t<std::same_as<T, float>, typename FloatLanes<W>::V,
                                     typename IntLanes<W>::V>;
        V low, high;
        __builtin_memcpy(&low, table, sizeof low);
        __builtin_memcpy(&high, table + W, sizeof high);
        if constexpr (std::same_as<T, float>) {
            return FloatLanes<W>(__builtin_shuffle(low, high, index.v));
        } else {
            return IntLanes<W>(__builtin_shuffle(low, high, index.v));
        }
    } else {
        return Gather(table, index);
    }
}

}  // namespace

// ---- Clamps, narrowing, masked stores and shifts ------------------------------
//
// For kernels that lay a record's fields or a table's words across lanes
// themselves: the bounds of a clamp, doubles truncated to words and words
// narrowed to bytes, stores that leave some lanes' memory alone, and the
// shifts of words. Where GCC's generic lowering of an operation costs more
// than the processor's one instruction for it, the instruction is named here,
// so no kernel needs an intrinsic of its own. KIRUNE_PORTABLE_LANES leaves the
// x86 instructions out, so that a test can build on x86 what other targets
// build.

#include <utility>

#if defined(__SSE2__) && !defined(KIRUNE_PORTABLE_LANES)
#define KIRUNE_LANES_X86 1
// GCC 12 takes the undefined vectors that AVX-512's unmasked intrinsics pass
// for their unused merge operand for uninitialised ones.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

namespace {

#if KIRUNE_LANES_X86
// N of the lanes from First on.
template <template <int> typename Kind, int First, typename V, int... I>
LANE_INLINE Kind<sizeof...(I)> SomeLanesOf(V x, std::integer_sequence<int, I...>) {
    return Kind<sizeof...(I)>(__builtin_shufflevector(x, x, (First + I)...));
}
template <int First, int N, template <int> typename Kind, int W>
LANE_INLINE Kind<N> SomeLanes(Kind<W> x) {
    return SomeLanesOf<Kind, First>(x.v, std::make_integer_sequence<int, N>());
}
#endif

// a > b ? a : b and a < b ? a : b in each lane, exactly so: where the
// comparison fails (b is greater or equal, or either is NaN) the answer is b.
// The processor's max and min answer just that; against a constant bound GCC
// would build the ternary of a compare and three logical operations. On a
// vector of floats or doubles as wide as the register, or narrower.
template <bool MAX, typename V>
LANE_INLINE V MaxOrMinOf(V a, V b) {
#if KIRUNE_LANES_X86
    constexpr bool FLOATS = std::same_as<std::remove_cvref_t<decltype(a[0])>, float>;
    constexpr int BYTES = sizeof(V);
#if defined(__AVX512F__)
    if constexpr (BYTES == 64 && FLOATS)
        return V(MAX ? _mm512_max_ps(__m512(a), __m512(b)) : _mm512_min_ps(__m512(a), __m512(b)));
    if constexpr (BYTES == 64 && !FLOATS)
        return V(MAX ? _mm512_max_pd(__m512d(a), __m512d(b))
                     : _mm512_min_pd(__m512d(a), __m512d(b)));
#endif
#if defined(__AVX__)
    if constexpr (BYTES == 32 && FLOATS)
        return V(MAX ? _mm256_max_ps(__m256(a), __m256(b)) : _mm256_min_ps(__m256(a), __m256(b)));
    if constexpr (BYTES == 32 && !FLOATS)
        return V(MAX ? _mm256_max_pd(__m256d(a), __m256d(b))
                     : _mm256_min_pd(__m256d(a), __m256d(b)));
#endif
    if constexpr (BYTES == 16 && FLOATS)
        return V(MAX ? _mm_max_ps(__m128(a), __m128(b)) : _mm_min_ps(__m128(a), __m128(b)));
    if constexpr (BYTES == 16 && !FLOATS)
        return V(MAX ? _mm_max_pd(__m128d(a), __m128d(b)) : _mm_min_pd(__m128d(a), __m128d(b)));
#endif
    return MAX ? (a > b ? a : b) : (a < b ? a : b);
}

LANE_INLINE float Max(float a, float b) {
    return a > b ? a : b;
}
LANE_INLINE float Min(float a, float b) {
    return a < b ? a : b;
}
LANE_INLINE double Max(double a, double b) {
    return a > b ? a : b;
}
LANE_INLINE double Min(double a, double b) {
    return a < b ? a : b;
}
template <int W>
LANE_INLINE FloatLanes<W> Max(FloatLanes<W> a, FloatLanes<W> b) {
    return MaxOrMinOf<true>(a.v, b.v);
}
template <int W>
LANE_INLINE FloatLanes<W> Min(FloatLanes<W> a, FloatLanes<W> b) {
    return MaxOrMinOf<false>(a.v, b.v);
}
template <int W>
LANE_INLINE DoubleLanes<W> Max(DoubleLanes<W> a, DoubleLanes<W> b) {
    return DoubleLanes<W>::Each(a, b, [](auto x, auto y) { return MaxOrMinOf<true>(x, y); });
}
template <int W>
LANE_INLINE DoubleLanes<W> Min(DoubleLanes<W> a, DoubleLanes<W> b) {
    return DoubleLanes<W>::Each(a, b, [](auto x, auto y) { return MaxOrMinOf<false>(x, y); });
}

// Each lane truncated toward zero. A NaN, or a lane beyond the range of
// int32_t, gives INT32_MIN, as the x86 conversion does.
LANE_INLINE int32_t TruncateToInt(double x) {
#if KIRUNE_LANES_X86
    return _mm_cvttsd_si32(_mm_set_sd(x));
#else
    return x > -2147483649.0 && x < 2147483648.0 ? static_cast<int32_t>(x) : INT32_MIN;
#endif
}
// One part of doubles, as as many words.
template <typename V>
LANE_INLINE auto TruncatedPart(V x) {
    constexpr int N = sizeof(V) / sizeof(double);
    using Words = typename IntLanes<N>::V;
#if KIRUNE_LANES_X86
#if defined(__AVX512F__)
    if constexpr (N == 8) return Words(_mm512_cvttpd_epi32(__m512d(x)));
#endif
#if defined(__AVX__)
    if constexpr (N == 4) return Words(_mm256_cvttpd_epi32(__m256d(x)));
#endif
    if constexpr (N == 2) {
        using Four = typename IntLanes<4>::V;
        const Four words = Four(_mm_cvttpd_epi32(__m128d(x)));
        return Words(__builtin_shufflevector(words, words, 0, 1));
    }
#endif
    Words words;
    for (int i = 0; i < N; ++i) words[i] = TruncateToInt(static_cast<double>(x[i]));
    return words;
}
template <int W>
LANE_INLINE IntLanes<W> TruncateToInt(DoubleLanes<W> x) {
    if constexpr (DoubleLanes<W>::PARTS == 1) {
        return TruncatedPart(x.part[0]);
    } else {
        return Join<W>(TruncatedPart(x.part[0]), TruncatedPart(x.part[1]));
    }
}

// The widening and narrowing of two, four or eight floats in one instruction:
// GCC would convert each float, or each half, apart and join them.
#if KIRUNE_LANES_X86
template <>
LANE_INLINE DoubleLanes<2> ToDouble<2>(FloatLanes<2> x) {
    return DoubleLanes<2>::V(_mm_cvtps_pd(__m128(__builtin_shufflevector(x.v, x.v, 0, 1, -1, -1))));
}
template <>
LANE_INLINE FloatLanes<2> ToFloat<2>(DoubleLanes<2> x) {
    return SomeLanes<0, 2>(FloatLanes<4>(FloatLanes<4>::V(_mm_cvtpd_ps(__m128d(x.part[0])))));
}
#if defined(__AVX__)
template <>
LANE_INLINE DoubleLanes<4> ToDouble<4>(FloatLanes<4> x) {
    return DoubleLanes<4>::V(_mm256_cvtps_pd(__m128(x.v)));
}
template <>
LANE_INLINE FloatLanes<4> ToFloat<4>(DoubleLanes<4> x) {
    return FloatLanes<4>::V(_mm256_cvtpd_ps(__m256d(x.part[0])));
}
#endif
#if defined(__AVX512F__)
template <>
LANE_INLINE DoubleLanes<8> ToDouble<8>(FloatLanes<8> x) {
    return DoubleLanes<8>::V(_mm512_cvtps_pd(__m256(x.v)));
}
template <>
LANE_INLINE FloatLanes<8> ToFloat<8>(DoubleLanes<8> x) {
    return FloatLanes<8>::V(_mm512_cvtpd_ps(__m512d(x.part[0])));
}
#endif
#endif

// A word clamped to [0, 255], as a byte.
LANE_INLINE uint8_t SaturateToByte(int32_t x) {
    return static_cast<uint8_t>(x < 0 ? 0 : (x > 255 ? 255 : x));
}

// N sets of W words clamped to [0, 255], as N x W bytes in order, in the
// low bytes of 64-bit words.
template <int N, int W>
LANE_INLINE void SaturateToBytes(const IntLanes<W> (&x)[N], uint64_t (&bytes)[(N * W + 7) / 8]) {
#if KIRUNE_LANES_X86
    // The saturating packs, to 16 bits with sign, then to bytes without, of
    // four words at a time; pairs of words are put together through the
    // general registers, which GCC would shuffle instead.
    if constexpr (N * W == 16 && (W == 2 || W == 4)) {
        __m128i fours[4];
        for (int k = 0; k < 4; ++k) {
            if constexpr (W == 4) {
                fours[k] = __m128i(x[k].v);
            } else {
                int64_t low, high;
                __builtin_memcpy(&low, &x[2 * k].v, sizeof low);
                __builtin_memcpy(&high, &x[2 * k + 1].v, sizeof high);
                fours[k] = _mm_set_epi64x(high, low);
            }
        }
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(fours[0], fours[1]),
                                                _mm_packs_epi32(fours[2], fours[3]));
        __builtin_memcpy(bytes, &packed, sizeof bytes);
        return;
    }
#endif
    for (uint64_t& word : bytes) word = 0;
    for (int n = 0; n < N; ++n) {
        for (int i = 0; i < W; ++i) {
            const int at = n * W + i;
            bytes[at / 8] |= static_cast<uint64_t>(SaturateToByte(x[n].v[i])) << (8 * (at % 8));
        }
    }
}

// x's lanes where m holds, stored to p[i]; the memory of the other lanes is
// neither read nor written.
template <int W>
LANE_INLINE void StoreWhere(float* p, const MaskLanes<W>& m, const FloatLanes<W>& x) {
#if KIRUNE_LANES_X86 && defined(__AVX512F__)
    // AVX-512's masked store, of eight lanes as the low half of a register
    // whose upper half is masked off.
    if constexpr (W == 16) {
        const __m512i mask = __m512i(m.v);
        return _mm512_mask_storeu_ps(p, _mm512_test_epi32_mask(mask, mask), __m512(x.v));
    }
    if constexpr (W == 8) {
        const __m512i mask = _mm512_castsi256_si512(__m256i(m.v));
        return _mm512_mask_storeu_ps(p, _mm512_test_epi32_mask(mask, mask) & 0xFF,
                                     _mm512_castps256_ps512(__m256(x.v)));
    }
#endif
    // Lane by lane, unrolled: as a loop GCC would make this the masked store
    // of AVX, which is slow on some of the processors that have it.
    [&]<int... I>(std::integer_sequence<int, I...>) {
        ((m.v[I] ? void(p[I] = x.v[I]) : void()), ...);
    }
    (std::make_integer_sequence<int, W>());
}

// The N x W words of x clamped to [0, 255], stored as bytes to p[i] where m
// holds; the other bytes are neither read nor written.
template <int N, int W>
LANE_INLINE void StoreBytesWhere(uint8_t* p, const MaskLanes<N * W>& m, const IntLanes<W> (&x)[N]) {
#if KIRUNE_LANES_X86 && defined(__AVX512F__)
    // Sixteen words in one register, narrowed with unsigned saturation (the
    // negative ones made 0 first) and stored under the mask in one step.
    if constexpr (N * W == 16 && (W == 8 || W == 16)) {
        const __m512i mask = __m512i(m.v);
        __m512i words;
        if constexpr (W == 16) {
            words = __m512i(x[0].v);
        } else {
            words = _mm512_inserti64x4(_mm512_castsi256_si512(__m256i(x[0].v)), __m256i(x[1].v), 1);
        }
        const __m512i atLeast0 = _mm512_max_epi32(words, _mm512_setzero_si512());
        return _mm512_mask_cvtusepi32_storeu_epi8(p, _mm512_test_epi32_mask(mask, mask), atLeast0);
    }
#endif
    // From the 64-bit words, neighbouring bytes go out as one store where
    // the mask lets them.
    uint64_t bytes[(N * W + 7) / 8];
    SaturateToBytes(x, bytes);
    [&]<int... I>(std::integer_sequence<int, I...>) {
        ((m.v[I] ? void(p[I] = static_cast<uint8_t>(bytes[I / 8] >> (8 * (I % 8)))) : void()), ...);
    }
    (std::make_integer_sequence<int, N * W>());
}

// Words shifted left, and right as unsigned words (zeros coming in at the
// top), by n < 32 places.
LANE_INLINE int32_t ShiftLeft(int32_t x, int n) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) << n);
}
LANE_INLINE int32_t ShiftRightUnsigned(int32_t x, int n) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) >> n);
}
template <int W>
LANE_INLINE IntLanes<W> ShiftLeft(IntLanes<W> x, int n) {
    typedef uint32_t Unsigned __attribute__((vector_size(sizeof(int32_t) * W)));
    return typename IntLanes<W>::V(Unsigned(x.v) << n);
}
template <int W>
LANE_INLINE IntLanes<W> ShiftRightUnsigned(IntLanes<W> x, int n) {
    typedef uint32_t Unsigned __attribute__((vector_size(sizeof(int32_t) * W)));
    return typename IntLanes<W>::V(Unsigned(x.v) >> n);
}

// The 64-bit products of unsigned words with m, split into their high and
// low words (the counter-based generator's rounds).
LANE_INLINE void MultiplyWide(int32_t x, uint32_t m, int32_t& high, int32_t& low) {
    const uint64_t product = uint64_t{static_cast<uint32_t>(x)} * m;
    high = static_cast<int32_t>(static_cast<uint32_t>(product >> 32));
    low = static_cast<int32_t>(static_cast<uint32_t>(product));
}

// The products of the low words of each 64-bit pair with m: one
// instruction on x86, whose compilers do not find it by themselves.
template <int W, typename U64>
LANE_INLINE U64 EvenProducts(U64 pairs, uint32_t m) {
#if KIRUNE_LANES_X86
    if constexpr (W == 4) return U64(_mm_mul_epu32(__m128i(pairs), _mm_set1_epi32(int32_t(m))));
#if defined(__AVX2__)
    if constexpr (W == 8) {
        return U64(_mm256_mul_epu32(__m256i(pairs), _mm256_set1_epi32(int32_t(m))));
    }
#endif
#if defined(__AVX512F__)
    if constexpr (W == 16) {
        return U64(_mm512_mul_epu32(__m512i(pairs), _mm512_set1_epi32(int32_t(m))));
    }
#endif
#endif
    return (pairs & 0xffffffffu) * uint64_t{m};
}

// W lanes at once: the even lanes' products and the odd lanes' side by side
// in 64-bit pairs, their words put back in lane order.
template <int W>
LANE_INLINE void MultiplyWide(IntLanes<W> x, uint32_t m, IntLanes<W>& high, IntLanes<W>& low) {
    static_assert(W % 2 == 0);
    typedef uint64_t U64 __attribute__((vector_size(sizeof(int32_t) * W)));
    constexpr uint64_t LOW_WORD = 0xffffffffu;
    const U64 pairs = U64(x.v);
    const U64 even = EvenProducts<W>(pairs, m);
    const U64 odd = EvenProducts<W>(pairs >> 32, m);
    low = typename IntLanes<W>::V((even & LOW_WORD) | (odd << 32));
    high = typename IntLanes<W>::V((even >> 32) | (odd & ~LOW_WORD));
}

// ==== For the nearest-surface queries: lane bits, min, least lane, shuffles ====
//
// What a search over lanes needs besides the arithmetic: which lanes hold a
// condition, as the bits of a word (the first of them by counting trailing
// zeros); the lesser of two values as the processor's min gives it; the
// least of all lanes; lanes in another order; and a magnitude.

// Lanes FIRST .. FIRST + N - 1 of m, as N lanes.
template <std::size_t FIRST, int W, std::size_t... I>
LANE_INLINE MaskLanes<sizeof...(I)> LanesFrom(MaskLanes<W> m, std::index_sequence<I...>) {
    return {__builtin_shufflevector(m.v, m.v, (FIRST + I)...)};
}

// A bit per lane, bit i for lane i, set where the condition holds. One
// instruction where the lanes fill one register (movmsk, or a test into a
// mask register on AVX-512); lanes wider than the registers go in halves.
LANE_INLINE uint32_t LaneBits(bool m) {
    return m ? 1u : 0u;
}
template <int W>
LANE_INLINE uint32_t LaneBits(MaskLanes<W> m) {
#if defined(__AVX512F__)
    if constexpr (W == 16) return __builtin_ia32_ptestmd512(m.v, m.v, 0xFFFF);
#endif
#if defined(__AVX__)
    typedef float F8 __attribute__((vector_size(32)));
    if constexpr (W == 8) return __builtin_ia32_movmskps256(__builtin_bit_cast(F8, m.v));
#endif
#if defined(__SSE2__)
    typedef float F4 __attribute__((vector_size(16)));
    if constexpr (W == 4) return __builtin_ia32_movmskps(__builtin_bit_cast(F4, m.v));
    if constexpr (W > 4) {
        constexpr auto half = std::make_index_sequence<W / 2>{};
        return LaneBits(LanesFrom<0>(m, half)) | LaneBits(LanesFrom<W / 2>(m, half)) << (W / 2);
    }
#endif
    uint32_t bits = 0;
    for (int i = 0; i < W; ++i) bits |= static_cast<uint32_t>(m.v[i] & 1) << i;
    return bits;
}

// The least lane of x in every lane: Min with the lanes swapped in halves,
// then in quarters, down to neighbours. For lanes without NaN; which zero of
// a -0 and +0 pair comes out is not said.
LANE_INLINE float LeastLane(float x) {
    return x;
}
template <int W, int STEP = W / 2>
LANE_INLINE FloatLanes<W> LeastLane(FloatLanes<W> x) {
    const auto swapped = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return FloatLanes<W>(__builtin_shufflevector(x.v, x.v, (I ^ STEP)...));
    };
    const FloatLanes<W> folded = Min(x, swapped(std::make_index_sequence<W>{}));
    if constexpr (STEP == 1) {
        return folded;
    } else {
        return LeastLane<W, STEP / 2>(folded);
    }
}

// x's lanes in the order given: lane i of the result is lane I_i of x.
template <int... I, int W>
LANE_INLINE FloatLanes<W> Shuffled(FloatLanes<W> x) {
    static_assert(sizeof...(I) == W);
    return FloatLanes<W>(__builtin_shufflevector(x.v, x.v, I...));
}

// |x|, the sign bit cleared.
LANE_INLINE float Abs(float x) {
    return __builtin_fabsf(x);
}
template <int W>
LANE_INLINE FloatLanes<W> Abs(FloatLanes<W> x) {
    return FloatOfBits(BitsOf(x) & IntLanes<W>(0x7FFFFFFF));
}

}  // namespace

#pragma GCC diagnostic pop
