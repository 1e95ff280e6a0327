#pragma once

// Handles every event waiting for the program's windows, then returns. The
// render loop calls it between passes so that the window, its buttons and its
// close box keep working; the handlers it runs may run the loop again.
// Keys handled here skip the dialog keys: Tab, Enter and Esc do nothing.
void PumpMessages();
