// The courseware manager: courseware requests stamped with a sequence and a
// server-corrected time, their answers, and the courseware notifications
// (protoTypes 26 and 27).
//
// Threads: requests run on the caller's thread and take no lock (the send
// counter is atomic). Replies and notifications run on the service
// manager's response thread. Stamped begin, update and end notifications
// are queued and played in stamp order on the manager's own play thread,
// which calls their slots with the manager's mutex held; a missing
// sequence is given up after kCoursewareGapGiveUp of monotonic time with
// one telemetry report. The destructor stops the play thread at once;
// queued items are freed unplayed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "business/common/BusinessBuilders.h"
#include "business/common/RequestProtoBase.h"

namespace businesspb {
class BeginCoursewareResp;
class BeginCoursewareNotification;
class EndCoursewareNotification;
class UpdateCoursewareNotification;
class AddCoursewareNotification;
class AddCoursewareTransformOneNotification;
class AddCoursewareTransformFinishNotification;
}  // namespace businesspb

namespace vantor {

// A missing sequence is given up this long after its gap was found.
constexpr std::chrono::milliseconds kCoursewareGapGiveUp{3000};
// The play thread looks at its queue at least this often.
constexpr std::chrono::milliseconds kCoursewarePlayWake{1000};
// The caller's uuid buffer: 36 characters and the terminating zero.
constexpr size_t kCoursewareUuidBytes = 37;

// What the manager reads the time from and reports telemetry to; tests
// inject their own.
struct CoursewareClocks {
  // Milliseconds since 1970 (stamps).
  std::function<int64_t()> wallMs;
  // Milliseconds on a clock that never goes back (gap timing).
  std::function<int64_t()> monotonicMs;
  // Telemetry (tag, level, code, message, extra data).
  std::function<void(const char*, int, int, const char*, const char*)> report;
  // The play thread's wait: until woken or `limit` has passed.
  std::chrono::milliseconds wakeLimit = kCoursewarePlayWake;

  static CoursewareClocks System();
};

class CoursewareManager : public RequestProtoBase {
 public:
  static constexpr int32_t kProtoType = 26;
  static constexpr int32_t kNotificationProtoType = 27;

  // A stamped notification waiting to be played.
  struct PlayItem {
    uint32_t sequence = 0;
    int32_t kind = 0;  // 0 begin, 1 update, 2 end
    std::string text;
    int32_t code = 0;
  };

  static CoursewareManager* GetInstance();

  // Starts the play thread. The process-wide instance uses the system clocks.
  explicit CoursewareManager(CoursewareClocks clocks);
  ~CoursewareManager() override;

  int32_t ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) override;
  int32_t ReceiveMessageNtf(const char* data, int32_t length, int32_t code) override;

  // --- requests: 0 when queued, else the failure's code ---
  // uuidOut receives the new courseware's uuid (kCoursewareUuidBytes).
  int32_t sendBeginCoursewareReq(int32_t* clientno, const CloudDriverItemRecord& item, int64_t classId,
                                 const std::string& classCode, const std::string& schoolId, const std::string& path,
                                 int32_t coursewareType, int64_t rootId, char* uuidOut);
  int32_t sendEndCoursewareReq(int32_t* clientno, const std::string& uuid, int64_t classId,
                               const std::string& classCode, const std::string& schoolId, const std::string& path,
                               int32_t coursewareType);
  int32_t sendUpdateCoursewareReq(int32_t* clientno, const std::string& uuid, int64_t classId,
                                  const std::string& classCode, const std::string& schoolId, int32_t action,
                                  int64_t targetTime, int32_t targetNumber, int32_t targetSubNumber,
                                  const std::string& path, int32_t coursewareType, int64_t rootId);
  int32_t sendAddCoursewareReq(int32_t* clientno, int64_t classId, const std::string& classCode,
                               const std::string& schoolId, const CloudDriverItemRecord& item);

  int32_t handleBeginCoursewareRsp(int32_t clientno, const businesspb::BeginCoursewareResp* resp, int32_t code);
  int32_t handleBeginCoursewareNtf(const businesspb::BeginCoursewareNotification* ntf, int32_t code);
  int32_t handleEndCoursewareNtf(const businesspb::EndCoursewareNotification* ntf, int32_t code);
  int32_t handleUpdateCoursewareNtf(const businesspb::UpdateCoursewareNotification* ntf, int32_t code);
  int32_t handleAddCoursewareNtf(const businesspb::AddCoursewareNotification* ntf, int32_t code);
  int32_t handleAddCoursewareTransOneNtf(const businesspb::AddCoursewareTransformOneNotification* ntf, int32_t code);
  int32_t handleAddCoursewareTransFinishNtf(const businesspb::AddCoursewareTransformFinishNotification* ntf,
                                            int32_t code);

  // Moves both the send counter and the play position to n.
  void SetSequence(uint32_t n);
  // The play position.
  uint32_t GetSequence() const;
  // server_time_ms: the server's clock; later stamps follow it.
  void SetServerTime(int64_t server_time_ms);

  // The wall clock plus the server offset, in milliseconds since 1970.
  int64_t currentTimeMs() const;
  // The next send sequence (wraps at 2^32); the first after n is n+1.
  uint32_t nextSequence();

  // The play thread's body; returns when the manager stops.
  void processCoursewareFunction();

  // Test seams: wake the play thread, count its passes over the queue.
  void WakeForTest();
  uint64_t PassesForTest() const { return passes_.load(); }
  size_t QueuedForTest() const;

 private:
  // Queue order: the stamp time, then the sequence.
  using PlayKey = std::pair<uint64_t, uint32_t>;

  void Enqueue(uint64_t time, uint32_t sequence, int32_t kind, const std::string& text, int32_t code);
  void Play(const PlayItem& item, const PlayKey& key);

  CoursewareClocks clocks_;
  std::atomic<uint32_t> sendSequence_{0};
  std::atomic<uint32_t> playSequence_{0};
  std::atomic<int64_t> clockOffset_{0};

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<PlayKey, PlayItem> playQueue_;  // guarded by mutex_
  bool gapTiming_ = false;                 // guarded by mutex_
  int64_t gapStartTime_ = 0;               // monotonic ms; guarded by mutex_
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> passes_{0};
  std::thread playThread_;
};

// The system wall clock in milliseconds since 1970.
int64_t WallClockMs();

}  // namespace vantor
