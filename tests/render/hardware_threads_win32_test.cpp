/*
 * Narrows the affinity mask of the test process itself, counts, then restores the mask and counts
 * again. No child is used, so each case must put the mask back for the next one.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "render/hardware_threads.h"

namespace {

// The process confined to the first n processors it may use counts n, and
// counts them all again once it may use them all.
class ConfinedProcess : public ::testing::TestWithParam<int> {};

TEST_P(ConfinedProcess, CountsOnlyTheProcessorsItMayUse) {
    DWORD_PTR mask = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &mask, &system));
    std::vector<DWORD_PTR> allowed;
    for (int bit = 0; bit < 64; ++bit) {
        // Allowed processors need not be adjacent: a mask of 0b1010 gives the entries 2 and 8, and
        // n = 1 confines to 2.
        if (mask & (DWORD_PTR(1) << bit)) allowed.push_back(DWORD_PTR(1) << bit);
    }
    const int n = GetParam();
    if (static_cast<int>(allowed.size()) < n)
        GTEST_SKIP() << "only " << allowed.size() << " processors to use here";
    DWORD_PTR confined = 0;
    for (int i = 0; i < n; ++i) confined |= allowed[i];
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), confined));
    const int32_t counted = AvailableHardwareThreads();
    // Restored before the counts are compared; left at one processor, the later cases would find
    // too few and skip.
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), mask));
    EXPECT_EQ(counted, n);
    EXPECT_EQ(AvailableHardwareThreads(), static_cast<int32_t>(allowed.size()));
}

INSTANTIATE_TEST_SUITE_P(Processors, ConfinedProcess, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param);
                         });

}  // namespace
