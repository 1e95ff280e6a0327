// Kept running in the background for the whole Windows test stage: Wine
// starts its desktop process for the first program that needs a desktop and
// ends it a second after the last one. Started by a test, that process and
// the services it brings up would hold the test's output pipe open, and CTest
// would wait on the test long after it passed. Holding the desktop from the
// start keeps it out of every test's way.

#include <windows.h>

int main() {
    GetDesktopWindow();
    for (;;) Sleep(INFINITE);
}
