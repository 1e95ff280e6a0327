#pragma once

// Writing a file so that its name holds either the older file or the whole
// new one, never a short one, even after a crash: the bytes go to a new
// file beside the target, are put on the disk and only then renamed over it.

#include <cstddef>
#include <cstdint>

struct FilePiece {
    const uint8_t* data;
    size_t size;
};

// Writes the pieces one after another as fileName. Non-zero once the file is
// complete under its name. On failure the new file is removed, the target
// is left as it was, the result is 0 and errno says why.
int WriteWholeFile(const char* fileName, const FilePiece* pieces, int32_t pieceCount);
