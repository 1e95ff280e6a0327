#include <thread>

#include "render/hardware_threads.h"

// Where there is no affinity call of our own yet: what the standard library
// knows of the machine, at least 1.
int32_t AvailableHardwareThreads() {
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int32_t>(count) : 1;
}
