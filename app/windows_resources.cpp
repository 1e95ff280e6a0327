#include "app/windows_resources.h"

#include <cstdio>

namespace {

void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

int PaletteIndex(char letter) {
    if (letter >= '0' && letter <= '9') return letter - '0';
    if (letter >= 'A' && letter <= 'F') return letter - 'A' + 10;
    return -1;  // transparent
}

// One image as an icon file holds it: the info header (of twice the height:
// colours and mask), the palette, the 4-bit pixels and the 1-bit mask, rows
// bottom-up and each a whole number of 32-bit words.
std::vector<uint8_t> IconImageData(const IconImage& image) {
    const int colourStride = (image.width * 4 + 31) / 32 * 4;
    const int maskStride = (image.width + 31) / 32 * 4;
    std::vector<uint8_t> out;
    PutU32(out, 40);
    PutU32(out, static_cast<uint32_t>(image.width));
    PutU32(out, static_cast<uint32_t>(image.height * 2));
    PutU16(out, 1);  // planes
    PutU16(out, 4);  // bits a pixel
    PutU32(out, 0);  // no compression
    PutU32(out, static_cast<uint32_t>((colourStride + maskStride) * image.height));
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 16);  // colours used
    PutU32(out, 0);
    for (const PaletteColor& colour : ICON_PALETTE) {
        out.push_back(colour.blue);
        out.push_back(colour.green);
        out.push_back(colour.red);
        out.push_back(0);
    }
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(colourStride), 0);
        for (int x = 0; x < image.width; ++x) {
            const int index = PaletteIndex(image.rows[y][x]);
            // A transparent pixel is black under a set mask bit.
            const uint8_t nibble = static_cast<uint8_t>(index < 0 ? 0 : index);
            row[x / 2] |= x % 2 == 0 ? nibble << 4 : nibble;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(maskStride), 0);
        for (int x = 0; x < image.width; ++x) {
            if (PaletteIndex(image.rows[y][x]) < 0)
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// "1.0.0.1" as the four numbers of a version resource, comma-separated.
std::string VersionNumbers(const char* version) {
    unsigned parts[4] = {0, 0, 0, 0};
    std::sscanf(version, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    char text[64];
    std::snprintf(text, sizeof text, "%u,%u,%u,%u", parts[0], parts[1], parts[2], parts[3]);
    return text;
}

// A text of the script in quotes: quotes doubled, backslashes escaped.
std::string Quoted(const char* text) {
    std::string quoted = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '"') quoted += '"';
        if (*c == '\\') quoted += '\\';
        quoted += *c;
    }
    return quoted + "\"";
}

}  // namespace

std::vector<uint8_t> EncodeIconIco(const IconResource& icon) {
    const IconImage* images[] = {&icon.big, &icon.small};
    std::vector<uint8_t> data[2] = {IconImageData(icon.big), IconImageData(icon.small)};
    std::vector<uint8_t> out;
    PutU16(out, 0);  // reserved
    PutU16(out, 1);  // an icon, not a cursor
    PutU16(out, 2);
    uint32_t offset = 6 + 2 * 16;
    for (int i = 0; i < 2; ++i) {
        out.push_back(static_cast<uint8_t>(images[i]->width));
        out.push_back(static_cast<uint8_t>(images[i]->height));
        out.push_back(16);  // colours
        out.push_back(0);
        PutU16(out, 1);  // planes
        PutU16(out, 4);  // bits a pixel
        PutU32(out, static_cast<uint32_t>(data[i].size()));
        PutU32(out, offset);
        offset += static_cast<uint32_t>(data[i].size());
    }
    for (const std::vector<uint8_t>& image : data)
        out.insert(out.end(), image.begin(), image.end());
    return out;
}

std::string WindowsResourceScript(const VersionRecord& record, const ExecutableInfo& executable,
                                  const char* iconFile) {
    char block[16];
    std::snprintf(block, sizeof block, "%04X%04X", static_cast<unsigned>(record.language),
                  static_cast<unsigned>(record.codePage));
    char translation[32];
    std::snprintf(translation, sizeof translation, "0x%04X, %d",
                  static_cast<unsigned>(record.language), record.codePage);
    std::string script;
    script += "// Made by kirune-export-windows-resources from app/resources.cpp: do not edit.\n";
    script += "#pragma code_page(65001)\n";
    script += "LANGUAGE 0x11, 0x1\n";  // Japanese (0x0411)
    script += "128 ICON " + Quoted(iconFile) + "\n\n";
    script += "1 VERSIONINFO\n";
    script += "FILEVERSION " + VersionNumbers(record.fileVersion) + "\n";
    script += "PRODUCTVERSION " + VersionNumbers(record.productVersion) + "\n";
    script += "FILEOS 0x40004\n";  // VOS_NT_WINDOWS32
    script += "FILETYPE 0x1\n";    // VFT_APP
    script += "BEGIN\n";
    script += "  BLOCK \"StringFileInfo\"\n  BEGIN\n";
    script += std::string("    BLOCK \"") + block + "\"\n    BEGIN\n";
    const std::pair<const char*, const char*> values[] = {
        {"FileDescription", executable.fileDescription},
        {"FileVersion", record.fileVersion},
        {"InternalName", executable.internalName},
        {"OriginalFilename", executable.originalFilename},
        {"ProductName", record.productName},
        {"ProductVersion", record.productVersion},
    };
    for (const auto& [name, value] : values) {
        script += std::string("      VALUE \"") + name + "\", " + Quoted(value) + "\n";
    }
    script += "    END\n  END\n";
    script += "  BLOCK \"VarFileInfo\"\n  BEGIN\n";
    script += std::string("    VALUE \"Translation\", ") + translation + "\n";
    script += "  END\nEND\n";
    return script;
}
