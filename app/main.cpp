// kirune: the render dialog. Without options it renders with two workers and
// writes its snapshots into the current directory.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/render_app.h"
#include "app/ui/application.h"
#include "app/window_options.h"
#include "tools/program_options.h"

namespace {

// The snapshots go under relative names, so the directory becomes the current one.
bool EnterDirectory(const std::string& dir) {
    const std::string problem = MakeOutputDirectory(dir);
    if (!problem.empty()) {
        std::fprintf(stderr, "kirune: cannot make the directory '%s': %s\n", dir.c_str(),
                     problem.c_str());
        return false;
    }
    // The change holds for the whole process, so TellFailedSnapshots, which asks getcwd, names
    // this directory when a snapshot fails.
    if (chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "kirune: cannot use '%s' for the snapshots: %s\n", dir.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    WindowOptions options;
    const int parsed = ParseWindowOptions(argc, argv, options, std::cout, std::cerr);
    // Any other result is already the exit status, so the program ends before a directory is made
    // or a display opened.
    if (parsed != KEEP_GOING) return parsed;
    if (!options.dir.empty() && !EnterDirectory(options.dir)) return 1;

    CRenderApp theApp;
    // Both settings must be in place before RunApplication: InitInstance passes them to
    // StartupRenderer once, before the dialog opens, and a later change would not reach the
    // workers.
    theApp.workerCount = options.workers;
    theApp.randomMode = options.rng;
    // The display comes before RunApplication because InitInstance builds the dialog's window. No
    // worker thread runs yet, so the failure path can return without ShutdownRenderer.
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
