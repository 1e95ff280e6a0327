#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "render/file_output.h"

// Exclusively, with the ordinary 0666 less the umask.
OutputFile CreateNewFile(const char* name) {
    return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

// write() may take fewer bytes than asked or be interrupted; keep going until
// all are written or a real error comes back.
bool WriteAll(OutputFile file, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(file, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A file system that cannot sync a file says so with EINVAL.
bool FlushToDisk(OutputFile file) {
    if (fsync(file) == 0) return true;
    return errno == EINVAL || errno == ENOTSUP;
}

bool CloseFile(OutputFile file) {
    return close(file) == 0;
}

bool RenameOver(const char* from, const char* to) {
    return rename(from, to) == 0;
}

void RemoveFile(const char* name) {
    unlink(name);
}

long CurrentProcessId() {
    return static_cast<long>(getpid());
}

// By default SIGXFSZ ends the process; ignored, the write fails with EFBIG.
void FailWritesPastSizeLimit() {
    std::signal(SIGXFSZ, SIG_IGN);
}
