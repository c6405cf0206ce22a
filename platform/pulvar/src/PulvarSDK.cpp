#include "pulvar/PulvarSDK.h"

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "win32/shell.h"

namespace pulvarsdk {
namespace {

constexpr uint32_t kDefaultLocalMask = 0x1f;
constexpr uint32_t kDefaultPulvarMask = 0x0f;
constexpr int kDefaultStatsIntervalMs = 5000;

struct Sink {
  std::mutex lock;
  std::string path;           // of the open file; guarded by lock
  std::FILE* file = nullptr;  // guarded by lock
};

// The engine, its callback and the upload worker. Leaked on purpose: the
// engine lives for the process, and its callback must not be torn down
// while other libraries' statics go at exit.
struct State {
  std::mutex lock;
  std::shared_ptr<PulvarEngine> engine;
  std::shared_ptr<PulvarCallback> callback;
  bool started = false;
  bool worker_quit = false;
  std::thread worker;
  std::deque<std::string> outgoing;  // lines waiting for sendData
  std::condition_variable wake;
  bool exit_hook = false;
  bool remote_mask_set = false;
  uint32_t remote_mask = 0;
};

Sink& TheSink() {
  static Sink* sink = new Sink;
  return *sink;
}

State& S() {
  static State* state = new State;
  return *state;
}

uint32_t MaskSetting(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  return (end != nullptr && *end == '\0') ? static_cast<uint32_t>(value) : fallback;
}

int IntervalSetting() {
  const char* text = std::getenv("QOR_PULVAR_STATS_INTERVAL_MS");
  if (text == nullptr || *text == '\0') return kDefaultStatsIntervalMs;
  const long value = std::strtol(text, nullptr, 10);
  return value > 0 ? static_cast<int>(value) : kDefaultStatsIntervalMs;
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

void WriteLine(const std::string& line) {
  Sink& sink = TheSink();
  const std::string path = SinkPath();
  {
    std::lock_guard<std::mutex> guard(sink.lock);
    if (!sink.file || sink.path != path) {
      if (sink.file) std::fclose(sink.file);
      sink.file = nullptr;
      const auto slash = path.rfind('/');
      if (slash != std::string::npos && slash > 0) {
        SHCreateDirectoryExA(nullptr, path.substr(0, slash).c_str(), nullptr);
      }
      sink.file = std::fopen(path.c_str(), "ae");
      sink.path = path;
    }
    if (sink.file) {
      std::fwrite(line.data(), 1, line.size(), sink.file);
      std::fputc('\n', sink.file);
      std::fflush(sink.file);
    }
  }
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.started) {
    s.outgoing.push_back(line);
    s.wake.notify_all();
  }
}

void Record(const char* call, Json::Value args) {
  Json::Value line(Json::objectValue);
  line["call"] = call;
  line["args"] = std::move(args);
  WriteLine(Compact(line));
}

template <typename... T>
Json::Value Args(const T&... values) {
  Json::Value args(Json::arrayValue);
  (args.append(Json::Value(values)), ...);
  return args;
}

// Runs while the engine is started: sends the lines written since, and
// fetches the media statistics once per interval.
void Work(int interval_ms) {
  State& s = S();
  auto next_fetch = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval_ms);
  std::unique_lock<std::mutex> lock(s.lock);
  for (;;) {
    s.wake.wait_until(lock, next_fetch, [&] { return s.worker_quit || !s.outgoing.empty(); });
    std::deque<std::string> lines;
    lines.swap(s.outgoing);
    const std::shared_ptr<PulvarCallback> callback = s.callback;
    const bool quit = s.worker_quit;
    const bool fetch = !quit && std::chrono::steady_clock::now() >= next_fetch;
    lock.unlock();
    if (callback) {
      for (const std::string& line : lines) callback->sendData(line.data(), static_cast<int>(line.size()), 0);
    }
    if (fetch) {
      next_fetch = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval_ms);
      const std::vector<char> statistics = callback ? callback->getMediaStatistics() : std::vector<char>();
      Record("PulvarEngine::mediaStatistics", Args(static_cast<Json::UInt64>(statistics.size())));
    }
    lock.lock();
    if (quit && s.outgoing.empty()) return;
  }
}

// Ends the worker after it has sent what was written before; the caller
// holds no lock.
void JoinWorker() {
  State& s = S();
  std::thread worker;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.started = false;
    s.worker_quit = true;
    s.wake.notify_all();
    if (s.worker.joinable() && s.worker.get_id() != std::this_thread::get_id()) worker = std::move(s.worker);
  }
  if (worker.joinable()) worker.join();
}

}  // namespace

std::string SinkPath() {
  if (const char* path = std::getenv("QOR_PULVAR_SINK"); path && *path) return path;
  char folder[MAX_PATH] = {};
  if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder) != S_OK) return "pulvar.jsonl";
  return std::string(folder) + "/PulvarSDK/pulvar.jsonl";
}

void WriteSinkLine(const std::string& call, const std::string& args) {
  Json::Value parsed;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  bool read = false;
  try {
    read = reader->parse(args.data(), args.data() + args.size(), &parsed, &errors) && parsed.isArray();
  } catch (const std::exception&) {
    read = false;  // nested past the reader's limit
  }
  if (!read) parsed = Json::Value(Json::arrayValue);
  Record(call.c_str(), std::move(parsed));
}

void ResetForTest() {
  JoinWorker();
  State& s = S();
  std::shared_ptr<PulvarEngine> engine;
  std::shared_ptr<PulvarCallback> callback;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    engine.swap(s.engine);
    callback.swap(s.callback);
    s.outgoing.clear();
    s.remote_mask_set = false;
  }
  // Released outside the lock: the callback's teardown may wait for a media
  // callback that is writing a line.
}

PulvarEngine::PulvarEngine() = default;
PulvarEngine::PulvarEngine(const PulvarEngine&) = default;
PulvarEngine& PulvarEngine::operator=(const PulvarEngine&) = default;
PulvarEngine::~PulvarEngine() = default;

std::shared_ptr<PulvarEngine> PulvarEngine::getInstance() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.engine;
}

std::shared_ptr<PulvarEngine> PulvarEngine::createEngine(std::shared_ptr<PulvarCallback> callback) {
  State& s = S();
  std::shared_ptr<PulvarEngine> engine;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.engine) return s.engine;
    s.engine = std::make_shared<PulvarEngine>();
    s.callback = callback;
    engine = s.engine;
  }
  Record("PulvarEngine::createEngine", Args(static_cast<bool>(callback)));
  return engine;
}

void PulvarEngine::setSDKLog(int level) { Record("PulvarEngine::setSDKLog", Args(level)); }

int PulvarEngine::start() {
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.started) {
      s.started = true;
      if (!s.worker.joinable()) {
        s.worker_quit = false;
        const int interval = IntervalSetting();
        s.worker = std::thread([interval] { Work(interval); });
      }
      if (!s.exit_hook) {
        // Registered after every library's statics were built, so the
        // worker ends before any of them go.
        s.exit_hook = true;
        std::atexit(JoinWorker);
      }
    }
  }
  Record("PulvarEngine::start", Json::Value(Json::arrayValue));
  return 0;
}

int PulvarEngine::stop() {
  Record("PulvarEngine::stop", Json::Value(Json::arrayValue));
  JoinWorker();
  return 0;
}

void PulvarEngine::setRole(int role) { Record("PulvarEngine::setRole", Args(role)); }
void PulvarEngine::setDeviceId(const std::string& id) { Record("PulvarEngine::setDeviceId", Args(id)); }
void PulvarEngine::setProductId(const std::string& id) { Record("PulvarEngine::setProductId", Args(id)); }
void PulvarEngine::setServerClock(int64_t clock) {
  Record("PulvarEngine::setServerClock", Args(static_cast<Json::Int64>(clock)));
}
void PulvarEngine::setUserId(const std::string& id) { Record("PulvarEngine::setUserId", Args(id)); }
void PulvarEngine::setUserNick(const std::string& nick) { Record("PulvarEngine::setUserNick", Args(nick)); }
void PulvarEngine::setSessionId(const std::string& id) { Record("PulvarEngine::setSessionId", Args(id)); }
void PulvarEngine::setClassId(const std::string& id) { Record("PulvarEngine::setClassId", Args(id)); }
void PulvarEngine::setMainClassId(const std::string& id) { Record("PulvarEngine::setMainClassId", Args(id)); }

BaseInfo::BaseInfo() = default;
BaseInfo::BaseInfo(const BaseInfo&) = default;
BaseInfo& BaseInfo::operator=(const BaseInfo&) = default;
BaseInfo::~BaseInfo() = default;

void BaseInfo::setAppName(const std::string& name) { Record("BaseInfo::setAppName", Args(name)); }
void BaseInfo::setAppType(const std::string& type) { Record("BaseInfo::setAppType", Args(type)); }
void BaseInfo::setAppVersion(const std::string& version) { Record("BaseInfo::setAppVersion", Args(version)); }
void BaseInfo::setAppBuildVersion(const std::string& version) {
  Record("BaseInfo::setAppBuildVersion", Args(version));
}
void BaseInfo::setModuleVersion(const std::string& module, const std::string& version, const std::string& product) {
  Record("BaseInfo::setModuleVersion", Args(module, version, product));
}
void BaseInfo::setString(const std::string& key, const std::string& value) {
  Record("BaseInfo::setString", Args(key, value));
}
void BaseInfo::setNetIp(const std::string& ip) { Record("BaseInfo::setNetIp", Args(ip)); }

KeyEvent::KeyEvent() = default;
KeyEvent::KeyEvent(const KeyEvent&) = default;
KeyEvent& KeyEvent::operator=(const KeyEvent&) = default;
KeyEvent::~KeyEvent() = default;

void KeyEvent::sendEvent(const std::string& module, const std::string& category, const std::string& function,
                         int line, const std::string& event, int code, int level, const std::string& message,
                         const std::string& extra) {
  Record("KeyEvent::sendEvent", Args(module, category, function, line, event, code, level, message, extra));
}

#define PULVAR_MEDIA_KEY_EVENT(name)                                                                      \
  void KeyEvent::name(const std::string& category, const std::string& function, int line, int code,      \
                      const std::string& extra, const std::string& message) {                           \
    Record("KeyEvent::" #name, Args(category, function, line, code, extra, message));                     \
  }
PULVAR_MEDIA_KEY_EVENT(sendOpenLocalVideo)
PULVAR_MEDIA_KEY_EVENT(sendCloseLocalVideo)
PULVAR_MEDIA_KEY_EVENT(sendOpenLocalAudio)
PULVAR_MEDIA_KEY_EVENT(sendCloseLocalAudio)
PULVAR_MEDIA_KEY_EVENT(sendOpenRenderVideo)
PULVAR_MEDIA_KEY_EVENT(sendCloseRenderVideo)
PULVAR_MEDIA_KEY_EVENT(sendOpenRenderAudio)
PULVAR_MEDIA_KEY_EVENT(sendCloseRenderAudio)
PULVAR_MEDIA_KEY_EVENT(sendInitAVBegin)
PULVAR_MEDIA_KEY_EVENT(sendInitAVEnd)
#undef PULVAR_MEDIA_KEY_EVENT

Logger::Logger() = default;
Logger::Logger(const Logger&) = default;
Logger& Logger::operator=(const Logger&) = default;
Logger::~Logger() = default;

void Logger::pulvar(const std::string& module, const std::string& tag, const std::string& function, int line,
                    const std::string& message) {
  Record("Logger::pulvar", Args(module, tag, function, line, message));
}

uint32_t Logger::getLog2LocalMask() { return MaskSetting("QOR_PULVAR_LOCAL_MASK", kDefaultLocalMask); }

uint32_t Logger::getLog2PulvarMask() {
  {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.remote_mask_set) return s.remote_mask;
  }
  return MaskSetting("QOR_PULVAR_REMOTE_MASK", kDefaultPulvarMask);
}

void Logger::enableLog2Pulvar(uint32_t mask) {
  {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.remote_mask_set = true;
    s.remote_mask = mask;
  }
  Record("Logger::enableLog2Pulvar", Args(mask));
}

MediaEvent::MediaEvent() = default;
MediaEvent::MediaEvent(const MediaEvent&) = default;
MediaEvent& MediaEvent::operator=(const MediaEvent&) = default;
MediaEvent::~MediaEvent() = default;

namespace {

Json::Value AudioArgs(const AudioFrame& f) {
  Json::Value args = Args(f.text1, f.text2, f.text3);
  for (int32_t v : f.values) args.append(v);
  return args;
}

Json::Value VideoArgs(const VideoFrame& f) {
  Json::Value args = Args(f.text1, f.text2, f.text3, static_cast<Json::Int64>(f.value64));
  for (int32_t v : f.values) args.append(v);
  return args;
}

}  // namespace

void MediaEvent::onRemoteAudioFrameRecv(const AudioFrame& f) { Record("MediaEvent::onRemoteAudioFrameRecv", AudioArgs(f)); }
void MediaEvent::onLocalAudioFrameSend(const AudioFrame& f) { Record("MediaEvent::onLocalAudioFrameSend", AudioArgs(f)); }
void MediaEvent::onRemoteVideoFrameRecv(const VideoFrame& f) { Record("MediaEvent::onRemoteVideoFrameRecv", VideoArgs(f)); }
void MediaEvent::onLocalVideoFrameSend(const VideoFrame& f) { Record("MediaEvent::onLocalVideoFrameSend", VideoArgs(f)); }

void MediaEvent::OnPlayerStatistics(const std::string& id, const PlayerStatistics& statistics) {
  Json::Value args = Args(id);
  for (int32_t v : statistics.values) args.append(v);
  args.append(static_cast<Json::Int64>(statistics.value64));
  Record("MediaEvent::OnPlayerStatistics", std::move(args));
}

}  // namespace pulvarsdk
