#pragma once
// The pusher object behind the exported handle. Threads:
// - callers' threads run the exported calls; they only check, copy and post;
// - one control thread per object (mainThread) takes the posted messages in
//   order and drives the status machine: it alone opens, starts, stops and
//   releases a recording, and it alone writes the status;
// - a recording's worker threads raise events through SendEvent.
// The callback lock serialises every event and guards callback, user data,
// the first error codes and the description buffer; the callback runs with
// it held. The status is read unlocked by InitParam and UnInitParam.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "NimbLivePusher.h"
#include "SyncQueue.h"

namespace nimboLivePusher {

enum MediaMessageType {
  MEDIA_MESSAGE_INITIAL = 1,
  MEDIA_MESSAGE_START = 4,
  MEDIA_MESSAGE_STOP = 8,
};

class MediaMsg {
 public:
  explicit MediaMsg(int type) : type_(type) {}
  virtual ~MediaMsg() = default;
  int type() const { return type_; }

 private:
  int type_;
};

enum PusherStatus {
  PUSHER_STATUS_IDLE = 1,
  PUSHER_STATUS_INITIALIZED = 2,
  PUSHER_STATUS_STARTED = 5,
  PUSHER_STATUS_STOPPED = 6,
};

constexpr size_t kDescriptionBytes = 5120;

// Named durations of the control thread; tests may shorten them.
struct PusherTimings {
  // Pause before a started recording is stopped.
  std::chrono::milliseconds stopWait{100};
};
PusherTimings& Timings();

struct RecordContext;

class LivePusher {
 public:
  // What every worker thread of a recording receives.
  struct RecordConfigOption {
    std::string logDir;
    int32_t logLevel = 24;
    std::string micFormat = "mmdevice";
    std::u16string micName;
    std::string speakerFormat = "mmdevice";
    std::u16string speakerName;
    std::string videoFormat = "gdigrab";
    std::u16string captureTarget;
    std::string outputFormat = "flv";
    std::string pushUrl;
    int32_t mode = 0;
    int32_t enableScale = 0;
    int32_t desktopCapture = 0;
    int32_t enableAgc = 0;
    std::string backupFileName;
    int32_t width = 1280;
    int32_t height = 720;
    int32_t fps = 15;
    int32_t vbps = 204800;
    int32_t min_vbps = 51200;
    int32_t max_vbps = 409600;

    std::mutex callbackLock;
    void* userData = nullptr;
    NimboPusherRecordCallback callback = nullptr;
    int32_t firstErrorCode = 0;
    char description[kDescriptionBytes] = {};
    int32_t firstNetworkErrorCode = 0;
    std::atomic<uint8_t> micMute{0};

    // Reads under the callback lock, for worker threads deciding to quit.
    int32_t FirstError();
    void ClearFirstErrors();
    void ResetDefaults();
  };

  struct LivePusherStats {
    LivePusherStats();
    ~LivePusherStats();

    NimboPusherParam scratch{};
    std::u16string scratchMic, scratchSpeaker, scratchTarget;
    std::string scratchPushUrl, scratchBackup;

    std::shared_ptr<std::thread> controlThread;
    MediaMessageQueue<std::shared_ptr<MediaMsg>> messages;
    std::atomic<int32_t> status{PUSHER_STATUS_IDLE};
    std::atomic<uint8_t> abort{0};
    std::string version;
    RecordConfigOption config;
    RecordContext* recording = nullptr;
  };
};

// The event routine of the pusher and of all its worker threads, with the
// first-error and first-network-error rules.
void SendEvent(LivePusher::RecordConfigOption& config, int module, int type, int code, int extra,
               const char* fmt, ...) __attribute__((format(printf, 6, 7)));

// The push URL without its query (which carries the push signature).
std::string UrlWithoutQuery(const std::string& url);

// The recording's operations as the control thread calls them. Tests replace
// them with a scripted recording; null restores the pusher's own.
struct RecordOps {
  int (*open)(LivePusher::RecordConfigOption& config, RecordContext** out);
  int (*start)(LivePusher::RecordConfigOption& config, RecordContext* context);
  int (*stopAndRelease)(LivePusher::RecordConfigOption& config, RecordContext* context);
};
void SetRecordOpsForTest(const RecordOps* ops);

}  // namespace nimboLivePusher
