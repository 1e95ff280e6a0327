#pragma once

// The program's resources: its two dialogs, the About item's text, its icon
// and its version record. Texts are UTF-8; the half-width katakana stay
// half-width, as the program has always shown them.

#include "app/ui/dialog_template.h"
#include "app/ui/icon.h"

// Resource and command ids.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_RENDER = 102;
inline constexpr int IDI_APP = 128;
inline constexpr int IDC_RENDER = 1000;
inline constexpr unsigned IDM_ABOUTBOX = 0x10;  // the About item of the window menu

// All resources are in Japanese.
inline constexpr int RESOURCE_LANGUAGE = 0x0411;

// The dialog template with this id, or null.
const DialogTemplate* FindDialogTemplate(int id);

// The string with this id; the empty string when there is none.
const char* LoadStringResource(int id);

// The icon group with this id, or null.
HICON LoadIconResource(int id);

// The version record: what the program says about itself to the system (the
// desktop entry is made from it).
struct VersionRecord {
    const char* fileVersion;
    const char* productVersion;
    int language;
    int codePage;
    const char* fileDescription;
    const char* productName;
    const char* internalName;
};
extern const VersionRecord VERSION_RECORD;
