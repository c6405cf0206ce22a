#include "pulvar/PulvarSDK.h"

#include <json/json.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "win32/shell.h"

namespace pulvarsdk {
namespace {

constexpr uint32_t kDefaultLocalMask = 0x1f;
constexpr uint32_t kDefaultPulvarMask = 0x0f;

struct Sink {
  std::mutex lock;
  std::string path;      // of the open file; guarded by lock
  std::FILE* file = nullptr;  // guarded by lock
};

Sink& TheSink() {
  static Sink* sink = new Sink;  // outlives every static that reports at exit
  return *sink;
}

std::mutex g_engine_lock;
std::shared_ptr<PulvarEngine> g_engine;  // guarded by g_engine_lock
std::atomic<bool> g_started{false};
std::mutex g_strings_lock;
std::map<std::string, std::string> g_strings;  // guarded by g_strings_lock
std::atomic<uint32_t> g_local_mask{kDefaultLocalMask};
std::atomic<uint32_t> g_pulvar_mask{kDefaultPulvarMask};

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

void WriteLine(const std::string& line) {
  Sink& sink = TheSink();
  const std::string path = SinkPath();
  std::lock_guard<std::mutex> guard(sink.lock);
  if (!sink.file || sink.path != path) {
    if (sink.file) std::fclose(sink.file);
    sink.file = nullptr;
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) SHCreateDirectoryExA(nullptr, path.substr(0, slash).c_str(), nullptr);
    sink.file = std::fopen(path.c_str(), "ae");
    sink.path = path;
    if (!sink.file) return;
  }
  std::fwrite(line.data(), 1, line.size(), sink.file);
  std::fputc('\n', sink.file);
  std::fflush(sink.file);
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
  if (!reader->parse(args.data(), args.data() + args.size(), &parsed, &errors) || !parsed.isArray()) {
    parsed = Json::Value(Json::arrayValue);
  }
  Record(call.c_str(), std::move(parsed));
}

PulvarEngine::PulvarEngine(std::shared_ptr<PulvarCallback> callback) : callback_(std::move(callback)) {}
PulvarEngine::~PulvarEngine() = default;

bool PulvarEngine::started() const { return g_started.load(); }

std::shared_ptr<PulvarEngine> PulvarEngine::getInstance() {
  std::lock_guard<std::mutex> guard(g_engine_lock);
  return g_engine;
}

std::shared_ptr<PulvarEngine> PulvarEngine::createEngine(std::shared_ptr<PulvarCallback> callback) {
  std::shared_ptr<PulvarEngine> engine;
  {
    std::lock_guard<std::mutex> guard(g_engine_lock);
    if (g_engine) return g_engine;
    g_engine.reset(new PulvarEngine(callback));
    engine = g_engine;
  }
  Record("PulvarEngine::createEngine", Args(static_cast<bool>(callback)));
  return engine;
}

void PulvarEngine::setSDKLog(int level) { Record("PulvarEngine::setSDKLog", Args(level)); }

int PulvarEngine::start() {
  g_started = true;
  Record("PulvarEngine::start", Json::Value(Json::arrayValue));
  return 0;
}

int PulvarEngine::stop() {
  g_started = false;
  Record("PulvarEngine::stop", Json::Value(Json::arrayValue));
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
  {
    std::lock_guard<std::mutex> guard(g_strings_lock);
    g_strings[key] = value;
  }
  Record("BaseInfo::setString", Args(key, value));
}

std::string BaseInfo::getString(const std::string& key) {
  std::lock_guard<std::mutex> guard(g_strings_lock);
  const auto it = g_strings.find(key);
  return it == g_strings.end() ? std::string() : it->second;
}
void BaseInfo::setNetIp(const std::string& ip) { Record("BaseInfo::setNetIp", Args(ip)); }

void KeyEvent::sendEvent(const std::string& module, const std::string& category, const std::string& function,
                         int line, const std::string& event, int code, int level, const std::string& message,
                         const std::string& extra) {
  Record("KeyEvent::sendEvent", Args(module, category, function, line, event, code, level, message, extra));
}

void Logger::pulvar(const std::string& module, const std::string& tag, const std::string& function, int line,
                    const std::string& message) {
  Record("Logger::pulvar", Args(module, tag, function, line, message));
}

uint32_t Logger::getLog2LocalMask() { return g_local_mask.load(); }
uint32_t Logger::getLog2PulvarMask() { return g_pulvar_mask.load(); }
void Logger::enableLog2Pulvar(uint32_t mask) {
  g_pulvar_mask = mask;
  Record("Logger::enableLog2Pulvar", Args(mask));
}

}  // namespace pulvarsdk
