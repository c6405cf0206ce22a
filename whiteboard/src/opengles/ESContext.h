// The GL surface record: size of the drawing surface and the platform handles
// of the GL layer. Zero-filled until a surface is bound.
#pragma once

#include <cstdint>

struct ESContext {
  void* userData = nullptr;  // renderer data, owned by the renderer
  int32_t width = 0;
  int32_t height = 0;
  void* hWnd = nullptr;
  void* windowReadyEvent = nullptr;
};
