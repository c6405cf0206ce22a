#include "native/pages/V8MorvaPlayer.h"

#include <json/value.h>
#include <json/writer.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "native/storage/LocalStorage.h"
#include "native/logging/ModuleLoggers.h"
#include "native/script/v8ContextIdScope.h"

namespace client {

namespace {

std::int64_t SystemWallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
std::atomic<V8MorvaPlayer::WallClock> g_wall{SystemWallMs};

constexpr char kArgString[] = "Invalid arguments; expecting a string";
constexpr char kArgUint[] = "Invalid arguments; expecting a uint";
constexpr char kArgTwoInts[] = "Invalid arguments; expecting two integer params";
constexpr char kArgFunction[] = "Invalid arguments; expecting a function";
constexpr char kAlreadyInited[] = "player is already inited";
constexpr char kNotInited[] = "player is not inited";

V8ObjectTraits MorvaTraits() {
  V8ObjectTraits traits{"V8MorvaPlayer",
                        logger_names::kV8MorvaPlayer,
                        "V8MorvaPlayerHandler",
                        logger_names::kV8MorvaPlayer,
                        {"init", "setLoop", "unsetLoop", "play", "pause", "resume", "stop",
                         "getCurrentPosition", "getDuration", "setProgress", "setVideoSize", "onStateChange",
                         "onTimestampChange"},
                        {},
                        &V8MorvaPlayer::Registry(),
                        "Invalid attribute, must a function",
                        "V8MorvaPlayer::OnProcessSDKMessage",
                        "  ",
                        true,
                        log4cplus::INFO_LOG_LEVEL,
                        "V8 Context is invalid",
                        false,
                        nullptr,
                        nullptr};
  // The object's own "Execute" line is the call's only one; its life shows
  // at INFO.
  traits.execute_line = false;
  traits.lifetime_level = log4cplus::INFO_LOG_LEVEL;
  return traits;
}
const V8ObjectTraits kMorva = MorvaTraits();

bool OneString(const CefV8ValueList& arguments) { return arguments.size() == 1 && arguments[0]->IsString(); }
bool OneFunction(const CefV8ValueList& arguments) { return arguments.size() == 1 && arguments[0]->IsFunction(); }

// Decimal digits with an optional sign and nothing else.
bool ParseDecimal(const std::string& text, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  *value = parsed;
  return true;
}

}  // namespace

void PlayerArrayBufferReleaseCallback::ReleaseBuffer(void* buffer) { std::free(buffer); }

V8ObjectSet& V8MorvaPlayer::Registry() {
  static auto* registry = new V8ObjectSet;
  return *registry;
}

V8MorvaPlayer::V8MorvaPlayer(std::int64_t context_id)
    : V8ScriptObject(kMorva, nullptr, nullptr, context_id),
      lastTimestampMs(g_wall.load()()),
      release_(new PlayerArrayBufferReleaseCallback) {}

V8MorvaPlayer::~V8MorvaPlayer() {
  if (player_) {
    player_->Stop();
    // Ends the kit's callbacks; those still arriving find the object gone.
    player_.reset();
    morva_media_kit::MorvaPlayer::Release();
  }
}

void V8MorvaPlayer::SetWallClockForTesting(WallClock clock) { g_wall = clock ? clock : SystemWallMs; }

std::string V8MorvaPlayer::DrawScript(const std::string& x, int width, int height) {
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  std::string script = "{";
  script += x + ".width=" + w + ";";
  script += x + ".height=" + h + ";";
  script += "var imagedata = new ImageData(new Uint8ClampedArray( new Uint8Array(" + x + "._arrayBuffer)), " + w +
            "," + h + ");";
  script += "createImageBitmap(imagedata).then(function(image){" + x + ".getContext(\"2d\").drawImage(image,0,0," +
            x + ".width," + x + ".height)    })";
  script += "};";
  return script;
}

void V8MorvaPlayer::Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                         CefString& exception) {
  // Page player calls are not timed.
  LeaveUntimed();
  std::string shown = arguments.empty() ? std::string() : params();
  // A stream address carries its signature in the query: logged without it.
  if (method == "play" && OneString(arguments)) {
    const std::string url = arguments[0]->GetStringValue();
    Json::Value list(Json::arrayValue);
    list.append(url.substr(0, url.find('?')));
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    shown = Json::writeString(writer, list);
  }
  LOG4CPLUS_INFO(logger_, "Execute " << method << "(" << shown << ")");
  static const std::map<std::string, Handler> handlers = {
      {"init", &V8MorvaPlayer::OnInit},
      {"setLoop", &V8MorvaPlayer::OnSetLoop},
      {"unsetLoop", &V8MorvaPlayer::OnUnsetLoop},
      {"play", &V8MorvaPlayer::OnPlay},
      {"pause", &V8MorvaPlayer::OnPause},
      {"resume", &V8MorvaPlayer::OnResume},
      {"stop", &V8MorvaPlayer::OnStop},
      {"getCurrentPosition", &V8MorvaPlayer::OnGetCurrentPosition},
      {"getDuration", &V8MorvaPlayer::OnGetDuration},
      {"setProgress", &V8MorvaPlayer::OnSetProgress},
      {"setVideoSize", &V8MorvaPlayer::OnSetVideoSize},
      {"onStateChange", &V8MorvaPlayer::OnStateChange},
      {"onTimestampChange", &V8MorvaPlayer::OnTimestampChange},
  };
  auto it = handlers.find(method);
  if (it == handlers.end()) {
    exception = method + " method not support";
    LOG4CPLUS_INFO(logger_, method << " method not support");
    return;
  }
  (this->*(it->second))(method, nullptr, arguments, retval, exception);
}

void V8MorvaPlayer::OnForgetContext() {
  stateFunction_ = nullptr;
  timestampFunction_ = nullptr;
}

bool V8MorvaPlayer::Fail(CefString& exception, const char* text) {
  exception = text;
  LOG4CPLUS_ERROR(logger_, text);
  return true;
}

bool V8MorvaPlayer::NeedPlayer(CefString& exception) {
  if (player_) return true;
  Fail(exception, kNotInited);
  return false;
}

bool V8MorvaPlayer::OnInit(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                           CefRefPtr<CefV8Value>& retval, CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "init morva player");
  if (!OneString(arguments)) return Fail(exception, kArgString);
  if (player_) return Fail(exception, kAlreadyInited);
  player_ = std::make_unique<morva_media_kit::MorvaPlayer>(nullptr);
  if (!player_) {
    retval = CefV8Value::CreateInt(-1);
    return true;
  }
  callback_ = morva_media_kit::MorvaPlayerCallback();
  callback_.videoFrameCallback = OnMorvaPlayerFrame;
  callback_.stateCallback = OnMorvaPlayerState;
  callback_.userData = this;
  canvasName = arguments[0]->GetStringValue();
  player_->SetPlayerCallback(&callback_);
  morva_media_kit::MorvaPlayer::SetPlayoutDevice(ReadLocalStorageFile("SpeakerDId").c_str());
  // A missing or malformed volume leaves the output's volume as it is.
  long volume = 0;
  if (ParseDecimal(ReadLocalStorageFile("SpeakerVolume"), &volume)) {
    morva_media_kit::MorvaPlayer::SetPlayoutVolume(static_cast<uint32_t>(volume));
  }
  retval = CefV8Value::CreateInt(0);
  return true;
}

bool V8MorvaPlayer::OnSetLoop(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                              CefRefPtr<CefV8Value>& retval, CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "set morva player loop");
  if (!NeedPlayer(exception)) return true;
  retval = CefV8Value::CreateInt(player_->SetLoop(true));
  return true;
}

bool V8MorvaPlayer::OnUnsetLoop(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                                CefRefPtr<CefV8Value>& retval, CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "unset morva player loop");
  if (!NeedPlayer(exception)) return true;
  retval = CefV8Value::CreateInt(player_->SetLoop(false));
  return true;
}

bool V8MorvaPlayer::OnPlay(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                           CefRefPtr<CefV8Value>& retval, CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "play player");
  if (!OneString(arguments)) return Fail(exception, kArgString);
  if (!NeedPlayer(exception)) return true;
  const std::string url = arguments[0]->GetStringValue();
  player_->Start(url.c_str(), 0, false);
  retval = CefV8Value::CreateInt(0);
  return true;
}

bool V8MorvaPlayer::OnPause(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                            CefRefPtr<CefV8Value>& retval, CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "pause player");
  if (!NeedPlayer(exception)) return true;
  retval = CefV8Value::CreateInt(player_->Pause());
  return true;
}

bool V8MorvaPlayer::OnResume(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                             CefRefPtr<CefV8Value>& retval, CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "resume player");
  if (!NeedPlayer(exception)) return true;
  retval = CefV8Value::CreateInt(player_->Resume());
  return true;
}

bool V8MorvaPlayer::OnStop(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                           CefRefPtr<CefV8Value>& retval, CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "stop player");
  if (!NeedPlayer(exception)) return true;
  retval = CefV8Value::CreateInt(player_->Stop());
  return true;
}

bool V8MorvaPlayer::OnGetCurrentPosition(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                                         CefRefPtr<CefV8Value>& retval, CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "get player current position");
  if (!NeedPlayer(exception)) return true;
  retval = CefV8Value::CreateInt(static_cast<int32_t>(player_->Position()));
  return true;
}

bool V8MorvaPlayer::OnGetDuration(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                                  CefRefPtr<CefV8Value>& retval, CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "get player duration");
  if (!NeedPlayer(exception)) return true;
  retval = CefV8Value::CreateInt(static_cast<int32_t>(player_->Duration()));
  return true;
}

bool V8MorvaPlayer::OnSetProgress(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                                  CefRefPtr<CefV8Value>& retval, CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "get player progress");
  if (arguments.size() != 1 || !arguments[0]->IsUInt()) return Fail(exception, kArgUint);
  if (!NeedPlayer(exception)) return true;
  retval = CefV8Value::CreateInt(player_->Seek(static_cast<int64_t>(arguments[0]->GetIntValue())));
  return true;
}

bool V8MorvaPlayer::OnSetVideoSize(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                                   CefRefPtr<CefV8Value>& retval, CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "set player size");
  if (arguments.size() != 2 || !arguments[0]->IsInt() || !arguments[1]->IsInt()) {
    return Fail(exception, kArgTwoInts);
  }
  if (!NeedPlayer(exception)) return true;
  retval = CefV8Value::CreateInt(player_->SetVideoSize(arguments[0]->GetIntValue(), arguments[1]->GetIntValue()));
  return true;
}

bool V8MorvaPlayer::OnStateChange(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                                  CefRefPtr<CefV8Value>&, CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "set callback for player state change");
  if (!OneFunction(arguments)) return Fail(exception, kArgFunction);
  if (!NeedPlayer(exception)) return true;
  stateFunction_ = arguments[0];
  return true;
}

bool V8MorvaPlayer::OnTimestampChange(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                                      CefRefPtr<CefV8Value>&, CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "set callback for player timestamp change");
  if (!OneFunction(arguments)) return Fail(exception, kArgFunction);
  if (!NeedPlayer(exception)) return true;
  timestampFunction_ = arguments[0];
  return true;
}

CefRefPtr<V8MorvaPlayer> V8MorvaPlayer::Hold(void* user) {
  auto* self = static_cast<V8MorvaPlayer*>(user);
  if (!self || !self->AddRefIfAlive()) return nullptr;
  CefRefPtr<V8MorvaPlayer> held(self);
  self->Release();
  return held;
}

void V8MorvaPlayer::OnMorvaPlayerState(morva_media_kit::MorvaPlayerState state, int code, const char* text,
                                       void* user) {
  CefRefPtr<V8MorvaPlayer> self = Hold(user);
  if (!self) return;
  const std::string copy = text ? text : "";
  const int32_t number = state;
  CefPostTask(TID_RENDERER,
              qor::cef::MakeTask([self, number, code, copy] { self->DispatchPlayerState(number, code, copy); }));
}

void V8MorvaPlayer::OnMorvaPlayerFrame(morva_media_kit::MorvaVideoFrame& frame, void* user) {
  CefRefPtr<V8MorvaPlayer> self = Hold(user);
  if (!self) return;
  auto info = std::make_shared<RgbFrameInfo>();
  info->type = frame.type;
  info->width = frame.width;
  info->height = frame.height;
  info->length = frame.size;
  if (frame.type == 1) {
    if (frame.data && frame.size > 0) info->data.assign(frame.data, frame.data + frame.size);
  } else {
    LOG4CPLUS_ERROR(self->logger_, "frame type is not rgb");
  }
  CefPostTask(TID_RENDERER, qor::cef::MakeTask([self, info] { self->DispatchPlayerFrame(info); }));
}

void V8MorvaPlayer::DispatchPlayerState(int32_t state, int code, const std::string& text) {
  v8ContextIdScope scope(context_id_);
  if (!scope.IsValid()) {
    LOG4CPLUS_INFO(logger_, "V8 Context is invalid");
    return;
  }
  if (!stateFunction_) return;
  CefRefPtr<CefV8Value> function = stateFunction_;  // the page may replace it meanwhile
  function->ExecuteFunction(nullptr, {CefV8Value::CreateInt(state), CefV8Value::CreateInt(code),
                                      CefV8Value::CreateString(text)});
}

void V8MorvaPlayer::DispatchPlayerFrame(const std::shared_ptr<RgbFrameInfo>& frame) {
  v8ContextIdScope scope(context_id_);
  if (!scope.IsValid()) {
    LOG4CPLUS_INFO(logger_, "V8 Context is invalid");
    return;
  }
  CefRefPtr<CefV8Context> context = scope.context();
  CefRefPtr<CefV8Value> canvas = context->GetGlobal()->GetValue(canvasName);
  if (!canvas || !canvas->IsValid() || !canvas->IsObject()) return;
  // The engine owns the copy from here and frees it through the callback.
  const size_t bytes = frame->data.size();
  void* pixels = std::malloc(bytes ? bytes : 1);
  if (!pixels) return;
  if (bytes) std::memcpy(pixels, frame->data.data(), bytes);
  CefRefPtr<CefV8Value> buffer = CefV8Value::CreateArrayBuffer(pixels, bytes, release_.get());
  if (!buffer) {
    std::free(pixels);
    return;
  }
  canvas->SetValue("_arrayBuffer", buffer, V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  if (!context->Eval(DrawScript(canvasName, frame->width, frame->height), "", 0, result, exception)) {
    LOG4CPLUS_ERROR(logger_, "draw frame failed: " << (exception ? std::string(exception->GetMessage()) : ""));
  }
  if (!timestampFunction_) return;
  const std::int64_t now = g_wall.load()();
  if (now - lastTimestampMs <= 1000) return;
  lastTimestampMs = now;
  CefRefPtr<CefV8Value> function = timestampFunction_;
  function->ExecuteFunction(nullptr, {CefV8Value::CreateInt(static_cast<int32_t>(player_ ? player_->Position() : 0)),
                                      CefV8Value::CreateInt(static_cast<int32_t>(player_ ? player_->Duration() : 0)),
                                      CefV8Value::CreateString(std::to_string(now))});
}

}  // namespace client
