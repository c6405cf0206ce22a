#pragma once
// The tool cursors of the whiteboard plug-in: PNG files of the folder
// res/cursor beside the host program, decoded once per tool.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qor_course {

// A decoded cursor: rows top to bottom, 4 bytes a pixel in the decoder's
// order (red, green, blue, alpha).
struct _qor_plugin_course {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

}  // namespace qor_course

namespace client {

// Swaps the rows of an image of `height` rows of `row_bytes` each, top to
// bottom, through a buffer of 6400 bytes; false (nothing swapped) for rows
// longer than that.
bool FlipRows(uint8_t* pixels, int32_t row_bytes, int32_t height);

class CursorCache {
 public:
  static constexpr int32_t kMaxWidth = 1600;

  // The tool's image, loaded on first use; null when it cannot be loaded
  // (tried again next time).
  std::shared_ptr<qor_course::_qor_plugin_course> GetCursor(int tool);
  // The file name of a tool's cursor; empty for tools without one.
  static std::string CursorFileName(int tool);
  // The folder of the cursor files (the host program's folder, then
  // "res/cursor/").
  static std::string CursorFolder();
  static void SetCursorFolderForTesting(const std::string& folder);

 private:
  static std::shared_ptr<qor_course::_qor_plugin_course> LoadCursorImage(int tool);
  std::map<int, std::shared_ptr<qor_course::_qor_plugin_course>> cursors_;
};

}  // namespace client
