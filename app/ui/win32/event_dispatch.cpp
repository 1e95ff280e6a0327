// Handing the thread's messages to their windows.

#include "app/ui/event_dispatch.h"

#include <windows.h>

// How the message now being handled was fetched. Loops nest (a modal About
// box inside a drain inside a modal loop), so each call restores what it found.
static bool bypassDialogKeys = false;

// A modal loop's wait: the dialog under the message gets the dialog keys
// (Tab, Enter, Esc, arrows) first, as the system's own modal loop gives them.
void WaitAndDispatchEvents() {
    const bool outer = bypassDialogKeys;
    bypassDialogKeys = false;
    MSG message;
    if (GetMessageW(&message, nullptr, 0, 0) > 0) {
        HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        if (root == nullptr || !IsDialogMessageW(root, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    bypassDialogKeys = outer;
}

// Every waiting message, straight to its window: no dialog keys.
void DispatchPendingEvents() {
    const bool outer = bypassDialogKeys;
    bypassDialogKeys = true;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    bypassDialogKeys = outer;
}

bool DialogKeysBypassed() {
    return bypassDialogKeys;
}

// What GDI has batched goes to the screen.
void SyncWithDisplay() {
    GdiFlush();
}
