#include "ssound.h"

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "ssound_test.h"

namespace {

struct Shared {
  std::mutex lock;
  std::condition_variable changed;
  ssound_test::Controls controls;
  int live = 0;
  int stops = 0;
  int given = 0;
  uint64_t release_round = 0;  // bumped by ReleaseWithheld
  uint64_t next_request = 1;
};

Shared& State() {
  static Shared* state = new Shared;  // engines may outlive static destruction
  return *state;
}

bool Parse(const char* text, Json::Value* out) {
  if (!text) return false;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  try {
    return Json::parseFromStream(builder, in, out, &errors) && out->isObject();
  } catch (const std::exception&) {
    return false;  // nested past the reader's limit: not a request
  }
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

}  // namespace

struct ssound {
  struct Delivery {
    std::string id;
    std::string text;
    ssound_callback callback;
    const void* usrdata;
    std::chrono::steady_clock::time_point due;
    bool withheld;
    uint64_t round;
  };

  explicit ssound(Json::Value config) : config(std::move(config)) {
    worker = std::thread([this] { Run(); });
  }
  ~ssound() {
    {
      std::lock_guard<std::mutex> guard(State().lock);
      ending = true;
    }
    State().changed.notify_all();
    worker.join();
  }

  // Gives what is due on the engine's thread; drops the rest at the end.
  void Run() {
    Shared& shared = State();
    std::unique_lock<std::mutex> guard(shared.lock);
    while (!ending) {
      const auto now = std::chrono::steady_clock::now();
      auto next = now + std::chrono::hours(1);
      for (auto it = pending.begin(); it != pending.end();) {
        const bool released = !it->withheld || it->round < shared.release_round;
        if (released && it->due <= now) {
          Delivery delivery = std::move(*it);
          it = pending.erase(it);
          guard.unlock();
          delivery.callback(delivery.usrdata, delivery.id.c_str(), 0, delivery.text.data(),
                            static_cast<int>(delivery.text.size()));
          guard.lock();
          ++shared.given;  // counted once the result function has returned
          it = pending.begin();  // the list may have changed meanwhile
          continue;
        }
        if (released) next = std::min(next, it->due);
        ++it;
      }
      shared.changed.wait_until(guard, next);
    }
  }

  // Called with the shared lock held.
  void Queue(std::string text, std::chrono::milliseconds delay, int copies) {
    const ssound_test::Controls& controls = State().controls;
    const std::string id = controls.foreign_id ? request_id + "-other" : request_id;
    for (int i = 0; i < copies; ++i) {
      pending.push_back(Delivery{id, text, callback, usrdata, std::chrono::steady_clock::now() + delay,
                                 controls.withhold, State().release_round});
    }
    State().changed.notify_all();
  }

  std::string Score() const {
    const uint64_t samples = bytes / 2;
    const double level = samples ? static_cast<double>(level_sum) / static_cast<double>(samples) : 0.0;
    const int duration = static_cast<int>(samples / 16);
    // Speech that is heard and lasts scores; silence scores 0.
    const int overall = level < 100 ? 0 : static_cast<int>(std::min(100.0, 40.0 + duration / 50.0));
    Json::Value result;
    result["coreType"] = core_type;
    result["refText"] = ref_text;
    result["result"]["overall"] = overall;
    result["result"]["duration"] = duration;
    result["result"]["level"] = static_cast<int>(level);
    return Compact(result);
  }

  Json::Value config;
  std::thread worker;
  // Guarded by the shared lock.
  bool ending = false;
  bool running = false;
  bool early_sent = false;
  std::string request_id;
  std::string core_type;
  std::string ref_text;
  ssound_callback callback = nullptr;
  const void* usrdata = nullptr;
  uint64_t bytes = 0;
  uint64_t level_sum = 0;
  std::deque<Delivery> pending;
};

extern "C" {

ssound_t* ssound_new(const char* cfg) {
  Json::Value config;
  if (!Parse(cfg, &config)) return nullptr;
  const Json::Value& key = config["appKey"];
  const Json::Value& secret = config["secretKey"];
  if (!key.isString() || key.asString().empty() || !secret.isString() || secret.asString().empty()) return nullptr;
  auto* engine = new ssound(std::move(config));
  std::lock_guard<std::mutex> guard(State().lock);
  ++State().live;
  return engine;
}

int ssound_start(ssound_t* engine, const char* param, char* id, ssound_callback callback, const void* usrdata) {
  Json::Value request;
  if (!engine || !id || !callback || !Parse(param, &request)) return -1;
  const std::string core = request["request"]["coreType"].asString();
  if (!engine->config["native"].isMember(core)) return -2;
  Shared& shared = State();
  std::lock_guard<std::mutex> guard(shared.lock);
  if (shared.controls.refuse_start) return -3;
  engine->request_id = "ssr" + std::to_string(shared.next_request++);
  std::snprintf(id, SSOUND_ID_SIZE, "%s", engine->request_id.c_str());
  engine->core_type = core;
  engine->ref_text = request["request"]["refText"].asString();
  engine->callback = callback;
  engine->usrdata = usrdata;
  engine->bytes = engine->level_sum = 0;
  engine->early_sent = false;
  engine->running = true;
  return 0;
}

int ssound_feed(ssound_t* engine, const void* data, int size) {
  if (!engine || !data || size <= 0) return -1;
  const int16_t* samples = static_cast<const int16_t*>(data);
  uint64_t sum = 0;
  for (int i = 0; i < size / 2; ++i) sum += static_cast<uint64_t>(std::abs(static_cast<int>(samples[i])));
  Shared& shared = State();
  std::lock_guard<std::mutex> guard(shared.lock);
  if (!engine->running) return -1;
  engine->bytes += static_cast<uint64_t>(size);
  engine->level_sum += sum;
  if (shared.controls.early_result && !engine->early_sent) {
    engine->early_sent = true;
    engine->Queue(engine->Score(), std::chrono::milliseconds(0), 1);
  }
  return 0;
}

int ssound_stop(ssound_t* engine) {
  if (!engine) return -1;
  Shared& shared = State();
  std::lock_guard<std::mutex> guard(shared.lock);
  ++shared.stops;
  shared.changed.notify_all();
  if (shared.controls.fail_stop) return -1;
  if (!engine->running) return 0;
  engine->running = false;
  engine->Queue(engine->Score(), shared.controls.delay, shared.controls.duplicate ? 2 : 1);
  return 0;
}

int ssound_delete(ssound_t* engine) {
  if (!engine) return -1;
  delete engine;
  std::lock_guard<std::mutex> guard(State().lock);
  --State().live;
  return 0;
}

}  // extern "C"

namespace ssound_test {

void SetControls(const Controls& controls) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().controls = controls;
}

void Reset() {
  std::lock_guard<std::mutex> guard(State().lock);
  State().controls = Controls{};
  State().stops = 0;
  State().given = 0;
  ++State().release_round;
  State().changed.notify_all();
}

void ReleaseWithheld() {
  {
    std::lock_guard<std::mutex> guard(State().lock);
    ++State().release_round;
  }
  State().changed.notify_all();
}

int LiveEngines() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().live;
}

int Stops() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().stops;
}

bool WaitForStops(int count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(State().lock);
  return State().changed.wait_for(guard, limit, [&] { return State().stops >= count; });
}

int ResultsGiven() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().given;
}

}  // namespace ssound_test
