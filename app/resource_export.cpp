// Writes the desktop entry and the icon files from the program's resources,
// so that what the desktop shows is what the program itself carries.
//   kirune-export-resources DESKTOP_FILE ICON_16 ICON_32 ICON_48 ICON_64

#include <cstdio>
#include <string>
#include <vector>

#include "app/icon_png.h"
#include "app/resources.h"

static bool WriteFile(const char* path, const void* data, size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// The artwork enlarged by a whole factor, each pixel a square of pixels, so
// the larger icons show exactly the drawing of the smaller.
struct ScaledIcon {
    std::vector<std::string> rows;
    std::vector<const char*> pointers;
    IconImage image;
};

static void Scale(const IconImage& source, int factor, ScaledIcon& scaled) {
    for (int y = 0; y < source.height; ++y) {
        std::string row;
        for (int x = 0; x < source.width; ++x) row.append(factor, source.rows[y][x]);
        for (int i = 0; i < factor; ++i) scaled.rows.push_back(row);
    }
    for (const std::string& row : scaled.rows) scaled.pointers.push_back(row.c_str());
    scaled.image = {source.width * factor, source.height * factor, scaled.pointers.data()};
}

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s DESKTOP_FILE ICON_16 ICON_32 ICON_48 ICON_64\n", argv[0]);
        return 2;
    }
    // Started from a menu, the snapshots go into the pictures folder (the
    // launcher's --dir), and every hardware thread renders. TryExec names
    // the program Exec runs, so the desktop hides the entry exactly when
    // that launcher is missing.
    char entry[1024];
    int length = std::snprintf(entry, sizeof entry,
                               "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Version=1.0\n"
                               "Name=Kirune\n"
                               "GenericName=Path Tracer\n"
                               "Comment=Progressive path tracer of a box room\n"
                               "Exec=kirune-desktop --workers all\n"
                               "TryExec=kirune-desktop\n"
                               "Icon=kirune\n"
                               "Terminal=false\n"
                               "Categories=Graphics;3DGraphics;\n"
                               "Keywords=render;ray tracing;path tracing;\n"
                               "StartupWMClass=kirune\n"
                               "X-Kirune-Version=%s\n",
                               VERSION_RECORD.productVersion);
    if (!WriteFile(argv[1], entry, size_t(length))) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    const IconResource* icon = LoadIconResource(IDI_APP);
    ScaledIcon size48, size64;
    Scale(icon->small, 3, size48);
    Scale(icon->big, 2, size64);
    const IconImage* images[4] = {&icon->small, &icon->big, &size48.image, &size64.image};
    for (int i = 0; i < 4; ++i) {
        const std::vector<uint8_t> png = EncodeIconPng(*images[i]);
        if (!WriteFile(argv[2 + i], png.data(), png.size())) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2 + i]);
            return 1;
        }
    }
    return 0;
}
