#pragma once
// "qorMorvaPlayer": the page plays one media file or stream through a
// player of the kit and has its pictures drawn into a canvas of the page,
// with events for the player's states and a progress timestamp at most
// once a second.
//
// Threads: page calls and every touch of script values run on the renderer
// thread. The kit's callbacks run on its threads; they copy what they get
// and post it with a counted reference to the object, taken only while the
// object is alive, so no queued task outlives it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MorvaPlayer.h"
#include "cef/shared/renderer/v8_script_objects.h"

namespace client {

// One picture on its way to the renderer thread.
struct RgbFrameInfo {
  int32_t type = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t length = 0;
  std::vector<uint8_t> data;  // RGBA rows; empty unless type is 1
};

// Frees the bytes of the frame ArrayBuffers the engine lets go.
class PlayerArrayBufferReleaseCallback : public CefV8ArrayBufferReleaseCallback {
 public:
  void ReleaseBuffer(void* buffer) override;
  IMPLEMENT_REFCOUNTING(PlayerArrayBufferReleaseCallback);
};

class V8MorvaPlayer : public V8ScriptObject {
 public:
  static V8ObjectSet& Registry();
  explicit V8MorvaPlayer(std::int64_t context_id);
  ~V8MorvaPlayer() override;

  // The kit's callables; `user` is the page player.
  static void OnMorvaPlayerState(morva_media_kit::MorvaPlayerState state, int code, const char* text, void* user);
  static void OnMorvaPlayerFrame(morva_media_kit::MorvaVideoFrame& frame, void* user);

  // The script that draws the frame held as the canvas's "_arrayBuffer".
  static std::string DrawScript(const std::string& canvas, int width, int height);
  // The wall clock (milliseconds since 1970) of the timestamp events; null
  // restores the system clock.
  using WallClock = std::int64_t (*)();
  static void SetWallClockForTesting(WallClock clock);

  morva_media_kit::MorvaPlayer* player() const { return player_.get(); }

 protected:
  void Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
            CefString& exception) override;
  void OnForgetContext() override;

 private:
  using Handler = bool (V8MorvaPlayer::*)(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                                          CefRefPtr<CefV8Value>&, CefString&);
  bool OnInit(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&, CefString&);
  bool OnSetLoop(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
                 CefString&);
  bool OnUnsetLoop(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
                   CefString&);
  bool OnPlay(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&, CefString&);
  bool OnPause(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&, CefString&);
  bool OnResume(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
                CefString&);
  bool OnStop(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&, CefString&);
  bool OnGetCurrentPosition(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                            CefRefPtr<CefV8Value>&, CefString&);
  bool OnGetDuration(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
                     CefString&);
  bool OnSetProgress(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
                     CefString&);
  bool OnSetVideoSize(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
                      CefString&);
  bool OnStateChange(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
                     CefString&);
  bool OnTimestampChange(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
                         CefString&);
  // Sets the exception and logs it; true (the call stays handled).
  bool Fail(CefString& exception, const char* text);
  // "player is not inited" unless the player exists.
  bool NeedPlayer(CefString& exception);

  void DispatchPlayerState(int32_t state, int code, const std::string& text);
  void DispatchPlayerFrame(const std::shared_ptr<RgbFrameInfo>& frame);
  // A counted reference while the object is alive, else null.
  static CefRefPtr<V8MorvaPlayer> Hold(void* user);

  std::int64_t lastTimestampMs;
  std::unique_ptr<morva_media_kit::MorvaPlayer> player_;
  morva_media_kit::MorvaPlayerCallback callback_;
  CefRefPtr<CefV8Value> stateFunction_;
  CefRefPtr<CefV8Value> timestampFunction_;
  CefRefPtr<PlayerArrayBufferReleaseCallback> release_;
  std::string canvasName;
};

}  // namespace client
