#pragma once

// How many hardware threads this process may run on, for a caller choosing
// a worker count. The one platform call is in a small file of its own for
// each kind of system.

#include <cstdint>

// The processors the process may be scheduled on (its affinity, not merely
// what the machine has), at least 1.
int32_t AvailableHardwareThreads();
