/*
 * Turns image files, base64 pixels and rendered glyphs into GL textures, and releases the texture
 * of a page no longer shown. Page and placed images are decoded first and then share
 * CreateTexture, which pads the sides to powers of two and reports the used part as two scales;
 * whoever draws the texture must limit its coordinates to them. Glyph images skip the padding.
 * Loaders that succeed leave the new texture bound and the unpack alignment at 4. Page sizes and
 * scales go to an ImageTexture or to DrawManager, whose page records also tell FreeLastPage what
 * to delete.
 */
#include "render/Textures.h"

#include <GL/glew.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "DrawContext.h"
#include "DrawManager.h"
#include "PageInfo.h"
#include "image/Base64.h"
#include "image/BmpImage.h"
#include "image/JpegImage.h"
#include "image/PngImage.h"
#include "render/GLErrors.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

// Passes the reader's code on unchanged, with 0 for success. Both page loaders stop on any other
// value before a GL name exists, so they have nothing to release.
int DecodePageImage(const char* path, int fileType, ImageData* image) {
  int ret;
  switch (fileType) {
    case kFileTypePng:
      ret = load_png_image_2(path, image);
      break;
    case kFileTypeJpeg:
      ret = read_JPEG_file(path, image);
      break;
    case kFileTypeBmp:
      ret = read_bmp_file(path, image);
      break;
    default:
      TAVLA_LOG(kLogError, "load_image(%s) field,ret=%d", path, kTextureBadFileType);
      return kTextureBadFileType;
  }
  if (ret != 0) TAVLA_LOG(kLogError, "load_image(%s) failed,ret=%d,type=%d", path, ret, fileType);
  return ret;
}

// The padding of a power-of-two texture is undefined; the filter reads the
// texels next to the image's last column and row, so they repeat the image's
// edge. The bound texture, unpack alignment 1.
void PadImageEdges(const ImageData& image, int pw, int ph) {
  // Any other pixel format gives 0 and leaves the padding as it is.
  const int bpp = image.format == kGLRgba ? 4 : image.format == kGLRgb ? 3 : 0;
  if (bpp == 0 || image.pixels == nullptr || image.width <= 0 || image.height <= 0) return;
  const size_t stride = static_cast<size_t>(image.width) * bpp;
  // One extra column and one extra row are enough, since linear filtering reaches one texel past
  // the edge. A 100 x 60 image in a 128 x 64 texture gets a column at x = 100 for rows 0 to 59,
  // then a row at y = 60.
  if (image.width < pw) {
    std::vector<uint8_t> column(static_cast<size_t>(image.height) * bpp);
    // Picks the last pixel of each row: with 100 RGB pixels the stride is 300, so row 0 gives
    // bytes 297 to 299.
    for (int y = 0; y < image.height; ++y)
      std::memcpy(&column[static_cast<size_t>(y) * bpp], image.pixels + y * stride + stride - bpp, bpp);
    TAVLA_GL(glTexSubImage2D(GL_TEXTURE_2D, 0, image.width, 0, 1, image.height, image.format, GL_UNSIGNED_BYTE,
                             column.data()));
  }
  if (image.height < ph) {
    std::vector<uint8_t> row(image.pixels + (image.height - 1) * stride, image.pixels + image.height * stride);
    // A separate copy, because a vector must not be given iterators into itself as the range to
    // insert.
    const std::vector<uint8_t> last(row.end() - bpp, row.end());
    row.insert(row.end(), last.begin(), last.end());
    // The added pixel fills the corner beside both edges: 101 texels for a width of 100. When the
    // image already spans the full width there is no room for it, and the smaller count leaves it
    // out of the upload.
    const int n = image.width < pw ? image.width + 1 : image.width;
    TAVLA_GL(glTexSubImage2D(GL_TEXTURE_2D, 0, 0, image.height, n, 1, image.format, GL_UNSIGNED_BYTE, row.data()));
  }
}

// Uploads the image into a texture of power-of-two sides; 0 when GL gives no
// name. Rows are tightly packed, so the unpack alignment is 1 for the upload.
GLuint CreateTexture(const ImageData& image, float* scaleX, float* scaleY) {
  GLuint texture = 0;
  TAVLA_GL(glGenTextures(1, &texture));
  if (texture == 0) {
    TAVLA_LOG(kLogError, "Error: glGenTextures() failed\n");
    return 0;
  }
  TAVLA_GL(glBindTexture(GL_TEXTURE_2D, texture));
  const int pw = NextPowerOfTwo(image.width);
  const int ph = NextPowerOfTwo(image.height);
  TAVLA_GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
  if (image.width == pw && image.height == ph) {
    TAVLA_GL(glTexImage2D(GL_TEXTURE_2D, 0, image.format, pw, ph, 0, image.format, GL_UNSIGNED_BYTE,
                          image.pixels));
    *scaleX = 1.0f;
    *scaleY = 1.0f;
  } else {
    // Reserves the full storage first, then puts the image at texel (0, 0). A 300 x 200 image in a
    // 512 x 256 texture gives the scales 300 / 512 = 0.586 and 200 / 256 = 0.781.
    TAVLA_GL(glTexImage2D(GL_TEXTURE_2D, 0, image.format, pw, ph, 0, image.format, GL_UNSIGNED_BYTE, nullptr));
    TAVLA_GL(glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, image.format, GL_UNSIGNED_BYTE,
                             image.pixels));
    *scaleX = static_cast<float>(image.width) / static_cast<float>(pw);
    *scaleY = static_cast<float>(image.height) / static_cast<float>(ph);
    // Must run before the alignment goes back to 4: the one-pixel column of an RGB image has rows
    // of 3 bytes, which GL would then read 4 bytes apart.
    PadImageEdges(image, pw, ph);
  }
  TAVLA_GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 4));
  // GL's default minifying filter expects mipmaps. None are uploaded, so without this line the
  // texture would be incomplete and could not be sampled.
  TAVLA_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
  TAVLA_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
  // Filtering at the image's edges must not reach round to the far side.
  TAVLA_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
  TAVLA_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
  return texture;
}

}  // namespace

// Writes to out only after the texture exists, so a failed load leaves its former values in place.
int load_png_into_texture(const char* path, ImageTexture* out, int fileType) {
  ImageData image;
  const int ret = DecodePageImage(path, fileType, &image);
  if (ret != 0) return ret;
  float scaleX = 1.0f, scaleY = 1.0f;
  const GLuint texture = CreateTexture(image, &scaleX, &scaleY);
  if (texture == 0) return kTextureNoName;
  out->imgWidth = static_cast<int16_t>(image.width);
  out->imgHeight = static_cast<int16_t>(image.height);
  out->texScaleX = scaleX;
  out->texScaleY = scaleY;
  return static_cast<int>(texture);
}

int load_png_into_texture(const char* path, int64_t roomId, int docId, int fileType) {
  TAVLA_LOG(kLogDebug, "load_png_into_texture(%s, %lld, %d, %d)", path, static_cast<long long>(roomId), docId,
            fileType);
  ImageData image;
  const int ret = DecodePageImage(path, fileType, &image);
  if (ret != 0) return ret;
  float scaleX = 1.0f, scaleY = 1.0f;
  const GLuint texture = CreateTexture(image, &scaleX, &scaleY);
  if (texture == 0) return kTextureNoName;
  DrawManager* mgr = DrawManager::getInstance();
  // Both ids must match; a single one equal to kLoadingImageId still means a document. A refusal
  // by setDocInfoScale is only logged, and the texture name still goes back to the caller.
  if (roomId == kLoadingImageId && docId == kLoadingImageId) {
    mgr->setDefaultImageInfo(0, static_cast<int32_t>(texture), image.width, image.height, scaleX, scaleY);
  } else if (!mgr->setDocInfoScale(roomId, docId, image.width, image.height, scaleX, scaleY)) {
    TAVLA_LOG(kLogError, "Error: setDocInfoScale failed\n");
  }
  return static_cast<int>(texture);
}

void FreeLastPage(DrawContext* ctx) {
  if (DrawManager::isWhiteBoardDoc(ctx->lastDocId) || ctx->lastPageId == -1 || ctx->lastDocId == -1 ||
      ctx->lastRoomId == -1)
    return;
  DrawManager* mgr = DrawManager::getInstance();
  // Held from the lookup to setTextureId(0), so that no other holder of this lock finds a page
  // that still names a deleted texture.
  std::lock_guard<std::recursive_mutex> hold(mgr->lock);
  PageInfo* page = mgr->getPageInfo(ctx->lastRoomId, ctx->lastDocId, ctx->lastPageId);
  if (page == nullptr) {
    TAVLA_LOG(kLogWarn, "Waring: pPI=NULL,FreeLastPage(%d,%d,%d) failed\n", static_cast<int>(ctx->lastRoomId),
              ctx->lastDocId, ctx->lastPageId);
    return;
  }
  if (page->getTextureId() == 0) return;
  GLuint textureId = static_cast<GLuint>(page->getTextureId());
  TAVLA_LOG(kLogDebug, "FreeLastPage(%lld,%d,%d, textureId:%d) NowPageInfo(%lld,%d,%d) OpenGLES Source Success\n",
            static_cast<long long>(ctx->lastRoomId), ctx->lastDocId, ctx->lastPageId, page->getTextureId(),
            static_cast<long long>(ctx->roomId), ctx->docId, ctx->pageId);
  // A negative id is no GL name, so nothing is deleted for it, but it is reset as well. The stored
  // 0 makes a second call for the same page return early.
  if (page->getTextureId() > 0) TAVLA_GL(glDeleteTextures(1, &textureId));
  page->setTextureId(0);
}

bool load_image_into_texture(const char* data, ImageTexture* image, int imageType) {
  // Prints data only when it is a path; base64 text stays out of the log.
  TAVLA_LOG(kLogDebug, "load_image_into_texture(%s)", imageType == kImagePath && data != nullptr ? data : "");
  ImageData decoded;
  if (imageType == kImageBase64Rgba) {
    if (data == nullptr || *data == '\0') {
      TAVLA_LOG(kLogError, "load_image(%s) field,ret=%d", "", -1);
      return true;
    }
    // The pixels must cover the stated size; a short text would be read past.
    const uint64_t need = uint64_t(image->imgWidth > 0 ? image->imgWidth : 0) *
                          uint64_t(image->imgHeight > 0 ? image->imgHeight : 0) * 4;
    // The buffer is sized by the text, not by the stated size, because the decoder writes whatever
    // the text holds. A 64 x 32 image needs 64 * 32 * 4 = 8192 bytes; a longer text is accepted
    // and its surplus is not uploaded. A width or height of zero or less makes need 0 and fails
    // here.
    if (need == 0 || !decoded.allocate(static_cast<uint64_t>(base64_decode_len(data)))) {
      TAVLA_LOG(kLogError, "load_image(%s) field,ret=%d", "", -1);
      return true;
    }
    const int got = base64_decode(decoded.pixels, data);
    if (static_cast<uint64_t>(got) < need) {
      TAVLA_LOG(kLogError, "load_image(%s) failed,ret=%d,type=%d", "", -1, imageType);
      return true;
    }
    decoded.width = image->imgWidth;
    decoded.height = image->imgHeight;
    decoded.format = kGLRgba;
  } else if (imageType == kImagePath) {
    const int ret = data != nullptr ? load_png_image_2(data, &decoded) : kPngCannotOpen;
    if (ret != 0) {
      TAVLA_LOG(kLogError, "load_image(%s) failed,ret=%d,type=%d", data != nullptr ? data : "", ret, imageType);
      return true;
    }
  } else {
    TAVLA_LOG(kLogError, "load_image(%s) failed,ret=%d,type=%d", "", -1, imageType);
    return true;
  }
  float scaleX = 1.0f, scaleY = 1.0f;
  const GLuint texture = CreateTexture(decoded, &scaleX, &scaleY);
  if (texture == 0) return true;
  // From here on nothing can fail, which is why image is first written at this point.
  image->m_textureId = static_cast<int>(texture);
  image->x = 0;
  image->y = 0;
  image->width = decoded.width;
  image->height = decoded.height;
  image->texScaleX = scaleX;
  image->texScaleY = scaleY;
  return false;
}

// The texture takes the image's exact size, so the text fills the coordinates from 0 to 1 and no
// edge padding is needed. drawTextFont treats any result below 1 as a failure.
int load_font_into_texture(ImageData* image, float* texScaleX, float* texScaleY) {
  TAVLA_LOG(kLogDebug, "load_font_into_texture()");
  GLuint texture = 0;
  TAVLA_GL(glGenTextures(1, &texture));
  if (texture == 0) {
    TAVLA_LOG(kLogError, "Error: glGenTextures() failed\n");
    return -1;
  }
  TAVLA_GL(glBindTexture(GL_TEXTURE_2D, texture));
  *texScaleX = 1.0f;
  *texScaleY = 1.0f;
  // Glyph rows are packed without gaps; at alignment 4, a row whose byte count is no multiple of 4
  // would shift the ones after it.
  TAVLA_GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
  TAVLA_GL(glTexImage2D(GL_TEXTURE_2D, 0, image->format, image->width, image->height, 0, image->format,
                        GL_UNSIGNED_BYTE, image->pixels));
  TAVLA_GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 4));
  TAVLA_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
  TAVLA_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
  return static_cast<int>(texture);
}

}  // namespace tavla
