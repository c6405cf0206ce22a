// The media tests' part of the renderer module: a "qormedia" object in
// every script context of WebKit's web processes.
//
//   qormedia.record()          the media object's video object records its
//                              calls and answers true (0 for numbers);
//                              qormedia.calls() lists them, qormedia.clear()
//                              forgets them
//   qormedia.refuse(name)      that operation answers false from now on
//   qormedia.none()            no recorder: the type's own video object
//   qormedia.busi(user, status, role, pushUrl)
//                              the business data the CDN steps read
//   qormedia.config(folder)    a configuration read from folder/config.xml
//                              takes the process's place ("": the one of
//                              the start again)
//   qormedia.raise(name, [args])
//                              an event message broadcast to every media
//                              object from a thread of its own (ints,
//                              texts, doubles, bools, null)
//   qormedia.raiseHere(name)   the same broadcast on the renderer thread
//   browser message "qormedia.dropFrame" [frame name, event]: the event
//                              ("late") to every media object from a thread,
//                              and the frame removed before it is delivered
//   qormedia.observe(slot, [args])
//                              that slot of the video event observer called
//                              from a thread of its own ("volume": pairs of
//                              uid, volume, total 255; "device": the
//                              device-change function; "testNetwork": the
//                              network-test function); qormedia.joined() is
//                              the channel-joined flag; qormedia.freshNetwork()
//                              empties the quality averager
//   qormedia.endpoint(id, state)
//                              an audio endpoint's state change from the
//                              audio service's thread
//   qormedia.machine(mhz, memoryFree, diskFree)
//                              the machine check's measurements (GiB; mhz
//                              0: the machine's own)
//   qormedia.system(cpu, adapters, ip)
//                              the device texts' sources: the processor
//                              brand, adapters as [Ethernet, [bytes]] and
//                              the host-name lookup's address ("": it
//                              fails); no arguments: the machine's own
//   qormedia.frame(uid, rgb)   an 8 x 8 picture of one colour handed to the
//                              frame sink from a thread of its own (uid 0:
//                              the local capture)

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AppDoc.h"
#include "IVideoSdk.h"
#include "business/CBusiDataMgr.h"
#include "cef/cef_process_message.h"
#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "hook_object.h"
#include "native/pages/V8MediaSDK.h"
#include "native/devices/NetStateListener.h"
#include "native/pages/V8VideoEventObserver.h"
#include "native/pages/V8VideoFrameObserver.h"

namespace qortest {
void ChooseVideoBackEnd();
// hard_check_hooks.cpp
void EndpointChanged(const std::string& id, unsigned state);
void ProbeMachine(int mhz, float memory_free, float disk_free);
void SystemTexts(bool fake, const std::string& cpu,
                 const std::vector<std::pair<bool, std::vector<unsigned char>>>& adapters, const std::string& ip);
}  // namespace qortest

namespace {

using client::ClientAppRenderer;

std::string Text(const char* text) { return text ? text : "null"; }
std::string Pointer(const void* p) { return p ? "ptr" : "null"; }

class RecordingVideo : public vantor::IVideoSdk {
 public:
  void Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
    refused_.clear();
  }
  void Refuse(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    refused_.insert(name);
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }

  bool SetVideoEncoderConfiguration(const vantor::VideoEncoderConfiguration& c) override {
    return Note("SetVideoEncoderConfiguration", Join({c.width, c.height, c.frameRate, c.minFrameRate, c.bitrate,
                                                      c.minBitrate, c.orientationMode, c.degradationPreference}));
  }
  bool JoinChannel(const char* channel, unsigned int uid, const char* key) override {
    return Note("JoinChannel", Text(channel) + "," + std::to_string(uid) + "," + Text(key));
  }
  bool LeaveChannel() override { return Note("LeaveChannel", ""); }
  bool SetClientRole(vantor::CLIENT_ROLE_TYPE role, const char* key) override {
    return Note("SetClientRole", std::to_string(role) + "," + Text(key));
  }
  vantor::CLIENT_ROLE_TYPE GetClientRole() override {
    Note("GetClientRole", "");
    return vantor::CLIENT_ROLE_AUDIENCE;
  }
  int SetupLocalVideo(const vantor::VideoCanvas& c) override { return Number("SetupLocalVideo", Canvas(c)); }
  int SetupRemoteVideo(const vantor::VideoCanvas& c) override { return Number("SetupRemoteVideo", Canvas(c)); }
  int registerVideoFrameObserver(vantor::IVideoFrameObserver* o) override {
    return Number("registerVideoFrameObserver", Pointer(o));
  }
  int StartPreview() override { return Number("StartPreview", ""); }
  int StopPreview() override { return Number("StopPreview", ""); }
  bool EnableLocalVideo(bool enable) override { return Note("EnableLocalVideo", Bool(enable)); }
  bool MuteLocalAudio(bool mute) override { return Note("MuteLocalAudio", Bool(mute)); }
  bool MuteLocalVideo(bool mute) override { return Note("MuteLocalVideo", Bool(mute)); }
  bool MuteRemoteAudio(unsigned int uid, bool mute) override {
    return Note("MuteRemoteAudio", std::to_string(uid) + "," + Bool(mute));
  }
  bool MuteRemoteVideo(unsigned int uid, bool mute) override {
    return Note("MuteRemoteVideo", std::to_string(uid) + "," + Bool(mute));
  }
  int SetUrl(unsigned int uid, int first, int second) override {
    return Number("SetUrl", Join({static_cast<int>(uid), first, second}));
  }
  int SetEnableSyncTimeStamp(bool enable) override { return Number("SetEnableSyncTimeStamp", Bool(enable)); }
  void onMorvaRtmpVideoFrame(morva_media_kit::MorvaVideoFrame&, void*) override {}
  int addPublishStreamUrl(const char* url, bool transcoding) override {
    return Number("addPublishStreamUrl", Text(url) + "," + Bool(transcoding));
  }
  int setLiveTranscoding(unsigned int uid, bool enable, const char* background) override {
    return Number("setLiveTranscoding", std::to_string(uid) + "," + Bool(enable) + "," + Text(background));
  }
  void Initialize(vantor::IVideoSdkEventHandler* handler) override { Note("Initialize", Pointer(handler)); }

 private:
  static std::string Bool(bool b) { return b ? "true" : "false"; }
  static std::string Join(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
  }
  static std::string Canvas(const vantor::VideoCanvas& c) {
    return Pointer(c.view) + "," + std::to_string(c.mode) + "," + std::to_string(c.uid) + "," + Pointer(c.context);
  }
  // The log line shows when the call came, never its arguments (a key).
  bool Note(const std::string& name, const std::string& args) {
    LOG4CPLUS_DEBUG(log4cplus::Logger::getInstance("MediaRecorder"), "video " << name);
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(name + "(" + args + ")");
    return refused_.count(name) == 0;
  }
  int Number(const std::string& name, const std::string& args) { return Note(name, args) ? 0 : -1; }

  std::mutex lock_;
  std::vector<std::string> calls_;
  std::set<std::string> refused_;
};

RecordingVideo* Recorder() {
  static auto* recorder = new RecordingVideo;  // lives as long as the web process
  return recorder;
}

CefRefPtr<CefProcessMessage> MessageOf(const std::string& name, CefRefPtr<CefV8Value> values) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  const int n = values && values->IsArray() ? values->GetArrayLength() : 0;
  for (int i = 0; i < n; ++i) {
    CefRefPtr<CefV8Value> v = values->GetValue(i);
    if (v->IsBool()) {
      list->SetBool(i, v->GetBoolValue());
    } else if (v->IsInt()) {
      list->SetInt(i, v->GetIntValue());
    } else if (v->IsDouble()) {
      list->SetDouble(i, v->GetDoubleValue());
    } else if (v->IsString()) {
      list->SetString(i, v->GetStringValue());
    } else {
      list->SetNull(i);
    }
  }
  return message;
}

class MediaHooks : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    auto text = [&](size_t i) {
      return i < args.size() && args[i]->IsString() ? args[i]->GetStringValue() : std::string();
    };
    auto number = [&](size_t i) { return i < args.size() ? args[i]->GetIntValue() : 0; };
    if (name == "record") {
      Recorder()->Reset();
      vantor::IVideoSdk::SetIVideoSdkForTesting(Recorder());
    } else if (name == "refuse") {
      Recorder()->Refuse(text(0));
    } else if (name == "none") {
      vantor::IVideoSdk::SetIVideoSdkForTesting(nullptr);
    } else if (name == "clear") {
      Recorder()->Clear();
    } else if (name == "calls") {
      const std::vector<std::string> calls = Recorder()->Calls();
      retval = CefV8Value::CreateArray(static_cast<int>(calls.size()));
      for (size_t i = 0; i < calls.size(); ++i) retval->SetValue(static_cast<int>(i), CefV8Value::CreateString(calls[i]));
    } else if (name == "busi") {
      client::CBusiDataMgr* busi = client::CBusiDataMgr::GetInstance();
      busi->SetUserId(text(0));
      busi->SetClassStatus(number(1));
      busi->SetRole(number(2));
      busi->SetPushUrl(text(3));
    } else if (name == "config") {
      if (text(0).empty()) {
        qortest::ChooseVideoBackEnd();
      } else {
        new client::AppDocIml(text(0));  // registers itself; lives as long as the process
      }
    } else if (name == "raise" || name == "raiseHere") {
      CefRefPtr<CefProcessMessage> message = MessageOf(text(0), args.size() > 1 ? args[1] : nullptr);
      if (name == "raiseHere") {
        client::V8MediaSDK::BroadcastSDKMessage(message);
      } else {
        std::thread([message] { client::V8MediaSDK::BroadcastSDKMessage(message); }).join();
      }
    } else if (name == "observe") {
      const std::string slot = text(0);
      CefRefPtr<CefV8Value> values = args.size() > 1 ? args[1] : nullptr;
      auto at = [&](int i) { return values && values->IsArray() ? values->GetValue(i) : nullptr; };
      auto num = [&](int i) { return at(i) && at(i)->IsDouble() ? at(i)->GetDoubleValue() : 0.0; };
      auto str = [&](int i) {
        return at(i) && at(i)->IsString() ? std::make_unique<std::string>(at(i)->GetStringValue())
                                          : nullptr;
      };
      auto u = [&](int i) { return static_cast<unsigned>(static_cast<long long>(num(i))); };
      auto n = [&](int i) { return static_cast<int>(num(i)); };
      auto flag = [&](int i) { return at(i) && at(i)->IsBool() && at(i)->GetBoolValue(); };
      std::shared_ptr<std::string> s0 = str(0), s1 = str(1);
      const int count = values && values->IsArray() ? values->GetArrayLength() : 0;
      std::vector<vantor::AudioVolumeInfo> volumes;
      for (int i = 0; slot == "volume" && i + 1 < count; i += 2) volumes.push_back({u(i), u(i + 1)});
      vantor::RtcStats_ stats;
      const unsigned a0 = u(0), a1 = u(1);
      const int i0 = n(0), i1 = n(1), i2 = n(2), i3 = n(3);
      const bool f1 = flag(1);
      std::thread([&] {
        auto observer = client::V8VideoEventObserver::Instance();
        if (!observer) return;
        if (slot == "onWarning") observer->onWarning(i0, s1 ? s1->c_str() : nullptr);
        if (slot == "onError") observer->onError(i0, s1 ? s1->c_str() : nullptr);
        if (slot == "onJoinChannelSuccess") observer->onJoinChannelSuccess(s0 ? s0->c_str() : nullptr, a1, i2);
        if (slot == "onRejoinChannelSuccess") observer->onRejoinChannelSuccess(s0 ? s0->c_str() : nullptr, a1, i2);
        if (slot == "onLeaveChannel") observer->onLeaveChannel(stats);
        if (slot == "onClientRoleChanged") {
          observer->onClientRoleChanged(static_cast<vantor::CLIENT_ROLE_TYPE>(i0),
                                        static_cast<vantor::CLIENT_ROLE_TYPE>(i1));
        }
        if (slot == "onClientRoleChange") observer->onClientRoleChange(i0, i1);
        if (slot == "onUserJoined") observer->onUserJoined(a0, i1, i2);
        if (slot == "onUserOffline") observer->onUserOffline(a0, static_cast<vantor::USER_OFFLINE_REASON_TYPE_>(i1));
        if (slot == "onUserEnableLocalVideo") observer->onUserEnableLocalVideo(a0, f1);
        if (slot == "onUserMuteVideo") observer->onUserMuteVideo(a0, f1);
        if (slot == "onUserMuteAudio") observer->onUserMuteAudio(a0, f1);
        if (slot == "volume") {
          observer->onAudioInputVolumeIndication(volumes.empty() ? nullptr : volumes.data(),
                                                 static_cast<unsigned>(volumes.size()), 255);
        }
        if (slot == "onNetworkQuality") observer->onNetworkQuality(i0);
        if (slot == "onLastmileProbeResult") observer->onLastmileProbeResult(i0, i1, i2, i3);
        if (slot == "device") {
          const std::string id = s0 ? *s0 : std::string();
          const std::wstring wide(id.begin(), id.end());
          client::sonMediaDeviceChangedNtf(wide.c_str(), i1, i2);
        }
        if (slot == "testNetwork") client::onTestNetworkCb(s0 ? s0->c_str() : nullptr);
      }).join();
    } else if (name == "endpoint") {
      qortest::EndpointChanged(text(0), static_cast<unsigned>(number(1)));
    } else if (name == "machine") {
      auto real = [&](size_t i) { return i < args.size() ? static_cast<float>(args[i]->GetDoubleValue()) : 0.0f; };
      qortest::ProbeMachine(number(0), real(1), real(2));
    } else if (name == "system") {
      std::vector<std::pair<bool, std::vector<unsigned char>>> adapters;
      CefRefPtr<CefV8Value> list = args.size() > 1 ? args[1] : nullptr;
      for (int i = 0; list && list->IsArray() && i < list->GetArrayLength(); ++i) {
        CefRefPtr<CefV8Value> entry = list->GetValue(i);
        CefRefPtr<CefV8Value> bytes = entry->GetValue(1);
        std::vector<unsigned char> address;
        for (int b = 0; bytes && bytes->IsArray() && b < bytes->GetArrayLength(); ++b) {
          address.push_back(static_cast<unsigned char>(bytes->GetValue(b)->GetIntValue()));
        }
        adapters.emplace_back(entry->GetValue(0)->GetBoolValue(), address);
      }
      qortest::SystemTexts(!args.empty(), text(0), adapters, text(2));
    } else if (name == "joined") {
      retval = CefV8Value::CreateBool(client::CBusiDataMgr::GetInstance()->IsInChannel());
    } else if (name == "freshNetwork") {
      Network::GetInstance()->ResetForTesting();
    } else if (name == "frame") {
      const unsigned uid = args.at(0)->GetUIntValue();
      const unsigned rgb = args.at(1)->GetUIntValue();
      std::thread([uid, rgb] {
        std::vector<std::uint8_t> pixels(8 * 8 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
          pixels[i] = static_cast<std::uint8_t>(rgb >> 16);
          pixels[i + 1] = static_cast<std::uint8_t>(rgb >> 8);
          pixels[i + 2] = static_cast<std::uint8_t>(rgb);
          pixels[i + 3] = 255;
        }
        vantor::IVideoFrameObserver::VideoFrame frame;
        frame.width = 8;
        frame.height = 8;
        frame.pixels = pixels.data();
        frame.pixelBytes = static_cast<std::int32_t>(pixels.size());
        if (auto sink = client::V8VideoFrameObserver::Instance()) {
          if (uid == 0) {
            sink->onCaptureVideoFrame(frame);
          } else {
            sink->onRenderVideoFrame(uid, frame);
          }
        }
      }).join();
    }
    return true;
  }
  IMPLEMENT_REFCOUNTING(MediaHooks);
};

class MediaHooksDelegate : public ClientAppRenderer::Delegate {
 public:
  using Delegate::Delegate;
  void OnContextCreated(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    qortest::BindHooks(context, "qormedia", new MediaHooks,
                       {"record", "refuse", "none", "clear", "calls", "busi", "config", "raise", "raiseHere", "frame",
                        "observe", "joined", "freshNetwork", "endpoint", "machine", "system"});
  }
  // [frame name, event]: the event goes to every media object from a
  // thread of its own and the frame is removed before those deliveries run.
  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() != "qormedia.dropFrame") return false;
    const std::string frame = message->GetArgumentList()->GetString(0);
    CefRefPtr<CefProcessMessage> event = CefProcessMessage::Create(message->GetArgumentList()->GetString(1));
    event->GetArgumentList()->SetString(0, "late");
    std::thread([event] { client::V8MediaSDK::BroadcastSDKMessage(event); }).join();
    qor::cef::RendererRemoveFrame(browser, frame);
    return true;
  }
};

}  // namespace

namespace qortest {

// The renderer's construction selects its video back-end from the AgoraSDK
// setting: the process's configuration is read again with "no" there
// unless it names one itself or QOR_TEST_AGORA_SDK names another text, so
// the pages use the own back-end by default.
void ChooseVideoBackEnd() {
  static const std::string module = client::AppDoc::GetInstance()->GetModulePath();
  std::string text;
  if (FILE* in = std::fopen((module + "config.xml").c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    std::fclose(in);
  }
  const char* chosen = std::getenv("QOR_TEST_AGORA_SDK");
  if (text.find("<AgoraSDK") == std::string::npos) {
    text += std::string("<AgoraSDK>") + (chosen ? chosen : "no") + "</AgoraSDK>";
  }
  char folder[] = "/tmp/qor_agora_XXXXXX";
  if (!mkdtemp(folder)) return;
  const std::string file = std::string(folder) + "/config.xml";
  if (FILE* out = std::fopen(file.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    new client::AppDocIml(std::string(folder) + "/");  // read at once; lives as long as the process
  }
  std::remove(file.c_str());
  rmdir(folder);
}

void AddMediaHooks(ClientAppRenderer* app) {
  static MediaHooksDelegate hooks(app->delegates());  // lives as long as the web process
}

}  // namespace qortest
