/*
 * Adapts the read-aloud evaluator to the IVantorAISound interface and keeps the resource folder
 * for the whole process. Start, feed and stop go straight to the evaluator, whose result comes
 * back through on_result to the caller's function. IVantorAISoundInit has to run before
 * IVantorAISoundCreate, since a new object is given the folder as it stands at that moment.
 */
#include "native/speech/VantorAISound.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <mutex>

#include "native/logging/ModuleLoggers.h"
#include "native/speech/SoundEvaluation.h"
#include "native/storage/FileSystem.h"

namespace vantor_ai_sound {
namespace {

std::mutex g_lock;
std::string g_resource_folder;
std::atomic<IVantorAISound::Factory> g_factory{nullptr};

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance(client::logger_names::kVantorAISound); }

class VantorAISoundImpl : public IVantorAISound, public ISoundEvaluationCallback {
 public:
  explicit VantorAISoundImpl(VantorAIResultCallback callback) : callback_(callback) {
    evaluation_.set_callback(this);
  }
  ~VantorAISoundImpl() override {
    // Nothing reaches the caller from here on, whatever the engine still says.
    callback_ = nullptr;
  }

  int32_t IVantorAISoundStart(const char* param) override {
    LOG4CPLUS_DEBUG(Logger(), "Start type" << type_ << " param " << (param ? param : ""));
    return evaluation_.start(param);
  }
  int32_t IVantorAISoundStop() override {
    LOG4CPLUS_DEBUG(Logger(), "Stop type " << type_);
    return evaluation_.stop();
  }
  int32_t IVantorAISoundFeed(const void* data, int32_t size) override { return evaluation_.feed(data, size); }

  int32_t on_result(int32_t, const void* message, int32_t size) override {
    // Loaded once, so the test and the call see the same pointer even if the destructor clears the
    // member in between. The caller gets type_, not the type the evaluator reports.
    if (VantorAIResultCallback callback = callback_.load()) callback(type_, message, size);
    return 0;
  }

  SoundEvaluation& evaluation() { return evaluation_; }

 private:
  const int32_t type_ = kVantorAISpeechEvaluation;
  // Cleared in the destructor, before the evaluator and its engine go.
  std::atomic<VantorAIResultCallback> callback_;
  // Declared last, so destroyed first: callback_ still exists if a result comes in while the
  // evaluator shuts down.
  SoundEvaluation evaluation_;
};

}  // namespace

std::string GetResourceFolder() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_resource_folder;
}

void IVantorAISound::IVantorAISoundInit(const char* folder) {
  const std::string base = folder ? folder : "";
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_resource_folder = base;
  }
  // The lock is already released here, so a long copy holds up no reader of the folder.
  if (vantor::filesystem::exists(vantor::filesystem::FromUtf8(base + "/eval"))) return;
  vantor::filesystem::copy_path(vantor::filesystem::FromUtf8("./resource"), vantor::filesystem::FromUtf8(base));
}

IVantorAISound* IVantorAISound::IVantorAISoundCreate(VantorAIFunctionType type, VantorAIResultCallback callback) {
  // A test factory comes before the checks below, so it also receives null callbacks and other
  // types.
  if (Factory factory = g_factory.load()) return factory(type, callback);
  LOG4CPLUS_DEBUG(Logger(), "create ai sound module " << type);
  if (!callback) {
    LOG4CPLUS_DEBUG(Logger(), "create ai sound module fail call back NULL");
    return nullptr;
  }
  if (type != kVantorAISpeechEvaluation) {
    LOG4CPLUS_DEBUG(Logger(), "create ai sound module fail type is support. ");
    return nullptr;
  }
  LOG4CPLUS_DEBUG(Logger(), "create ai sound module succ. ");
  // The caller owns the object and ends it with delete, through the virtual destructor.
  auto* sound = new VantorAISoundImpl(callback);
  sound->evaluation().set_resource_path(GetResourceFolder());
  return sound;
}

void IVantorAISound::SetFactoryForTesting(Factory factory) { g_factory = factory; }

}  // namespace vantor_ai_sound
