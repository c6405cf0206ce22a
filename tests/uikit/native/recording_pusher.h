#pragma once
// The recorder's test bench: a pusher that records its calls and the thread
// of each, and the script bridge's held runner on a thread of its own, as
// the renderer has it.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KitFolders.h"
#include "native/storage/LocalStorage.h"
#include "cef/cef_renderer.h"
#include "native/script/QorV8TaskRunner.h"
#include "native/record/QorRecord.h"
#include "qortest_temp_dir.h"

namespace recordtest {

struct Call {
  std::string name;
  std::thread::id thread;
};

// What NimboPusher_InitParam was handed, copied.
struct Param {
  int mode, enableScale, desktopCapture, enableAgc, useMp4, width, height, fps, vbps, min_vbps, max_vbps;
  std::u16string microphone, speaker, target;
  std::string pushUrl, backup;
};

// One at a time: it installs itself as the recorder's pusher.
class RecordingPusher {
 public:
  RecordingPusher() {
    Current() = this;
    static const record::PusherApi kApi = {&Create, &Destroy, &Version, &SetLogLevel, &SetLogFileDir,
                                           &InitParam, &SetRecordCallback, &StartRecord, &StopRecord, &Mute};
    record::SetPusherApiForTest(&kApi);
  }
  ~RecordingPusher() {
    record::SetPusherApiForTest(nullptr);
    Current() = nullptr;
  }

  // Scripted answers.
  std::atomic<bool> createFails{false};
  std::atomic<int> initResult{0}, startResult{0}, stopResult{0};
  // Run inside StopRecord (the real pusher may report "Stopped" before it returns).
  std::function<void()> onStop;

  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const Call& c : Calls()) names.push_back(c.name);
    return names;
  }
  // The calls that start and end things: creation, start, stop, destruction.
  std::vector<std::string> Operations() {
    std::vector<std::string> names;
    for (const std::string& n : Names()) {
      if (n == "Create" || n == "InitParam" || n == "StartRecord" || n == "StopRecord" || n == "Destroy") {
        names.push_back(n);
      }
    }
    return names;
  }
  std::vector<Param> Params() {
    std::lock_guard<std::mutex> guard(lock_);
    return params_;
  }
  std::string logDir() {
    std::lock_guard<std::mutex> guard(lock_);
    return log_dir_;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
    params_.clear();
  }
  // Raises an event through the registered callback, as a pusher thread would.
  void Raise(ELivePusherModuleType module, ELivePusherEventType type, int code, const char* desc = "") {
    NimboPusherRecordCallback callback;
    void* user;
    {
      std::lock_guard<std::mutex> guard(lock_);
      callback = callback_;
      user = user_;
    }
    ASSERT_NE(callback, nullptr);
    std::lock_guard<std::mutex> events(event_lock_);
    callback(user, module, type, code, 0, desc);
  }

 private:
  static RecordingPusher*& Current() {
    static RecordingPusher* current = nullptr;
    return current;
  }
  static RecordingPusher* Self(void* handle) { return static_cast<RecordingPusher*>(handle); }
  void Note(std::string name) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back({std::move(name), std::this_thread::get_id()});
  }

  static void* Create() {
    RecordingPusher* self = Current();
    self->Note("Create");
    return self->createFails ? nullptr : self;
  }
  static int Destroy(void* h) {
    Self(h)->Note("Destroy");
    return 0;
  }
  static const char* Version(void* h) {
    Self(h)->Note("Version");
    return "2.0.0.7";
  }
  static void SetLogLevel(void* h, int level) { Self(h)->Note("SetLogLevel " + std::to_string(level)); }
  static void SetLogFileDir(void* h, const char* dir) {
    Self(h)->Note("SetLogFileDir");
    std::lock_guard<std::mutex> guard(Self(h)->lock_);
    Self(h)->log_dir_ = dir ? dir : "(null)";
  }
  static int InitParam(void* h, const NimboPusherParam* p) {
    if (!h) {
      Current()->Note("InitParam");
      return -910;  // as the live pusher answers a null handle
    }
    RecordingPusher* self = Self(h);
    self->Note("InitParam");
    Param copy{p->mode,     p->enableScale, p->desktopCapture, p->enableAgc, p->useMp4,
               p->width,    p->height,      p->fps,            p->vbps,      p->min_vbps,
               p->max_vbps, p->microphoneName, p->speakerName, p->captureTarget,
               p->pushUrl,  p->backupFileName ? p->backupFileName : ""};
    std::lock_guard<std::mutex> guard(self->lock_);
    self->params_.push_back(copy);
    return self->initResult;
  }
  static int SetRecordCallback(void* h, void* user, NimboPusherRecordCallback callback) {
    Self(h)->Note("SetRecordCallback");
    std::lock_guard<std::mutex> guard(Self(h)->lock_);
    Self(h)->user_ = user;
    Self(h)->callback_ = callback;
    return 0;
  }
  static int StartRecord(void* h) {
    Self(h)->Note("StartRecord");
    return Self(h)->startResult;
  }
  static int StopRecord(void* h) {
    Self(h)->Note("StopRecord");
    if (Self(h)->onStop) Self(h)->onStop();
    return Self(h)->stopResult;
  }
  static int Mute(void* h, int flag) {
    Self(h)->Note("muteMicrophone " + std::to_string(flag));
    return 0;
  }

  std::mutex lock_;
  std::mutex event_lock_;  // the pusher's callback lock
  std::vector<Call> calls_;
  std::vector<Param> params_;
  std::string log_dir_;
  void* user_ = nullptr;
  NimboPusherRecordCallback callback_ = nullptr;
};

// The held runner: the renderer main thread, on a thread of its own.
class RecorderRunner {
 public:
  RecorderRunner() {
    std::promise<std::thread::id> started;
    auto id = started.get_future();
    thread_ = std::thread([this, &started] {
      qor::cef::StartRenderer(nullptr, nullptr);
      started.set_value(std::this_thread::get_id());
      while (!stop_) qor::cef::RunRendererTasks(20);
      qor::cef::StopRenderer();
    });
    id_ = id.get();
    QorV8TaskRunner::GetInstance()->StartRunner();
  }
  ~RecorderRunner() {
    Stop();
    stop_ = true;
    thread_.join();
  }
  // Returns once every task posted before has run.
  void Drain() {
    std::promise<void> done;
    auto ran = done.get_future();
    QorV8TaskRunner::GetInstance()->PostTask(QorV8TaskRunner::kHeldRunner, [&done] { done.set_value(); });
    ran.wait();
  }
  // The runner goes away as at the renderer's end; posts throw from now on.
  void Stop() {
    if (!QorV8TaskRunner::GetInstance()->IsRunning()) return;
    Drain();
    QorV8TaskRunner::GetInstance()->StopRunner();
  }
  std::thread::id id() const { return id_; }
  // The kit's worker, where the recorder's calls run.
  std::thread::id worker_id() {
    std::promise<std::thread::id> where;
    auto id = where.get_future();
    QorV8TaskRunner::GetInstance()->PostTask(QorV8TaskRunner::kHeldRunner,
                                             [&where] { where.set_value(std::this_thread::get_id()); });
    return id.get();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::thread::id id_;
};

// The kit's folders in a temporary data folder of the process, set again at
// every call: other tests point the kit's folders elsewhere or remove them.
inline const std::string& KitDataFolder() {
  static qortest::TempDir dir;
  static std::string folder;
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  client::InitKitFolders();
  folder = client::GetDataFolder();
  return folder;
}

// Timers the recorder adds, fired by the test.
class Timers {
 public:
  Timers() {
    record::SetTimerForTest([this](int64_t delay, std::function<void()> callback) {
      std::lock_guard<std::mutex> guard(lock_);
      pending_.push_back({delay, std::move(callback)});
    });
  }
  ~Timers() { record::SetTimerForTest(nullptr); }
  std::vector<int64_t> Delays() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<int64_t> out;
    for (const auto& p : pending_) out.push_back(p.first);
    return out;
  }
  // Fires every pending timer, as the timer thread would.
  void FireAll() {
    std::vector<std::pair<int64_t, std::function<void()>>> due;
    {
      std::lock_guard<std::mutex> guard(lock_);
      due.swap(pending_);
    }
    std::thread timer([&] {
      for (auto& p : due) p.second();
    });
    timer.join();
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<int64_t, std::function<void()>>> pending_;
};

}  // namespace recordtest

namespace recordtest {

// The recorder over a recording pusher and its runner, for the callers'
// tests: a push address and both devices are stored, so that a start
// reaches the pusher.
class RecorderBench {
  static constexpr std::pair<const char*, const char*> kSettings[] = {
      {"active_hwd", "4194305"},
      {"pushUrl", "rtmp://127.0.0.1:1935/live/bench"},
      {"MicroDId", "Microphone (virtual)"},
      {"SpeakerDId", "Speakers (virtual)"},
  };

 public:
  RecorderBench() {
    KitDataFolder();
    record::ResetForTest();
    for (const auto& [key, value] : kSettings) WriteLocalStorageFile(key, value);
  }
  ~RecorderBench() {
    runner_.reset();
    record::ResetForTest();
    // A later start by the live pusher must not find devices that are not there.
    std::error_code error;
    for (const auto& setting : kSettings) {
      std::filesystem::remove(client::LocalStorageFolder() + client::LocalStorageFileName(setting.first), error);
    }
  }
  // The pusher's creations, starts, stops and destructions once every
  // recorder task posted so far has run.
  std::vector<std::string> Operations() {
    runner_->Drain();
    return pusher_.Operations();
  }
  void Clear() {
    runner_->Drain();
    pusher_.Clear();
  }

 private:
  RecordingPusher pusher_;
  Timers timers_;
  std::unique_ptr<RecorderRunner> runner_ = std::make_unique<RecorderRunner>();
};

}  // namespace recordtest
