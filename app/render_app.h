#pragma once

// The application object: it starts the renderer, runs the render dialog
// until it closes and stops the renderer again.

#include "app/ui/application.h"

class CRenderApp : public CWinApp {
public:
    BOOL InitInstance() override;
};
