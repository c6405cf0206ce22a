// One page rendered off screen and read back, for saves and screenshots.
// Render thread only.
#pragma once

#include <cstdint>

struct ESContext;

namespace tavla {

// Capture kinds (the manager's captureKind).
constexpr int kCapturePng = 0;
constexpr int kCapturePdf = 1;
constexpr int kCaptureScreenShot = 2;

// Renders the page: a save at the full size of its page image, a screenshot
// as the surface shows it. 0 with *pixels (RGBA for 32 bits, RGB for 24, rows
// from the top, in a process-wide buffer the next capture or frame
// overwrites), *width and *height set; -1, the page loader's negative code,
// or kErrInvalidParam for a bit depth other than 24 and 32.
int GetPagePixel(int captureKind, int bits, ESContext* esContext, int64_t roomId, int docId, int pageId,
                 unsigned char** pixels, int* width, int* height);

}  // namespace tavla
