/*
 * Builds marks from received messages, grows their points and frees what they own. A received
 * message is meant to pass ReceivedMarkFits first, which charges its coordinates to the frame's
 * budget; the constructor then copies the fields and hands the coordinates to appendPoints, which
 * applies the per-mark limit again.
 */
#include "GLDrawData.h"

#include "ImageTexture.h"
#include "PageInfo.h"
#include "rpc_interface.pb.h"
#include "utility/PrintLog.h"

namespace tavla {

void ColorRGBA::set(int r8, int g8, int b8, int a8) {
  r = static_cast<float>(r8 / 255.0);
  g = static_cast<float>(g8 / 255.0);
  b = static_cast<float>(b8 / 255.0);
  a = static_cast<float>(a8 / 255.0);
  // The casts to unsigned come before the shifts, so a red of 128 or more does not reach an int's
  // sign bit. 255, 0, 0, 255 packs to 0xFF0000FF.
  rgba = static_cast<uint32_t>(r8 & 0xff) << 24 | static_cast<uint32_t>(g8 & 0xff) << 16 |
         static_cast<uint32_t>(b8 & 0xff) << 8 | static_cast<uint32_t>(a8 & 0xff);
}

GLDrawData::GLDrawData(const DrawData& msg) {
  if (msg.has_drawid()) drawId = msg.drawid();
  if (msg.has_shapetype()) {
    if (msg.shapetype() == kShapeText) fontInfo = new GLFontInfo();
    shapeType = msg.shapetype();
  } else {
    shapeType = kShapePen;
  }
  if (msg.has_color()) color = msg.color();
  if (msg.has_linestyle()) lineStyle = msg.linestyle();
  if (msg.has_linesize()) lineSize = static_cast<int32_t>(msg.linesize());
  if (msg.has_isfinal()) isFinal = msg.isfinal() ? 1 : 0;
  if (msg.has_isfill()) isFill = msg.isfill() ? 1 : 0;
  // An absent undo flag counts as shown.
  isShow = msg.has_isundo() && msg.isundo() ? 0 : 1;
  if (msg.has_drawareawidth()) drawAreaWidth = static_cast<int16_t>(msg.drawareawidth());
  if (msg.has_drawareaheight()) drawAreaHeight = static_cast<int16_t>(msg.drawareaheight());
  if (fontInfo != nullptr) {
    if (msg.has_fonttext()) fontInfo->fontText = msg.fonttext();
    if (msg.has_fonttype()) fontInfo->fontType = msg.fonttype();
  }
  // The result is dropped: a message over the limit yields a mark without points.
  if (msg.coordinates_size() > 0) appendPoints(msg.coordinates().data(), msg.coordinates_size());
}

GLDrawData::~GLDrawData() {
  if (shapeType == kShapeText && fontInfo != nullptr)
    TAVLA_LOG(kLogDebug, "delete [%s] font object", drawId.c_str());
  // The texture id lives in the record, so it is released before the delete.
  if (fontInfo != nullptr) ReleaseTexture(fontInfo->textureId);
  delete fontInfo;
  fontInfo = nullptr;
  if (shapeType == kShapeImage && texture != nullptr) TAVLA_LOG(kLogDebug, "delete [%s] texture", drawId.c_str());
  if (texture != nullptr) ReleaseTexture(texture->m_textureId);
  delete texture;
  texture = nullptr;
  DeleteStrokeGeometry(geometry);
  geometry = nullptr;
}

bool ReceivedMarkFits(const DrawData& msg, size_t* frameLeft, const char* what) {
  const size_t count = static_cast<size_t>(msg.coordinates_size());
  if (count > kMaxStrokeCoordinates) {
    TAVLA_LOG(kLogError, "%s: drawId=%s with %zu coordinates is over %zu: refused", what, msg.drawid().c_str(), count,
              kMaxStrokeCoordinates);
    return false;
  }
  // A null frameLeft skips the frame budget. A refused mark costs nothing: with 100 left, 150 is
  // refused and a following 80 still fits, leaving 20.
  if (frameLeft != nullptr) {
    if (count > *frameLeft) {
      TAVLA_LOG(kLogError, "%s: drawId=%s with %zu coordinates is past the frame's %zu: refused", what,
                msg.drawid().c_str(), count, kMaxFrameCoordinates);
      return false;
    }
    *frameLeft -= count;
  }
  return true;
}

bool GLDrawData::appendPoints(const float* values, int count) {
  // Nothing to add counts as success. This also keeps a negative count from becoming huge in the
  // cast below.
  if (values == nullptr || count <= 0) return true;
  if (points.size() + static_cast<size_t>(count) > kMaxStrokeCoordinates) {
    TAVLA_LOG(kLogError, "drawId=%s holds %zu coordinates: %d more would pass %zu, refused", drawId.c_str(),
              points.size(), count, kMaxStrokeCoordinates);
    return false;
  }
  points.reserve(points.size() + static_cast<size_t>(count));
  points.insert(points.end(), values, values + count);
  return true;
}

std::string getDrawIdOwner(const std::string& drawId) {
  constexpr size_t kMaxOwner = 125;
  size_t pos = 0;
  int dashes = 0;
  for (; pos < drawId.size() && dashes < 4; ++pos)
    if (drawId[pos] == '-') ++dashes;
  // pos is now just past the fourth dash.
  if (dashes < 4) return std::string();
  const size_t last = drawId.rfind('-');
  // With exactly four dashes the last one sits at pos - 1, so there is no owner. For
  // "7-0-1-3-anna-99" pos is 8 and last is 12, giving "anna".
  if (last == std::string::npos || last < pos) return std::string();
  return drawId.substr(pos, std::min(last - pos, kMaxOwner));
}

}  // namespace tavla
