#pragma once

// The dialog base: a window built from a dialog template, run modally until
// one of its handlers ends it. Derived dialogs override the handlers below;
// each override may call the base version for the default behaviour.
//
// Events reach the handlers like this:
//   OK, Cancel buttons      -> OnOK, OnCancel; any other button -> OnCommand
//   close box               -> OnSysCommand(SC_CLOSE) -> default -> OnClose -> OnCancel
//   right-click             -> the window menu -> OnSysCommand(chosen id)
//   the window needs paint  -> OnPaint
//   Enter, Esc (idle)       -> the focused or default button, Cancel
//
// app/ui/dialog.cpp holds what needs no toolkit. Each backend defines the
// members that work on its window: those under "the backend's part" below,
// and DestroyWindow, OnPaint, SetWindowText, IsIconic, GetClientRect,
// BeginPaint, EndPaint and IconEraseBackground (app/ui/fltk/dialog_host.cpp).

#include <memory>

#include "app/ui/device_context.h"
#include "app/ui/dialog_template.h"
#include "app/ui/icon.h"
#include "app/ui/menu.h"
#include "app/ui/ui_types.h"

// The backend's window behind a dialog, and how the backend frees it.
class DialogWindow;
struct DialogWindowDeleter {
    void operator()(DialogWindow* window) const;
};

class CDialog {
public:
    // A dialog without a parent belongs to the application's main window, if
    // there is one, and opens centred over it.
    CDialog(const DialogTemplate* pTemplate, CDialog* pParentWnd);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Builds the window, runs OnInitDialog, shows it and handles events until
    // EndDialog is called; then closes the window and returns EndDialog's result.
    int DoModal();
    // Ends the modal run once the handler that called it returns.
    void EndDialog(int nResult);

    // The same window without the modal run: built, initialised and shown,
    // on the screen when this returns. For callers that handle the events
    // themselves (DispatchPendingEvents), such as measurements.
    BOOL Create();
    void DestroyWindow();

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnClose();
    virtual void OnSysCommand(UINT nID, LPARAM lParam);
    virtual void OnPaint();
    virtual HICON OnQueryDragIcon();
    virtual void OnCommand(int nID);

    // A button pressed, by a click or a key: OK and Cancel reach OnOK and
    // OnCancel, any other id OnCommand. Once the dialog is ending, presses
    // do nothing.
    void PressButton(int id);

    void SetWindowText(const char* text);
    // The window menu, or null when the window has none (no WS_SYSMENU).
    // bRevert TRUE puts back the default items and returns null.
    CMenu* GetSystemMenu(BOOL bRevert);
    void SetIcon(HICON hIcon, BOOL bBigIcon);
    BOOL IsIconic() const;
    void GetClientRect(CRect* rect) const;

    // A context over the whole client area; ReleaseDC puts what was drawn on
    // the window.
    CDC* GetDC();
    int ReleaseDC(CDC* pDC);
    // The paint context's pair (CPaintDC calls these).
    void BeginPaint(CDC* pDC);
    void EndPaint(CDC* pDC);
    // What a window does when asked to erase its background while minimised:
    // fill the context with the dialog's face colour.
    void IconEraseBackground(CDC* pDC);

    // For the window behind the dialog.
    const DialogTemplate& Template() const { return *m_pTemplate; }
    CDialog* Owner() const;

private:
    // Ready for a new window: not ended, the default window menu, the font.
    void PrepareWindow();
    // The window's default processing of a window command (the backend's).
    void DefaultSysCommand(UINT nID, LPARAM lParam);

    // The backend's part (app/ui/fltk/ or app/ui/win32/): the window itself.
    // Makes m_window from the template, placed but not yet shown.
    void BuildWindow();
    void ShowWindow(BOOL focusFirstControl);
    // Returns once the shown window is on the screen and painted.
    void WaitUntilPainted();
    void MinimizeWindow();
    void MaximizeWindow();
    void RestoreWindow();
    // Puts m_hBigIcon and m_hSmallIcon on the window.
    void UpdateWindowIcons();

    const DialogTemplate* m_pTemplate;
    CDialog* m_pParentWnd;
    std::unique_ptr<DialogWindow, DialogWindowDeleter> m_window;
    CMenu m_windowMenu;
    BOOL m_bHasWindowMenu = FALSE;
    HICON m_hBigIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    BOOL m_bEnded = FALSE;
    int m_nResult = IDCANCEL;
    CDC m_clientDC;
};
