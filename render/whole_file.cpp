#include "render/whole_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "render/file_output.h"

namespace {

// A new file of our own beside the target: its name plus a suffix unique to
// this process and call, created exclusively.
OutputFile CreateTemporary(const char* fileName, char (&temporaryName)[PATH_MAX]) {
    static std::atomic<uint32_t> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int length = std::snprintf(temporaryName, sizeof temporaryName, "%s.%ld.%u.tmp",
                                         fileName, CurrentProcessId(), serial.fetch_add(1));
        if (length < 0 || length >= static_cast<int>(sizeof temporaryName)) {
            errno = ENAMETOOLONG;
            return NO_OUTPUT;
        }
        const OutputFile file = CreateNewFile(temporaryName);
        // EEXIST: a leftover of an earlier process
        if (file != NO_OUTPUT || errno != EEXIST) return file;
    }
    return NO_OUTPUT;
}

}  // namespace

int WriteWholeFile(const char* fileName, const FilePiece* pieces, int32_t pieceCount) {
    char temporaryName[PATH_MAX];
    const OutputFile file = CreateTemporary(fileName, temporaryName);
    if (file == NO_OUTPUT) return 0;  // nothing was created

    bool complete = true;
    for (int32_t i = 0; complete && i < pieceCount; ++i) {
        complete = WriteAll(file, pieces[i].data, pieces[i].size);
    }
    complete = complete && FlushToDisk(file);
    int error = complete ? 0 : errno;
    if (!CloseFile(file) && complete) {
        complete = false;
        error = errno;
    }
    if (complete) {
        if (RenameOver(temporaryName, fileName)) return 1;
        error = errno;  // a directory of that name, say: the new file goes
    }
    RemoveFile(temporaryName);
    errno = error;
    return 0;
}
