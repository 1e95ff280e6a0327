// Choosing the nearest-surface path: what KIRUNE_SIMD's values give, and
// whether the paths this processor is said to have agree with what the
// operating system reports of it.

#include "simd/simd_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Checks how a nearest-surface path is chosen, first from a setting's text and then from the
// processor itself. Sets of paths travel as bit masks in which path p is the bit 1u << p, so the
// setting cases can pretend to any processor and run the same everywhere. The last test builds
// such a mask from SimdPathAvailable, one path at a time, and holds AvailableSimdPaths and
// BestSimdPath to it. It needs the kernel's flag list and is skipped where there is none.
constexpr uint32_t Paths(std::initializer_list<SimdPath> paths) {
    uint32_t bits = 0;
    for (const SimdPath path : paths) bits |= 1u << path;
    return bits;
}

constexpr uint32_t EVERY_PATH = Paths({SIMD_SCALAR, SIMD_SSE2, SIMD_AVX2, SIMD_AVX512});
constexpr uint32_t UP_TO_AVX2 = Paths({SIMD_SCALAR, SIMD_SSE2, SIMD_AVX2});
constexpr uint32_t SCALAR_ONLY = Paths({SIMD_SCALAR});

struct SettingCase {
    const char* name;
    const char* setting;  // nullptr: unset
    uint32_t available;
    SimdPath expected;
    const char* note;  // what the note must contain; "" for no note
};

class SimdSetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P(SimdSetting, GivesThePathAndSaysWhenItCannot) {
    const SettingCase& c = GetParam();
    // Starts out non-empty, so a call that leaves the note untouched fails the cases that expect
    // none.
    std::string note = "stale";
    EXPECT_EQ(SimdPathFromSetting(c.setting, c.available, note), c.expected);
    if (*c.note == '\0') {
        EXPECT_EQ(note, "");
    } else {
        EXPECT_NE(note.find(c.note), std::string::npos) << note;
        // The note must also name the path taken instead: avx512 asked for with UP_TO_AVX2 has to
        // say "using " and the name of SIMD_AVX2.
        EXPECT_NE(note.find(std::string("using ") + SimdPathName(c.expected)), std::string::npos)
            << note;
        EXPECT_EQ(note.find('\n'), std::string::npos) << "one line";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimdSetting,
    ::testing::Values(
        SettingCase{"unset", nullptr, EVERY_PATH, SIMD_AVX512, ""},
        SettingCase{"empty", "", UP_TO_AVX2, SIMD_AVX2, ""},
        SettingCase{"scalar", "scalar", EVERY_PATH, SIMD_SCALAR, ""},
        SettingCase{"sse2", "sse2", EVERY_PATH, SIMD_SSE2, ""},
        SettingCase{"avx2", "avx2", EVERY_PATH, SIMD_AVX2, ""},
        SettingCase{"avx512", "avx512", EVERY_PATH, SIMD_AVX512, ""},
        SettingCase{"lacking_avx512", "avx512", UP_TO_AVX2, SIMD_AVX2,
                    "KIRUNE_SIMD=avx512: not available"},
        SettingCase{"lacking_sse2", "sse2", SCALAR_ONLY, SIMD_SCALAR,
                    "KIRUNE_SIMD=sse2: not available"},
        SettingCase{"unknown", "avx", EVERY_PATH, SIMD_AVX512, "KIRUNE_SIMD=avx: not one of"},
        SettingCase{"wrong_case", "AVX2", UP_TO_AVX2, SIMD_AVX2, "KIRUNE_SIMD=AVX2: not one of"},
        SettingCase{"trailing_space", "sse2 ", EVERY_PATH, SIMD_AVX512, "not one of"},
        SettingCase{"only_scalar_unset", nullptr, SCALAR_ONLY, SIMD_SCALAR, ""}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

TEST(SimdPathName, RoundTripsThroughTheSetting) {
    for (const SimdPath path : SIMD_PATHS) {
        std::string note;
        EXPECT_EQ(SimdPathFromSetting(SimdPathName(path), EVERY_PATH, note), path);
        // Needed beside the path: with EVERY_PATH an unknown name also ends at SIMD_AVX512, so
        // only the note would show that this path's own name was refused.
        EXPECT_EQ(note, "");
    }
}

// The flags the kernel lists for the first processor, or an empty set where
// there is no /proc/cpuinfo.
std::set<std::string> CpuFlags() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        // Without a colon, find gives npos, and npos + 1 wraps to 0: the whole line is then split.
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string word; words >> word;) flags.insert(word);
        return flags;
    }
    return {};
}

TEST(SimdPathAvailable, AgreesWithTheKernelsFlags) {
    const std::set<std::string> flags = CpuFlags();
    if (flags.empty()) GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
    EXPECT_TRUE(SimdPathAvailable(SIMD_SCALAR));
    const struct {
        SimdPath path;
        const char* flag;
    } paths[] = {{SIMD_SSE2, "sse2"}, {SIMD_AVX2, "avx2"}, {SIMD_AVX512, "avx512f"}};
    for (const auto& p : paths) {
        // The processor's flag alone is not enough: a path left out of the build must be reported
        // as unavailable.
        EXPECT_EQ(SimdPathAvailable(p.path), SimdPathBuilt(p.path) && flags.count(p.flag) == 1)
            << SimdPathName(p.path);
    }
    uint32_t available = 0;
    for (const SimdPath path : SIMD_PATHS)
        if (SimdPathAvailable(path)) available |= 1u << path;
    EXPECT_EQ(AvailableSimdPaths(), available);
    EXPECT_TRUE(available >> BestSimdPath() & 1);
    // Relies on faster paths having higher values. With a best path of value 2, the mask 0b0111
    // shifted by 3 leaves 0, while 0b1111 would leave 1.
    EXPECT_EQ(available >> (BestSimdPath() + 1), 0u) << "nothing faster is available";
}

}  // namespace
