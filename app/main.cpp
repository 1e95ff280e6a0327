// kirune: the render dialog. No command line, no options.

#include <cstdio>

#include "app/render_app.h"
#include "app/ui/application.h"

int main() {
    CRenderApp theApp;
    if (!OpenDisplay()) {
        const char* name = DisplayName();
        if (name[0] == '\0')
            std::fprintf(stderr,
                         "kirune: there is no display to open a window on (DISPLAY is not set).\n");
        else
            std::fprintf(stderr, "kirune: the display \"%s\" cannot be opened.\n", name);
        std::fprintf(stderr,
                     "Start kirune in a graphical session, or render without a window with "
                     "kirune-batch.\n");
        return 1;
    }
    return RunApplication(theApp);
}
