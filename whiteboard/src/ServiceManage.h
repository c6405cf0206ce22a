// The room service: identity, room state, the request path to the room
// (the signalling SDK's route modules or the own transport's queue), the
// registry of requests awaiting their answer, and the receive side (route
// callbacks, jitter buffer, dispatch to the handlers).
//
// Threads. Route path: the signalling SDK's receive thread runs the route
// callbacks; init starts the route response thread, the H5 response thread
// and the jitter buffer's play thread. Own path: init starts the request
// thread (sends, keep-alives, expiry of registered requests) and the
// response thread. uninit stops and joins every thread it started; host
// callbacks are entered on these threads. Senders may run on any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "helper/CEventBuffer.h"

#include "QuvserviceManage/RouteMessage.h"

#include "ReqMessage.h"

namespace google::protobuf {
class Message;
}

namespace tavla {

// What the signalling SDK hands a route callback; valid during the call only.
using RouteMessageRecord = vantor::RouteMessageData;

enum RoomState : int32_t { kNotInRoom = 0, kEnteringRoom = 1, kInRoom = 2 };

// Route modules of queued requests.
constexpr int kRouteModuleWhiteBoard = 32;
constexpr int kRouteModuleH5 = 44;
constexpr size_t kConversionQueueCapacity = 1073741824;
constexpr uint32_t kRequestQueueCapacity = 0x40000000u;

// Codes reported to the host for failed requests.
constexpr int kErrSendError = 368500;
constexpr int kErrRequestTimeOut = 368501;
// Registry type of an uploaded document waiting for its conversion.
constexpr int32_t kTypeDocConvertWait = 18;
constexpr int kDefaultSelectTimeOutSec = 3;
// Client numbers of routed requests remembered for route failures.
constexpr size_t kMaxRememberedClients = 4096;

// The room service's waits; tests shorten them.
struct RoomServiceTimings {
  std::chrono::milliseconds queueWait{1000};     // request and response queue pops
  std::chrono::milliseconds sendRetryPause{10};  // between the two send tries
  std::chrono::milliseconds jitterGiveUp{3000};  // a gap older than this is given up
  std::chrono::milliseconds jitterPoll{60};
  std::chrono::milliseconds playIdle{1000};
  // The conversion progress thread: while tasks exist, and while none do.
  std::chrono::milliseconds convertBusyWait{100};
  std::chrono::milliseconds convertIdleWait{180};
};
RoomServiceTimings& CurrentRoomServiceTimings();
// Monotonic milliseconds for the jitter buffer's ages; tests replace it.
int64_t RoomMonotonicMs();
void SetRoomMonotonicClockForTesting(int64_t (*clock)());

// The extra block of a conversion wait.
struct ConvertWaitInfo {
  int64_t roomId = -1;
  int32_t docId = -1;
  int32_t pageCount = -1;
};

// One request awaiting its answer on the own path.
struct TimeOutCheckInfo {
  int32_t type = -1;
  int64_t sendTime = 0;  // seconds since 1970
  uint32_t reqId = 0;
  std::shared_ptr<ConvertWaitInfo> extra;
};

// What a create or join hands to its login step.
struct SyncLoginParam {
  int32_t reqId = 0;
  int32_t roomType = 0;
  int32_t memberLimit = 0;
  int64_t roomId = -1;
  char password[50] = {};
  int32_t roleId = -1;
};

// A document conversion the room service follows.
struct DocConvertTask {
  int64_t roomId = -1;
  int32_t docId = -1;
  int64_t startTime = 0;  // seconds since 1970
  int32_t progress = 0;
  int32_t progressTotal = 100;
  int32_t state = 0;  // 0 converting, 1 converted, 2 failed
};
constexpr int32_t kDocConvertProcessing = 0;
constexpr int32_t kDocConvertDone = 1;
constexpr int32_t kDocConvertFailed = 2;

// Default request time-outs in seconds; tavlaSetTimeOut replaces them.
constexpr int kDefaultRequestTimeOutSec = 5;
constexpr int kDefaultDocConvertTimeOutSec = 180;

class ServiceManage;
// The own path's conversion progress thread.
void TaskOnDocConvertProcess(ServiceManage* service);

class ServiceManage {
 public:
  // The process-wide room service, created on first use. destroyInstance
  // (after uninit) first ends the login threads and the file service's
  // transfers, which report here; while it runs getInstance returns null;
  // after it the next getInstance starts anew: no rooms, request ids from
  // 1, empty queues. Threads that may outlive the instance use
  // peekInstance.
  static ServiceManage* getInstance();
  static void destroyInstance();
  // The instance when one exists; never creates one.
  static ServiceManage* peekInstance();

  // Route callbacks registered with the signalling SDK: modules 32 and 33,
  // and the H5 modules 44, 45, 48 and 49. -1 while no room service exists or
  // routing is off.
  static int sOnRouteMessageCallBack(RouteMessageRecord* record);
  static int sOnH5RouteMessageCallBack(RouteMessageRecord* record);
  // -1 for a null record, else 1.
  int onRouteMessageCallBack(RouteMessageRecord* record);
  int onRouteH5MessageCallBack(RouteMessageRecord* record);

  // Starts the worker threads that suit the route flag; uninit stops them.
  int init();
  void uninit();

  // Room operations behind the exports.
  int createRoom(uint32_t* reqId, int roomType, int memberLimit, const char* password, int roleId);
  int deleteRoom(uint32_t* reqId, int64_t roomId);
  int leaveRoom(uint32_t* reqId, int64_t roomId);
  int clearRoom(uint32_t* reqId, int64_t roomId);
  int getRoomMember(uint32_t* reqId, int64_t roomId);
  int changeMemberAuth(uint32_t* reqId, int64_t roomId, const char* user, int type, uint32_t auth);
  int joinRoom(int64_t roomId, const char* password, int roleId);
  // Own path: a create or join after its REST login; route path: at once.
  int syncLogin(int64_t roomId);
  void onSyncLoginSuccess(int kind, const SyncLoginParam& param, int64_t roomId);
  // Waits for the own path's login threads ("DoSyncLogin_Fun", one per
  // create or join): they use the service until they end, so it ends them
  // before it goes. A login thread ends with its REST request, which the
  // transport's socket time-outs bound.
  void endLoginThreads();
  // The own transport connected to a room server (again).
  void onConnected();
  int reJoinRoom();
  void InitRoomHandle();
  void UnitRoomHandle();
  // Documents and pages.
  int shareDoc(uint32_t* reqId, int64_t roomId, int docId, int pageIndex);
  int shareLocalDoc(uint32_t* reqId, const char* docPath, int pageIndex, int pageNum, int docType, int* docIdOut);
  int removeDoc(uint32_t* reqId, int64_t roomId, int docId);
  int removeWhiteBoardPage(uint32_t* reqId, int pageIndex);
  int insertWhiteBoardPage(uint32_t* reqId, int pageIndex);
  int gotoPage(uint32_t* reqId, int64_t roomId, int pageIndex);
  int gotoNextPage(uint32_t* reqId);
  int gotoPrevPage(uint32_t* reqId);
  // Drawing.
  int currentPageDrawingClear(uint32_t* reqId, int64_t roomId, const char* user);
  int drawUndo(uint32_t* reqId, int selection);
  int drawRedo(uint32_t* reqId);
  int scale(uint32_t* reqId, int mode, int unused, float ratio, int px, int py);
  int sendGeneralMessage(const char* message, int length);
  // Stroke catch-up of a document whose local copy is older than the room's.
  int syncDrawData(int64_t roomId, int32_t docId, int32_t pageIndex, uint64_t localTime, uint64_t roomTime);
  int syncRoomData(int64_t roomId, int32_t docId, int32_t pageId, int syncType, uint64_t timestamp);
  int syncLocalDataToSer(int64_t roomId, int32_t docId, int32_t pageId);
  // Called by the file service when a document's page download ends.
  void onDownloadPageStatus(int status, int64_t roomId, int32_t docId, int32_t pageCount, int type);

  // Seconds; a value above 0 replaces the current one.
  void tavlaSetTimeOut(int requestTimeOutSec, int docConvertTimeOutSec);
  int requestTimeOut() const { return requestTimeOut_.load(); }
  int docConvertTimeOut() const { return docConvertTimeOut_.load(); }

  // Identity given by tavlaSetSDKVars; written before any request is built.
  void setSDKVars(const std::string& userId, const std::string& authKey, const std::string& appId,
                  const std::string& dataPath);
  // Next request id; the first is 1. Safe from any thread.
  int32_t getRequestID();
  std::string& getUserId(std::string& out) const;
  std::string& getAuthKey(std::string& out) const;
  std::string getAppId() const;
  std::string getDataPath() const;

  // The one recipe every sender follows: the identity, the request id and
  // the time go into `head`; returns the request id. A negative reqId takes
  // a new one.
  int32_t fillReqHeader(google::protobuf::Message& head, int64_t roomId, int32_t reqId = -1);
  // Encodes `msg` (the codec numbers the frame), files it under its type
  // code (selector: 1 undo, 2 redo, else -1) and sends or queues it.
  void sendRequest(const google::protobuf::Message& msg, int32_t reqId, int64_t roomId, int selector = -1,
                   int flag = 1, int module = kRouteModuleWhiteBoard);
  bool isInRoom() const { return roomState.load() == kInRoom; }

  // Files the request under the code of its message name; flag 1 marks undo.
  int setMsgType(ReqMessage* req, const google::protobuf::Message& msg, int undoFlag);
  // Sends (route path) or queues (own path) one request; dropped in prepare
  // mode and while the private board is open. flag: check-time-out flag for
  // the signalling SDK; module: 32, 44 or 48.
  void PutReqMessage(const std::shared_ptr<ReqMessage>& req, int flag, int module);

  // Registry of the own path. Add: 0, or 2 when not added. Erase: 0, or 3
  // for an unknown id; 0 for any id on the route path.
  int TimeOutCheckInfoMapAdd(uint32_t reqId, TimeOutCheckInfo info);
  int TimeOutCheckInfoMapErase(uint32_t reqId);
  size_t TimeOutCheckInfoMapSize();
  void TimeOutCheckInfoMapSizeSetResSelectTimeOut();
  int selectTimeOut();
  // Reports every registered request past its time-out (368501) and erases
  // it; the number reported.
  int ExpireTimedOutRequests();
  // Reports a failed own-path request to the host by its type.
  int ResTimeOutCallBack(const TimeOutCheckInfo& info, int code);
  // Reports a routed request the signalling SDK failed; the client number
  // is mapped back to the request id recorded at send.
  void RouteMessageErrorCBProcess(uint32_t clientNo, int32_t type, int32_t reason);
  // One pass of the own path's request thread.
  void ReqMessageProcess();

  // Conversion tasks.
  int DocConvertProcessAdd(uint32_t reqId, const DocConvertTask& task);
  int DocConvertProcessSetStatus(uint32_t reqId, int32_t state);
  int DocConvertProcessSetStatusByDoc(int32_t docId, int32_t state);
  bool DocConvertTaskOf(uint32_t reqId, DocConvertTask* out);
  // One pass of the conversion thread: reports and advances every task;
  // true when tasks existed.
  bool DocConvertProcessPass();
  // Run state of the conversion thread (1 running, 0 asked to stop, 2 over).
  std::atomic<int32_t> IsTaskDocProcessing{1};
  // The shown document joins the share history of the engine.
  void postDocEvent(int32_t docId);
  // A frame from the own transport, for the response thread.
  void putTransportFrame(const uint8_t* frame, int length);

  // Receive side.
  void PutResMessage(const std::shared_ptr<ReqMessage>& msg);
  void PutH5ResMessage(const std::shared_ptr<ReqMessage>& msg);
  void clearSequenceMessageMap();
  void clearSequenceH5MessageMap();
  void onRouteMessageProcess(const std::shared_ptr<ReqMessage>& msg);
  void onRouteH5MessageProcess(const std::shared_ptr<ReqMessage>& msg);
  // One pass of the own path's response thread.
  void ResMessageProcess();
  // Hands a decoded message to its handler by type code.
  void dispatchMessage(int32_t type, google::protobuf::Message& msg);
  // Tests watch dispatch through this; set before init, never while running.
  std::function<void(int32_t type, const google::protobuf::Message& msg)> dispatchObserver;

  // Handlers, one per received type; their Parts fill them in.
  void onCreateRoom(const google::protobuf::Message& msg);
  void onJoinRoom(const google::protobuf::Message& msg);
  void onLeaveRoom(const google::protobuf::Message& msg);
  void onDeleteRoom(const google::protobuf::Message& msg);
  void onClearRoom(const google::protobuf::Message& msg);
  void onShareDoc(const google::protobuf::Message& msg);
  void onRemoveDoc(const google::protobuf::Message& msg);
  void onGotoPage(const google::protobuf::Message& msg);
  void onDraw(const google::protobuf::Message& msg);
  void onDrawDelete(const google::protobuf::Message& msg);
  void onSyncRoomData(const google::protobuf::Message& msg);
  void onDrawUndo(const google::protobuf::Message& msg);
  void onScale(const google::protobuf::Message& msg);
  void onMove(const google::protobuf::Message& msg);
  void onMemberJoinNotify(const google::protobuf::Message& msg);
  void onMemberLeaveNotify(const google::protobuf::Message& msg);
  void onClearRoomNotify(const google::protobuf::Message& msg);
  void onShareDocNotify(const google::protobuf::Message& msg);
  void onRemoveDocNotify(const google::protobuf::Message& msg);
  void onGotoPageNotify(const google::protobuf::Message& msg);
  void onDrawNotify(const google::protobuf::Message& msg);
  void onDrawDeleteNotify(const google::protobuf::Message& msg);
  void onDocConvertNotify(const google::protobuf::Message& msg);
  // Whiteboard pages another member inserted or removed, and the answer to
  // an own change (consumed: no host slot takes it).
  void onRemoveWbPageNotify(const google::protobuf::Message& msg);
  void onRemoveWbPage(const google::protobuf::Message& msg);
  void onGetRoomMember(const google::protobuf::Message& msg);
  void onChangeMemberAuth(const google::protobuf::Message& msg);
  void onChangeMemberAuthNotify(const google::protobuf::Message& msg);
  void onKickOutNotify(const google::protobuf::Message& msg);
  void onDeleteRoomNotify(const google::protobuf::Message& msg);
  void onDrawUndoNotify(const google::protobuf::Message& msg);
  void onScaleNotify(const google::protobuf::Message& msg);
  void onMoveNotify(const google::protobuf::Message& msg);
  void onGeneralMessage(const google::protobuf::Message& msg);
  void onDocImageMoveNotify(const google::protobuf::Message& msg);
  void onSetH5StateResp(const google::protobuf::Message& msg);
  void onSetH5StateNotify(const google::protobuf::Message& msg);
  // H5 whiteboard traffic for the H5 page.
  void onH5GotoPageNtf(const google::protobuf::Message& msg);
  void onH5SyncData(const google::protobuf::Message& msg);
  void onH5ShareDocResp(const google::protobuf::Message& msg);
  void onH5ShareDocNtf(const google::protobuf::Message& msg);
  void onH5DrawNotify(const google::protobuf::Message& msg);
  void onH5Draw(const google::protobuf::Message& msg);
  void onH5DeleteNtf(const google::protobuf::Message& msg);
  // An H5 courseware answer (module 48) or notice (49) by its route type.
  void dispatchH5CourseWare(const std::shared_ptr<ReqMessage>& msg);
  void onJoinH5Room(const google::protobuf::Message& msg);
  void onLeaveH5Room(const google::protobuf::Message& msg);
  // General-message payloads by their "type" (the parsed JSON object).
  void onElementMoveNotify(const void* object);
  void onViewPortMove(const void* object);
  void onImageAddNotify(const void* object);
  // Hands an H5 frame's message to its handler by type code.
  void dispatchH5Message(int32_t type, google::protobuf::Message& msg);
  // Encodes `msg` into a request of its type for `roomId` and queues it; the
  // request id, or 0 when it was not queued. `flag` is the send flag of
  // PutReqMessage: on the route path, whether the signalling SDK watches
  // for the answer (the engine's text and image data; not its strokes).
  int32_t queueMessage(const google::protobuf::Message& msg, int32_t reqId, int64_t roomId, int flag = 0);
  // Queues the deletion (type 1) of one stroke; does not check the room state.
  int drawDelete(int64_t roomId, int32_t docId, int32_t pageId, const std::string& drawId);
  // Takes the oldest queued request; null when none.
  std::shared_ptr<ReqMessage> takeQueuedRequest();
  size_t queuedRequests() const;
  // Requests sent through the signalling SDK: its client number to the
  // request id and type code, so that route failures name the host's id
  // (an error answer carries no payload, hence no type of its own).
  bool requestIdOfClient(uint32_t clientNo, uint32_t* reqId, int32_t* msgType = nullptr);

  std::atomic<int32_t> roomState{kNotInRoom};
  std::atomic<int64_t> curRoomId{-1};
  std::atomic<int32_t> localRoleId{-1};
  std::atomic<uint32_t> localAuth{0xFFFFFFFFu};
  // Role id to authority bits; guarded by authLock_.
  std::map<int32_t, uint32_t> roleAuthTable;
  // The map's entry for a role (0 when none), and its size.
  uint32_t roleAuthority(int32_t roleId);
  size_t roleAuthorityCount();
  std::atomic<bool> prepareMode{false};
  std::atomic<bool> strictMode{false};
  std::atomic<bool> routed{false};
  // Set by reJoinRoom, cleared by joinRoom: the join answer then goes to
  // onSyncRoomDataNotify.
  std::atomic<bool> reJoining{false};
  // A create or join succeeded (or a local prepare-mode room was made).
  std::atomic<bool> roomKnown{false};
  // Password of the last create or join, for the re-join.
  std::string roomPassword() const;
  // Wakes the document-conversion progress task.
  helper::CEventBuffer<int> conversionEvents{kConversionQueueCapacity};

 private:
  friend struct std::default_delete<ServiceManage>;
  ServiceManage() = default;
  ~ServiceManage();

  int changeWhiteBoardPage(uint32_t* reqId, int pageIndex, bool insert);
  int turnPage(uint32_t* reqId, int64_t roomId, int32_t docId, int pageIndex, bool repaint);
  void showNextAfterRemoval(int64_t room, int32_t next, uint64_t timestamp, bool always);
  void startThreads();
  void stopThreads();
  void RequestThreadRun();
  void ResponseThreadRun();
  void ResProcessRun();
  void H5ResProcessRun();
  void MessagePlayProcess();
  // Under jitterLock_: plays the given entry.
  void playLocked(std::map<int32_t, std::shared_ptr<ReqMessage>>::iterator it);

  // The identity of tavlaSetSDKVars; read by senders on any thread.
  mutable std::mutex identityLock_;
  std::string userId_;
  std::string authKey_;
  std::string appId_;
  std::string dataPath_;

  std::atomic<int32_t> requestCounter_{0};
  std::string password_;  // under identityLock_
  std::mutex authLock_;
  // An answer whose request id is 0 or more must be awaited.
  bool answerAwaited(int32_t reqId);
  std::atomic<int> requestTimeOut_{kDefaultRequestTimeOutSec};
  std::atomic<int> docConvertTimeOut_{kDefaultDocConvertTimeOutSec};

  // Own path.
  mutable helper::CEventBuffer<std::shared_ptr<ReqMessage>> requestQueue_{kRequestQueueCapacity};
  helper::CEventBuffer<std::shared_ptr<ReqMessage>> responseQueue_{kRequestQueueCapacity};
  std::mutex timeOutLock_;
  std::map<uint32_t, TimeOutCheckInfo> timeOutMap_;
  int selectTimeOut_ = kDefaultSelectTimeOutSec;
  std::mutex convertLock_;
  std::map<uint32_t, DocConvertTask> convertMap_;
  std::atomic<int32_t> IsReqProcessing{1};
  std::atomic<int32_t> IsResProcessing{1};
  std::thread reqThread_, resThread_, convertThread_;
  // Login threads with their end flags; finished ones are joined when the
  // next one starts.
  void startLoginThread(const SyncLoginParam& param, int kind);
  std::mutex loginLock_;
  std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> loginThreads_;

  // Route path: client numbers of routed requests.
  std::mutex clientLock_;
  std::map<uint32_t, std::pair<uint32_t, int32_t>> clientToRequest_;

  // Route response queue and its thread.
  std::mutex resLock_;
  std::condition_variable resCond_;
  std::deque<std::shared_ptr<ReqMessage>> resQueue_;
  std::atomic<int32_t> resRun_{0};
  std::thread resRouteThread_;
  // H5 response queue and its thread.
  std::mutex h5Lock_;
  std::condition_variable h5Cond_;
  std::deque<std::shared_ptr<ReqMessage>> h5Queue_;
  std::atomic<int32_t> h5Run_{0};
  std::thread h5Thread_;
  int32_t h5CurSequence_ = 0, h5NextPlayReq_ = 0;
  std::map<int32_t, std::shared_ptr<ReqMessage>> h5Pending_;
  std::map<int32_t, int64_t> h5GivenUp_;

 public:
  // Notifications the jitter buffer holds back.
  size_t pendingCount() {
    std::lock_guard<std::mutex> hold(jitterLock_);
    return pending_.size();
  }
  // Jitter buffer (guarded by jitterLock_), public for the route callback.
  std::mutex jitterLock_;
  std::condition_variable jitterCond_;
  int32_t nCurSequence = 0;
  int32_t nextPlayReq = 0;
  std::map<int32_t, std::shared_ptr<ReqMessage>> pending_;
  std::map<int32_t, int64_t> givenUp_;
  std::atomic<int32_t> playRun_{0};

 private:
  std::thread playThread_;
  bool threadsStarted_ = false;
  bool routePath_ = false;
};

}  // namespace tavla
