// Decoded images to GL textures. Render thread only, with the context current.
#pragma once

#include "image/ImageData.h"
#include "ImageTexture.h"

namespace tavla {

class DrawContext;

// ImageTexture::imageType values.
constexpr int kImagePath = 0;        // `path` is a PNG file path
constexpr int kImageBase64Rgba = 1;  // `path` is base64 text of raw RGBA pixels

// Page image file types.
constexpr int kFileTypePng = 0;
constexpr int kFileTypeJpeg = 1;
constexpr int kFileTypeBmp = 2;

// Failures of the page loaders besides the readers' own codes.
constexpr int kTextureBadFileType = -22;
constexpr int kTextureNoName = -10;

// Decodes a page image of the given file type into a texture padded to
// powers of two. Returns the texture name and sets out's imgWidth, imgHeight,
// texScaleX and texScaleY; or a negative code, leaving no texture behind.
int load_png_into_texture(const char* path, ImageTexture* out, int fileType);

// The same for a document's page image: the size and scale go to the
// document (setDocInfoScale), or for the pair kLoadingImageId, kLoadingImageId
// to the manager's loading-image record.
int load_png_into_texture(const char* path, int64_t roomId, int docId, int fileType);
constexpr int kLoadingImageId = -22;

// Releases the texture of the page shown before the current one, unless that
// was a whiteboard page or there was none. Takes the manager lock.
void FreeLastPage(DrawContext* ctx);

// Loads a placed image (a PNG path, or base64 RGBA of imgWidth x imgHeight)
// into image's texture. Returns false on success and true on failure, when
// nothing of image changes.
bool load_image_into_texture(const char* data, ImageTexture* image, int imageType);

// Uploads a glyph image at its own size (scales 1.0); the texture name, or -1.
int load_font_into_texture(ImageData* image, float* texScaleX, float* texScaleY);

}  // namespace tavla
