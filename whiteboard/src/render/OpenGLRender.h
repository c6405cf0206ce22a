// Start and end of the renderer on a current GL context. Render thread only.
#pragma once

#include <cstdint>

struct ESContext;

namespace tavla {
namespace OpenGLRender {

// Fills the UserData of esContext (programs, locations, off-screen targets),
// chooses the multisample path from GL 3.0, drops the page textures of any
// earlier context and sets the manager's glInitState to 1. 1 when ready, 0 on
// failure (what was made before the failure stays).
int Init(ESContext* esContext);

// Releases everything Init made and frees esContext->userData; 1 when
// released, 0 when there was nothing to release.
int UnInit(ESContext* esContext);

// Paints one frame of the current context's page and hands it on: read back
// to the host off screen, presented in a window. Takes the manager lock while
// it reads the page; every early return leaves the previous frame.
void Draw(ESContext* esContext);

}  // namespace OpenGLRender

// Advances at every successful Init: GL names made under one value belong to
// a context that is gone once it has moved on.
uint64_t RendererGeneration();
// True when the renderer's context is current on the calling thread.
bool RendererOwnsContext();

// Grows the off-screen targets to hold a surface of width x height.
void CheckReInitFBO(int width, int height);

// Locations of programObject1 for the stroke rasterisers, published by Init.
extern int g_aPositionLocation1;
extern int g_aColorLocation;
extern int g_uColorLocation;

}  // namespace tavla
