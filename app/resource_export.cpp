// Writes the desktop entry and the icon file from the program's resources, so
// that what the desktop shows is what the program itself carries.
//   kirune-export-resources DESKTOP_FILE ICON_FILE

#include <cstdio>
#include <vector>

#include "app/icon_png.h"
#include "app/resources.h"

static bool WriteFile(const char* path, const void* data, size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DESKTOP_FILE ICON_FILE\n", argv[0]);
        return 2;
    }
    char entry[1024];
    int length = std::snprintf(entry, sizeof entry,
                               "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=%s\n"
                               "Comment=%s\n"
                               "Exec=kirune\n"
                               "Icon=kirune\n"
                               "Terminal=false\n"
                               "Categories=Graphics;3DGraphics;\n"
                               "StartupWMClass=kirune\n",
                               VERSION_RECORD.productName, VERSION_RECORD.fileDescription);
    if (!WriteFile(argv[1], entry, size_t(length))) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    std::vector<uint8_t> png = EncodeIconPng(LoadIconResource(IDI_APP)->big);
    if (!WriteFile(argv[2], png.data(), png.size())) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
