// PNG files through libpng: the page-image reader and the page-save writer.
#pragma once

#include "image/ImageData.h"

// Images whose RGBA size fits this many bytes decode into one shared buffer
// (render thread only) instead of a fresh allocation.
constexpr int kPngStaticBufferSize = 8388608;

// load_png_image_2 results.
constexpr int kPngCannotOpen = -2;
constexpr int kPngNotPng = -3;
constexpr int kPngColorTypeNotSupported = -4;
constexpr int kPngLibraryError = -5;
constexpr int kPngNoMemory = -6;

// Decodes any PNG into opaque 8-bit RGBA: palettes, gray and 16-bit samples
// are expanded, and transparent pixels are composed over white. Pixels land
// in the shared buffer (ownsPixels 0, valid until the next decode) when they
// fit, else in an owned buffer. Returns 0 or one of the codes above.
int load_png_image_2(const char* path, ImageData* out);

// write_png results.
constexpr int kPngWriteCannotCreate = -1;
constexpr int kPngWriteNoStruct = -2;
constexpr int kPngWriteNoInfo = -3;
constexpr int kPngWriteError = -4;

// Writes image (format = PNG colour type, bitDepth per channel, pixels rows
// top to bottom) to path. Returns 0 or one of the codes above.
int write_png(const char* path, const ImageData* image);

// GL pixel format for a PNG colour type; -1 for types without one.
int PngFormatToGL(int colorType);
