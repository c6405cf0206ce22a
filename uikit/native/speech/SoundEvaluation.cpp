/*
 * Scores speech through the ssound library and hands at most one result per wait to the callback.
 * start builds a fresh engine and opens a request from the caller's JSON, feed passes audio on,
 * and stop ends the request and, once it has opened a wait, blocks until a result or a timeout.
 * The library's callback and the polling thread race for claim_, and only the winner calls
 * on_result. wait_start_ records the wait, and delivered_ tells the poller that the engine's
 * result has been handed over.
 */
#include "native/speech/SoundEvaluation.h"

#include <json/json.h>
#include <log4cplus/loggingmacros.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Utility/common/NestingDepth.h"
#include "native/logging/ModuleLoggers.h"

namespace {

uint32_t SystemTick() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string FastWrite(const Json::Value& value) {
  Json::FastWriter writer;
  return writer.write(value);
}

constexpr const char* kCores[][2] = {{"en.word.score", "eval/bin/eng.wrd.pydnn.16bit"},
                                     {"en.sent.score", "eval/bin/eng.snt.pydnn.16bit"},
                                     {"en.pred.score", "eval/bin/eng.pred.pydnn.16bit"},
                                     {"en.choc.score", "eval/bin/eng.choc.pydnn.16bit"},
                                     {"en.pcha.score", "eval/bin/eng.pcha.pydnn.16bit"}};

}  // namespace

const std::string& SoundEvaluation::TimeoutResult() {
  // Built once and kept for the process, so the pointer given to on_result stays valid; the text
  // is {"result":{"overall":-1}} and a newline.
  static const std::string text = [] {
    Json::Value result;
    result["result"]["overall"] = -1;
    return FastWrite(result);
  }();
  return text;
}

SoundEvaluation::SoundEvaluation()
    : logger_(log4cplus::Logger::getInstance(client::logger_names::kVantorAISoundEvaluation)), tick_(&SystemTick) {}

SoundEvaluation::~SoundEvaluation() {
  if (engine_) ssound_delete(engine_);
  engine_ = nullptr;
  callback_ = nullptr;
}

int SoundEvaluation::set_resource_path(const std::string& folder) {
  resource_path_ = folder;
  return 0;
}

void SoundEvaluation::set_clock_for_testing(Tick tick, uint32_t wait_ms, uint32_t poll_ms) {
  tick_ = tick ? std::move(tick) : Tick(&SystemTick);
  wait_ms_ = wait_ms;
  poll_ms_ = poll_ms;
}

std::string SoundEvaluation::config_text() const {
  Json::Value config;
  config["appKey"] = Setting(kAppKeySetting);
  config["secretKey"] = Setting(kSecretKeySetting);
  config["prof"]["enable"] = 1;
  config["prof"]["output"] = resource_path_ + "\\singsound.log";
  config["logLevel"] = 4;
  for (const auto& core : kCores) config["native"][core[0]]["res"] = resource_path_ + core[1];
  return FastWrite(config);
}

// The checks behind ok run left to right: a null param never reaches the depth check or strlen,
// and nesting is tested before the parser recurses into it. Valid JSON that is not an object still
// passes, with the defaults of word scoring and an empty reference text.
std::string SoundEvaluation::request_text(const char* param, bool* ok) {
  Json::Value parsed;
  Json::Reader reader;
  *ok = param && vantor::JsonDepthAllowed(param) &&
        vantor::JsonReadOrRefuse([&] { return reader.parse(param, param + std::strlen(param), parsed, false); });
  if (!*ok) return "";
  int kind = 0;
  const Json::Value& type = parsed.isObject() ? parsed["ai_se_type"] : Json::Value::nullSingleton();
  // A missing or null type counts as 0, and so does one that cannot convert, such as a string:
  // {"ai_se_type":"1"} selects en.word.score, while the number 1 selects en.sent.score.
  if (type.isConvertibleTo(Json::intValue)) kind = type.asInt();
  const char* core = kind == 1 ? "en.sent.score" : kind == 2 ? "en.pred.score" : "en.word.score";
  const Json::Value& text = parsed.isObject() ? parsed["commit_text"] : Json::Value::nullSingleton();
  Json::Value request;
  request["coreProvideType"] = "native";
  request["app"]["userId"] = "vantorAIsound";
  request["audio"]["audioType"] = "wav";
  request["audio"]["sampleRate"] = 16000;
  request["audio"]["channel"] = 1;
  request["audio"]["sampleBytes"] = 2;
  request["request"]["coreType"] = core;
  request["request"]["refText"] = text.isConvertibleTo(Json::stringValue) ? text.asString() : std::string();
  request["request"]["rank"] = 100;
  return FastWrite(request);
}

int SoundEvaluation::new_engine() {
  const std::string config = config_text();
  LOG4CPLUS_DEBUG(logger_, "create engine succ. log path " << resource_path_ << "\\singsound.log");
  // A further start replaces the engine: the earlier one goes first, so no
  // engine with its models is left behind.
  if (engine_) ssound_delete(engine_);
  engine_ = ssound_new(config.c_str());
  if (!engine_) {
    LOG4CPLUS_DEBUG(logger_, "create engine fail.");
    return -1;
  }
  LOG4CPLUS_DEBUG(logger_, "create engine succ.");
  return 0;
}

int SoundEvaluation::start_engine(const char* param) {
  LOG4CPLUS_DEBUG(logger_, "start_engine json param " << (param ? param : ""));
  bool ok = false;
  const std::string request = request_text(param, &ok);
  if (!ok) {
    LOG4CPLUS_DEBUG(logger_, "start_engine json param parse fail " << (param ? param : ""));
    return -1;
  }
  if (ssound_start(engine_, request.c_str(), request_id_, &SoundEvaluation::engine_callback, this) != 0) {
    LOG4CPLUS_DEBUG(logger_, "start_engine fail. ");
    ssound_stop(engine_);
    return -1;
  }
  LOG4CPLUS_DEBUG(logger_, "start_engine succ. ");
  return 0;
}

int SoundEvaluation::start(const char* param) {
  if (new_engine() != 0) return kNoEngineCreated;
  if (start_engine(param) != 0) return kRequestNotStarted;
  delivered_ = false;
  return 0;
}

int SoundEvaluation::feed(const void* data, int size) {
  if (!engine_) {
    LOG4CPLUS_DEBUG(logger_, "feed fail engine is null ");
    return kNoEngine;
  }
  ssound_feed(engine_, data, size);
  return 0;
}

int SoundEvaluation::stop() {
  if (!engine_) {
    LOG4CPLUS_DEBUG(logger_, "stop fail engine is null. ");
    return kNoEngine;
  }
  if (const uint32_t start = wait_start_.load()) {
    if (ssound_stop(engine_) != 0) return kStopFailed;
    LOG4CPLUS_DEBUG(logger_, "stop succ timer start fail time " << start);
    return kWaitStillRecorded;
  }
  // The wait is recorded before the library stops: a result that comes at
  // once must find the wait open, not be dropped as late. The claim opens
  // first, so a result that sees the wait can claim it.
  claim_ = kOpen;
  const uint32_t now = tick_();
  wait_start_ = now ? now : 1;  // 0 stands for no wait
  if (ssound_stop(engine_) != 0) {
    // No thread has been started yet, so clearing the wait is enough to let a later stop try
    // again.
    wait_start_ = 0;
    return kStopFailed;
  }
  timer_ = std::thread([this] { timer_thread(); });
  timer_.join();
  return 0;
}

// Sleeps first and tests after, so the timeout fires on the first poll at or past wait_ms_: with a
// wait of 100 and a poll of 30, at about 120 ms.
void SoundEvaluation::timer_thread() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms_));
    ++polls_;
    if (delivered_) return;
    // The tick is milliseconds cut to 32 bits and wraps after about 49.7 days. Unsigned
    // subtraction stays right across the wrap: start 4294967290 and now 10 give 16.
    const uint32_t passed = tick_() - wait_start_.load();
    if (passed < wait_ms_) continue;
    int open = kOpen;
    // The engine's result claimed the wait: it is being handed on.
    if (!claim_.compare_exchange_strong(open, kByTimeout)) continue;
    const std::string& text = TimeoutResult();
    if (ISoundEvaluationCallback* callback = callback_.load()) {
      callback->on_result(0, text.data(), static_cast<int32_t>(text.size()));
    }
    LOG4CPLUS_DEBUG(logger_, "wait result overtime callback fail time " << passed);
    // Cleared last: claim_ already holds kByTimeout, so a result arriving during the callback
    // above is dropped as well.
    wait_start_ = 0;
    return;
  }
}

int SoundEvaluation::engine_callback(const void* usrdata, const char* id, int type, const void* message, int size) {
  auto* self = static_cast<SoundEvaluation*>(const_cast<void*>(usrdata));
  if (!self) return -1;
  if (!id || std::strcmp(id, self->request_id_) != 0) {
    LOG4CPLUS_DEBUG(self->logger_, "callback error cur_id " << self->request_id_ << " call_id " << (id ? id : "")
                                                           << " type : " << type << " msg : "
                                                           << std::string(static_cast<const char*>(message),
                                                                          size > 0 ? size : 0));
    return -1;
  }
  // A failed compare_exchange_strong writes the value it found into open. That is how the later
  // test tells a further message after the engine's own claim, answered with 0, from a result that
  // lost to the timeout. With no wait recorded the exchange is skipped, open stays kOpen and the
  // result is dropped.
  int open = kOpen;
  if (self->wait_start_.load() != 0 && self->claim_.compare_exchange_strong(open, kByEngine)) {
    if (ISoundEvaluationCallback* callback = self->callback_.load()) callback->on_result(type, message, size);
    // Set only after on_result returns: the poller leaves on this flag, so the waiting stop cannot
    // return while the result is still being handed on.
    self->delivered_ = true;
    return 0;
  }
  if (self->wait_start_.load() != 0 && open == kByEngine) return 0;  // handed on already
  LOG4CPLUS_DEBUG(self->logger_, "callback late wait overtime result drop id " << self->request_id_);
  return -1;
}
