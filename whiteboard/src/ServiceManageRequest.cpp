// The room service's request path: the own path's threads and registry, the
// reports of failed requests, conversion tasks and the life cycle.
#include <google/protobuf/message.h>

#include <time.h>

#include "DrawManager.h"
#include "HandleEvent.h"
#include "RouteBinding.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "TransportService.h"
#include "utility/PrintLog.h"
#include "utility/TavlaTime.h"

namespace tavla {
namespace {

// CurrentRoomServiceTimings hands this object out by reference, so a changed value counts from the
// next wait that reads it.
RoomServiceTimings g_roomTimings;

int64_t SystemMonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The seconds are widened before the multiplication, so a 32-bit time_t cannot overflow. For
  // example, 12 s and 345678901 ns give 12345.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
// Atomic because the clock can be swapped while other threads read it.
std::atomic<int64_t (*)()> g_monotonic{&SystemMonotonicMs};

// Whole seconds, rounded down: 1999 ms is 1 and 2000 ms is 2. A request sent just before a second
// boundary therefore ages by one almost at once.
int64_t NowSeconds() { return GetTimestampMs() / 1000; }

// For log lines only; every code other than kErrSendError reads as a time-out.
const char* Word(int code) { return code == kErrSendError ? "SendError" : "TimeOut"; }

}  // namespace

RoomServiceTimings& CurrentRoomServiceTimings() { return g_roomTimings; }
int64_t RoomMonotonicMs() { return g_monotonic.load()(); }
// Null puts the system clock back.
void SetRoomMonotonicClockForTesting(int64_t (*clock)()) { g_monotonic = clock != nullptr ? clock : &SystemMonotonicMs; }

// The threads use this object's members, so they have to end before the members are destroyed. A
// std::thread that is still joinable at its destruction would also terminate the process.
ServiceManage::~ServiceManage() {
  TAVLA_LOG(kLogTrace, "~ServiceManage()\n");
  endLoginThreads();
  stopThreads();
  requestQueue_.Clear();
  responseQueue_.Clear();
}

// ---- life cycle ----

int ServiceManage::init() {
  TAVLA_LOG(kLogDebug, "ServiceManage::init()");
  startThreads();
  return 0;
}

// The threads are joined first, so none of them can refill what is emptied below. Each group is
// reset under the lock that guards it.
void ServiceManage::uninit() {
  TAVLA_LOG(kLogDebug, "===ServiceManage::uninit() start");
  stopThreads();
  {
    std::lock_guard<std::mutex> hold(jitterLock_);
    pending_.clear();
    givenUp_.clear();
  }
  {
    std::lock_guard<std::mutex> hold(h5Lock_);
    h5CurSequence_ = h5NextPlayReq_ = 0;
  }
  TAVLA_LOG(kLogDebug, "===ServiceManage::uninit() sunccess");
}

// Starts one of two sets of threads: three for the routed path, or request, response and
// conversion threads for the own path. A second call does nothing until stopThreads has run.
void ServiceManage::startThreads() {
  if (threadsStarted_) return;
  threadsStarted_ = true;
  // Read once here, so the set of threads stays the same until the next start even if the global
  // flag changes.
  routePath_ = g_bRouteMessage.load() != 0;
  if (routePath_) {
    // Each run flag is set before its thread is created; otherwise the new thread could still read
    // 0 and leave its loop at once.
    resRun_ = 1;
    resRouteThread_ = std::thread([this] { ResProcessRun(); });
    h5Run_ = 1;
    h5Thread_ = std::thread([this] { H5ResProcessRun(); });
    {
      std::lock_guard<std::mutex> hold(jitterLock_);
      nCurSequence = 0;
    }
    playRun_ = 1;
    playThread_ = std::thread([this] { MessagePlayProcess(); });
  } else {
    // As above, the flags come before the threads that test them.
    IsReqProcessing = 1;
    IsResProcessing = 1;
    IsTaskDocProcessing = 1;
    reqThread_ = std::thread([this] { RequestThreadRun(); });
    resThread_ = std::thread([this] { ResponseThreadRun(); });
    convertThread_ = std::thread(TaskOnDocConvertProcess, this);
  }
}

// Ends whichever set was started; threads of the other set are not joinable and are passed over.
// Must not be called on one of these threads, as a thread cannot join itself. That includes a host
// callback that runs on one of them.
void ServiceManage::stopThreads() {
  if (!threadsStarted_) return;
  threadsStarted_ = false;
  {
    // The flag changes under the lock its thread waits with. Without the lock, the change and the
    // notify could both fall between the thread's test and its sleep, and the join would then wait
    // for a wake-up already gone.
    std::lock_guard<std::mutex> hold(resLock_);
    resRun_ = 0;
  }
  resCond_.notify_all();
  if (resRouteThread_.joinable()) resRouteThread_.join();
  {
    std::lock_guard<std::mutex> hold(h5Lock_);
    h5Run_ = 0;
  }
  h5Cond_.notify_all();
  if (h5Thread_.joinable()) h5Thread_.join();
  {
    std::lock_guard<std::mutex> hold(jitterLock_);
    nCurSequence = 0;
    playRun_ = 0;
  }
  jitterCond_.notify_all();
  if (playThread_.joinable()) playThread_.join();
  IsReqProcessing = 0;
  IsResProcessing = 0;
  IsTaskDocProcessing = 0;
  // Wake the pops at once rather than after their time-out.
  requestQueue_.Push(nullptr);
  responseQueue_.Push(nullptr);
  // The number itself does not matter: the conversion thread ignores what it pops and tests its
  // flag again.
  conversionEvents.Push(0);
  if (reqThread_.joinable()) reqThread_.join();
  if (resThread_.joinable()) resThread_.join();
  if (convertThread_.joinable()) convertThread_.join();
  // A thread that saw its flag first leaves its wake-up entry behind. Clearing after the joins
  // keeps such entries from meeting the threads of a later start.
  conversionEvents.Clear();
  requestQueue_.Clear();
  responseQueue_.Clear();
}

void ServiceManage::RequestThreadRun() {
  TAVLA_LOG(kLogDebug, "CreateKubThread(%s)\n", "DoReqProc_ServiceManage");
  while (IsReqProcessing.load() != 0) ReqMessageProcess();
  // Written by the thread itself once the loop is over, so 0 means asked to stop and 2 means
  // stopped.
  IsReqProcessing = 2;
  TAVLA_LOG(kLogInfo, "DoReqProc_ServiceManage IsReqProcessing=PROCESS_STATUS_OVER\n");
}

void ServiceManage::ResponseThreadRun() {
  TAVLA_LOG(kLogDebug, "CreateKubThread(%s)\n", "DoResProc_ServiceManage");
  while (IsResProcessing.load() != 0) ResMessageProcess();
  IsResProcessing = 2;
  TAVLA_LOG(kLogInfo, "DoResProc_ServiceManage IsResProcessing=PROCESS_STATUS_OVER\n");
}

// ---- own path ----

void ServiceManage::ReqMessageProcess() {
  // One pass of the request thread: report overdue requests, take one request, register it, send
  // it. Since the pop below gives up after queueWait, overdue requests are found even when nothing
  // new is sent.
  ExpireTimedOutRequests();
  std::shared_ptr<ReqMessage> req;
  // Both an empty queue and the null entry pushed by stopThreads lead here.
  if (!requestQueue_.Pop(req, g_roomTimings.queueWait.count()) || !req) {
    const int64_t room = curRoomId.load();
    // Keep-alives go out only on idle passes, inside a room and while the thread is meant to run.
    // The flag test stops the wake-up from stopThreads from sending one more.
    if (room > 0 && IsReqProcessing.load() != 0) TransportService::getInstance()->tmSendKeepAlive(room, 1);
    return;
  }
  // Registered before the frame leaves: on loopback the answer can be
  // dispatched before the send returns, and would then find no record.
  const bool tracked = req->msgType != -1;
  // A request of type -1 gets no record, so it cannot time out.
  if (tracked) {
    TimeOutCheckInfo info;
    info.type = req->msgType;
    // Taken before the first attempt, so the retry pause counts towards the time-out.
    info.sendTime = NowSeconds();
    info.reqId = static_cast<uint32_t>(req->reqId);
    TimeOutCheckInfoMapAdd(info.reqId, info);
  }
  // A negative result ends the attempts at once, 0 means sent, and a positive one earns a single
  // retry after a pause.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const int ret = TransportService::getInstance()->tmSendRoomReq(req->data.data(), static_cast<int>(req->data.size()),
                                                                   req->roomId);
    TAVLA_LOG(kLogDebug, "ReqMessageProcess(),tmSendRoomReq, ret=%d, reqId: %d\n", ret, req->reqId);
    if (ret < 0) {
      TAVLA_LOG(kLogError, "The %d times TSendMessage Error!!!", attempt);
      break;
    }
    if (ret == 0) {
      // The record stays in the map until it is erased or expires; only the wait is worked out
      // again.
      if (tracked) TimeOutCheckInfoMapSizeSetResSelectTimeOut();
      return;
    }
    if (attempt < 2) std::this_thread::sleep_for(g_roomTimings.sendRetryPause);
  }
  // Unsent (failed, or not ready after two tries): the host hears of it.
  TimeOutCheckInfoMapErase(static_cast<uint32_t>(req->reqId));
  // The record was erased just before, so the same request is not reported a second time as timed
  // out.
  TimeOutCheckInfo info;
  info.type = req->msgType;
  info.reqId = static_cast<uint32_t>(req->reqId);
  ResTimeOutCallBack(info, kErrSendError);
}

int ServiceManage::TimeOutCheckInfoMapAdd(uint32_t reqId, TimeOutCheckInfo info) {
  std::lock_guard<std::mutex> hold(timeOutLock_);
  // A reused id takes the new type and send time instead of keeping the old record.
  timeOutMap_.erase(reqId);
  return timeOutMap_.emplace(reqId, std::move(info)).second ? 0 : 2;
}

int ServiceManage::TimeOutCheckInfoMapErase(uint32_t reqId) {
  // The routed path keeps no records here, so there is nothing to erase and the call counts as
  // done.
  if (g_bRouteMessage.load() != 0) return 0;
  std::lock_guard<std::mutex> hold(timeOutLock_);
  return timeOutMap_.erase(reqId) == 1 ? 0 : 3;
}

size_t ServiceManage::TimeOutCheckInfoMapSize() {
  std::lock_guard<std::mutex> hold(timeOutLock_);
  return timeOutMap_.size();
}

// Works out how many seconds remain until the next registered request is overdue. Conversions and
// ordinary requests have separate limits, so the oldest of each kind is found first.
void ServiceManage::TimeOutCheckInfoMapSizeSetResSelectTimeOut() {
  std::lock_guard<std::mutex> hold(timeOutLock_);
  if (timeOutMap_.empty()) {
    selectTimeOut_ = kDefaultSelectTimeOutSec;
    return;
  }
  const int64_t now = NowSeconds();
  // Starting from now lets any earlier send time win the comparison below.
  int64_t oldestConvert = now, oldestRequest = now;
  bool anyConvert = false, anyRequest = false;
  for (const auto& [id, info] : timeOutMap_) {
    const bool convert = info.type == kTypeDocConvertWait;
    (convert ? anyConvert : anyRequest) = true;
    int64_t& oldest = convert ? oldestConvert : oldestRequest;
    if (info.sendTime < oldest) oldest = info.sendTime;
  }
  // Only the kinds that are registered bound the wait.
  const int64_t convertLeft = docConvertTimeOut_.load() - (now - oldestConvert) + 1;
  // With a limit of 10 s and an oldest request sent 4 s ago, 10 - 4 + 1 gives 7. The extra second
  // puts the end of the wait past the limit.
  const int64_t requestLeft = requestTimeOut_.load() - (now - oldestRequest) + 1;
  // The map is not empty, so at least one kind is present. With both, the nearer end wins: 50 s
  // left for a conversion and 7 s for a request give 7.
  int64_t left = anyRequest ? requestLeft : convertLeft;
  if (anyRequest && anyConvert) left = std::min(convertLeft, requestLeft);
  selectTimeOut_ = static_cast<int>(left);
  // Negative once the oldest entry is more than a second overdue: a limit of 10 and an age of 12
  // give -1, and the default is used. An age of 11 gives 0, which is kept.
  if (selectTimeOut_ < 0) {
    TAVLA_LOG(kLogError, "Error: m_nTimeOutReqQueueSelect<0");
    selectTimeOut_ = kDefaultSelectTimeOutSec;
  }
}

int ServiceManage::selectTimeOut() {
  std::lock_guard<std::mutex> hold(timeOutLock_);
  return selectTimeOut_;
}

// Collects overdue records under the lock and reports them after releasing it. The report runs
// host callbacks, and the wait update afterwards takes the same lock, which is not recursive.
int ServiceManage::ExpireTimedOutRequests() {
  std::vector<TimeOutCheckInfo> expired;
  {
    std::lock_guard<std::mutex> hold(timeOutLock_);
    const int64_t now = NowSeconds();
    for (auto it = timeOutMap_.begin(); it != timeOutMap_.end();) {
      const int limit = it->second.type == kTypeDocConvertWait ? docConvertTimeOut_.load() : requestTimeOut_.load();
      // The limit itself already counts as overdue: sent at second 100 with a limit of 10, a
      // record expires at second 110.
      if (now - it->second.sendTime >= limit) {
        // The record is moved out before the erase destroys it; erase then gives the iterator of
        // the next one.
        expired.push_back(std::move(it->second));
        it = timeOutMap_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const TimeOutCheckInfo& info : expired) ResTimeOutCallBack(info, kErrRequestTimeOut);
  if (!expired.empty()) TimeOutCheckInfoMapSizeSetResSelectTimeOut();
  return static_cast<int>(expired.size());
}

#define TAVLA_REPORT_LINE(level, name, id, word) \
  TAVLA_LOG(level, "==========" name "(reqId:%d,%s)==========\n", static_cast<int>(id), word)

// Answers the host for a request that will get no reply, through the same callback a reply would
// use, with -1 or "" in place of results. An unset callback is skipped, though the log line is
// still written.
int ServiceManage::ResTimeOutCallBack(const TimeOutCheckInfo& info, int code) {
  // Zero or a negative code is replaced, so the host cannot receive a failure marked as 0.
  if (code <= 0) code = kErrRequestTimeOut;
  const char* word = Word(code);
  const unsigned id = info.reqId;
  const TavlaCallbackInterface& cb = g_tavlacbInterface;
  switch (info.type) {
    case 1:
      TAVLA_REPORT_LINE(kLogInfo, "onCreateRoom", id, word);
      // Reset before the callback, so a host that acts from inside it already finds the room state
      // as not in a room.
      roomState = kNotInRoom;
      if (cb.onCreateRoom) cb.onCreateRoom(id, code, -1);
      break;
    case 2:
      TAVLA_REPORT_LINE(kLogInfo, "onJoinRoom", id, word);
      roomState = kNotInRoom;
      if (cb.onJoinRoom) cb.onJoinRoom(id, code, "");
      break;
    case 3:
      TAVLA_REPORT_LINE(kLogInfo, "onLeaveRoom", id, word);
      if (cb.onLeaveRoom) cb.onLeaveRoom(id, code);
      break;
    case 4:
      TAVLA_REPORT_LINE(kLogInfo, "onDeleteRoom", id, word);
      if (cb.onDeleteRoom) cb.onDeleteRoom(id, code);
      break;
    case 5:
      TAVLA_REPORT_LINE(kLogInfo, "onClearRoom", id, word);
      if (cb.onClearRoom) cb.onClearRoom(id, code);
      break;
    case 6:
      TAVLA_REPORT_LINE(kLogInfo, "onGetRoomMember", id, word);
      if (cb.onGetRoomMember) cb.onGetRoomMember(id, code, "");
      break;
    case 7:
      TAVLA_REPORT_LINE(kLogInfo, "onChangeMemberAuth", id, word);
      if (cb.onChangeMemberAuth) cb.onChangeMemberAuth(id, code);
      break;
    case 8:
      TAVLA_REPORT_LINE(kLogInfo, "onShareDoc", id, word);
      if (cb.onShareDoc) cb.onShareDoc(id, code, -1, -1);
      break;
    case 9:
      TAVLA_REPORT_LINE(kLogInfo, "onRemoveDoc", id, word);
      if (cb.onRemoveDoc) cb.onRemoveDoc(id, code);
      break;
    case 10:
      TAVLA_REPORT_LINE(kLogInfo, "onGotoPage", id, word);
      if (cb.onGotoPage) cb.onGotoPage(id, code, -1, -1);
      break;
    case 12:
      TAVLA_REPORT_LINE(kLogInfo, "onCurrentPageDrawingClear", id, word);
      if (cb.onCurrentPageDrawingClear) cb.onCurrentPageDrawingClear(id, code, -1);
      break;
    case 13:
      TAVLA_REPORT_LINE(kLogInfo, "onDrawUndo", id, word);
      if (cb.onDrawUndo) cb.onDrawUndo(id, code);
      break;
    case 14:
    case 17:
      TAVLA_REPORT_LINE(kLogInfo, "onDrawRedo", id, word);
      if (cb.onDrawRedo) cb.onDrawRedo(id, code);
      break;
    // Ends without a callback or a log line, and so stays out of the unknown type branch.
    case 15:
      break;
    case kTypeDocConvertWait: {
      TAVLA_REPORT_LINE(kLogInfo, "onDocConvertNotify", id, word);
      // The task's state changes before the host hears of the failure, and the conversion thread
      // is woken to act on it. A request without a task is no obstacle, as the result is not used.
      DocConvertProcessSetStatus(id, 2);
      // A record without extra data reports the default values of ConvertWaitInfo.
      const ConvertWaitInfo extra = info.extra ? *info.extra : ConvertWaitInfo{};
      if (cb.onDocConvertNotify) cb.onDocConvertNotify(id, code, extra.roomId, extra.docId, extra.pageCount, "");
      if (cb.onDocPngReady) cb.onDocPngReady(code, extra.roomId, extra.docId, extra.pageCount);
      break;
    }
    default:
      TAVLA_LOG(kLogError, "=========ResTimeOutCallBack() Unknow MsgType========");
      break;
  }
  return 0;
}

// The routed path's counterpart of ResTimeOutCallBack. It starts from a client number, which must
// first be turned back into the request id the host knows. It reports only and does not touch
// roomState.
void ServiceManage::RouteMessageErrorCBProcess(uint32_t clientNo, int32_t type, int32_t reason) {
  if (reason <= 0) reason = kErrRequestTimeOut;
  const char* word = Word(reason);
  uint32_t mapped = 0;
  int32_t sentType = -1;
  // When no mapping is found, the client number itself is reported, so the host still gets some
  // id.
  const unsigned id = requestIdOfClient(clientNo, &mapped, &sentType) ? mapped : clientNo;
  // A caller that does not know the type passes a negative one and gets the type remembered for
  // the client number. If that is also unknown, the default branch logs it and no callback runs.
  if (type < 0) type = sentType;
  const TavlaCallbackInterface& cb = g_tavlacbInterface;
  switch (type) {
    case 1:
      TAVLA_REPORT_LINE(kLogError, "onCreateRoom", id, word);
      if (cb.onCreateRoom) cb.onCreateRoom(id, reason, -1);
      break;
    case 2:
      TAVLA_REPORT_LINE(kLogError, "onJoinRoom", id, word);
      if (cb.onJoinRoom) cb.onJoinRoom(id, reason, "");
      break;
    case 3:
      TAVLA_REPORT_LINE(kLogError, "onLeaveRoom", id, word);
      if (cb.onLeaveRoom) cb.onLeaveRoom(id, reason);
      break;
    case 4:
      TAVLA_REPORT_LINE(kLogError, "onDeleteRoom", id, word);
      if (cb.onDeleteRoom) cb.onDeleteRoom(id, reason);
      break;
    case 5:
      TAVLA_REPORT_LINE(kLogError, "onClearRoom", id, word);
      if (cb.onClearRoom) cb.onClearRoom(id, reason);
      break;
    case 6:
      TAVLA_REPORT_LINE(kLogError, "onGetRoomMember", id, word);
      if (cb.onGetRoomMember) cb.onGetRoomMember(id, reason, "");
      break;
    case 7:
      TAVLA_REPORT_LINE(kLogError, "onChangeMemberAuth", id, word);
      if (cb.onChangeMemberAuth) cb.onChangeMemberAuth(id, reason);
      break;
    case 8:
      TAVLA_REPORT_LINE(kLogError, "onShareDoc", id, word);
      if (cb.onShareDoc) cb.onShareDoc(id, reason, -1, -1);
      break;
    case 9:
      TAVLA_REPORT_LINE(kLogError, "onRemoveDoc", id, word);
      if (cb.onRemoveDoc) cb.onRemoveDoc(id, reason);
      break;
    case 10:
      TAVLA_REPORT_LINE(kLogError, "onGotoPage", id, word);
      if (cb.onGotoPage) cb.onGotoPage(id, reason, -1, -1);
      break;
    case 12:
      TAVLA_REPORT_LINE(kLogError, "onCurrentPageDrawingClear", id, word);
      if (cb.onCurrentPageDrawingClear) cb.onCurrentPageDrawingClear(id, reason, -1);
      break;
    case 13:
      TAVLA_REPORT_LINE(kLogError, "onDrawUndo", id, word);
      if (cb.onDrawUndo) cb.onDrawUndo(id, reason);
      break;
    case 14:
      TAVLA_REPORT_LINE(kLogError, "onDrawRedo", id, word);
      if (cb.onDrawRedo) cb.onDrawRedo(id, reason);
      break;
    case 15:
      TAVLA_REPORT_LINE(kLogError, "onDrawScale", id, word);
      break;
    case 21:
      TAVLA_REPORT_LINE(kLogError, "onDocImageMove", id, word);
      TAVLA_LOG(kLogDebug, "=========RouteMessageErrorCBProcess() Unknow MsgType %d========\n", type);
      break;
    default:
      TAVLA_LOG(kLogDebug, "=========RouteMessageErrorCBProcess() Unknow MsgType %d========\n", type);
      break;
  }
}

#undef TAVLA_REPORT_LINE

// ---- conversion tasks, share history, transport frames ----

int ServiceManage::DocConvertProcessAdd(uint32_t reqId, const DocConvertTask& task) {
  {
    std::lock_guard<std::mutex> hold(convertLock_);
    // A new task under a known id replaces the old one, progress included.
    convertMap_.erase(reqId);
    if (!convertMap_.emplace(reqId, task).second) return 2;
  }
  // Wakes the conversion thread, which would otherwise first sit out its idle wait. It is pushed
  // after the lock is released, so the woken thread does not run straight into it.
  conversionEvents.Push(static_cast<int>(reqId));
  return 0;
}

int ServiceManage::DocConvertProcessSetStatus(uint32_t reqId, int32_t state) {
  {
    std::lock_guard<std::mutex> hold(convertLock_);
    const auto it = convertMap_.find(reqId);
    // An unknown id returns 3 and wakes nobody.
    if (it == convertMap_.end()) return 3;
    it->second.state = state;
  }
  conversionEvents.Push(static_cast<int>(reqId));
  return 0;
}

// Looks a task up by document instead of request id. Only the first match in map order changes;
// further tasks for the same document keep their state. Returns 1 when there is none.
int ServiceManage::DocConvertProcessSetStatusByDoc(int32_t docId, int32_t state) {
  std::lock_guard<std::mutex> hold(convertLock_);
  for (auto& [id, task] : convertMap_) {
    if (task.docId != docId) continue;
    task.state = state;
    conversionEvents.Push(static_cast<int>(id));
    return 0;
  }
  return 1;
}

// One round over the conversion tasks: ended ones are removed, running ones report their progress
// and move on a step. The result tells the caller whether to use the busy or the idle wait.
bool ServiceManage::DocConvertProcessPass() {
  std::vector<std::pair<uint32_t, float>> reports;
  bool any = false;
  {
    std::lock_guard<std::mutex> hold(convertLock_);
    // Read before any removal, so the round that removes the last task still returns true and the
    // next wait is the busy one.
    any = !convertMap_.empty();
    for (auto it = convertMap_.begin(); it != convertMap_.end();) {
      DocConvertTask& task = it->second;
      // Any state other than processing ends the task, but only a finished one reports 1.0 on its
      // way out.
      if (task.state != kDocConvertProcessing) {
        TAVLA_LOG(kLogDebug, "TaskOnDocConvertProcess != DOC_CONVERT_STATUS_PROCESS");
        if (task.state == kDocConvertDone) {
          TAVLA_LOG(kLogDebug, "TaskOnDocConvertProcess DOC_CONVERT_STATUS_PROCESS");
          reports.emplace_back(it->first, 1.0f);
        }
        it = convertMap_.erase(it);
        continue;
      }
      // A total of zero or less would make the division below meaningless, so 100 stands in.
      const int32_t total = task.progressTotal > 0 ? task.progressTotal : 100;
      // The current value is reported before it moves: at 30 of 100 the host gets 0.3, and the
      // task then goes to 40.
      reports.emplace_back(it->first, static_cast<float>(task.progress) / static_cast<float>(total));
      // This step stops short of the total: with 100, 80 becomes 90, but 90 + 10 is not below 100,
      // so it stays at 90. Completion is thus reported by the finished state and not by this
      // count.
      if (task.progress + 10 < total) task.progress += 10;
      ++it;
    }
  }
  // Reported after the lock is released: a host that calls back into the
  // library from its callback cannot deadlock the state changes.
  if (auto slot = g_tavlacbInterface.onDocConvertRateOfProgress) {
    for (const auto& [id, progress] : reports) slot(id, progress);
  }
  return any;
}

void TaskOnDocConvertProcess(ServiceManage* service) {
  TAVLA_LOG(kLogDebug, "CreateKubThread(%s)\n", "TaskOnDocConvertProcess");
  while (service->IsTaskDocProcessing.load() != 0) {
    const bool busy = service->DocConvertProcessPass();
    const RoomServiceTimings& timings = CurrentRoomServiceTimings();
    int woken = 0;
    // A pushed id ends the wait early. Which id it was does not matter, since the next pass looks
    // at every task.
    service->conversionEvents.Pop(woken, (busy ? timings.convertBusyWait : timings.convertIdleWait).count());
  }
  service->IsTaskDocProcessing = 2;
  TAVLA_LOG(kLogInfo, "TaskOnDocConvertProcess IsTaskDocProcessing=PROCESS_STATUS_OVER");
}

// Copies the task out under the lock, so the caller holds nothing that the conversion thread could
// erase. When the id is unknown, out is left unchanged.
bool ServiceManage::DocConvertTaskOf(uint32_t reqId, DocConvertTask* out) {
  std::lock_guard<std::mutex> hold(convertLock_);
  const auto it = convertMap_.find(reqId);
  if (it == convertMap_.end()) return false;
  *out = it->second;
  return true;
}

void ServiceManage::postDocEvent(int32_t docId) {
  DrawManager::getInstance()->addHandleEvent(HandleEvent::shareRecord(docId));
}

void ServiceManage::putTransportFrame(const uint8_t* frame, int length) {
  // Null and empty frames are dropped here, so a null entry in the response queue is left to mean
  // the wake-up from stopThreads.
  if (frame == nullptr || length <= 0) return;
  auto msg = std::make_shared<ReqMessage>();
  msg->setData(frame, length);
  responseQueue_.Push(msg);
}

}  // namespace tavla
