#pragma once

// The application object: it starts the renderer, runs the render dialog
// until it closes and stops the renderer again.

#include <cstdint>

#include "app/ui/application.h"
#include "render/render_context.h"

class CRenderApp : public CWinApp {
public:
    BOOL InitInstance() override;

    int32_t workerCount = WORKER_COUNT;  // the renderer's worker threads
    RandomMode randomMode = RANDOM_SHARED;
};
