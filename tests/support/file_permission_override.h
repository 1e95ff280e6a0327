#pragma once

// Root, or any process holding CAP_DAC_OVERRIDE or CAP_DAC_READ_SEARCH,
// reads and writes past file permissions, so a test that wants to see a
// permission refused takes those two away in a child first. Only the
// capabilities go: the user stays the same, so the child still reaches a
// program and a scratch directory wherever they live (switching to another
// user would not reach a build inside a private home directory).

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace file_permission_override {

inline bool ReadCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

inline bool WriteCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

// Both capabilities are below 32, so they live in the first word of each set.
constexpr uint32_t OVERRIDE_BITS = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

}  // namespace file_permission_override

// Drops the override from this process for good, also across exec: from the
// effective, permitted and inheritable sets, the ambient set, and the
// bounding set (a program that root starts gets the whole bounding set back,
// so that one matters most). False when it is still held afterwards, which
// is where a test must skip: a process may lack CAP_SETPCAP to shrink its
// bounding set. Meant for a child just forked; it changes the whole process.
inline bool DropFilePermissionOverride() {
    using namespace file_permission_override;
    const bool root = getuid() == 0 || geteuid() == 0;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        if (prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 1)
            prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);  // checked below
    }
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);  // absent on old kernels: fine

    __user_cap_data_struct data[2] = {};
    if (!ReadCapabilities(data)) return false;
    data[0].effective &= ~OVERRIDE_BITS;
    data[0].permitted &= ~OVERRIDE_BITS;
    data[0].inheritable &= ~OVERRIDE_BITS;
    if (!WriteCapabilities(data)) return false;

    __user_cap_data_struct now[2] = {};
    if (!ReadCapabilities(now) || (now[0].permitted & OVERRIDE_BITS) != 0) return false;
    // Only for root does exec hand the bounding set back as permitted.
    if (root) {
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            if (prctl(PR_CAPBSET_READ, capability, 0, 0, 0) != 0) return false;
        }
    }
    return true;
}
