// One page of a document: its marks in draw order and the placement of its
// page image on the surface. No lock of its own: callers hold the manager
// lock (DrawManager::lock) except for initViewPort, which takes it itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavla {

class DrawContext;
class GLDrawData;

// Page image file status.
enum PageFileStatus : int32_t {
  kPageFileSuccess = 0,
  kPageFileFailed = 1,
  kPageFileUndownload = 2,
  kPageFileLoading = 3,
  kPageFileException = 4,
  kPageFileNoItem = 5,  // the downloaded file was not a readable image
};

// Logs the status by name at its level.
void GetFilesStatusError(int status);

// Seam for the renderer: deletes a GL texture on the thread that owns the
// context. Until a renderer installs one, page textures are just forgotten.
using TextureReleaser = void (*)(uint32_t textureId);
void SetTextureReleaser(TextureReleaser releaser);
// Hands a texture name to the installed releaser; nothing without one.
void ReleaseTexture(int32_t textureId);

class PageInfo {
 public:
  explicit PageInfo(int32_t pageIndex);
  ~PageInfo();
  PageInfo(const PageInfo&) = delete;
  PageInfo& operator=(const PageInfo&) = delete;

  // Takes ownership of `data` (kept or deleted); always 1.
  int append(GLDrawData* data, bool isLocal);
  int move(const std::string& drawId, float toX, float toY);
  int move(const std::string& drawId, float fromX, float fromY, float toX, float toY);
  int moveSelectDrawData(GLDrawData* moving, bool keep);
  int hideDrawData(const std::string& drawId);
  void hideDrawDataByValue(std::string drawId) { hideDrawData(drawId); }
  int showDrawData(const std::string& drawId);
  void setDataUndo(std::string& drawId, bool anyUser);
  int setDataRedo(std::string& drawId);
  void makeDrawId(std::string& drawId, const std::string& userId, const DrawContext* context, int32_t docId);
  void clearDrawDatas();
  void pageDestroy();

  void setTextureInfo(int32_t imgWidth, int32_t imgHeight, float texScaleX, float texScaleY);
  void getTextureInfo(int32_t& imgWidth, int32_t& imgHeight, float& texScaleX, float& texScaleY) const;
  void setDocViewPort(int32_t x, int32_t y, int32_t width, int32_t height, bool resetScale);
  void getViewPort(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
  // mode 0: first placement; 1: after a resize, keeping the scroll position.
  void initViewPort(int mode);

  void setFileStatus(int32_t status) { m_fileStatus = status; }
  int32_t getFileStatus() const { return m_fileStatus; }
  void setTextureId(int32_t id) { textureId = id; }
  int32_t getTextureId() const { return textureId; }
  void setLoadErrorCount(int32_t count) { loadErrorCount = count; }
  int32_t incLoadErrorCount() { return ++loadErrorCount; }

  // Mark at a position, or null; the index of a drawId, or -1.
  GLDrawData* findDrawData(const std::string& drawId) const;

  int32_t vpWidth = 0, vpHeight = 0, vpX = 0, vpY = 0;
  int32_t imgWidth = 0, imgHeight = 0;
  float texScaleX = 0.0f, texScaleY = 0.0f;
  float scaleX = 0.0f, scaleY = 0.0f;
  int32_t pageIndex;
  int32_t drawCount = 0;
  int32_t textureId = 0;
  int32_t m_fileStatus = kPageFileUndownload;
  int32_t waitLocalImage = 1;
  int32_t loadErrorCount = 0;
  uint8_t bCanRedo = 0;
  int16_t redoIndex = 0;
  std::map<std::string, int32_t> drawIndex;  // drawId -> position of its newest copy
  std::vector<GLDrawData*> drawDatas;        // owned; draw order; entries may be null
};

}  // namespace tavla
