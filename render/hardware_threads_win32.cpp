#include <windows.h>

#include <bit>

#include "render/hardware_threads.h"

// The processors of the process's affinity mask (in its processor group: a
// process starts in one group of at most 64), at least 1.
int32_t AvailableHardwareThreads() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    const int count = std::popcount(static_cast<unsigned long long>(process));
    return count > 0 ? count : 1;
}
