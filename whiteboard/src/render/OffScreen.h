// Off-screen frames: the finished frame is read back through a pixel-pack
// buffer and handed to the host's onFrameUpdate. Render thread only.
#pragma once

struct ESContext;

namespace tavla {

constexpr int PBO_COUNT = 2;

// Reads the bound framebuffer back and calls onFrameUpdate with RGBA rows
// from the top; nothing in window mode or without the host's slot. The pixels
// are valid only during the call. Surfaces larger than the frame buffers are
// clipped to them.
void OffScreenRender(ESContext* esContext);

// Deletes the pixel-pack buffers of the current context, so that the next
// context makes its own.
void ReleaseReadBackBuffers();

void FlipRowsVertically(int width, int height, int bytesPerPixel, unsigned char* pixels);
void RgbaToRgb(int width, int height, const unsigned char* rgba, unsigned char* rgb);

}  // namespace tavla
