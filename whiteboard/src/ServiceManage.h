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

#include "utility/CEventBuffer.h"

class ReqMessage;
namespace google::protobuf {
class Message;
}

namespace tavla {

enum RoomState : int32_t { kNotInRoom = 0, kEnteringRoom = 1, kInRoom = 2 };

// Route modules of queued requests.
constexpr int kRouteModuleWhiteBoard = 32;
constexpr int kRouteModuleH5 = 44;
constexpr size_t kConversionQueueCapacity = 1073741824;

class ServiceManage {
 public:
  static ServiceManage* getInstance();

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
  std::atomic<int32_t> requestCounter_{0};
  mutable std::mutex queueLock_;
  std::deque<std::shared_ptr<ReqMessage>> sendQueue_;
};

}  // namespace tavla
