/*
 * Compares the processor count with two independent answers: what nproc prints through a pipe, and
 * the size of an affinity mask set by the test. The mask is set in a forked child, which reports
 * its count as its exit status, so the parent keeps its own processors for the cases that follow.
 * A case that needs more processors than are allowed is skipped.
 */
#include "render/hardware_threads.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// nproc, of GNU coreutils, counts the processors this process may run on:
// an answer that is not ours.
int NprocCount() {
    std::FILE* pipe = popen("nproc", "r");
    if (pipe == nullptr) return -1;
    int count = -1;
    if (std::fscanf(pipe, "%d", &count) != 1) count = -1;
    // A shell that cannot find nproc exits with a nonzero status, so the answer is -1 and the test
    // is skipped.
    return pclose(pipe) == 0 ? count : -1;
}

std::vector<int> AllowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> allowed;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) allowed.push_back(cpu);
    }
    return allowed;
}

TEST(AvailableHardwareThreads, AgreesWithNproc) {
    const int expected = NprocCount();
    if (expected < 1) GTEST_SKIP() << "nproc cannot be run here";
    EXPECT_EQ(AvailableHardwareThreads(), expected);
}

// A child confined to the first n processors the test may use counts n.
class ConfinedProcess : public ::testing::TestWithParam<int> {};

TEST_P(ConfinedProcess, CountsOnlyTheProcessorsItMayUse) {
    const std::vector<int> allowed = AllowedProcessors();
    const int n = GetParam();
    if (static_cast<int>(allowed.size()) < n)
        GTEST_SKIP() << "only " << allowed.size() << " processors to use here";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < n; ++i) CPU_SET(allowed[i], &set);
        // The cases ask for at most 3 processors, so 100 cannot pass for the expected count.
        if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(100);
        // _exit skips the exit handlers and stream flushing the child inherited from the test
        // program.
        _exit(AvailableHardwareThreads());
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), n);
}

INSTANTIATE_TEST_SUITE_P(Processors, ConfinedProcess, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "_processors";
                         });

}  // namespace
