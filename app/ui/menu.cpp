/*
 * Keeps a menu as a list of items, fills it with the window commands that the style bits allow,
 * and greys or enables commands by id.
 */
#include "app/ui/menu.h"

BOOL CMenu::AppendMenu(UINT nFlags, UINT nIDNewItem, const char* lpszNewItem) {
    // Any other flags, the id and the text are dropped for a separator.
    if (nFlags & MF_SEPARATOR) {
        m_items.push_back({MF_SEPARATOR, 0, std::string()});
        return TRUE;
    }
    if (!lpszNewItem) return FALSE;
    m_items.push_back({nFlags, nIDNewItem, lpszNewItem});
    return TRUE;
}

void CMenu::EnableMenuItem(UINT nIDItem, BOOL bEnable) {
    for (MenuItem& item : m_items) {
        // Separators are stored with id 0, so they are passed over by flag; without a break, items
        // sharing an id all change.
        if (item.flags & MF_SEPARATOR || item.id != nIDItem) continue;
        item.flags = bEnable ? item.flags & ~(MF_GRAYED | MF_DISABLED) : item.flags | MF_GRAYED;
    }
}

void FillDefaultWindowMenu(CMenu& menu, uint32_t windowStyle) {
    menu.RemoveAll();
    // Restore is enabled only while the window is minimised or maximised;
    // the dialog updates the states each time the menu opens.
    if (windowStyle & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
        menu.AppendMenu(MF_STRING | MF_GRAYED, SC_RESTORE, "元のサイズに戻す(&R)");
    if (windowStyle & WS_MINIMIZEBOX) menu.AppendMenu(MF_STRING, SC_MINIMIZE, "最小化(&N)");
    if (windowStyle & WS_MAXIMIZEBOX) menu.AppendMenu(MF_STRING, SC_MAXIMIZE, "最大化(&X)");
    // Close is added for every style, so the separator needs a command above it.
    if (windowStyle & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, SC_CLOSE, "閉じる(&C)");
}
