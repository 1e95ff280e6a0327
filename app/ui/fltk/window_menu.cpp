// The window menu: the dialog's menu of window commands, opened by a
// right-click in the client area, since X11 leaves the window menu to the
// window manager and there may be none.

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>

#include <cstdint>
#include <vector>

#include "app/ui/fltk/dialog_window.h"

namespace {

// Where the pointer is on the screen, as a window command's parameter
// carries it: x in the low 16 bits, y in the high.
LPARAM CursorLParam(int rootX, int rootY) {
    return LPARAM(uint32_t(uint16_t(rootX)) | uint32_t(uint16_t(rootY)) << 16);
}

}  // namespace

void DialogWindow::PopupWindowMenu() {
    CMenu& menu = *m_dialog.GetSystemMenu(FALSE);
    bool minimized = IsMinimized();
    menu.EnableMenuItem(SC_RESTORE, m_maximized || minimized);
    menu.EnableMenuItem(SC_MINIMIZE, !minimized);
    menu.EnableMenuItem(SC_MAXIMIZE, !m_maximized);

    // The toolkit marks a separator on the item above it.
    std::vector<Fl_Menu_Item> items(size_t(menu.GetMenuItemCount()) + 1, Fl_Menu_Item{});
    int count = 0;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        const MenuItem& item = menu.GetItem(i);
        if (item.flags & MF_SEPARATOR) {
            if (count > 0) items[count - 1].flags |= FL_MENU_DIVIDER;
            continue;
        }
        items[count].text = item.text.c_str();
        items[count].user_data_ = reinterpret_cast<void*>(uintptr_t(item.id));
        if (item.flags & (MF_GRAYED | MF_DISABLED)) items[count].flags |= FL_MENU_INACTIVE;
        ++count;
    }
    if (count == 0) return;
    LPARAM where = CursorLParam(Fl::event_x_root(), Fl::event_y_root());
    const Fl_Menu_Item* picked = items[0].popup(Fl::event_x(), Fl::event_y());
    if (picked) m_dialog.OnSysCommand(UINT(reinterpret_cast<uintptr_t>(picked->user_data_)), where);
}
