// The kit's renderer module for the tests: the renderer application in
// WebKit's web processes, plus a "qortest" object in every script context
// through which a test reaches the native side there:
//
//   qortest.contextId()              the context's registry id
//   qortest.notify(event, json, code, serial)
//                                    a signalling result for this context's
//                                    signalling object, from an SDK thread
//                                    (json null: none)
//   qortest.native()                 a QorMessage "onNetStateChangeNtf" for
//                                    this context's native-control object,
//                                    from another thread: [0] "t", [1] a
//                                    value of no known kind, [2] 9
//   qortest.useFakeClock()           page calls are timed on a clock that
//                                    only qortest.advance(ms) moves
//   qortest.lines(part)              the log lines so far that contain the
//                                    text, as "LEVEL text" (slow-call
//                                    reports only if the text names them)
//   qortest.isRoomBrowser(id), qortest.hasInstanceWithUrl(text)
//   qortest.send(name)               a page message of that name (no
//                                    arguments) to the browser process
//   qortest.members(json)            the user centre emptied and filled
//                                    with a member-list answer
//   qortest.entered(json), qortest.interactive(json)
//                                    a member's enter-class or interaction
//                                    notice to it
//   qortest.userPush(name, count)    a count event to every user module,
//                                    from another thread
//   qortest.recordAdapter()          the sign-in methods use a signal adapter
//                                    that records its calls and accepts them;
//                                    qortest.adapterCalls() lists them
//   qortest.loginConnect(code, high, low), qortest.logout()
//                                    the adapter's sign-in events, from
//                                    another thread (user id high:low)
//   qortest.accessServer(port)       the SDK's access look-up at 127.0.0.1:port
//                                    over plain HTTP (the test servers'), as
//                                    the configuration would set it
//   qortest.useCentreClock(), qortest.advanceCentre(ms)
//                                    the centre's timers on a clock that
//                                    only advanceCentre moves
//
//   qortest.busi(role, classId, mainClassId, prepare[, userId])
//                                    the business data's role, class ids,
//                                    lesson-preparation flag (and user id)
//   qortest.storageFile(name)        the bytes of that local-storage file
//                                    in hexadecimal (null: no such file)
//   qortest.stepClock(ms)            every stopwatch reading moves on by ms
//                                    (0: the steady clock again)
//   qortest.tavlaPrepare()           the whiteboard library in lesson
//                                    preparation: joins succeed at once
//   qortest.tavlaText(l, t, r, b, size, colour), qortest.tavlaViewPort(x, y, w, h)
//                                    a text position or a view port for this
//                                    context's whiteboard object, from
//                                    another thread
//   qortest.tavlaScale()             that object's device scale
//   qortest.scaleSeen()              the last "SetDeviceScaleFactor" the test
//                                    delegate received (-1: none)
//   qortest.tavlaBackground(folder, id, name, page, fromY)
//                                    PDF-in-canvas on with that course
//                                    folder (off for ""), and a document
//                                    page's background set from another thread
//   qortest.tavlaScaleMessage(scale) a "SetDeviceScaleFactor" handed straight
//                                    to this context's whiteboard object; its
//                                    answer (false: the next delegate gets it)
//   qortest.memberList(teacher, student)
//                                    the video back-end gets a member list
//                                    (from another thread) naming the two
//                                    uids as teacher and student, each with
//                                    one live address (nothing listens)
//   qortest.playerFrame(player, w, h, left, right)
//                                    a picture that player 0 or 1 hands to
//                                    the video back-end as the player kit
//                                    does (its callback record with its
//                                    user data), from a thread of its own:
//                                    RGBA colours 0xRRGGBB, the left half
//                                    one, the right half the other
//
//   qortest.toneRecorder()           read-aloud objects record a 440 Hz tone
//                                    in 10-ms blocks (the kit's recorder
//                                    has no microphone in this process) and
//                                    the speech engine gets its credentials;
//                                    qortest.toneBlocks() counts the blocks
//   qorFrameProbe                    a test object on the script-object
//                                    frame in every context: Echo(...)
//                                    returns the call's argument JSON,
//                                    Pair(a, b) checks for two arguments,
//                                    events onProbe and onOther
//   qortest.probeEvent(kind)         a process message "onProbe" for this
//                                    context's probe from a library thread
//                                    ("nested", "empty", "binary", "slow");
//                                    qortest.probeSeen() is [on the renderer
//                                    thread, the hand-over had returned]
//   qortest.probeNumber(), qortest.probeByNumber(n)
//                                    this context's probe's instance number;
//                                    an event to the probe numbered n from a
//                                    library thread; qortest.vanishedProbe()
//                                    the number of a probe already released
//   qortest.probeChurn(n)            n probes made and released here while
//                                    a library thread broadcasts to them;
//                                    qortest.probeChurnResult() is
//                                    [deliveries to them, deliveries after
//                                    release, released] once the posted
//                                    deliveries ran
//
// and the browser message "qortest.dropFrame" [frame name, event, kind]: the
// event goes to every signalling object (kind "tavla": every whiteboard
// object, with text "late" and code 200; kind "probe": every probe) from an
// SDK thread and the frame is removed before those deliveries run.

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "KitFolders.h"
#include "cef/cef_renderer.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "cef/shared/renderer/v8_script_objects.h"
#include "native/logging/ElapsedTimer.h"
#include "native/storage/LocalStorage.h"
#include "native/script/QorV8TaskRunner.h"
#include "IVideoSdk.h"
#include "QuvsdkLifecycleExports.h"
#include "VideoSdkVantorImpl.h"
#include "MorvaPlayer.h"
#include "native/pages/V8NativeControl.h"
#include "native/pages/V8SignalSDK.h"
#include "native/pages/V8AISound.h"
#include "native/pages/V8VideoFrameObserver.h"
#include "native/usercenter/UserCenter.h"
#include "business/CBusiDataMgr.h"
#include "native/tavla/CTavlaMgr.h"
#include "native/tavla/TavlaMgr.h"
#include "util/SteadyStopwatch.h"

namespace {

using client::ClientAppRenderer;

std::mutex g_lines_lock;
std::vector<std::string> g_lines;

class Capture : public log4cplus::Appender {
 public:
  ~Capture() override { destructorImpl(); }
  void close() override {}

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    std::lock_guard<std::mutex> guard(g_lines_lock);
    g_lines.push_back(log4cplus::getLogLevelManager().toString(event.getLogLevel()) + " " + event.getMessage());
  }
};

std::atomic<std::int64_t> g_fake_ns{0};
std::atomic<std::int64_t> g_centre_ms{0};
std::atomic<int> g_tone_blocks{0};

// 10-ms blocks of a 440 Hz tone at the asked rate, in step with the clock.
class ToneRecorder : public morva_media_kit::MorvaAudioDeviceInterface {
 public:
  ~ToneRecorder() override { StopAudioRecord(); }
  int StartAudioRecord(morva_media_kit::MorvaAudioRecordCallback* sink, int rate, int channels) override {
    StopAudioRecord();
    running_ = true;
    thread_ = std::thread([this, sink, rate, channels] {
      std::vector<int16_t> block(static_cast<size_t>(rate / 100 * channels));
      auto next = std::chrono::steady_clock::now();
      for (long n = 0; running_; ++n) {
        for (size_t i = 0; i < block.size(); ++i)
          block[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * (n * rate / 100 + i) / rate));
        sink->OnAudioRecordData(block.data(), block.size() / channels, 2, channels, rate, 0);
        ++g_tone_blocks;
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
      }
    });
    return 0;
  }
  int StopAudioRecord() override {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    return 0;
  }
  int SetMicrophoneVolume(unsigned int) override { return 0; }
  int SetRecordingDevice(const char*) override { return 0; }

 private:
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// Renderer main thread only.
class RecordingAdapter : public vantor::IVantorSignalSdk {
 public:
  bool SetAppInfo(const char* id, const char* token) override {
    calls.push_back(std::string("SetAppInfo(") + id + "," + token + ")");
    return true;
  }
  bool Login(unsigned long long ssoid, const char* name, const char* third) override {
    calls.push_back("Login(" + std::to_string(ssoid) + "," + name + "," + third + ")");
    return true;
  }
  bool Logout() override {
    calls.push_back("Logout()");
    return true;
  }
  bool SetLogFilter(int level, const char* path) override {
    calls.push_back("SetLogFilter(" + std::to_string(level) + "," + path + ")");
    return true;
  }
  void SetEventHandler(vantor::IVantorSignalEventHandler*) override {}
  std::vector<std::string> calls;
};

RecordingAdapter* Recorder() {
  static auto* recorder = new RecordingAdapter;  // lives as long as the web process
  return recorder;
}
std::int64_t FakeNow() { return g_fake_ns.load(); }
std::atomic<std::int64_t> g_step_ns{0};
std::int64_t SteppingNow() { return g_fake_ns += g_step_ns.load(); }
std::atomic<double> g_scale_seen{-1};

// The test object on the frame.
client::V8ObjectMap& ProbeRegistry() {
  static auto* registry = new client::V8ObjectMap;
  return *registry;
}
const client::V8ObjectTraits kProbe{"FrameProbe",
                                    "FrameProbe",
                                    "FrameProbeHandler",
                                    "FrameProbe.Handler",
                                    {"Echo", "Pair"},
                                    {"onProbe", "onOther"},
                                    &ProbeRegistry(),
                                    "Invalid attribute, must a function",
                                    "FrameProbe::OnProcessSDKMessage",
                                    "  ",
                                    true,
                                    log4cplus::DEBUG_LOG_LEVEL,
                                    "OnProcessSDKMessage context is nullptr. maybe has released",
                                    false,
                                    "Not find the function = ",
                                    "OnProcessSDKMessage FrameProbe is nullptr. maybe has released"};

// Churn bookkeeping, renderer thread only.
std::set<std::uint64_t> g_churn_live, g_churn_released;
long g_churn_deliveries = 0, g_churn_late = 0;

class FrameProbe : public client::V8ScriptObject {
 public:
  FrameProbe(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id, bool churn = false)
      : V8ScriptObject(kProbe, delegates, nullptr, context_id), churn_(churn) {}
  ~FrameProbe() override {
    if (churn_) {
      g_churn_live.erase(instance_number());
      g_churn_released.insert(instance_number());
    }
  }
  // Churn objects: in the registry at once, with a native function named
  // after the object that counts what reaches it.
  void JoinForChurn(CefRefPtr<CefV8Handler> counter) {
    g_churn_live.insert(instance_number());
    CefString exception;
    Set("onProbe", nullptr, CefV8Value::CreateFunction(std::to_string(instance_number()), counter), exception);
    JoinRegistry();
  }

 protected:
  void Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
            CefString& exception) override {
    if (method == "Echo") {
      retval = CefV8Value::CreateString(params());
    } else if (method == "Pair") {
      if (arguments.size() < 2) {
        exception = "Invalid arguments; expecting two arguments";
        return;
      }
      retval = CefV8Value::CreateInt(arguments[0]->GetIntValue() + arguments[1]->GetIntValue());
    }
  }

 private:
  bool churn_;
};

// Counts a delivery to a churn probe, named by its function.
class ChurnCounter : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
               CefString&) override {
    ++g_churn_deliveries;
    if (g_churn_released.count(std::stoull(name))) ++g_churn_late;
    return true;
  }
  IMPLEMENT_REFCOUNTING(ChurnCounter);
};

std::atomic<bool> g_probe_handed{false};
std::atomic<bool> g_probe_seen_renderer{false}, g_probe_seen_handed{false};

template <class T>
std::vector<T*> ObjectsOf(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id) {
  std::vector<T*> objects;
  for (auto* delegate : *delegates) {
    auto* object = dynamic_cast<T*>(delegate);
    if (object && (context_id == 0 || object->context_id() == context_id)) objects.push_back(object);
  }
  return objects;
}

class TestHooks : public CefV8Handler {
 public:
  explicit TestHooks(ClientAppRenderer* app) : app_(app) {}
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    const std::int64_t id = ClientAppRenderer::FindInstanceId(CefV8Context::GetCurrentContext());
    auto text = [&](size_t i) { return i < args.size() && args[i]->IsString() ? args[i]->GetStringValue() : ""; };
    auto number = [&](size_t i) { return i < args.size() ? args[i]->GetIntValue() : 0; };
    if (name == "contextId") {
      retval = CefV8Value::CreateInt(static_cast<int>(id));
    } else if (name == "notify") {
      const std::string event = text(0), json = text(1);
      const bool has_json = args.size() > 1 && args[1]->IsString();
      const int code = number(2), serial = number(3);
      auto objects = ObjectsOf<client::V8SignalSDK>(app_->delegates(), id);
      std::thread([&] {
        for (auto* object : objects) object->OnResponse(event.c_str(), has_json ? json.c_str() : nullptr, code, serial);
      }).join();
    } else if (name == "native") {
      auto objects = ObjectsOf<client::V8NativeControl>(app_->delegates(), id);
      std::thread([&] {
        client::QorMessage message("onNetStateChangeNtf");
        message.SetString(0, "t");
        message.SetValue(1, client::QorValue());
        message.SetInt(2, 9);
        for (auto* object : objects) object->OnProcessSDKMessage(message);
      }).join();
    } else if (name == "useFakeClock") {
      client::V8ScriptObject::SetClockForTesting(FakeNow);
      ElapsedTimer::SetClockForTesting(FakeNow);
    } else if (name == "advance") {
      g_fake_ns += static_cast<std::int64_t>(number(0)) * 1000000;
    } else if (name == "lines") {
      std::vector<std::string> found;
      {
        std::lock_guard<std::mutex> guard(g_lines_lock);
        // A loaded machine adds slow-call reports and warnings that name
        // the function too: they count only where asked for.
        const std::string part = text(0);
        const bool reports = part.find("jscallTimeout") != std::string::npos;
        const bool warnings = part.find("Elapsed") != std::string::npos;
        for (const auto& line : g_lines) {
          if (line.find(part) == std::string::npos) continue;
          if (!reports && line.find("tag : jscallTimeout") != std::string::npos) continue;
          if (!warnings && (line.find(" H5CallCpp Elapsed ") != std::string::npos ||
                            line.find(" CefThread Elapsed ") != std::string::npos)) {
            continue;
          }
          found.push_back(line);
        }
      }
      retval = CefV8Value::CreateArray(static_cast<int>(found.size()));
      for (size_t i = 0; i < found.size(); ++i) retval->SetValue(static_cast<int>(i), CefV8Value::CreateString(found[i]));
    } else if (name == "isRoomBrowser") {
      retval = CefV8Value::CreateBool(ClientAppRenderer::IsRoomBrowser(number(0)));
    } else if (name == "send") {
      CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
      if (context && context->GetBrowser()) {
        context->GetBrowser()->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create(text(0)));
      }
    } else if (name == "recordAdapter") {
      Recorder()->calls.clear();
      client::V8SignalSDK::SetSignalAdapterForTesting(Recorder());
    } else if (name == "adapterCalls") {
      const auto& calls = Recorder()->calls;
      retval = CefV8Value::CreateArray(static_cast<int>(calls.size()));
      for (size_t i = 0; i < calls.size(); ++i) retval->SetValue(static_cast<int>(i), CefV8Value::CreateString(calls[i]));
    } else if (name == "loginConnect") {
      const int code = number(0);
      const unsigned long long user = (static_cast<unsigned long long>(number(1)) << 32) | static_cast<unsigned>(number(2));
      std::thread([&] { client::V8SignalObserver::GetInstance()->onLoginConnect(code, user); }).join();
    } else if (name == "logout") {
      std::thread([] { client::V8SignalObserver::GetInstance()->onLogout(); }).join();
    } else if (name == "members") {
      client::UserCenter::GetInstance()->Clear(client::UserCenter::kClearAll);
      client::UserCenter::GetInstance()->OnQuerySubClassMemberRsp(text(0).c_str());
    } else if (name == "entered") {
      client::UserCenter::GetInstance()->OnEnterClassNtf(text(0).c_str());
    } else if (name == "interactive") {
      client::UserCenter::GetInstance()->OnInteractiveNtf(text(0).c_str());
    } else if (name == "userPush") {
      const std::string event = text(0);
      const std::int64_t count = number(1);
      std::thread([&] { client::UserCenter::BroadcastUserMessage(event, count); }).join();
    } else if (name == "accessServer") {
      retval = CefV8Value::CreateInt(SetAccessServer("127.0.0.1", args.at(0)->GetIntValue(), false));
    } else if (name == "useCentreClock") {
      QorV8TaskRunner::GetInstance()->SetClockForTesting([] { return g_centre_ms.load(); });
    } else if (name == "advanceCentre") {
      g_centre_ms += number(0);
      QorV8TaskRunner::GetInstance()->ClockAdvancedForTesting();
    } else if (name == "busi") {
      client::CBusiDataMgr* busi = client::CBusiDataMgr::GetInstance();
      busi->SetRole(number(0));
      busi->SetClassId(static_cast<std::uint64_t>(number(1)));
      busi->SetMainClassId(static_cast<std::uint64_t>(number(2)));
      busi->SetPrepareLesson(args.size() > 3 && args[3]->GetBoolValue());
      if (args.size() > 4) busi->SetUserId(std::string(text(4)));
    } else if (name == "storageFile") {
      // The bytes of the local-storage file of that name, in hexadecimal;
      // null when there is none.
      std::ifstream in(client::LocalStorageFolder() + std::string(text(0)), std::ios::binary);
      if (!in) {
        retval = CefV8Value::CreateNull();
      } else {
        std::string hex;
        char c;
        while (in.get(c)) {
          char two[3];
          std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
          hex += two;
        }
        retval = CefV8Value::CreateString(hex);
      }
    } else if (name == "stepClock") {
      g_step_ns = static_cast<std::int64_t>(number(0)) * 1000000;
      SteadyStopwatch::SetClockForTesting(number(0) > 0 ? SteppingNow : nullptr);
    } else if (name == "tavlaPrepare") {
      client::TavlaMgr::GetInstance()->PrepareClass(true);
    } else if (name == "tavlaText") {
      const int32_t rect[4] = {number(0), number(1), number(2), number(3)};
      const int size = number(4);
      const unsigned colour = args.size() > 5 ? static_cast<unsigned>(args[5]->GetDoubleValue()) : 0;
      auto objects = ObjectsOf<client::CTavlaMgr>(app_->delegates(), id);
      std::thread([&] {
        for (auto* object : objects) object->OnFontTexturePosition(0, "d1", "hi", "msyh.ttc", size, colour, rect);
      }).join();
    } else if (name == "tavlaViewPort") {
      auto objects = ObjectsOf<client::CTavlaMgr>(app_->delegates(), id);
      std::thread([&] {
        for (auto* object : objects) object->OnViewPort(number(0), number(1), number(2), number(3));
      }).join();
    } else if (name == "tavlaScale") {
      auto objects = ObjectsOf<client::CTavlaMgr>(app_->delegates(), id);
      retval = CefV8Value::CreateDouble(objects.empty() ? -1 : objects[0]->scale());
    } else if (name == "tavlaBackground") {
      client::CBusiDataMgr::GetInstance()->SetCourseFolder(text(0));
      client::CBusiDataMgr::GetInstance()->SetPdfInCanvas(!text(0).empty());
      const std::string file = text(2);
      const double from = args.size() > 4 ? args[4]->GetDoubleValue() : 0;
      std::thread([&] {
        client::tavla::SetBoardBackground(number(1), file.c_str(), number(3), static_cast<float>(from));
      }).join();
    } else if (name == "tavlaScaleMessage") {
      CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("SetDeviceScaleFactor");
      message->GetArgumentList()->SetDouble(0, args.empty() ? 0 : args[0]->GetDoubleValue());
      auto objects = ObjectsOf<client::CTavlaMgr>(app_->delegates(), id);
      CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
      retval = CefV8Value::CreateBool(!objects.empty() &&
                                      objects[0]->OnProcessMessageReceived(app_, context->GetBrowser(), PID_BROWSER,
                                                                           message));
    } else if (name == "scaleSeen") {
      retval = CefV8Value::CreateDouble(g_scale_seen.load());
    } else if (name == "hasInstanceWithUrl") {
      retval = CefV8Value::CreateBool(ClientAppRenderer::HasInstanceWithUrl(text(0)));
    } else if (name == "memberList") {
      std::vector<ConfMemberInfo> members(2);
      const int roles[2] = {2, 3};
      for (int i = 0; i < 2; ++i) {
        ConfMemberInfo& m = members[i];
        std::snprintf(m.memberId, sizeof m.memberId, "%u", args.at(i)->GetUIntValue());
        m.roleId = roles[i];
        m.state = 0x104;  // media online, camera on
        std::snprintf(m.urls1[0].url, sizeof m.urls1[0].url, "rtmp://127.0.0.1:9/live/%s", m.memberId);
        m.urls1[0].weight = 10;
        m.urls1[0].urlType = 1;
        m.urls1Count = 1;
      }
      std::thread([&] {
        vantor::CVideoSdkVantorImpl::onGetConferenceMemberInfoList(1, 200, "", 2, members.data(), nullptr);
      }).join();
    } else if (name == "toneRecorder") {
      setenv("QOR_SSOUND_APPKEY", "ab12", 1);
      setenv("QOR_SSOUND_SECRETKEY", "0123456789abcdef0123456789ABCDEF", 1);
      client::V8AISound::SetRecorderFactoryForTesting(
          []() -> morva_media_kit::MorvaAudioDeviceInterface* { return new ToneRecorder; });
    } else if (name == "toneBlocks") {
      retval = CefV8Value::CreateInt(g_tone_blocks.load());
    } else if (name == "playerFrame") {
      const int player = args.at(0)->GetIntValue();
      const int w = args.at(1)->GetIntValue();
      const int h = args.at(2)->GetIntValue();
      const unsigned colours[2] = {args.at(3)->GetUIntValue(), args.at(4)->GetUIntValue()};
      std::thread([player, w, h, colours] {
        std::vector<std::uint8_t> pixels(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            const unsigned c = colours[x < w / 2 ? 0 : 1];
            std::uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(c >> 16);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
            p[3] = 255;
          }
        }
        morva_media_kit::MorvaVideoFrame frame;
        frame.width = w;
        frame.height = h;
        frame.data = pixels.data();
        frame.size = static_cast<std::int32_t>(pixels.size());
        // The kit runs the in-house back-end (type 1).
        auto* video = static_cast<vantor::CVideoSdkVantorImpl*>(vantor::IVideoSdk::GetIVideoSdk());
        morva_media_kit::MorvaPlayerCallback* record = video ? video->PlayerCallback(player) : nullptr;
        if (record && record->videoFrameCallback) record->videoFrameCallback(frame, record->userData);
      }).join();
    } else if (name == "probeEvent") {
      const std::string kind = text(0);
      CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onProbe");
      CefRefPtr<CefListValue> list = message->GetArgumentList();
      if (kind == "nested") {
        CefRefPtr<CefListValue> three = CefListValue::Create();
        three->SetInt(0, 3);
        CefRefPtr<CefDictionaryValue> k = CefDictionaryValue::Create();
        k->SetList("k", three);
        CefRefPtr<CefListValue> inner = CefListValue::Create();
        inner->SetInt(0, 2);
        inner->SetDictionary(1, k);
        list->SetInt(0, 1);
        list->SetList(1, inner);
      } else if (kind == "empty") {
        CefRefPtr<CefDictionaryValue> entry = CefDictionaryValue::Create();
        entry->SetList("e", CefListValue::Create());
        entry->SetInt("n", 4);
        CefRefPtr<CefListValue> elements = CefListValue::Create();
        elements->SetInt(0, 1);
        elements->SetList(1, CefListValue::Create());
        elements->SetInt(2, 3);
        list->SetDictionary(0, entry);
        list->SetList(1, elements);
      } else if (kind == "binary") {
        list->SetString(0, "a");
        list->SetBinary(1, {1, 2});
        list->SetString(2, "c");
      } else {
        list->SetInt(0, number(1));
      }
      auto probes = ObjectsOf<FrameProbe>(app_->delegates(), id);
      g_probe_handed = false;
      std::thread([&] {
        for (auto* probe : probes) probe->OnProcessSDKMessage(message);
        g_probe_handed = true;
      }).join();
    } else if (name == "probeSeen") {
      retval = CefV8Value::CreateArray(2);
      retval->SetValue(0, CefV8Value::CreateBool(CefCurrentlyOn(TID_RENDERER)));
      retval->SetValue(1, CefV8Value::CreateBool(g_probe_handed.load()));
    } else if (name == "probeNumber") {
      auto probes = ObjectsOf<FrameProbe>(app_->delegates(), id);
      retval = CefV8Value::CreateDouble(probes.empty() ? -1 : static_cast<double>(probes[0]->instance_number()));
    } else if (name == "vanishedProbe") {
      CefRefPtr<FrameProbe> probe = new FrameProbe(nullptr, id);
      retval = CefV8Value::CreateDouble(static_cast<double>(probe->instance_number()));
    } else if (name == "probeByNumber") {
      const auto target = static_cast<std::uint64_t>(args.at(0)->GetDoubleValue());
      std::thread([target] {
        client::QorMessage message("onProbe");
        message.SetString(0, "byNumber");
        client::V8ScriptObject::OnProcessSDKMessage(&ProbeRegistry(), kProbe, target, message);
      }).join();
    } else if (name == "probeChurn") {
      const int count = number(0);
      CefRefPtr<ChurnCounter> counter = new ChurnCounter;
      std::atomic<bool> stop{false};
      std::atomic<long> rounds{0};
      std::thread broadcaster([&] {
        while (!stop) {
          ProbeRegistry().Broadcast(client::QorMessage("onProbe"));
          ++rounds;
          std::this_thread::yield();
        }
      });
      for (int i = 0; i < count; ++i) {
        CefRefPtr<FrameProbe> probe = new FrameProbe(nullptr, id, true);
        probe->JoinForChurn(counter);
        // Now and then a whole broadcast round while the probe is alive.
        if (i % 100 == 0) {
          const long seen = rounds.load();
          while (rounds.load() < seen + 2) std::this_thread::yield();
        }
      }
      stop = true;
      broadcaster.join();
    } else if (name == "probeChurnResult") {
      retval = CefV8Value::CreateArray(3);
      retval->SetValue(0, CefV8Value::CreateInt(static_cast<int>(g_churn_deliveries)));
      retval->SetValue(1, CefV8Value::CreateInt(static_cast<int>(g_churn_late)));
      retval->SetValue(2, CefV8Value::CreateInt(static_cast<int>(g_churn_released.size())));
    }
    return true;
  }

 private:
  ClientAppRenderer* app_;
  IMPLEMENT_REFCOUNTING(TestHooks);
};

class TestDelegate : public ClientAppRenderer::Delegate {
 public:
  using Delegate::Delegate;
  void OnContextCreated(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    context->Enter();
    CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
    CefRefPtr<TestHooks> hooks = new TestHooks(app.get());
    for (const char* name : {"contextId", "notify", "native", "useFakeClock", "advance", "lines", "isRoomBrowser",
                             "hasInstanceWithUrl", "send", "recordAdapter", "adapterCalls", "loginConnect", "logout", "accessServer", "members", "entered", "interactive", "userPush", "useCentreClock",
                             "advanceCentre", "busi", "stepClock", "tavlaPrepare", "tavlaText", "tavlaViewPort",
                             "tavlaScale", "scaleSeen", "tavlaScaleMessage", "tavlaBackground", "memberList", "storageFile",
                             "playerFrame", "toneRecorder", "toneBlocks", "probeEvent", "probeSeen", "probeNumber", "vanishedProbe",
                             "probeByNumber", "probeChurn", "probeChurnResult"}) {
      object->SetValue(name, CefV8Value::CreateFunction(name, hooks.get()), V8_PROPERTY_ATTRIBUTE_NONE);
    }
    context->GetGlobal()->SetValue("qortest", object, V8_PROPERTY_ATTRIBUTE_NONE);
    CefRefPtr<FrameProbe> probe = new FrameProbe(app->delegates(), ClientAppRenderer::FindInstanceId(context));
    context->GetGlobal()->SetValue("qorFrameProbe", probe->GetV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
    context->Exit();
  }
  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() == "SetDeviceScaleFactor") {
      g_scale_seen = message->GetArgumentList()->GetDouble(0);
      return false;
    }
    if (message->GetName() != "qortest.dropFrame") return false;
    const std::string frame = message->GetArgumentList()->GetString(0);
    const std::string event = message->GetArgumentList()->GetString(1);
    const std::string kind = message->GetArgumentList()->GetString(2);
    if (kind == "probe") {
      std::thread([&] {
        client::QorMessage late(event);
        late.SetString(0, "late");
        ProbeRegistry().Broadcast(late);
      }).join();
    } else if (kind == "tavla") {
      auto boards = ObjectsOf<client::CTavlaMgr>(app->delegates(), 0);
      std::thread([&] {
        for (auto* board : boards) board->OnSdkResponse(event.c_str(), "late", 200);
      }).join();
    } else {
      auto objects = ObjectsOf<client::V8SignalSDK>(app->delegates(), 0);
      std::thread([&] {
        for (auto* object : objects) object->OnResponse(event.c_str(), "{}", 0, -1);
      }).join();
    }
    qor::cef::RendererRemoveFrame(browser, frame);
    return true;
  }
};

}  // namespace

namespace qortest {
// media_hooks.cpp
void ChooseVideoBackEnd();
void AddMediaHooks(ClientAppRenderer* app);
// course_hooks.cpp
void AddCourseHooks(ClientAppRenderer* app);
// native_hooks.cpp
void AddNativeHooks(ClientAppRenderer* app);
// role_hooks.cpp
void AddRoleHooks(ClientAppRenderer* app);
// record_hooks.cpp
void AddRecordHooks(ClientAppRenderer* app);
// canvas_hooks.cpp
void AddCanvasHooks(ClientAppRenderer* app);
}  // namespace qortest

extern "C" __attribute__((visibility("default"))) int QorCefRendererMain(int argc, char* argv[]) {
  log4cplus::Logger root = log4cplus::Logger::getRoot();
  root.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
  root.addAppender(log4cplus::SharedAppenderPtr(new Capture));
  client::InitKitFolders();
  qortest::ChooseVideoBackEnd();
  // Both live as long as the web process.
  static CefRefPtr<ClientAppRenderer> app = new ClientAppRenderer;
  static TestDelegate hooks(app->delegates());
  qortest::AddMediaHooks(app.get());
  qortest::AddCourseHooks(app.get());
  qortest::AddNativeHooks(app.get());
  qortest::AddRoleHooks(app.get());
  qortest::AddRecordHooks(app.get());
  qortest::AddCanvasHooks(app.get());
  return CefExecuteProcess(CefMainArgs(argc, argv), app.get(), nullptr);
}
