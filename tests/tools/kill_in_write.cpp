// Preloaded into kirune-batch by the disk-fault tests: the program is killed
// with SIGKILL in the middle of writing one snapshot's pixels, exactly as a
// power cut or the out-of-memory killer would strike, but at a known moment.
//
// KIRUNE_KILL_IN_WRITE names the snapshot, e.g. "4.bmp". The first large
// write() into any file whose name begins with that name (the snapshot
// itself, or a temporary file named after it) writes half its bytes, and
// then the process kills itself. Every other write goes through unchanged.

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

constexpr size_t LARGE = 4096;  // larger than the headers: this is pixel data

bool WritesTo(int fd, const char* snapshot) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    return std::strncmp(name, snapshot, std::strlen(snapshot)) == 0;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const WriteFunction next = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    static const char* snapshot = std::getenv("KIRUNE_KILL_IN_WRITE");
    if (snapshot != nullptr && size > LARGE && WritesTo(fd, snapshot)) {
        next(fd, data, size / 2);
        kill(getpid(), SIGKILL);
    }
    return next(fd, data, size);
}
