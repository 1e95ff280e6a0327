// The members of CDialog that need its Win32 window, and the dialog
// procedure that hands the window's messages to the dialog's handlers.

#include <windows.h>

#include <algorithm>

#include "app/ui/dialog.h"
#include "app/ui/dialog_font.h"
#include "app/ui/event_dispatch.h"
#include "app/ui/win32/dialog_window.h"
#include "app/ui/win32/utf16.h"

namespace {

CDialog* DialogOf(HWND hwnd) {
    auto* window = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    return window != nullptr ? window->dialog : nullptr;
}

INT_PTR CALLBACK DialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return FALSE;  // the dialog's own OnInitDialog runs next, then the focus is set
    }
    CDialog* dialog = DialogOf(hwnd);
    if (dialog == nullptr) return FALSE;
    auto* window = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    switch (message) {
        case WM_COMMAND:
            // Buttons, and Enter and Esc through the dialog keys (IDOK, IDCANCEL).
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            dialog->PressButton(LOWORD(wParam));
            return TRUE;
        case WM_SYSCOMMAND:
            dialog->OnSysCommand(static_cast<UINT>(wParam), lParam);
            return TRUE;
        case WM_CLOSE:
            dialog->OnClose();
            return TRUE;
        case WM_PAINT:
            window->inPaintMessage = true;
            window->paintBegun = false;
            dialog->OnPaint();
            window->inPaintMessage = false;
            if (!window->paintBegun) ValidateRect(hwnd, nullptr);  // else it asks again at once
            return TRUE;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(dialog->OnQueryDragIcon());
        case WM_SIZE:
            // The preview follows the window's size: all of it is drawn anew.
            InvalidateRect(hwnd, nullptr, TRUE);
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

DialogWindow::~DialogWindow() {
    if (pictureDC != nullptr) {
        SelectObject(pictureDC, previousBitmap);
        DeleteDC(pictureDC);
    }
    if (picture != nullptr) DeleteObject(picture);
}

void DialogWindowDeleter::operator()(DialogWindow* window) const {
    delete window;
}

void CDialog::BuildWindow() {
    m_window.reset(new DialogWindow);
    m_window->dialog = this;
    const std::vector<WORD> memory = MemoryTemplate(*m_pTemplate, DialogFontFace());
    CDialog* owner = Owner();
    HWND ownerWindow = owner != nullptr && owner->m_window ? owner->m_window->hwnd : nullptr;
    HWND hwnd = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(memory.data()), ownerWindow,
        DialogProcedure, reinterpret_cast<LPARAM>(m_window.get()));
    m_window->hwnd = hwnd;
    m_window->owner = ownerWindow;
    if (hwnd == nullptr) return;

    // The controls are the window's children in the template's order.
    HWND child = GetWindow(hwnd, GW_CHILD);
    for (int i = 0; i < m_pTemplate->controlCount && child != nullptr; ++i) {
        const DialogControl& c = m_pTemplate->controls[i];
        if ((c.style & SS_TYPEMASK) == SS_ICON && c.controlClass == ControlClass::Static &&
            c.icon != nullptr) {
            SendMessageW(child, STM_SETICON, reinterpret_cast<WPARAM>(IconHandle(c.icon)), 0);
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }

    // Centred over the owner, or on the screen's work area.
    RECT frame, area;
    GetWindowRect(hwnd, &frame);
    if (ownerWindow != nullptr)
        GetWindowRect(ownerWindow, &area);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const int x = std::max(area.left, area.left + (area.right - area.left - width) / 2);
    const int y = std::max(area.top, area.top + (area.bottom - area.top - height) / 2);
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDialog::ShowWindow(BOOL focusFirstControl) {
    HWND hwnd = m_window->hwnd;
    if (hwnd == nullptr) return;
    // What OnInitDialog appended to the window menu (the separator and the
    // About item) goes at the end of the real system menu.
    if (m_bHasWindowMenu) {
        HMENU system = ::GetSystemMenu(hwnd, FALSE);
        CMenu defaults;
        FillDefaultWindowMenu(defaults, m_pTemplate->style);
        for (int i = defaults.GetMenuItemCount(); system && i < m_windowMenu.GetMenuItemCount();
             ++i) {
            const MenuItem& item = m_windowMenu.GetItem(i);
            const std::wstring text = Utf16(item.text.c_str());
            AppendMenuW(system, item.flags, item.id,
                        (item.flags & MF_SEPARATOR) ? nullptr : text.c_str());
        }
    }
    // An owned dialog takes all input of the program until it ends.
    if (m_window->owner != nullptr && IsWindowEnabled(m_window->owner)) {
        EnableWindow(m_window->owner, FALSE);
        m_window->disabledOwner = m_window->owner;
    }
    ::ShowWindow(hwnd, SW_SHOW);
    if (focusFirstControl) {
        if (HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE))
            SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
    }
    UpdateWindow(hwnd);
}

void CDialog::WaitUntilPainted() {
    if (m_window->hwnd != nullptr) UpdateWindow(m_window->hwnd);
    DispatchPendingEvents();
    GdiFlush();
}

void CDialog::DestroyWindow() {
    if (!m_window) return;
    // Enabled first, so that the owner is the window activated next.
    if (m_window->disabledOwner != nullptr) EnableWindow(m_window->disabledOwner, TRUE);
    if (m_window->hwnd != nullptr) ::DestroyWindow(m_window->hwnd);
    m_window.reset();
}

// The system's own handling: move, size, minimise, maximise, restore, the
// keyboard's menu, and close, which comes back as WM_CLOSE.
void CDialog::DefaultSysCommand(UINT nID, LPARAM lParam) {
    if (m_window && m_window->hwnd != nullptr)
        DefWindowProcW(m_window->hwnd, WM_SYSCOMMAND, nID, lParam);
}

void CDialog::MinimizeWindow() {
    ::ShowWindow(m_window->hwnd, SW_MINIMIZE);
}

void CDialog::MaximizeWindow() {
    ::ShowWindow(m_window->hwnd, SW_MAXIMIZE);
}

void CDialog::RestoreWindow() {
    ::ShowWindow(m_window->hwnd, SW_RESTORE);
}

void CDialog::UpdateWindowIcons() {
    if (m_window->hwnd == nullptr) return;
    SendMessageW(m_window->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hBigIcon));
    SendMessageW(m_window->hwnd, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(SmallIconHandle(m_hSmallIcon)));
}

void CDialog::SetWindowText(const char* text) {
    if (m_window && m_window->hwnd != nullptr)
        ::SetWindowTextW(m_window->hwnd, Utf16(text).c_str());
}

BOOL CDialog::IsIconic() const {
    return m_window && m_window->hwnd != nullptr && ::IsIconic(m_window->hwnd);
}

void CDialog::GetClientRect(CRect* rect) const {
    RECT client = {0, 0, 0, 0};
    if (m_window && m_window->hwnd != nullptr) ::GetClientRect(m_window->hwnd, &client);
    *rect = {client.left, client.top, client.right, client.bottom};
}
