#pragma once
// Test support for the pusher's interface: an event recorder for the
// callback, a recording whose open and start a test scripts, and a filled
// parameter record.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "LivePusher.h"
#include "NimbLivePusher.h"
#include "PusherLog.h"
#include "Recording.h"
#include "devices/AudioStreams.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"

namespace pushertest {

// Plays a tone into a virtual speaker in real time, as an application's
// sound does, so that the speaker's loopback hears it.
class SpeakerTone {
 public:
  SpeakerTone(const devices::AudioDevice& speaker, double hz, double level = 0.5)
      : thread_([this, speaker, hz, level] {
          const int rate = speaker.sampleRate, channels = std::max(1, speaker.channels);
          devices::SpeakerStream stream(speaker, rate, channels);
          std::vector<int16_t> block(static_cast<size_t>(rate / 100) * channels);
          uint64_t n = 0;
          auto next = std::chrono::steady_clock::now();
          while (!stop_) {
            for (size_t f = 0; f < block.size() / channels; ++f, ++n) {
              const auto v = static_cast<int16_t>(32767 * level * std::sin(2 * M_PI * hz * static_cast<double>(n) / rate));
              for (int c = 0; c < channels; ++c) block[f * channels + c] = v;
            }
            stream.Write(block.data(), block.size());
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
          }
        }) {}
  ~SpeakerTone() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// FFmpeg's log lines while the object lives; the pusher's own log hook is
// put back afterwards.
class LogCapture {
 public:
  LogCapture() {
    Current() = this;
    av_log_set_callback([](void*, int level, const char* fmt, va_list vl) {
      char line[2048];
      vsnprintf(line, sizeof(line), fmt, vl);
      std::lock_guard<std::mutex> lock(Current()->mutex_);
      Current()->text_ += line;
      if (level <= AV_LOG_INFO) Current()->info_ += line;
    });
  }
  ~LogCapture() {
    if (nimboLivePusher::LogHookInstalled()) {
      nimboLivePusher::InstallLogHook();
    } else {
      av_log_set_callback(nullptr);
    }
    Current() = nullptr;
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  bool Has(const std::string& part) { return Text().find(part) != std::string::npos; }
  // The lines of the information level and above.
  std::string InfoText() {
    std::lock_guard<std::mutex> lock(mutex_);
    return info_;
  }

 private:
  static LogCapture*& Current() {
    static LogCapture* current = nullptr;
    return current;
  }
  std::mutex mutex_;
  std::string text_;
  std::string info_;
};

struct Event {
  int module, type, code, extra;
  std::string desc;
  std::chrono::steady_clock::time_point at;
  int64_t mark = 0;  // EventRecorder::SetMark's reading as it arrived
  bool operator==(const Event& o) const {
    return module == o.module && type == o.type && code == o.code && extra == o.extra && desc == o.desc;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << "(" << e.module << ", " << e.type << ", " << e.code << ", " << e.extra << ", \"" << e.desc << "\")";
}

inline Event Ev(int module, int type, int code, int extra, std::string desc) {
  return Event{module, type, code, extra, std::move(desc), {}, 0};
}

class EventRecorder {
 public:
  static void Callback(void* user, ELivePusherModuleType module, ELivePusherEventType type, int code, int extra,
                       const char* desc) {
    auto* self = static_cast<EventRecorder*>(user);
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      const int64_t mark = self->mark_ ? self->mark_() : 0;
      self->events_.push_back(Event{module, type, code, extra, desc, std::chrono::steady_clock::now(), mark});
    }
    self->cv_.notify_all();
  }
  void Attach(void* pusher) { NimboPusher_SetRecordCallback(pusher, this, &EventRecorder::Callback); }
  // Read on the reporting thread as each event arrives: what that thread
  // had done when it told the event.
  void SetMark(std::function<int64_t()> mark) {
    std::lock_guard<std::mutex> lock(mutex_);
    mark_ = std::move(mark);
  }

  // Waits until `n` events have arrived and returns them all.
  std::vector<Event> WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return events_.size() >= n; });
    return events_;
  }
  // Waits for the `nth` event (1 = the first) with this description.
  Event WaitForDesc(const std::string& desc, int nth = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    Event found{};
    cv_.wait(lock, [&] {
      int seen = 0;
      for (const Event& e : events_) {
        if (e.desc == desc && ++seen == nth) {
          found = e;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
  std::function<int64_t()> mark_;
};

// A recording whose steps the test scripts. One at a time (process-wide).
struct ScriptedRecording {
  // Run by open; its result is open's result.
  std::function<int(nimboLivePusher::LivePusher::RecordConfigOption&)> open;
  // Run by start on the control thread; may start worker threads into `workers`.
  std::function<void(nimboLivePusher::LivePusher::RecordConfigOption&)> start;
  std::vector<std::thread> workers;
  // Set when stop-and-release begins, before the workers are joined.
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  int opens = 0, starts = 0, releases = 0;

  static ScriptedRecording*& Current() {
    static ScriptedRecording* current = nullptr;
    return current;
  }
  static int Open(nimboLivePusher::LivePusher::RecordConfigOption& c, nimboLivePusher::RecordContext** out) {
    ScriptedRecording* self = Current();
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->opens++;
    }
    int ret = self->open ? self->open(c) : 0;
    *out = ret < 0 ? nullptr : new nimboLivePusher::RecordContext();
    return ret;
  }
  static int Start(nimboLivePusher::LivePusher::RecordConfigOption& c, nimboLivePusher::RecordContext* context) {
    ScriptedRecording* self = Current();
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->starts++;
    }
    if (self->start) self->start(c);
    return context ? 0 : -1;
  }
  static int StopAndRelease(nimboLivePusher::LivePusher::RecordConfigOption&, nimboLivePusher::RecordContext* context) {
    ScriptedRecording* self = Current();
    self->stopping = true;
    for (auto& t : self->workers) t.join();
    self->workers.clear();
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->releases++;
    }
    delete context;
    return context ? 0 : -1;
  }

  ScriptedRecording() {
    Current() = this;
    static const nimboLivePusher::RecordOps kOps = {&Open, &Start, &StopAndRelease};
    nimboLivePusher::SetRecordOpsForTest(&kOps);
  }
  ~ScriptedRecording() {
    nimboLivePusher::SetRecordOpsForTest(nullptr);
    Current() = nullptr;
  }
};

// Pusher logs of the tests go to one temporary folder, not the working
// directory; tests that change the folder restore this one.
inline const std::string& DefaultLogDir() {
  static qortest::TempDir dir;
  return dir.path();
}
struct LogDirEnvironment : ::testing::Environment {
  void SetUp() override { nimboLivePusher::SetLogDirectory(DefaultLogDir()); }
};

// A record as the teacher's recorder fills it.
struct Param {
  std::u16string mic = u"Microphone (virtual)";
  std::u16string speaker = u"Speakers (virtual)";
  std::u16string target = u"12345";
  std::string pushUrl = "rtmp://127.0.0.1:1935/live/s";
  std::string backup;
  bool withBackup = false;
  NimboPusherParam p{};

  Param() {
    p.mode = 0;
    p.enableScale = 1;
    p.desktopCapture = 1;
    p.enableAgc = 0;
    p.useMp4 = 0;
    p.width = 1280;
    p.height = 828;
    p.fps = 15;
    p.vbps = 409600;
    p.min_vbps = 131072;
    p.max_vbps = 614400;
  }
  const NimboPusherParam* get() {
    p.microphoneName = mic.c_str();
    p.speakerName = speaker.c_str();
    p.captureTarget = target.c_str();
    p.pushUrl = pushUrl.c_str();
    p.backupFileName = withBackup ? backup.c_str() : nullptr;
    return &p;
  }
};

inline nimboLivePusher::LivePusher::LivePusherStats* Stats(void* handle) {
  return static_cast<nimboLivePusher::LivePusher::LivePusherStats*>(handle);
}

}  // namespace pushertest
