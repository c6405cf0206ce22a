/*
 * Keeps a process-wide work folder, filled from a resource folder when needed, and provides an
 * engine that scores speech from its loudness and length. An engine runs in rounds: a start parses
 * the config and clears the totals, feeds add samples to them, and a stop turns them into a JSON
 * result sent to the callback from a new thread. The running flag ties these together, so feeds
 * and stops outside a round return -1.
 */
#include "native/VantorAISound.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace vantor_ai_sound {
namespace {
std::mutex g_lock;
std::string g_work_folder;
}  // namespace

void SetWorkFolder(const std::string& folder) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_work_folder = folder;
  }
  // The lock is already released here, so GetWorkFolder doesn't wait for a long file copy.
  log4cplus::Logger logger = log4cplus::Logger::getInstance("[VantorAISound]");
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string base = folder;
  // Only one trailing slash goes: "/data/" becomes "/data", while "/" becomes empty and ends the
  // call below. The stored folder keeps the text as given.
  if (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty() || fs::exists(fs::u8path(base + "/eval"), ec)) return;
  fs::copy("./resource", fs::u8path(base), fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
  // A missing source folder is accepted silently; other copy errors are logged and not passed to
  // the caller.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    LOG4CPLUS_WARN(logger, "copy resource failed: " << ec.message());
  }
}

std::string GetWorkFolder() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_work_folder;
}

}  // namespace vantor_ai_sound

// The least engine ------------------------------------------------------------

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

namespace vantor_ai_sound {
namespace {

std::atomic<IVantorAISound::Factory> g_factory{nullptr};

class LevelEngine : public IVantorAISound {
 public:
  explicit LevelEngine(VantorAIResultCallback callback) : callback_(callback) {}
  ~LevelEngine() override {
    if (result_.joinable()) result_.join();
  }
  int32_t IVantorAISoundStart(const char* param) override {
    Json::Value config;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(param ? param : "");
    if (!Json::parseFromStream(builder, in, &config, &errors) || !config.isObject()) return -998;
    const Json::Value& kind = config["ai_se_type"];
    const Json::Value& text = config["commit_text"];
    // A missing "ai_se_type" reads as null and is refused, but a missing "commit_text" counts as
    // an empty reference. Refusal comes before the lock, so a running round keeps its totals.
    if (!kind.isInt() || !(text.isString() || text.isNull())) return -998;
    std::lock_guard<std::mutex> guard(lock_);
    kind_ = kind.asInt();
    text_ = text.isString() ? text.asString() : std::string();
    bytes_ = 0;
    sum_ = 0;
    running_ = true;
    return 0;
  }
  int32_t IVantorAISoundStop() override {
    Json::Value result;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!running_) return -1;
      running_ = false;
      const uint64_t samples = bytes_ / 2;
      const double level = samples ? sum_ / static_cast<double>(samples) : 0.0;
      // At 16 kHz, 16 samples make one millisecond. 64000 bytes are 32000 samples, so 2000 ms, and
      // with a level of 100 or more they score 40 + 2000 / 50 = 80. The cap of 100 is reached at
      // 3000 ms.
      const int duration = static_cast<int>(samples / 16);
      // Speech that is heard and lasts scores; silence scores 0.
      const int score = level < 100 ? 0 : static_cast<int>(std::min(100.0, 40.0 + duration / 50.0));
      result["ai_se_type"] = kind_;
      result["commit_text"] = text_;
      result["duration_ms"] = duration;
      result["level"] = static_cast<int>(level);
      result["score"] = score;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const std::string text = Json::writeString(writer, result);
    // Assigning to a thread that is still joinable would terminate the process, so the previous
    // result is waited for first. This happens outside lock_, so feeds aren't held up by a slow
    // callback.
    if (result_.joinable()) result_.join();
    result_ = std::thread([callback = callback_, text] {
      callback(kVantorAISpeechEvaluation, text.data(), static_cast<int>(text.size()));
    });
    return 0;
  }
  int32_t IVantorAISoundFeed(const void* data, int32_t size) override {
    if (!data || size <= 0) return -1;
    const int16_t* samples = static_cast<const int16_t*>(data);
    uint64_t sum = 0;
    // Widening to int first lets -32768 become 32768, which 16 bits can't hold.
    for (int32_t i = 0; i < size / 2; ++i) sum += static_cast<uint64_t>(std::abs(static_cast<int>(samples[i])));
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_) return -1;
    bytes_ += static_cast<uint64_t>(size);
    sum_ += sum;
    return 0;
  }

 private:
  VantorAIResultCallback callback_;
  std::mutex lock_;
  bool running_ = false;   // guarded by lock_
  int kind_ = 0;           // guarded by lock_
  std::string text_;       // guarded by lock_
  uint64_t bytes_ = 0;     // guarded by lock_
  uint64_t sum_ = 0;       // guarded by lock_
  // Not guarded by lock_: stops and the destruction of one engine must not overlap.
  std::thread result_;
};

}  // namespace

IVantorAISound* IVantorAISound::IVantorAISoundCreate(VantorAIFunctionType type, VantorAIResultCallback callback) {
  // A set factory takes over before the checks below, so it also receives null callbacks and other
  // types.
  if (Factory factory = g_factory.load()) return factory(type, callback);
  if (!callback || type != kVantorAISpeechEvaluation) return nullptr;
  return new LevelEngine(callback);
}

void IVantorAISound::SetFactoryForTesting(Factory factory) { g_factory = factory; }

}  // namespace vantor_ai_sound
