// Minimising, maximising and restoring a dialog's window, as its window
// commands ask.

#include <FL/Fl.H>

#include "app/ui/dialog.h"
#include "app/ui/fltk/dialog_window.h"

// Minimise, maximise, restore and close are the window commands here.
void CDialog::DefaultSysCommand(UINT nID, LPARAM) {
    if (!m_window) return;
    // The low four bits don't take part in the match: 0xF063 is handled as 0xF060.
    switch (nID & 0xFFF0) {
        case SC_MINIMIZE:
            MinimizeWindow();
            break;
        case SC_MAXIMIZE:
            MaximizeWindow();
            break;
        case SC_RESTORE:
            RestoreWindow();
            break;
        case SC_CLOSE:
            OnClose();
            break;
        default:
            break;
    }
}

bool DialogWindow::IsMinimized() {
    return shown() && !visible();
}

void DialogWindow::Minimize() {
    iconize();
}

void DialogWindow::Maximize() {
    // A second call would overwrite the saved bounds with the maximised ones.
    if (m_maximized) return;
    m_restoreX = x();
    m_restoreY = y();
    m_restoreW = w();
    m_restoreH = h();
    int X, Y, W, H;
    // The window's centre picks the screen: with x 100 and width 300, the point asked about is at
    // x 250.
    Fl::screen_work_area(X, Y, W, H, x() + w() / 2, y() + h() / 2);
    m_maximized = true;
    resize(X, Y, W, H);
}

void DialogWindow::Restore() {
    // Checked first, so a window minimised while maximised comes back maximised, and only the next
    // call returns it to its saved bounds.
    if (IsMinimized()) {
        show();
        return;
    }
    if (!m_maximized) return;
    m_maximized = false;
    resize(m_restoreX, m_restoreY, m_restoreW, m_restoreH);
}
