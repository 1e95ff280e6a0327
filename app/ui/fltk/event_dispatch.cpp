#include "app/ui/event_dispatch.h"

#include <FL/Fl.H>
#include <FL/x.H>

// How the event now being handled was fetched. Loops nest (a modal About box
// inside a drain inside a modal loop), so each call restores what it found.
static bool bypassDialogKeys = false;

void WaitAndDispatchEvents() {
    bool outer = bypassDialogKeys;
    bypassDialogKeys = false;
    Fl::wait();
    bypassDialogKeys = outer;
}

void DispatchPendingEvents() {
    bool outer = bypassDialogKeys;
    bypassDialogKeys = true;
    Fl::check();
    bypassDialogKeys = outer;
}

bool DialogKeysBypassed() {
    return bypassDialogKeys;
}

void SyncWithDisplay() {
    if (fl_display) XSync(fl_display, False);
}
