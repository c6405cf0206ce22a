#include "native/pages/V8AISound.h"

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
#include "Utility/common/NestingDepth.h"
#include "cef/cef_task.h"
#include "cef/shared/renderer/qor_message.h"
#include "cef/shared/renderer/v8_script_objects.h"
#include "native/storage/LocalStorage.h"
#include "native/logging/ModuleLoggers.h"
#include "native/script/V8ValueConvert.h"
#include "native/course/V8ContextScope.h"
#include "native/pulvar/CPulvarMgr.h"

namespace client {
namespace {

constexpr char kResultEvent[] = "onAISoundResult";

const V8ObjectTraits kAISound{"V8AISound",
                              logger_names::kV8AISound,
                              "V8AISoundHandler",
                              logger_names::kV8AISoundHandler,
                              {"RealTimeSoundStart", "RealTimeSoundStop"},
                              {kResultEvent},
                              &V8AISound::Registry(),
                              "Invalid attribute, must a function",
                              "client::V8AISound::OnProcessSDKMessage",
                              "",
                              false,
                              log4cplus::DEBUG_LOG_LEVEL,
                              "OnProcessSDKMessage context is nullptr. maybe has released",
                              false,
                              nullptr,
                              nullptr,
                              false,
                              "client::V8AISound",
                              " New ",
                              " Delete ",
                              false,
                              false,
                              true,
                              true};

std::atomic<V8AISound::RecorderFactory> g_recorder_factory{nullptr};

std::string Address(const void* p) {
  std::ostringstream out;
  out << p;
  return out.str();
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
  return vantor::JsonDepthAllowed(text) &&
         vantor::JsonReadOrRefuse([&] { return Json::parseFromStream(builder, in, out, &errors); });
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

V8ObjectSet& V8AISound::Registry() {
  static auto* registry = new V8ObjectSet;
  return *registry;
}

V8AISound::V8AISound(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id)
    : V8ScriptObject(kAISound, delegates, nullptr, context_id) {}

V8AISound::~V8AISound() { ReleaseEngine(); }

void V8AISound::SetRecorderFactoryForTesting(RecorderFactory factory) { g_recorder_factory = factory; }

void V8AISound::ForgetContext(std::int64_t context_id) {
  // The page is gone: its microphone stops too.
  for (const CefRefPtr<V8ScriptObject>& object : Registry().Hold()) {
    if (object->context_id() == context_id) static_cast<V8AISound*>(object.get())->ReleaseEngine();
  }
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

void V8AISound::Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                     CefString& exception) {
  if (method == "RealTimeSoundStart") {
    Start(arguments, retval, exception);
  } else if (method == "RealTimeSoundStop") {
    if (morva_media_kit::MorvaAudioDeviceInterface* recorder = recorder_.load()) recorder->StopAudioRecord();
    if (vantor_ai_sound::IVantorAISound* engine = engine_.load()) engine->IVantorAISoundStop();
    retval = CefV8Value::CreateBool(true);
  }
}

void V8AISound::Start(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (arguments.size() != 1 || !arguments[0] || !arguments[0]->IsString()) {
    exception = "Invalid arguments; expecting Json String arguments";
    return;
  }
  Json::Value root;
  if (!Parse(arguments[0]->GetStringValue(), &root)) {
    exception = "Invalid arguments; Json String Format Error ";
    return;
  }
  // A field of the wrong type is a format error, and leaves the current
  // evaluation as it is.
  int mode = 0;
  int kind = 0;
  const Json::Value& param = root.isObject() ? root["param"] : Json::Value::nullSingleton();
  if (!root.isObject() || !IntField(root, "mode_type", &mode) || !IntField(root, "mode_func_type", &kind) ||
      !(param.isNull() || param.isString())) {
    exception = "Invalid arguments; Json String Format Error ";
    return;
  }
  if (static_cast<unsigned>(mode) > 3 || static_cast<unsigned>(kind) > 3) {
    exception = "Invalid arguments; Invalid Mode Type";
    return;
  }
  if (mode != 0) {
    exception = "DO Not Implement Function !!";
    return;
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
      LeaveUntimed();
      return;
    }
  }
  SendResult(1001, kind);
  retval = CefV8Value::CreateBool(true);
}

void V8AISound::BroadcastAISoundMessage(CefRefPtr<CefProcessMessage> message) { Registry().Broadcast(message); }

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

}  // namespace client
