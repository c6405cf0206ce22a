#include "native/V8AISound.h"

#include <json/json.h>
#include <log4cplus/loggingmacros.h>

#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "IDeviceManagers.h"
#include "cef/cef_task.h"
#include "cef/shared/renderer/qor_message.h"
#include "cef/shared/renderer/v8_script_objects.h"
#include "native/LocalStorage.h"
#include "native/ModuleLoggers.h"
#include "native/V8ValueConvert.h"
#include "native/course/V8ContextScope.h"
#include "native/pulvar/CPulvarMgr.h"

namespace client {
namespace {

constexpr std::int64_t kSlowCallMs = 10;
constexpr char kResultEvent[] = "onAISoundResult";

std::mutex& LiveLock() {
  static std::mutex lock;
  return lock;
}
// g_liveAISounds; guarded by LiveLock().
std::set<V8AISound*>& g_liveAISounds() {
  static auto* sounds = new std::set<V8AISound*>;
  return *sounds;
}

std::atomic<V8AISound::RecorderFactory> g_recorder_factory{nullptr};

std::string Address(const void* p) {
  std::ostringstream out;
  out << p;
  return out.str();
}

std::uint64_t ThreadNumber() {
  return static_cast<std::uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

bool Parse(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  return Json::parseFromStream(builder, in, out, &errors);
}

// The argument's field as an int; false when present with another type or
// beyond 32 bits (the JSON library would throw there).
bool IntField(const Json::Value& root, const char* key, int* out) {
  const Json::Value& v = root[key];
  if (v.isNull()) {
    *out = 0;
    return true;
  }
  if (!v.isInt()) return false;
  *out = v.asInt();
  return true;
}

}  // namespace

V8AISound::V8AISound(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id)
    : ClientAppRenderer::Delegate(delegates),
      context_id_(context_id),
      logger_(log4cplus::Logger::getInstance(logger_names::kV8AISound)) {
  LOG4CPLUS_DEBUG(logger_, Address(this) << " New V8AISound");
}

V8AISound::~V8AISound() {
  ReleaseEngine();
  {
    std::lock_guard<std::mutex> guard(LiveLock());
    g_liveAISounds().erase(this);
  }
  LOG4CPLUS_DEBUG(logger_, Address(this) << " Delete V8AISound");
}

void V8AISound::AddLiveAISound(V8AISound* sound) {
  std::lock_guard<std::mutex> guard(LiveLock());
  g_liveAISounds().insert(sound);
}

void V8AISound::SetRecorderFactoryForTesting(RecorderFactory factory) { g_recorder_factory = factory; }

void V8AISound::ForgetContext(std::int64_t context_id) {
  std::vector<CefRefPtr<V8AISound>> sounds;
  {
    std::lock_guard<std::mutex> guard(LiveLock());
    for (V8AISound* sound : g_liveAISounds()) {
      if (sound->context_id_ != context_id || !sound->ref_count_.AddRefIfAlive()) continue;
      sounds.emplace_back(sound);
      sound->Release();
    }
  }
  // The page is gone: its microphone stops too.
  for (const CefRefPtr<V8AISound>& sound : sounds) {
    sound->callbacks_.clear();
    sound->ReleaseEngine();
  }
}

CefRefPtr<CefV8Value> V8AISound::CreateObject() {
  AddLiveAISound(this);
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(this, this);
  CefRefPtr<V8AISoundHandler> handler = new V8AISoundHandler(this);
  for (const char* method : {"RealTimeSoundStart", "RealTimeSoundStop"}) {
    object->SetValue(method, CefV8Value::CreateFunction(method, handler.get()), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  object->SetUserData(this);
  return object;
}

bool V8AISound::Get(const CefString&, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }
bool V8AISound::Get(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }
bool V8AISound::Set(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>, CefString&) { return false; }

bool V8AISound::Set(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value> value, CefString& exception) {
  if (std::string(name) != kResultEvent) return false;
  if (!value || !value->IsFunction()) {
    exception = "Invalid attribute, must a function";
    return true;
  }
  callbacks_[kResultEvent] = value;
  return true;
}

int32_t V8AISound::OnAudioRecordData(const void* samples, size_t samplesPerChannel, size_t bytesPerSampleFrame,
                                     size_t channels, uint32_t, uint32_t) {
  if (vantor_ai_sound::IVantorAISound* engine = engine_.load())
    engine->IVantorAISoundFeed(samples, static_cast<int32_t>(samplesPerChannel * bytesPerSampleFrame * channels));
  return 0;
}

void V8AISound::ReleaseEngine() {
  // The recorder goes first: once destroyed it feeds nothing more.
  if (morva_media_kit::MorvaAudioDeviceInterface* recorder = recorder_.exchange(nullptr)) {
    recorder->StopAudioRecord();
    morva_media_kit::MorvaAudioDeviceInterface::DestroyInstance(recorder);
  }
  delete engine_.exchange(nullptr);
}

std::string V8AISound::BuildAISoundStartConfig(int kind, const std::string& text) {
  Json::Value config;
  config["ai_se_type"] = kind;
  config["commit_text"] = text;
  return Compact(config);
}

std::string V8AISound::BuildAISoundResultJson(int code, int modeType, const std::string& data) {
  Json::Value result;
  Json::Value parsed;
  if (!data.empty() && Parse(data, &parsed)) result["data"] = parsed;
  result["error_code"] = code;
  result["mode_type"] = modeType;
  // Compact with sorted keys and a final newline, as the page expects.
  return Compact(result) + "\n";
}

void V8AISound::SendResult(int code, int kind) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kResultEvent);
  message->GetArgumentList()->SetString(0, BuildAISoundResultJson(code, kind, std::string()));
  OnProcessSDKMessage(message);
}

void V8AISound::SlowCallCheck(const std::string& method, const std::string& params, std::int64_t start_ns,
                              int line) {
  const std::int64_t elapsed = (V8ScriptObject::NowNs() - start_ns) / 1000000;
  if (elapsed < kSlowCallMs) return;
  LOG4CPLUS_WARN(logger_, "client::V8AISound::Execute  " << method << " H5CallCpp Elapsed " << elapsed);
  pulvar::CPulvarMgr::GetInstance()->PulvarJsCallTimeout(method, line, params, ThreadNumber(),
                                                        static_cast<int>(elapsed));
}

bool V8AISound::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                        CefRefPtr<CefV8Value>& retval, CefString& exception) {
  const std::int64_t start = V8ScriptObject::NowNs();
  const std::string method = name;
  const std::string params = arguments.empty() ? std::string() : V8ValuesToJson(arguments);
  LOG4CPLUS_DEBUG(logger_, "Execute " << method << ": " << params);
  if (method == "RealTimeSoundStart") {
    const bool handled = Start(arguments, retval, exception);
    if (exception.empty()) SlowCallCheck(method, params, start, __LINE__);
    return handled;
  }
  if (method == "RealTimeSoundStop") {
    if (morva_media_kit::MorvaAudioDeviceInterface* recorder = recorder_.load()) recorder->StopAudioRecord();
    if (vantor_ai_sound::IVantorAISound* engine = engine_.load()) engine->IVantorAISoundStop();
    retval = CefV8Value::CreateBool(true);
    SlowCallCheck(method, params, start, __LINE__);
    return true;
  }
  return false;
}

bool V8AISound::Start(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (arguments.size() != 1 || !arguments[0] || !arguments[0]->IsString()) {
    exception = "Invalid arguments; expecting Json String arguments";
    return true;
  }
  Json::Value root;
  if (!Parse(arguments[0]->GetStringValue(), &root)) {
    exception = "Invalid arguments; Json String Format Error ";
    return true;
  }
  // A field of the wrong type is a format error, and leaves the current
  // evaluation as it is.
  int mode = 0;
  int kind = 0;
  const Json::Value& param = root.isObject() ? root["param"] : Json::Value::nullSingleton();
  if (!root.isObject() || !IntField(root, "mode_type", &mode) || !IntField(root, "mode_func_type", &kind) ||
      !(param.isNull() || param.isString())) {
    exception = "Invalid arguments; Json String Format Error ";
    return true;
  }
  if (static_cast<unsigned>(mode) > 3 || static_cast<unsigned>(kind) > 3) {
    exception = "Invalid arguments; Invalid Mode Type";
    return true;
  }
  if (mode != 0) {
    exception = "DO Not Implement Function !!";
    return true;
  }
  if (kind <= 2) {
    const std::string text = param.isString() ? param.asString() : std::string();
    ReleaseEngine();
    vantor_ai_sound::IVantorAISound* engine = vantor_ai_sound::IVantorAISound::IVantorAISoundCreate(
        vantor_ai_sound::kVantorAISpeechEvaluation, &evaluateResultCallBack);
    const RecorderFactory factory = g_recorder_factory.load();
    morva_media_kit::MorvaAudioDeviceInterface* recorder =
        factory ? factory()
                : morva_media_kit::MorvaAudioDeviceInterface::CreateInstance(morva_media_kit::kMorvaAudioDeviceRecord);
    // The stored choice when there is one (else the adapter's first).
    std::string device = ReadLocalStorageFile("MicroDId");
    if (device.empty()) {
      vantor::IAudioInputManager* microphones = vantor::IAudioInputManager::GetInstance();
      if (microphones && microphones->GetDeviceCount() >= 1) {
        std::vector<char> name(512, 0), id(512, 0);
        if (microphones->GetDevice(0, name.data(), id.data())) device = id.data();
      }
    }
    if (!device.empty() && recorder) recorder->SetRecordingDevice(device.c_str());
    const std::string config = BuildAISoundStartConfig(kind, text);
    LOG4CPLUS_DEBUG(logger_, "engine " << Address(engine) << " recorder " << Address(recorder) << " " << config);
    engine_ = engine;
    recorder_ = recorder;
    const int started = engine ? engine->IVantorAISoundStart(config.c_str()) : -999;
    int recording = 0;
    if (started != 0) {
      LOG4CPLUS_ERROR(logger_, "IVantorAISoundStart ERROR: " << started);
    } else if ((recording = recorder ? recorder->StartAudioRecord(this, 16000, 1) : -1) != 0) {
      LOG4CPLUS_ERROR(logger_, "StartAudioRecord ERROR: " << recording);
    }
    if (started != 0 || recording != 0) {
      SendResult(2001, kind);
      retval = CefV8Value::CreateBool(false);
      ReleaseEngine();
      return true;
    }
  }
  SendResult(1001, kind);
  retval = CefV8Value::CreateBool(true);
  return true;
}

void V8AISound::OnProcessSDKMessage(CefRefPtr<CefProcessMessage> message) {
  if (!CefCurrentlyOn(TID_RENDERER)) {
    if (!ref_count_.AddRefIfAlive()) return;
    CefRefPtr<V8AISound> self(this);
    Release();
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([self, message] { self->OnProcessSDKMessage(message); }));
    return;
  }
  CefRefPtr<CefV8Context> context = ClientAppRenderer::FindInstance(context_id_);
  if (!context) {
    LOG4CPLUS_DEBUG(logger_, "OnProcessSDKMessage context is nullptr. maybe has released");
    return;
  }
  auto found = callbacks_.find(message->GetName());
  if (found == callbacks_.end() || !found->second || !found->second->IsFunction()) return;
  CefRefPtr<CefV8Value> function = found->second;
  const std::int64_t start = V8ScriptObject::NowNs();
  {
    v8ContextScope scope(context);
    function->ExecuteFunctionWithContext(context, nullptr, ListValueToV8Values(message->GetArgumentList()));
  }
  const std::int64_t elapsed = (V8ScriptObject::NowNs() - start) / 1000000;
  if (elapsed >= kSlowCallMs)
    LOG4CPLUS_WARN(logger_, "client::V8AISound::OnProcessSDKMessage CefThread Elapsed " << elapsed);
}

void V8AISound::BroadcastAISoundMessage(CefRefPtr<CefProcessMessage> message) {
  // References are taken under the set's mutex, only from objects whose
  // count is above zero; delivery runs outside it.
  std::vector<CefRefPtr<V8AISound>> sounds;
  {
    std::lock_guard<std::mutex> guard(LiveLock());
    for (V8AISound* sound : g_liveAISounds()) {
      if (!sound->ref_count_.AddRefIfAlive()) continue;
      sounds.emplace_back(sound);
      sound->Release();
    }
  }
  for (const CefRefPtr<V8AISound>& sound : sounds) sound->OnProcessSDKMessage(message->Copy());
}

int evaluateResultCallBack(int type, const void* data, int length) {
  log4cplus::Logger logger = log4cplus::Logger::getInstance(logger_names::kV8AISound);
  const std::string text = data && length > 0 ? std::string(static_cast<const char*>(data), length) : std::string();
  LOG4CPLUS_DEBUG(logger, "evaluateResultCallBack start ---------------------------- \n");
  LOG4CPLUS_DEBUG(logger, "(" << length << ") " << text);
  LOG4CPLUS_DEBUG(logger, "evaluateResultCallBack end ****************************** \n");
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kResultEvent);
  message->GetArgumentList()->SetString(0, V8AISound::BuildAISoundResultJson(0, type, text));
  V8AISound::BroadcastAISoundMessage(message);
  return 0;
}

V8AISoundHandler::V8AISoundHandler(V8AISound* sound)
    : sound_(sound), logger_(log4cplus::Logger::getInstance(logger_names::kV8AISoundHandler)) {
  LOG4CPLUS_DEBUG(logger_, Address(this) << " new V8AISoundHandler");
}

V8AISoundHandler::~V8AISoundHandler() { LOG4CPLUS_DEBUG(logger_, Address(this) << " delete V8AISoundHandler"); }

bool V8AISoundHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                               CefRefPtr<CefV8Value>& retval, CefString& exception) {
  return sound_->Execute(name, object, arguments, retval, exception);
}

}  // namespace client
