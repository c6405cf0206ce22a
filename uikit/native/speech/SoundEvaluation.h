#pragma once
// One read-aloud evaluation on the speech library: an engine made from the
// configuration (credentials from the settings, the engine's log and the
// scoring cores' models in the resource folder), one request started with
// the page's parameter, the speech fed, and a stop that waits at most
// 3000 ms for the result. Each stop that waits hands exactly one result on:
// the engine's for the current request, or a time-out result of its own;
// one atomic claim per wait decides which.

#include <log4cplus/logger.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "ssound.h"

class ISoundEvaluationCallback {
 public:
  virtual ~ISoundEvaluationCallback() = default;
  virtual int32_t on_result(int32_t type, const void* message, int32_t size) = 0;
};

class SoundEvaluation {
 public:
  // A 32-bit millisecond tick that wraps, like the system's.
  using Tick = std::function<uint32_t()>;

  static constexpr uint32_t kResultWaitMs = 3000;
  static constexpr uint32_t kPollMs = 5;
  static constexpr int kNoEngineCreated = -999;
  static constexpr int kRequestNotStarted = -998;
  static constexpr int kNoEngine = -997;
  static constexpr int kStopFailed = -996;
  static constexpr int kWaitStillRecorded = -995;
  // Settings holding the credentials; there is no built-in value.
  static constexpr char kAppKeySetting[] = "QOR_SSOUND_APPKEY";
  static constexpr char kSecretKeySetting[] = "QOR_SSOUND_SECRETKEY";
  // The timed-out result: {"result":{"overall":-1}} and a line feed.
  static const std::string& TimeoutResult();

  SoundEvaluation();
  ~SoundEvaluation();
  SoundEvaluation(const SoundEvaluation&) = delete;
  SoundEvaluation& operator=(const SoundEvaluation&) = delete;

  void set_callback(ISoundEvaluationCallback* callback) { callback_ = callback; }
  int set_resource_path(const std::string& folder);
  int start(const char* param);
  int feed(const void* data, int size);
  int stop();

  // The texts handed to the library, for the tests (they name no secret
  // but the configuration's credentials).
  std::string config_text() const;
  static std::string request_text(const char* param, bool* ok);
  // Tests: the tick, the wait and the poll step.
  void set_clock_for_testing(Tick tick, uint32_t wait_ms = kResultWaitMs, uint32_t poll_ms = kPollMs);
  uint32_t wait_start_for_testing() const { return wait_start_.load(); }
  uint64_t polls_for_testing() const { return polls_.load(); }

 private:
  int new_engine();
  int start_engine(const char* param);
  void timer_thread();
  static int engine_callback(const void* usrdata, const char* id, int type, const void* message, int size);

  std::atomic<bool> delivered_{false};
  std::atomic<uint32_t> wait_start_{0};
  std::thread timer_;
  log4cplus::Logger logger_;
  std::atomic<ISoundEvaluationCallback*> callback_{nullptr};
  ssound_t* engine_ = nullptr;
  char request_id_[SSOUND_ID_SIZE] = {};
  std::string resource_path_;
  // Who hands this wait's result on: open until the engine's result or the
  // time-out claims it.
  enum Claim { kOpen, kByEngine, kByTimeout };
  std::atomic<int> claim_{kOpen};
  Tick tick_;
  uint32_t wait_ms_ = kResultWaitMs;
  uint32_t poll_ms_ = kPollMs;
  std::atomic<uint64_t> polls_{0};
};
