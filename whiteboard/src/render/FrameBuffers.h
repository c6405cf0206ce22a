// The renderer's process-wide pixel buffers: frame read-back and page
// capture land here, and the glyph renderer borrows them as scratch space.
// Render thread only.
#pragma once

#include <cstdint>

constexpr int FRAMEBUFFER_WIDTH = 4096;
constexpr int FRAMEBUFFER_HEIGHT = 4096;
constexpr int64_t kFrameBufferBytes = int64_t{FRAMEBUFFER_WIDTH} * FRAMEBUFFER_HEIGHT * 4;
constexpr int64_t kFrameBufferRGBBytes = int64_t{FRAMEBUFFER_WIDTH} * FRAMEBUFFER_HEIGHT * 3;

// RGBA, zero-initialised static areas that live as long as the process.
extern uint8_t g_pFrameBuffer[kFrameBufferBytes];
// RGB, for 24-bit captures.
extern uint8_t g_pFrameBufferRGB[kFrameBufferRGBBytes];
