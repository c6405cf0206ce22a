// One mark on a page (stroke, shape, text, image, laser pointer) and the small
// records it owns. Marks are held by their PageInfo; callers hold the
// manager lock while they touch one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DrawData;

namespace tavla {

struct ImageTexture;
struct StrokeGeometry;

// Frees a mark's kept geometry; its GL buffer goes on the render thread.
void DeleteStrokeGeometry(StrokeGeometry* geometry);

enum ShapeType : int32_t {
  kShapeNone = 0,
  kShapePen = 1,
  kShapeLine = 2,
  kShapeRect = 3,
  kShapeTriangle = 4,
  kShapeCircle = 5,
  kShapeEllipse = 6,
  kShapeDashLine = 7,
  kShapeArrow = 8,
  kShapeBlockArrow = 9,
  kShapeLineArrow = 10,
  kShapeText = 11,
  kShapeLaser = 12,
  kShapeImage = 13,
};

// Coordinates one mark may hold: 8,192 points, a minute of a pen held down
// at the pointer's rate (a drawn wide stroke's geometry takes kilobytes a
// point). A received mark with more is refused whole, and an append that
// would pass it is refused (the mark keeps what it had), so a peer cannot
// make one mark whose geometry fills the memory.
constexpr size_t kMaxStrokeCoordinates = 16384;
// Coordinates the marks of one received frame may bring in all (a room's
// whole catch-up of a long class is a small part of it); the marks beyond
// are refused.
constexpr size_t kMaxFrameCoordinates = size_t{1} << 20;

// Document ids 0..1000 are whiteboards; 0 is each room's default board.
constexpr int32_t kMaxWhiteBoardDocId = 1000;
inline bool IsWhiteBoardDocId(int32_t docId) { return docId >= 0 && docId <= kMaxWhiteBoardDocId; }

// Colour of the drawing context: channels as 0..1 floats and the packed word
// R<<24 | G<<16 | B<<8 | A.
struct ColorRGBA {
  ColorRGBA() = default;
  void set(int r8, int g8, int b8, int a8);

  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;
  uint32_t rgba = 0xFFFFFFFFu;
};

// Text attachment of a text mark.
struct GLFontInfo {
  std::string fontText;
  std::string fontType;
  int32_t isChanged = 0;  // 1: the renderer rebuilds the text texture
  int32_t textureId = -1;
  float textureWidth = 0.0f;
  float textureHeight = 0.0f;
  std::string fontPath;
};

// Whether a received mark keeps within kMaxStrokeCoordinates and within
// what its frame has left (`*frameLeft`, taken from when it does); a mark
// that does not is logged, naming `what`, and must not be made.
bool ReceivedMarkFits(const DrawData& msg, size_t* frameLeft, const char* what);

class GLDrawData {
 public:
  GLDrawData() = default;
  // Takes only the fields present in `msg`; a text shape gets a GLFontInfo.
  explicit GLDrawData(const DrawData& msg);
  ~GLDrawData();
  GLDrawData(const GLDrawData&) = delete;
  GLDrawData& operator=(const GLDrawData&) = delete;

  // False, with nothing appended, when the mark would pass
  // kMaxStrokeCoordinates.
  bool appendPoints(const float* values, int count);
  // Drawn only while shown and not undone.
  bool isVisible() const { return isShow == 1 && undoMark == 0; }

  std::string drawId;
  int32_t shapeType = kShapePen;
  int32_t color = 255;
  int32_t lineStyle = 1;
  int32_t lineSize = 1;
  uint8_t isFinal = 0;
  uint8_t isShow = 1;
  uint8_t isSynced = 0;
  uint8_t undoMark = 0;
  uint8_t isFill = 0;
  int32_t resendState = 0;
  int16_t drawAreaWidth = 0;
  int16_t drawAreaHeight = 0;
  GLFontInfo* fontInfo = nullptr;  // owned; text marks only
  ImageTexture* texture = nullptr; // owned; image marks only
  std::vector<float> points;       // x, y pairs in page coordinates
  StrokeGeometry* geometry = nullptr;  // owned; the renderer's triangles of the mark
};

// The user id inside a drawId "room-doc-page-count-user-seconds": the text
// between the fourth '-' and the last one (user ids may hold '-'); empty when
// the id has fewer than four '-' or nothing in between.
std::string getDrawIdOwner(const std::string& drawId);

}  // namespace tavla
