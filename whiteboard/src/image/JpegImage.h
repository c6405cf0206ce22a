// JPEG files through libjpeg: page images and placed images.
#pragma once

#include "image/ImageData.h"

constexpr int kJpegCannotOpen = -1;
constexpr int kJpegLibraryError = -2;

// Decodes a JPEG into owned 8-bit RGB (grayscale images are converted).
// Returns 0, kJpegCannotOpen or kJpegLibraryError; on failure `out` is left
// reset.
int read_JPEG_file(const char* path, ImageData* out);
