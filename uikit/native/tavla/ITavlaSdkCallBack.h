#pragma once
// A listener of the whiteboard library's results (the whiteboard script
// objects). Called on the library's threads; a listener only posts.

#include <cstdint>

namespace client {

class ITavlaSdkCallBack {
 public:
  virtual ~ITavlaSdkCallBack() = default;
  virtual void OnSdkResponse(const char* event, const char* data, int code) = 0;
  virtual void OnGetEncodeH5(const char* first, const char* second) = 0;
  // type: a new text or an existing one; rect: left, top, right, bottom.
  virtual void OnFontTexturePosition(int type, const char* drawId, const char* text, const char* font, int size,
                                     unsigned color, const int32_t rect[4]) = 0;
  virtual void OnViewPort(int x, int y, int width, int height) = 0;
};

}  // namespace client
