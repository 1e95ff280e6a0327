#include "render/render_context.h"

RenderContext renderContext;
