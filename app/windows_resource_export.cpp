// Writes the Windows build's resource files from the program's resources:
//   kirune-export-windows-resources DIRECTORY
// makes DIRECTORY/kirune.ico, kirune.rc and kirune-batch.rc. The Windows
// build compiles the copies kept in app/windows/; a test sees that they are
// what this writes.

#include <cstdio>
#include <string>
#include <vector>

#include "app/resources.h"
#include "app/windows_resources.h"

static bool WriteFile(const std::string& path, const void* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const HICON icon = LoadIconResource(IDI_APP);
    const std::vector<uint8_t> ico = EncodeIconIco(*IconArtwork(icon));
    const ExecutableInfo window = {VERSION_RECORD.fileDescription, VERSION_RECORD.internalName,
                                   "kirune.exe"};
    const ExecutableInfo batch = {"Kirune without a window", "kirune-batch", "kirune-batch.exe"};
    const std::string windowScript = WindowsResourceScript(VERSION_RECORD, window, "kirune.ico");
    const std::string batchScript = WindowsResourceScript(VERSION_RECORD, batch, "kirune.ico");
    if (!WriteFile(dir + "/kirune.ico", ico.data(), ico.size()) ||
        !WriteFile(dir + "/kirune.rc", windowScript.data(), windowScript.size()) ||
        !WriteFile(dir + "/kirune-batch.rc", batchScript.data(), batchScript.size())) {
        std::perror(dir.c_str());
        return 1;
    }
    return 0;
}
