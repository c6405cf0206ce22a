#include "native/pages/V8MediaSDK.h"

#include <log4cplus/loggingmacros.h>

#include <cctype>
#include <memory>
#include <mutex>

#include "AppDoc.h"
#include "IVideoSdk.h"
#include "business/CBusiDataMgr.h"
#include "native/devices/HardCheckMgr.h"
#include "native/logging/ModuleLoggers.h"
#include "native/pages/V8DeviceManagers.h"
#include "native/script/V8ValueConvert.h"
#include "native/pages/V8VideoFrameObserver.h"
#include "native/media/CdnPushUrl.h"
#include "native/pulvar/CPulvarMgr.h"
#include "native/record/QorRecord.h"

namespace client {
namespace {

constexpr char kInteractive[] = "zud_interactive";
constexpr char kClassroom[] = "PULVARSDK_MODULE_CLASSROOM";
constexpr char kExecute[] = "V8MediaSDK::Execute";

const V8ObjectTraits kMedia{"V8MediaSDK",
                            logger_names::kV8MediaSDK,
                            "V8MediaSDKHandler",
                            logger_names::kV8MediaSDKHandler,
                            {"SetSdkType", "SetAppId", "SetVideoEncoderConfiguration", "JoinChannel", "LeaveChannel",
                             "SetClientRole", "GetClientRole", "SetupLocalVideo", "SetupRemoteVideo", "StartPreview",
                             "StopPreview", "EnableLocalVideo", "MuteLocalAudio", "MuteLocalVideo", "MuteRemoteAudio",
                             "MuteRemoteVideo", "SetLogFilter", "GetSDKVersion"},
                            {"onWarning", "onError", "onJoinChannelSuccess", "onRejoinChannelSuccess",
                             "onLeaveChannel", "onClientRoleChanged", "onUserJoined", "onUserOffline",
                             "onUserEnableLocalVideo", "onUserMuteVideo", "onAudioInputVolumeIndication",
                             "onUserMuteAudio", "onMediaDeviceChangedNtf", "onTestNetworkStateRsp",
                             "onUserResolution", "onNetworkQualityNtf"},
                            &V8MediaSDK::Registry(),
                            "Invalid attribute, must a function object",
                            "V8MediaSDK::OnProcessSDKMessage",
                            "  ",
                            true,
                            log4cplus::DEBUG_LOG_LEVEL,
                            "OnProcessSDKMessage context is nullptr. maybe has released",
                            false,
                            nullptr,
                            nullptr,
                            false,
                            nullptr,
                            " new ",
                            " delete ",
                            true};

bool IsUInt(const CefRefPtr<CefV8Value>& v) { return v && v->IsUInt(); }
bool IsString(const CefRefPtr<CefV8Value>& v) { return v && v->IsString(); }
bool IsObject(const CefRefPtr<CefV8Value>& v) { return v && v->IsObject(); }
bool IsNull(const CefRefPtr<CefV8Value>& v) { return v && v->IsNull(); }
// A flag: a boolean, or a uint where non-zero counts as true.
bool IsFlag(const CefRefPtr<CefV8Value>& v) { return v && (v->IsBool() || v->IsUInt()); }
bool FlagOf(const CefRefPtr<CefV8Value>& v) { return v->IsBool() ? v->GetBoolValue() : v->GetUIntValue() != 0; }

// A property that is there at all (undefined counts as left out).
CefRefPtr<CefV8Value> Property(const CefRefPtr<CefV8Value>& object, const char* name) {
  if (!object->HasValue(name)) return nullptr;
  CefRefPtr<CefV8Value> value = object->GetValue(name);
  return value && !value->IsUndefined() ? value : nullptr;
}

// Left out keeps the default; present but not an integer gives 0.
void ReadInt(const CefRefPtr<CefV8Value>& object, const char* name, int* field) {
  CefRefPtr<CefV8Value> value = Property(object, name);
  if (value) *field = value->IsInt() ? value->GetIntValue() : 0;
}

std::string CanvasId(const CefRefPtr<CefV8Value>& view) {
  CefRefPtr<CefV8Value> id = Property(view, "id");
  return id && id->IsString() ? std::string(id->GetStringValue()) : std::string();
}

}  // namespace

V8ObjectSet& V8MediaSDK::Registry() {
  static auto* registry = new V8ObjectSet;
  return *registry;
}

V8MediaSDK::V8MediaSDK(std::int64_t context_id) : V8ScriptObject(kMedia, nullptr, nullptr, context_id) {
  AddInstance(this);
}

// The frame leaves the registry and writes the destruction line.
V8MediaSDK::~V8MediaSDK() = default;

void V8MediaSDK::AddInstance(V8MediaSDK* object) { object->JoinRegistry(); }

void V8MediaSDK::RemoveInstance(V8MediaSDK* object) { Registry().Remove(object); }

void V8MediaSDK::BroadcastSDKMessage(CefRefPtr<CefProcessMessage> message) { Registry().Broadcast(message); }

unsigned int V8MediaSDK::TranscodingUid(const std::string& user_id) {
  size_t i = 0;
  while (i < user_id.size() && std::isspace(static_cast<unsigned char>(user_id[i]))) ++i;
  bool negative = false;
  if (i < user_id.size() && (user_id[i] == '+' || user_id[i] == '-')) negative = user_id[i++] == '-';
  std::uint32_t value = 0;  // unsigned: wraps instead of overflowing
  for (; i < user_id.size() && std::isdigit(static_cast<unsigned char>(user_id[i])); ++i) {
    value = value * 10u + static_cast<std::uint32_t>(user_id[i] - '0');
  }
  return negative ? 0u - value : value;
}

void V8MediaSDK::AddSubObjects(CefRefPtr<CefV8Value> object) {
  const auto id = static_cast<std::uint64_t>(context_id_);
  CefRefPtr<MicroManger> micro = new MicroManger(id);
  object->SetValue("microManager", micro->CreateV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<SpeakerManger> speaker = new SpeakerManger(id);
  object->SetValue("speakerManager", speaker->CreateV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<CameraManger> camera = new CameraManger(id);
  object->SetValue("cameraManager", camera->CreateV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<HardCheckMgr> check = new HardCheckMgr(context_id_);
  object->SetValue("hardCheck", check->GetV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
}

std::string V8MediaSDK::CallParams(const std::string& method, const CefV8ValueList& arguments) {
  if (method != "JoinChannel" || arguments.size() < 3) return V8ScriptObject::CallParams(method, arguments);
  return V8ScriptObject::CallParams(method, CefV8ValueList(arguments.begin(), arguments.begin() + 2));
}

vantor::IVideoSdk* V8MediaSDK::Video(const std::string& method) {
  vantor::IVideoSdk* video = vantor::IVideoSdk::GetIVideoSdk();
  if (!video) {
    LOG4CPLUS_ERROR(logger_, method << ": no video object for sdk type " << vantor::IVideoSdk::GetSdkType());
  }
  return video;
}

void V8MediaSDK::Transcode(bool enable) {
  vantor::IVideoSdk* video = Video("setLiveTranscoding");
  if (!video) return;
  const unsigned int uid = TranscodingUid(CBusiDataMgr::GetInstance()->GetUserId());
  const std::string background = AppDoc::GetInstance()->GetCdnPushBackground();
  LOG4CPLUS_DEBUG(logger_, "setLiveTranscoding " << uid << ", " << enable << ", " << background);
  video->setLiveTranscoding(uid, enable, background.c_str());
}

void V8MediaSDK::Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                      CefString& exception) {
  Dispatch(method, arguments, retval, exception);
  if (!exception.empty()) LOG4CPLUS_ERROR(logger_, exception);
}

void V8MediaSDK::Dispatch(const std::string& method, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                          CefString& exception) {
  pulvar::CPulvarMgr* pulvar = pulvar::CPulvarMgr::GetInstance();
  auto arg = [&](size_t i) -> CefRefPtr<CefV8Value> { return i < args.size() ? args[i] : nullptr; };
  auto present = [&](size_t i) { return i < args.size(); };
  auto answer = [&](bool value) { retval = CefV8Value::CreateBool(value); };

  if (method == "SetSdkType") {
    if (present(0) && !args[0]->IsInt()) {
      exception = "Invalid arguments; expecting a single integer";
      return;
    }
    answer(vantor::IVideoSdk::SetSdkType(present(0) ? args[0]->GetIntValue() : 0));
  } else if (method == "SetAppId") {
    if (args.size() != 1 || !IsString(args[0])) {
      exception = "Invalid arguments; expecting a string";
      return;
    }
    answer(vantor::IVideoSdk::SetAppId(args[0]->GetStringValue().c_str()));
  } else if (method == "SetVideoEncoderConfiguration") {
    if (args.size() != 1 || !IsObject(args[0])) {
      exception = "Invalid arguments; expecting a object";
      return;
    }
    vantor::VideoEncoderConfiguration config;
    const CefRefPtr<CefV8Value>& object = args[0];
    ReadInt(object, "bitrate", &config.bitrate);
    ReadInt(object, "degradationPreference", &config.degradationPreference);
    CefRefPtr<CefV8Value> dimensions = Property(object, "dimensions");
    if (dimensions && dimensions->IsObject()) {
      ReadInt(dimensions, "width", &config.width);
      ReadInt(dimensions, "height", &config.height);
    }
    ReadInt(object, "frameRate", &config.frameRate);
    ReadInt(object, "minBitrate", &config.minBitrate);
    ReadInt(object, "minFrameRate", &config.minFrameRate);
    ReadInt(object, "orientationMode", &config.orientationMode);
    vantor::IVideoSdk* video = Video(method);
    answer(video && video->SetVideoEncoderConfiguration(config));
    if (!video) return;
    AppDoc* doc = AppDoc::GetInstance();
    if (!doc->GetCdnPushUse()) return;
    Transcode(true);
    CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
    const int role = busi->GetRole();
    if (busi->GetClassStatus() == 2 && (role == 2 || role == 3)) {
      const std::string url = busi->GetPushUrl();
      LOG4CPLUS_DEBUG(logger_, "addPublishStreamUrl " << HidePushSecret(url));
      video->addPublishStreamUrl(url.c_str(), true);
    }
  } else if (method == "JoinChannel") {
    if (!IsString(arg(0))) {
      exception = "Invalid arguments; first param is string";
      return;
    }
    if (present(1) && !IsUInt(args[1])) {
      exception = "Invalid arguments; second param is uint";
      return;
    }
    if (present(2) && !IsString(args[2])) {
      exception = "Invalid arguments; third param is string";
      return;
    }
    const std::string channel = args[0]->GetStringValue();
    const unsigned int uid = present(1) ? args[1]->GetUIntValue() : 0;
    const std::string key = present(2) ? args[2]->GetStringValue() : std::string();
    vantor::IVideoSdk* video = Video(method);
    const bool ok = video && video->JoinChannel(channel.c_str(), uid, key.c_str());
    answer(ok);
    if (video) pulvar->PulvarLog(kInteractive, ok ? 3 : 1, method, __LINE__, ok ? 3020000 : 3020001, "call sdk");
  } else if (method == "LeaveChannel") {
    vantor::IVideoSdk* video = Video(method);
    const bool ok = video && video->LeaveChannel();
    answer(ok);
    if (video) pulvar->PulvarLog(kInteractive, ok ? 3 : 1, method, __LINE__, ok ? 3020002 : 3020003, "call sdk");
  } else if (method == "SetClientRole") {
    if (!IsUInt(arg(0))) {
      exception = "Invalid arguments; first param is uint";
      return;
    }
    const unsigned int role = args[0]->GetUIntValue();
    pulvar->PulvarLog(kInteractive, 3, method, __LINE__, 3020004, "{\"role\":" + std::to_string(role) + "}");
    if (present(1) && !IsString(args[1])) {
      exception = "Invalid arguments; second param is string";
      return;
    }
    const std::string text = present(1) ? args[1]->GetStringValue() : std::string();
    vantor::IVideoSdk* video = Video(method);
    answer(video && video->SetClientRole(static_cast<vantor::CLIENT_ROLE_TYPE>(role), text.c_str()));
  } else if (method == "GetClientRole") {
    vantor::IVideoSdk* video = Video(method);
    retval = CefV8Value::CreateInt(video ? static_cast<int>(video->GetClientRole()) : -1);
  } else if (method == "SetupLocalVideo") {
    SetupLocalVideo(args, exception);
  } else if (method == "SetupRemoteVideo") {
    SetupRemoteVideo(args, exception);
  } else if (method == "StartPreview" || method == "StopPreview") {
    vantor::IVideoSdk* video = Video(method);
    int result = -1;
    if (video) result = method == "StartPreview" ? video->StartPreview() : video->StopPreview();
    retval = CefV8Value::CreateInt(result);
  } else if (method == "EnableLocalVideo" || method == "MuteLocalAudio" || method == "MuteLocalVideo") {
    if (present(0) && !IsFlag(args[0])) {
      exception = "Invalid arguments; expecting a bool";
      return;
    }
    const bool on = present(0) ? FlagOf(args[0]) : true;
    vantor::IVideoSdk* video = Video(method);
    if (!video) {
      // The class recording's microphone follows the page's mute even
      // without a channel.
      if (method == "MuteLocalAudio") record::muteMicrophone(on);
      answer(false);
      return;
    }
    const bool reported = present(0);
    const char* on_off = on ? "on" : "off";
    bool ok = false;
    if (method == "EnableLocalVideo") {
      ok = video->EnableLocalVideo(on);
      if (reported && ok) {
        pulvar->PulvarLogEx(kClassroom, on ? "EVENT_CLASS_OPEN_LOCAL_VIDEO" : "EVENT_CLASS_CLOSE_LOCAL_VIDEO",
                            kExecute, __LINE__, on ? 6060520 : 6060521, "");
      }
      if (reported && AppDoc::GetInstance()->GetCdnPushUse()) Transcode(on);
    } else if (method == "MuteLocalAudio") {
      ok = video->MuteLocalAudio(on);
      // The class recording's microphone follows, whatever the channel
      // answered.
      record::muteMicrophone(on);
      if (reported) {
        pulvar->PulvarLog(kInteractive, 3, method, __LINE__, 3020006, on_off);
        if (ok) {
          pulvar->PulvarLogEx(kClassroom, on ? "EVENT_CLASS_CLOSE_LOCAL_AUDIO" : "EVENT_CLASS_OPEN_LOCAL_AUDIO",
                              kExecute, __LINE__, on ? 6060523 : 6060522, "");
        }
      }
    } else {
      if (reported) pulvar->PulvarLog(kInteractive, 3, method, __LINE__, 3020006, on_off);
      ok = video->MuteLocalVideo(on);
      if (reported && ok) {
        pulvar->PulvarLogEx(kClassroom, on ? "EVENT_CLASS_CLOSE_LOCAL_VIDEO" : "EVENT_CLASS_OPEN_LOCAL_VIDEO",
                            kExecute, __LINE__, on ? 6060521 : 6060520, "");
      }
    }
    answer(ok);
  } else if (method == "MuteRemoteAudio" || method == "MuteRemoteVideo") {
    if (!IsUInt(arg(0))) {
      exception = "Invalid arguments; first param is uint";
      return;
    }
    if (present(1) && !IsFlag(args[1])) {
      exception = "Invalid arguments; second param is bool";
      return;
    }
    const unsigned int uid = args[0]->GetUIntValue();
    const bool muted = present(1) ? FlagOf(args[1]) : true;
    vantor::IVideoSdk* video = Video(method);
    bool ok = false;
    if (video) ok = method == "MuteRemoteAudio" ? video->MuteRemoteAudio(uid, muted) : video->MuteRemoteVideo(uid, muted);
    answer(ok);
  } else if (method == "SetLogFilter") {
    if (!IsUInt(arg(0))) {
      exception = "Invalid arguments; first param is uint";
      return;
    }
    if (present(1) && !IsString(args[1])) {
      exception = "Invalid arguments; second param is string";
      return;
    }
    const std::string path = present(1) ? args[1]->GetStringValue() : std::string();
    vantor::IVideoSdk* video = Video(method);
    answer(video && video->SetLogFilter(args[0]->GetUIntValue(), path.c_str()));
  } else if (method == "GetSDKVersion") {
    vantor::IVideoSdk* video = Video(method);
    const char* version = video ? video->GetSDKVersion() : nullptr;
    retval = CefV8Value::CreateString(version ? version : "");
  }
}

void V8MediaSDK::SetupLocalVideo(const CefV8ValueList& args, CefString& exception) {
  if (args.empty() || !(IsObject(args[0]) || IsNull(args[0]))) {
    exception = "Invalid arguments; first param is canvas object";
    return;
  }
  std::shared_ptr<V8VideoFrameObserver> sink = V8VideoFrameObserver::Instance();
  CefRefPtr<CefV8Value> view;
  if (args[0]->IsObject()) {
    view = Property(args[0], "view");
    if (!view || !(view->IsNull() || view->IsObject())) {
      exception = "Invalid arguments; must has view property, need canvas object";
      return;
    }
  }
  if (!view || view->IsNull()) {
    if (sink) sink->RemoveVideoFrameInfo(0);
    return;
  }
  auto info = std::make_shared<V8VideoFrameObserver::V8VideoFrameInfo>();
  info->uid = 0;
  info->contextId = static_cast<std::uint64_t>(context_id_);
  info->canvasName = CanvasId(view);
  if (sink) sink->AddVideoFrameInfo(info);
}

void V8MediaSDK::SetupRemoteVideo(const CefV8ValueList& args, CefString& exception) {
  if (args.empty() || !IsObject(args[0])) {
    exception = "Invalid arguments; first param is canvas object";
    return;
  }
  CefRefPtr<CefV8Value> uid = Property(args[0], "uid");
  if (!IsUInt(uid)) {
    exception = "Invalid arguments; uid property must uint value";
    return;
  }
  CefRefPtr<CefV8Value> view = Property(args[0], "view");
  if (!view || !(view->IsNull() || view->IsObject())) {
    exception = "Invalid arguments; must has view property, need canvas object ";
    return;
  }
  const unsigned int user = uid->GetUIntValue();
  std::shared_ptr<V8VideoFrameObserver> sink = V8VideoFrameObserver::Instance();
  if (view->IsNull()) {
    if (sink) sink->RemoveVideoFrameInfo(user);
    return;
  }
  auto info = std::make_shared<V8VideoFrameObserver::V8VideoFrameInfo>();
  info->uid = user;
  info->contextId = static_cast<std::uint64_t>(context_id_);
  const std::string id = CanvasId(view);
  info->canvasName = id;
  LOG4CPLUS_DEBUG(logger_, "SetupRemoteVideo " << user << "(" << id << ")");
  if (vantor::IVideoSdk* video = Video("SetupRemoteVideo")) {
    vantor::VideoCanvas canvas;
    canvas.view = nullptr;
    canvas.mode = 1;
    canvas.uid = user;
    canvas.context = nullptr;
    video->SetupRemoteVideo(canvas);
  }
  if (sink) sink->AddVideoFrameInfo(info);
}

}  // namespace client
