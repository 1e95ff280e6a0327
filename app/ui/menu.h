#pragma once

// A window's menu of commands: items in order, each a separator or a string
// with a command id. The dialog opens it on a right-click in its client area;
// what is chosen reaches the dialog's OnSysCommand.

#include <string>
#include <vector>

#include "app/ui/ui_types.h"

#ifndef _WIN32
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_SEPARATOR = 0x0800;
#endif

struct MenuItem {
    UINT flags;  // MF_STRING or MF_SEPARATOR, plus MF_GRAYED when it cannot be chosen
    UINT id;     // 0 for a separator
    std::string text;
};

class CMenu {
public:
    // Adds an item at the end: a separator (id and text ignored) or a string
    // item, which needs a text. Returns FALSE when nothing was added.
    BOOL AppendMenu(UINT nFlags, UINT nIDNewItem = 0, const char* lpszNewItem = nullptr);

    // Sets MF_GRAYED (or clears it) on the item with this command id.
    void EnableMenuItem(UINT nIDItem, BOOL bEnable);

    void RemoveAll() { m_items.clear(); }
    int GetMenuItemCount() const { return int(m_items.size()); }
    const MenuItem& GetItem(int position) const { return m_items[position]; }

private:
    std::vector<MenuItem> m_items;
};

// The menu a window with this style starts with: its window commands.
void FillDefaultWindowMenu(CMenu& menu, uint32_t windowStyle);
