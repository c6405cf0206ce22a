// The courseware manager's notifications (protoType 27) and the play thread
// that plays the stamped ones in stamp order.
#include <cstdio>

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/common/BusinessCallbacks.h"
#include "business/common/BusinessJson.h"
#include "business/coursewareManager.h"
#include "courseware/courseware.pb.h"

namespace vantor {
namespace {

// Indexed by the kind number the handlers pass: 0 begin, 1 update, 2 end. The slot and log line
// tables in Play use the same order, so a new kind has to be added to all three tables together.
constexpr const char* kKindNames[] = {"BeginNtf", "UpdateNtf", "EndNtf"};
// Leaves out the terminating zero; the report buffer in processCoursewareFunction adds one byte
// for it, 256 in all.
constexpr size_t kReportTextMax = 255;

// Both fields are needed to queue an item: the time sorts it and the sequence decides when its
// turn has come. With either one absent the notification is reported at once instead.
bool Stamped(const businesspb::ClientCoursewareInfo& info) { return info.has_sequencetime() && info.has_sequence(); }

// "info" from the client info and "serverInfo" when present.
cJSON* ClientInfoJson(const businesspb::ClientCoursewareInfo& info, const businesspb::CloudDriverItem* server) {
  // The caller owns the returned tree. The end and update handlers pass it to HandleStamped, which
  // frees it.
  cJSON* root = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "info", ClientCoursewareInfoToJson(info));
  if (server != nullptr) cJSON_AddItemToObject(root, "serverInfo", CloudDriverItemToJson(*server));
  return root;
}

}  // namespace

// Unwraps the envelope, then picks the message type and handler from msgtype. A bad envelope, a
// missing type or an unlisted type returns an error without calling a slot. A body that fails to
// decode does reach its slot, with null text and ERR_BIZ_CODEC.
int32_t CoursewareManager::ReceiveMessageNtf(const char* data, int32_t length, int32_t code) {
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) return ERR_BIZ_CODEC;
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());

  // The message comes in by value as an empty object whose type selects what DecodeBody parses and
  // which pointer the handler receives. It is gone when the call returns, so nothing may keep a
  // pointer to it; the stamped handlers queue printed text instead.
  auto run = [&](auto message, const char* receipt, const char* category, const char* failure,
                 auto handle) -> int32_t {
    QUV_LOG_DEBUG("%s", receipt);
    QUV_CATEGORY_LOG("Courseware", spdlog::level::debug, fmt::runtime(category));
    if (!DecodeBody(wrapper, &message)) {
      QUV_LOG_ERR("Course ware : Decode msg data error.\n");
      QUV_CATEGORY_LOG("Courseware", spdlog::level::err, fmt::runtime(failure));
      // The cast gives the null its message pointer type, which the handler's auto* parameter
      // needs for deduction. The handler's own ERR_BIZ_NO_DATA result is ignored and the codec
      // error is returned.
      handle(static_cast<decltype(&message)>(nullptr), ERR_BIZ_CODEC);
      return ERR_BIZ_CODEC;
    }
    handle(&message, code);
    return 0;
  };

  switch (type) {
    case 1:
      return run(businesspb::BeginCoursewareNotification(), "Course ware: <<<<< Receive open courseware notification.\n",
                 "Receive begin courseware notification",
                 "Receive begin course ware notification, decode message data error",
                 [&](auto* m, int32_t c) { return handleBeginCoursewareNtf(m, c); });
    case 2:
      return run(businesspb::EndCoursewareNotification(), "Course ware: <<<<< Receive end course ware notification.\n",
                 "Receive end courseware notification", "Receive end course ware notification, decode message data error",
                 [&](auto* m, int32_t c) { return handleEndCoursewareNtf(m, c); });
    case 101:
      return run(businesspb::UpdateCoursewareNotification(),
                 "Course ware: <<<<< Receive update course ware notification.\n",
                 "Receive update courseware notification",
                 "Receive update course ware notification, decode message data error",
                 [&](auto* m, int32_t c) { return handleUpdateCoursewareNtf(m, c); });
    case 201:
      return run(businesspb::AddCoursewareNotification(), "Course ware: <<<<< Receive add course ware notification.\n",
                 "Receive add courseware notification", "Receive add course ware notification, decode message data error",
                 [&](auto* m, int32_t c) { return handleAddCoursewareNtf(m, c); });
    case 202:
      return run(businesspb::AddCoursewareTransformOneNotification(),
                 "Course ware: <<<<< Receive add course ware transform one notification.\n",
                 "Receive courseware transform one notification",
                 "Receive course ware transform one notification, decode message data error",
                 [&](auto* m, int32_t c) { return handleAddCoursewareTransOneNtf(m, c); });
    case 203:
      return run(businesspb::AddCoursewareTransformFinishNotification(),
                 "Course ware: <<<<< Receive add course ware transform finish notification.\n",
                 "Receive courseware transform from finish notification",
                 "Receive course ware transform finish notification, decode message data error",
                 [&](auto* m, int32_t c) { return handleAddCoursewareTransFinishNtf(m, c); });
    default:
      QUV_LOG_ERR("Course ware: UNKNOWN response/notification sub type %d.\n", type);
      QUV_CATEGORY_LOG("Courseware", spdlog::level::err,
                       "Receive courseware response, UNKNOWN reponse/notification subType=({})", type);
      return ERR_BIZ_UNKNOWN_TYPE;
  }
}

namespace {

// Builds, then either queues (a complete stamp) or reports at once.
template <typename Queue>
int32_t HandleStamped(BusinessNtfSlot CoursewareBusinessCallbacks::*slot, cJSON* root,
                      const businesspb::ClientCoursewareInfo& stamp, int32_t kind, int32_t code, Queue queue) {
  // Takes over the caller's tree, so it is freed on both the queued and the immediate path.
  JsonPtr owned(root);
  JsonText text = PrintJson(owned.get());
  QUV_LOG_DEBUG("Data : %s.\n", text.get());
  if (Stamped(stamp)) {
    const uint32_t sequence = static_cast<uint32_t>(stamp.sequence());
    QUV_LOG_DEBUG("[CWJitterBuffer] : recv sequence %u %s\n", sequence, kKindNames[kind]);
    QUV_CATEGORY_LOG("Courseware", spdlog::level::debug, "Sequence, receive sequence ({}) {} courseware notification",
                     sequence, kind == 0 ? "begin" : kind == 1 ? "update" : "end");
    // A failed print is queued as an empty string, because a std::string must not be built from
    // null. The 0 returned next means queued, not delivered: the slot runs later on the play
    // thread.
    queue(static_cast<uint64_t>(stamp.sequencetime()), sequence, kind, text ? text.get() : "", code);
    return 0;
  }
  // Without a full stamp the slot runs on the calling thread, ahead of whatever is still waiting
  // in the queue.
  NotifyCourseware(slot, text.get(), code);
  return 0;
}

// Frees root and reports on the calling thread; these notifications do not pass through the play
// queue. The line is used as a format string and needs one {} for the printed JSON.
int32_t ReportAdded(BusinessNtfSlot CoursewareBusinessCallbacks::*slot, const char* line, cJSON* root, int32_t code) {
  JsonPtr owned(root);
  JsonText text = PrintJson(owned.get());
  QUV_LOG_DEBUG("Data : %s.\n", text.get());
  QUV_CATEGORY_LOG("Courseware", spdlog::level::info, fmt::runtime(line), text.get());
  NotifyCourseware(slot, text.get(), code);
  return 0;
}

}  // namespace

// A null message still fires the slot, with null text and the given code, so the listener learns
// of the failure. That path skips the queue, since there is no stamp to sort by.
int32_t CoursewareManager::handleBeginCoursewareNtf(const businesspb::BeginCoursewareNotification* ntf,
                                                    int32_t code) {
  constexpr auto slot = &CoursewareBusinessCallbacks::onBeginCoursewareNtf;
  if (ntf == nullptr) {
    NotifyCourseware(slot, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "info", CoursewareInfoToJson(ntf->info()));
  // The stamp sits one level deeper here, in the client info inside the courseware info. The
  // lambda lets the free function reach the private Enqueue, whose std::string parameter copies
  // the text before HandleStamped frees it.
  return HandleStamped(slot, root, ntf->info().clientinfo(), 0, code,
                       [this](uint64_t t, uint32_t s, int32_t k, const char* x, int32_t c) { Enqueue(t, s, k, x, c); });
}

int32_t CoursewareManager::handleEndCoursewareNtf(const businesspb::EndCoursewareNotification* ntf, int32_t code) {
  constexpr auto slot = &CoursewareBusinessCallbacks::onEndCoursewareNtf;
  if (ntf == nullptr) {
    NotifyCourseware(slot, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  // An unset protobuf submessage reads as a default object, so presence is tested first and null
  // stands for absent. Otherwise the JSON would show an empty server item that was not sent.
  cJSON* root = ClientInfoJson(ntf->info(), ntf->has_serverinfo() ? &ntf->serverinfo() : nullptr);
  return HandleStamped(slot, root, ntf->info(), 2, code,
                       [this](uint64_t t, uint32_t s, int32_t k, const char* x, int32_t c) { Enqueue(t, s, k, x, c); });
}

int32_t CoursewareManager::handleUpdateCoursewareNtf(const businesspb::UpdateCoursewareNotification* ntf,
                                                     int32_t code) {
  constexpr auto slot = &CoursewareBusinessCallbacks::onUpdateCoursewareNtf;
  if (ntf == nullptr) {
    NotifyCourseware(slot, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = ClientInfoJson(ntf->info(), ntf->has_serverinfo() ? &ntf->serverinfo() : nullptr);
  // Kind 1 makes Play choose the update slot, the same one that is used directly for an unstamped
  // message.
  return HandleStamped(slot, root, ntf->info(), 1, code,
                       [this](uint64_t t, uint32_t s, int32_t k, const char* x, int32_t c) { Enqueue(t, s, k, x, c); });
}

int32_t CoursewareManager::handleAddCoursewareNtf(const businesspb::AddCoursewareNotification* ntf, int32_t code) {
  constexpr auto slot = &CoursewareBusinessCallbacks::onAddCoursewareNtf;
  if (ntf == nullptr) {
    NotifyCourseware(slot, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  // Neither submessage is tested for presence, so both keys are written, from default objects if
  // the sender left them out.
  cJSON_AddItemToObject(root, "userIdExt", UserIdExtClassToJson(ntf->useridext()));
  cJSON_AddItemToObject(root, "info", CloudDriverItemToJson(ntf->info()));
  return ReportAdded(slot, "Process add courseware notification, data=({})", root, code);
}

int32_t CoursewareManager::handleAddCoursewareTransOneNtf(
    const businesspb::AddCoursewareTransformOneNotification* ntf, int32_t code) {
  constexpr auto slot = &CoursewareBusinessCallbacks::onAddCoursewareTransOneNtf;
  if (ntf == nullptr) {
    NotifyCourseware(slot, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "userIdExt", UserIdExtClassToJson(ntf->useridext()));
  cJSON_AddItemToObject(root, "info", CloudDriverItemToJson(ntf->info()));
  return ReportAdded(slot, "Process courseware transform one notification, data=({})", root, code);
}

int32_t CoursewareManager::handleAddCoursewareTransFinishNtf(
    const businesspb::AddCoursewareTransformFinishNotification* ntf, int32_t code) {
  constexpr auto slot = &CoursewareBusinessCallbacks::onAddCoursewareTransFinishNtf;
  if (ntf == nullptr) {
    NotifyCourseware(slot, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "userIdExt", UserIdExtClassToJson(ntf->useridext()));
  cJSON_AddItemToObject(root, "sourceFile", CloudDriverItemToJson(ntf->sourcefile()));
  cJSON_AddItemToObject(root, "finishFolder", CloudDriverItemToJson(ntf->finishfolder()));
  // The has_ tests let a listener tell an absent value from a zero: a sent subCount of 0 appears
  // in the JSON, an unset one has no key.
  if (ntf->has_subcount()) AddInt(root, "subCount", ntf->subcount());
  if (ntf->has_uploadtime()) AddInt64(root, "UploadTime", ntf->uploadtime());
  if (ntf->has_changetime()) AddInt64(root, "ChangeTime", ntf->changetime());
  if (ntf->has_changeresult()) AddInt(root, "ChangeResult", ntf->changeresult());
  if (ntf->has_rootid()) AddUint64(root, "rootId", ntf->rootid());
  AddArray(root, "files", ntf->files(), FileMsgToJson);
  return ReportAdded(slot, "Process courseware transform finish notification, data=({})", root, code);
}

// --- the play queue ---

void CoursewareManager::Enqueue(uint64_t time, uint32_t sequence, int32_t kind, const std::string& text,
                                int32_t code) {
  // The play thread holds this mutex except while it waits, so an item added here is either seen
  // by its next look at the queue or wakes it. It also means this call blocks while a slot is
  // running.
  std::lock_guard<std::mutex> guard(mutex_);
  // A repeat of a queued stamp is dropped.
  playQueue_.emplace(PlayKey{time, sequence}, PlayItem{sequence, kind, text, code});
  wake_.notify_all();
}

// Runs with mutex_ held by the caller. The mutex is not recursive, so a slot that led back into
// Enqueue on this thread would deadlock.
void CoursewareManager::Play(const PlayItem& item, const PlayKey& key) {
  static constexpr BusinessNtfSlot CoursewareBusinessCallbacks::*kSlots[] = {
      &CoursewareBusinessCallbacks::onBeginCoursewareNtf, &CoursewareBusinessCallbacks::onUpdateCoursewareNtf,
      &CoursewareBusinessCallbacks::onEndCoursewareNtf};
  static constexpr const char* kLines[] = {"Begin courseware, sequence %u, timestamp %llu, %s.\n",
                                           "Update courseware, sequence %u, timestamp %llu, %s.\n",
                                           "End courseware, sequence %u, timestamp %llu, %s.\n"};
  // Keeps the table lookups in range; a number outside 0 to 2 is played as a begin.
  const int kind = item.kind >= 0 && item.kind <= 2 ? item.kind : 0;
  QUV_LOG_WARN("[CWJitterBuffer] Process courseware play sequence %d.\n", static_cast<int>(item.sequence));
  QUV_LOG_DEBUG(kLines[kind], item.sequence, static_cast<unsigned long long>(key.first), item.text.c_str());
  QUV_CATEGORY_LOG("Courseware", spdlog::level::info, "Process {} courseware notification, data=({})",
                   kind == 0 ? "begin" : kind == 1 ? "update" : "end", item.text);
  NotifyCourseware(kSlots[kind], item.text.c_str(), item.code);
}

void CoursewareManager::processCoursewareFunction() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_.load()) {
    // Counts rounds of the outer loop, one per wake-up, not items played.
    ++passes_;
    while (!stop_.load() && !playQueue_.empty()) {
      // Read afresh for each item, because playing, giving up a gap and SetSequence all move the
      // position.
      const uint32_t next = playSequence_.load() + 1;
      // The next sequence is played even when a later stamp sorts it behind
      // the head, so a received page turn is never lost.
      auto it = playQueue_.begin();
      // With position 4 and a queue of (time 100, sequence 6) and (time 120, sequence 5), the head
      // is 6 but 5 is due. The scan finds 5 and plays it, and the next round plays 6 from the
      // head.
      if (it->second.sequence != next) {
        for (auto probe = playQueue_.begin(); probe != playQueue_.end(); ++probe) {
          if (probe->second.sequence == next) {
            it = probe;
            break;
          }
        }
      }
      // Copies, so that neither refers into the map node that is about to be erased.
      const PlayItem item = it->second;
      const PlayKey key = it->first;
      // Tested before the stale check below, so the wrap works: after 4294967295 the next value is
      // 0, which matches here although it is not above the position.
      if (item.sequence == next) {
        Play(item, key);
        // The position moves only after the slot has returned. Clearing gapTiming_ gives the next
        // gap its full waiting time.
        playSequence_.store(item.sequence);
        gapTiming_ = false;
        playQueue_.erase(key);
        continue;
      }
      // Already played or given up. This also drops a repeat that carries a different stamp time,
      // which the map key does not recognise as the same item.
      if (item.sequence <= playSequence_.load()) {
        playQueue_.erase(it);
        continue;
      }
      const int64_t now = clocks_.monotonicMs();
      if (gapTiming_ && now - gapStartTime_ >= kCoursewareGapGiveUp.count()) {
        // With position 4 and sequence 7 at the head, 5 is reported as lost and the position jumps
        // to 6, so 7 plays in the next round. Sequence 6 gets no report of its own.
        const uint32_t lost = playSequence_.load() + 1;
        QUV_LOG_WARN("[CWJitterBuffer] Process courseware timeout, loss sequence %d, next play sequence %d.\n",
                     static_cast<int>(lost), static_cast<int>(item.sequence));
        QUV_CATEGORY_LOG("Courseware", spdlog::level::warn,
                         "Sequence, process courseware timeout, loss sequence ({}), next play sequence ({})", lost,
                         item.sequence);
        char text[kReportTextMax + 1];
        std::snprintf(text, sizeof text, R"({ "reason": "courseware signal timeout", "sequence": %d})",
                      static_cast<int>(lost));
        // Calling an empty std::function would throw, so a clock set without a reporter only logs.
        if (clocks_.report) clocks_.report("vantor-common-sdk", 1, 6060300, text, "");
        gapTiming_ = false;
        // Cannot wrap below zero, because an item that reaches this point has a sequence above the
        // position.
        playSequence_.store(item.sequence - 1);
        continue;
      }
      // The start time is set once per gap, so items that arrive during the wait do not prolong
      // it. A gap found at 10000 ms is given up at the first look from 13000 ms on.
      if (!gapTiming_) {
        gapTiming_ = true;
        gapStartTime_ = now;
      }
      break;
    }
    // A stop seen while draining must not go on to the wait, as its wake-up may already have
    // passed.
    if (stop_.load()) break;
    // Releases the mutex while waiting. A spurious wake-up does no harm, since the queue is looked
    // at again. The time limit matters for a gap: if nothing new arrives, it is what brings the
    // thread back to check the elapsed time.
    wake_.wait_for(lock, clocks_.wakeLimit);
  }
  // Stopping frees what is left unplayed.
  playQueue_.clear();
}

}  // namespace vantor
