#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <string>

#include "render/file_output.h"

namespace {

// Names are UTF-8, like every text of the program; the system's wide calls
// take any character, whatever the code page of the console.
bool Widen(const char* name, std::wstring& wide) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (length <= 0) {
        errno = EILSEQ;
        return false;
    }
    wide.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide.data(), length);
    wide.pop_back();  // the terminating zero, which the string keeps anyway
    return true;
}

// The C library's code for a failed system call, as the C runtime's own
// calls would have set it.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

}  // namespace

// Binary mode: in text mode every 0x0A byte of the pixels would gain a 0x0D.
OutputFile CreateNewFile(const char* name) {
    std::wstring wide;
    if (!Widen(name, wide)) return NO_OUTPUT;
    int file = NO_OUTPUT;
    const errno_t error =
        _wsopen_s(&file, wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (error != 0) {
        errno = error;
        return NO_OUTPUT;
    }
    return file;
}

bool WriteAll(OutputFile file, const uint8_t* data, size_t size) {
    while (size > 0) {
        const unsigned int chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
        const int written = _write(file, data, chunk);
        if (written < 0) return false;
        if (written == 0) {
            errno = ENOSPC;  // the runtime reports a full disk as nothing written
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// _commit is FlushFileBuffers on the file's handle.
bool FlushToDisk(OutputFile file) {
    return _commit(file) == 0;
}

bool CloseFile(OutputFile file) {
    return _close(file) == 0;
}

// rename() does not replace an existing file here. Write-through: the call
// returns once the move is on the disk.
bool RenameOver(const char* from, const char* to) {
    std::wstring wideFrom, wideTo;
    if (!Widen(from, wideFrom) || !Widen(to, wideTo)) return false;
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD error = GetLastError();
    // A directory in the way is refused as access denied; say what it is.
    const DWORD attributes = GetFileAttributesW(wideTo.c_str());
    const bool directory =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    errno = directory ? EISDIR : ErrnoOf(error);
    return false;
}

void RemoveFile(const char* name) {
    std::wstring wide;
    if (Widen(name, wide)) DeleteFileW(wide.c_str());
}

long CurrentProcessId() {
    return static_cast<long>(GetCurrentProcessId());
}

// No signal ends a process for a large file here.
void FailWritesPastSizeLimit() {}
