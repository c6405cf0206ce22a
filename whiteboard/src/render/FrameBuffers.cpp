/*
 * Sets aside 64 MiB for RGBA and 48 MiB for RGB.
 */
#include "render/FrameBuffers.h"

uint8_t g_pFrameBuffer[kFrameBufferBytes];
uint8_t g_pFrameBufferRGB[kFrameBufferRGBBytes];
