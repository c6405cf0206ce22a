// The room service as the drawing engine sees it: identity, room state and
// the request queue. The transport, the handlers and the rest of the room
// service build on this object.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "helper/CEventBuffer.h"

#include "QuvserviceManage/RouteMessage.h"

class ReqMessage;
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

// Default request time-outs in seconds; tavlaSetTimeOut replaces them.
constexpr int kDefaultRequestTimeOutSec = 5;
constexpr int kDefaultDocConvertTimeOutSec = 180;

class ServiceManage {
 public:
  // The process-wide room service, created on first use. destroyInstance
  // (after uninit) lets the next getInstance start anew: no rooms, request
  // ids from 1, empty queues.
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
  bool isInRoom() const { return roomState.load() == kInRoom; }

  // Files the request under the code of its message name; flag 1 marks undo.
  int setMsgType(ReqMessage* req, const google::protobuf::Message& msg, int undoFlag);
  // Queues the request for the room server (dropped in prepare mode).
  void PutReqMessage(const std::shared_ptr<ReqMessage>& req, int flag, int module);
  // Encodes `msg` into a request of its type for `roomId` and queues it; the
  // request id, or 0 when it was not queued.
  int32_t queueMessage(const google::protobuf::Message& msg, int32_t reqId, int64_t roomId);
  // Queues the deletion (type 1) of one stroke; does not check the room state.
  int drawDelete(int64_t roomId, int32_t docId, int32_t pageId, const std::string& drawId);
  // Takes the oldest queued request; null when none.
  std::shared_ptr<ReqMessage> takeQueuedRequest();
  size_t queuedRequests() const;

  std::atomic<int32_t> roomState{kNotInRoom};
  std::atomic<int64_t> curRoomId{-1};
  std::string userId;
  std::string authKey;
  std::string appId;
  std::string dataPath;
  std::atomic<int32_t> localRoleId{-1};
  std::atomic<uint32_t> localAuth{0xFFFFFFFFu};
  std::map<int32_t, uint32_t> roleAuthTable;
  std::atomic<bool> prepareMode{false};
  std::atomic<bool> strictMode{false};
  std::atomic<bool> routed{false};
  // Wakes the document-conversion progress task.
  helper::CEventBuffer<int> conversionEvents{kConversionQueueCapacity};

 private:
  friend struct std::default_delete<ServiceManage>;
  ServiceManage() = default;
  ~ServiceManage() = default;

  std::atomic<int32_t> requestCounter_{0};
  std::atomic<int> requestTimeOut_{kDefaultRequestTimeOutSec};
  std::atomic<int> docConvertTimeOut_{kDefaultDocConvertTimeOutSec};
  mutable std::mutex queueLock_;
  std::deque<std::shared_ptr<ReqMessage>> sendQueue_;
};

}  // namespace tavla
