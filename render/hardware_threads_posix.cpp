#include <sched.h>

#include <cerrno>

#include "render/hardware_threads.h"

// The affinity mask is read with a set large enough for the machine: a fixed
// cpu_set_t covers 1024 processors, and the call fails with EINVAL when the
// kernel's mask is larger, so the set grows until it fits.
int32_t AvailableHardwareThreads() {
    for (int processors = 1024; processors <= (1 << 20); processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (set == nullptr) return 1;
        const size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, set);
        const int result = sched_getaffinity(0, size, set);
        const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (result == 0) return count > 0 ? count : 1;
        if (errno != EINVAL) break;
    }
    return 1;
}
