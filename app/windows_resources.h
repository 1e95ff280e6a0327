#pragma once

// The program's resources in the forms a Windows build compiles in: the
// icon group as an .ico file and the resource script with the icon and the
// version record, both made from the tables in resources.cpp.

#include <cstdint>
#include <string>
#include <vector>

#include "app/resources.h"

// An .ico file of the group's images, 16 colours each (4 bits a pixel, the
// icon palette), with the mask of the transparent pixels; the 32 x 32 first.
std::vector<uint8_t> EncodeIconIco(const IconResource& icon);

// What one executable says about itself, beyond the shared version record.
struct ExecutableInfo {
    const char* fileDescription;
    const char* internalName;
    const char* originalFilename;
};

// A resource script (UTF-8, for windres) with icon 128 from iconFile and the
// version record: file and product version, language and code page, and the
// texts of the record and of this executable.
std::string WindowsResourceScript(const VersionRecord& record, const ExecutableInfo& executable,
                                  const char* iconFile);
