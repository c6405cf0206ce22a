// The H5 courseware side of the whiteboard library: reads the page's JSON,
// builds the H5 whiteboard requests (room protocol frames on route module
// 44) and the courseware, statistics and group PK requests (varint-framed
// businesspb messages on module 48), and turns the answers and notices the
// room service decodes into the JSON the page reads, through the H5
// callback table.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "h5interactive/H5TavlaMgr.h"

struct cJSON;
class ReqHeader;

namespace google::protobuf {
class Message;
class MessageLite;
}  // namespace google::protobuf

namespace businesspb {
class H5Operate;
class H5OperateResp;
class H5OperateSyncResp;
class H5OperateNotification;
class GroupPKStatResp;
class H5PKNotification;
class H5PKSyncResp;
class H5GlobalDataReq;
class H5CoursewareStatusReq;
class H5ClassMessageReq;
class H5StatMessageReq;
class H5ClassMessageClearReq;
}  // namespace businesspb

namespace vantor {

// Route modules of the H5 traffic.
constexpr int kH5WhiteBoardModule = 44;
constexpr int kH5CourseWareModule = 48;

class H5InteractiveManager {
 public:
  static H5InteractiveManager* getInstance();

  // ---- senders ----
  int sendH5UserReq(int* clientNo, bool join, int userId, const char* classId);
  int showH5WhiteBoardReq(int* clientNo, int userId, const char* classId, bool show);
  int sendH5WhiteBoardPageReq(int* clientNo, int userId, const char* classId, int docId, int pageIndex);
  int showDoc(int* clientNo, const H5DocEntry& entry);
  int sendH5WhiteBoardSyncReq(int* clientNo, int64_t roomId, int docId, int page);
  int sendH5WhiteBoardDataReq(int* clientNo, const char* json);
  int sendH5CourseWareReq(int* clientNo, int userId, int classId, const char* json);
  int sendH5PKStatReq(int* clientNo, const std::string& type, const std::string& value);
  int sendH5PKStatReq(int* clientNo, int userId, int classId, const char* json);
  int sendH5CourseWareSyncReq(int* clientNo, int userId, int classId);
  int sendH5GroupPKSyncReq(int* clientNo, int64_t roundId, int64_t classId, int64_t userId);

  // ---- whiteboard items ----
  int addH5WhiteBoardPage(const std::string& value);
  int delH5WhiteBoardPage(const std::string& value);
  int clrH5WhiteBoardPage(const std::string& value);
  int gotoPageH5Tavla(const cJSON* value);
  int syncH5Roomdata(const cJSON* value);

  // ---- courseware items: a new wrapper, or null when the value fails ----
  businesspb::H5GlobalDataReq* getGlobalDataReq(const std::string& value);
  businesspb::H5CoursewareStatusReq* getH5CoursewareStatusReq(const std::string& value);
  businesspb::H5ClassMessageReq* getH5ClassMessageReq(const std::string& value);
  businesspb::H5StatMessageReq* getH5StatMessageReq(const std::string& value);
  businesspb::H5ClassMessageClearReq* getH5ClassMessageClearReq(const std::string& value);
  // {"type", "value": payload text} of a live (false) or synced (true)
  // operate; null for operate types the page is not given.
  cJSON* parseH5Operate(const businesspb::H5Operate& op, bool sync);

  // ---- encoding and sending ----
  int EncodeAndSendData(int32_t requestId, int32_t typeCode, const google::protobuf::Message& msg, int module);
  int EncodeAndSendData(int32_t requestId, int32_t typeCode, const google::protobuf::MessageLite& msg, int module);

  // ---- receivers (the room service's H5 receive thread) ----
  int recvH5UserRsp(int32_t requestId, bool join, const char* reason, int32_t result);
  int recvH5ShowWBRsp(int32_t requestId, bool shown, int32_t result);
  int recvH5ShowWBNtf(int32_t userId, bool shown, int32_t errorCode);
  int recvH5WhiteBoardDataNtf(const std::string& data);
  int recvH5TavlaCommon(const std::string& type, const std::string& data);
  int recvH5CourseWareRsp(const businesspb::H5OperateResp& resp);
  int recvH5CourseWareSyncRsp(const businesspb::H5OperateSyncResp& resp);
  int recvH5CourseWareNtf(const businesspb::H5OperateNotification& ntf);
  int recvH5PKStatRsp(const businesspb::GroupPKStatResp& resp);
  int recvH5PKStatNtf(const businesspb::H5PKNotification& ntf);
  int recvH5GroupPKStatSyncRsp(const businesspb::H5PKSyncResp& resp);

  int32_t userIdForTesting() const { return userId.load(); }
  int64_t roomIdForTesting() const { return roomId.load(); }
  void resetForTesting();

 private:
  H5InteractiveManager();

  // Fills `head`; with the room service also its key and a request id (the
  // next counter value when `counted`, else 0). False without the service.
  bool fillHeader(ReqHeader& head, const std::string& user, int64_t room, bool counted, int32_t* reqId);
  // The stored H5 ids of CH5TavlaMgr.
  bool fillStoredHeader(ReqHeader& head, bool counted, int32_t* reqId);
  // Writes 0 to *clientNo when the room service exists.
  static void reportLite(int* clientNo);

  std::atomic<int32_t> userId{0};
  std::atomic<int64_t> roomId{0};
  std::atomic<int32_t> requestCounter{0};
};

// A class id text as a signed decimal number: blanks and a sign allowed,
// reading stops at the first non-digit, 0 without a digit.
int64_t ParseClassId(const char* text);

}  // namespace vantor
