#pragma once

// Where kirune-batch's pictures go and what became of them.

#include <cstdint>
#include <string>

#include "tools/batch_options.h"

inline constexpr const char* PROGRAM = "kirune-batch";

// Makes dir when it is missing and makes it the current directory (null:
// stay), after making sure a file can be created in it; false, with the
// reason told, when not.
bool EnterOutputDirectory(const char* dir);

// path made absolute against the current directory; "" stays "".
std::string AbsolutePath(const std::string& path);

// "<pass>.bmp" or "<pass>.png".
std::string SnapshotName(int32_t pass, SnapshotFormat format);

// What became of the snapshots: each one that could not be written is told
// once, and the closing line names the newest that was.
struct SnapshotLog {
    const char* where = ".";
    SnapshotFormat format = SNAPSHOT_BMP;
    std::string newest;        // as the user finds it: the directory and the name
    int32_t failures = 0;      // every snapshot not written
    int32_t failuresSeen = 0;  // of the render context's count, those already told

    // After a pass that was due for its snapshot, written or not.
    void Scheduled(int32_t pass);
    // The snapshot of a pass the schedule passed over, written here.
    void Extra(int32_t pass);
    void Failed(const char* name, int error);
};
