#pragma once

// The toolkit window behind a CDialog: its controls built from the template,
// its events turned into the dialog's handlers, its painting done through the
// dialog's OnPaint and the off-screen client picture. The members are kept
// by concern: building (dialog_window.cpp), keys and focus (dialog_keys.cpp),
// painting (dialog_painting.cpp), minimise and maximise (window_states.cpp),
// the window menu (window_menu.cpp).

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/ui/dialog.h"
#include "app/ui/fltk/client_picture.h"

class Fl_Widget;

class DialogWindow : public Fl_Double_Window {
public:
    DialogWindow(CDialog& dialog, DialogBaseUnits base);
    ~DialogWindow() override;

    int handle(int event) override;
    void draw() override;
    void flush() override;
    void resize(int x, int y, int w, int h) override;

    void SetIcons(HICON big, HICON small);

    // Painting.
    // A device context over the client picture.
    void AttachPicture(CDC* pDC);
    // Puts a drawn part of the client picture on the window: at once while
    // the window is painting, else straight on the window or through a
    // repaint of just that part.
    void Blit(const CRect& rect);
    // The dialog's own painting: background and controls.
    void DrawControls();
    bool Painting() const { return m_painting; }

    // Window states.
    void Minimize();
    void Maximize();
    void Restore();
    bool IsMinimized();

    // Keys and focus.
    // Gives the focus to the first control that takes it.
    void FocusFirstControl();
    // A control of this window has taken the focus; it gets it back when the
    // focus has left the window's controls and a key comes.
    void NoteFocus(Fl_Widget* control) { m_lastFocus = control; }

private:
    int HandleKey(int event);
    bool RestoreFocus();
    void PressDefaultButton();
    void PopupWindowMenu();
    void ResizeClientPicture();

    CDialog& m_dialog;
    std::vector<Fl_Widget*> m_controls;  // owned by the window, as its children
    Fl_Widget* m_lastFocus = nullptr;    // the control that had the focus last
    // Pictures the toolkit draws from; it keeps pointers, so they live here.
    std::vector<std::vector<uint8_t>> m_iconPixels;
    std::vector<std::unique_ptr<Fl_RGB_Image>> m_images;
    std::vector<std::vector<uint8_t>> m_windowIconPixels;
    std::vector<std::unique_ptr<Fl_RGB_Image>> m_windowIcons;
    ClientPicture m_picture;  // what the dialog's device contexts draw into
    GC m_directGc = nullptr;  // for putting it straight on the window
    bool m_painting = false;
    CRect m_pendingBlit = {0, 0, 0, 0};
    CRect m_staleBack = {0, 0, 0, 0};  // on the window, not yet in the off-screen copy
    bool m_maximized = false;
    int m_restoreX = 0, m_restoreY = 0, m_restoreW = 0, m_restoreH = 0;
};
