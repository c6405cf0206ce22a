#include "CursorCache.h"

#include <png.h>
#include <unistd.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace client {
namespace {

constexpr size_t kRowBuffer = 6400;

std::mutex g_folder_lock;
std::string g_folder_override;

struct File {
  explicit File(const std::string& path) : f(std::fopen(path.c_str(), "rb")) {}
  ~File() {
    if (f) std::fclose(f);
  }
  FILE* f;
};

// The file's 8-bit RGBA rows, top to bottom, in a malloc'd buffer; null
// for anything else. Only plain values live across the decoder's jumps.
uint8_t* Decode(FILE* f, png_uint_32* width_out, png_uint_32* height_out) {
  png_byte signature[8] = {};
  if (std::fread(signature, 1, sizeof signature, f) != sizeof signature || png_sig_cmp(signature, 0, 8) != 0) {
    return nullptr;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(pixels);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  png_init_io(png, f);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  png_set_expand(png);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // Wider than the row buffer, or not 8-bit RGBA: treated as missing.
  const bool usable = png_get_bit_depth(png, info) == 8 && png_get_color_type(png, info) == PNG_COLOR_TYPE_RGBA &&
                      width > 0 && height > 0 && width <= static_cast<png_uint_32>(CursorCache::kMaxWidth) &&
                      height <= 4096 && png_get_rowbytes(png, info) == static_cast<size_t>(width) * 4;
  if (!usable) {
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height * 4));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!pixels || !rows) png_error(png, "out of memory");
  // Bottom row first, then flipped: the stored rows run top to bottom.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + static_cast<size_t>(height - 1 - y) * width * 4;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  FlipRows(pixels, static_cast<int32_t>(width * 4), static_cast<int32_t>(height));
  *width_out = width;
  *height_out = height;
  return pixels;
}

}  // namespace

bool FlipRows(uint8_t* pixels, int32_t row_bytes, int32_t height) {
  if (!pixels || row_bytes <= 0 || height <= 0 || static_cast<size_t>(row_bytes) > kRowBuffer) return false;
  uint8_t row[kRowBuffer];
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = pixels + static_cast<size_t>(top) * row_bytes;
    uint8_t* b = pixels + static_cast<size_t>(bottom) * row_bytes;
    std::memcpy(row, a, row_bytes);
    std::memcpy(a, b, row_bytes);
    std::memcpy(b, row, row_bytes);
  }
  return true;
}

std::string CursorCache::CursorFileName(int tool) {
  switch (tool) {
    case 1: return "delete.png";
    case 2: return "eraser.png";
    case 3: return "zoon.png";
    case 4: return "fluorescent.png";
    case 5: return "laser.png";
    case 6: return "line.png";
    case 7: return "move.png";
    case 8: return "shape.png";
    case 9: return "text.png";
    default: return std::string();
  }
}

std::string CursorCache::CursorFolder() {
  {
    std::lock_guard<std::mutex> guard(g_folder_lock);
    if (!g_folder_override.empty()) return g_folder_override;
  }
  char exe[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string folder = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? std::string("./") : folder.substr(0, slash + 1);
  return folder + "res/cursor/";
}

void CursorCache::SetCursorFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> guard(g_folder_lock);
  g_folder_override = folder;
}

std::shared_ptr<qor_course::_qor_plugin_course> CursorCache::GetCursor(int tool) {
  auto it = cursors_.find(tool);
  if (it != cursors_.end()) return it->second;
  auto image = LoadCursorImage(tool);
  if (image) cursors_[tool] = image;
  return image;
}

std::shared_ptr<qor_course::_qor_plugin_course> CursorCache::LoadCursorImage(int tool) {
  const std::string name = CursorFileName(tool);
  if (name.empty()) return nullptr;
  File file(CursorFolder() + name);
  if (!file.f) return nullptr;
  png_uint_32 width = 0, height = 0;
  uint8_t* pixels = Decode(file.f, &width, &height);
  if (!pixels) return nullptr;
  auto image = std::make_shared<qor_course::_qor_plugin_course>();
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
  std::free(pixels);
  return image;
}

}  // namespace client
