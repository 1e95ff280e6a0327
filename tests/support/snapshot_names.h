#pragma once

// The names kirune-batch gives its snapshots: "<n>.bmp" at every power of
// two, and at the last pass.

#include <cstdint>
#include <set>
#include <string>

// 1.bmp, 2.bmp, 4.bmp, ... up to the last power of two not above passes.
inline std::set<std::string> SnapshotsUpTo(int64_t passes) {
    std::set<std::string> names;
    for (int64_t n = 1; n <= passes; n *= 2) names.insert(std::to_string(n) + ".bmp");
    return names;
}

// What a run of that many passes leaves: the powers of two and, when the
// last pass is none, that pass's snapshot as well.
inline std::set<std::string> KeptSnapshots(int64_t passes) {
    std::set<std::string> names = SnapshotsUpTo(passes);
    if (passes > 0) names.insert(std::to_string(passes) + ".bmp");
    return names;
}

// Digits and ".bmp": a name a snapshot may have.
inline bool IsSnapshotName(const std::string& name) {
    const size_t digits = name.find_first_not_of("0123456789");
    return digits != 0 && digits != std::string::npos && name.substr(digits) == ".bmp";
}
