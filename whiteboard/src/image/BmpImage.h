// Uncompressed BMP files as page images.
#pragma once

#include "image/ImageData.h"

constexpr int kBmpFailed = -1;

// Sides above this are refused: no GL texture of the renderer is larger.
constexpr int32_t kBmpMaxSide = 16384;

// Decodes an uncompressed 8-bit (palette), 24-bit or 32-bit BMP into owned
// rows top to bottom: 8-bit channels, GL_RGB (GL_RGBA with opaque alpha for
// 32-bit). Non-positive or oversize sides, other depths and compressions,
// and files shorter than their pixel data are refused with kBmpFailed, which
// also stands for a file that cannot be opened or is no BMP. Prints the
// headers to standard output.
int read_bmp_file(const char* path, ImageData* out);
