#pragma once

// Handing the toolkit's events to their handlers, in the two ways the program
// needs: waiting in a dialog's modal loop, and draining what is pending while
// the program is busy. Handlers run inside either call and may start further
// loops of their own. Each backend provides these.

// Waits for at least one event and handles it, with the dialog keys (Tab,
// Enter, Esc, arrows) doing their dialog work. A modal loop calls this.
void WaitAndDispatchEvents();

// Handles every pending event without waiting, then returns. Events handled
// here bypass the dialog keys: Tab, Enter, Esc and the arrows do nothing.
void DispatchPendingEvents();

// True while the event being handled came through DispatchPendingEvents.
bool DialogKeysBypassed();

// Waits until the display has carried out every request sent to it so far:
// what was drawn is on the screen when this returns.
void SyncWithDisplay();
