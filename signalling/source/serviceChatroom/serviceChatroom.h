// The chatroom service of the service core: the ten chatroom requests
// (protoTypes 160 to 169, sent as the core's own envelopes), their answers
// turned into JSON for the core's chatroom slots 184 to 193, and the
// chatroom's pushed messages for slot 183.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace vantor {

class ServiceCore;

class QorserviceChatroom {
 public:
  enum Result {
    kMissing = 171130,
    kCoding = 171132,
    kInflate = 171142,
  };

  explicit QorserviceChatroom(ServiceCore* core);
  ~QorserviceChatroom();
  QorserviceChatroom(const QorserviceChatroom&) = delete;
  QorserviceChatroom& operator=(const QorserviceChatroom&) = delete;

  // Every request takes the caller's serial cell (0 or null: a fresh
  // serial, written back when the cell is given) and returns 0 when queued.
  int AsyncSendChatRoomMessage(uint32_t* serial, int msgType, const char* msgContent, const char* msgReceiver,
                               const char* msgDomain, bool isAnonymity, const char* extOpts);
  int AsynEnterChatroom(uint32_t* serial, const char* roomid, const char* nickName, const char* infoExt,
                        const char* notifyExt, int needNotify);
  int AsynExitChatroom(uint32_t* serial, const char* roomid, const char* notifyExt, int needNotify);
  int AsynFetchChatroomInfo(uint32_t* serial, const char* roomid);
  int AsynFetchChatroomMembers(uint32_t* serial, const char* roomid, const char* userid, int type, int pageSize);
  int AsynKickMember(uint32_t* serial, const char* roomid, const char* userid, const char* notifyExt,
                     int needNotify);
  int AsynUpdateChatroomInfo(uint32_t* serial, const char* roomid, const char* roomName, const char* announcement,
                             const char* roomExt, int allMuteMode, const char* notifyExt, int needNotify);
  int AsynUpdateChatRoomMemberRole(uint32_t* serial, const char* roomid, const char* userid, int type,
                                   const char* notifyExt, int needNotify);
  int AsynUpdateMemberOption(uint32_t* serial, const char* roomid, const char* userid, int state, int muteDuration,
                             const char* notifyExt, int needNotify);
  int AsynUpdateMyChatroomMemberInfo(uint32_t* serial, const char* roomid, const char* nickName,
                                     const char* infoExt);

  // An answer of protoType 160..169 (others: 0); returns the reason it
  // reported.
  int ManageChatroomResp(uint32_t serial, int reason, int protoType, const char* data, int length);
  // A pushed chatroom message (protoType 159 or 160; others ignored).
  int ReceivedChatroomNotification(int protoType, const char* data, int length);

  // The process-wide instance: the one constructed last, null once it is
  // gone.
  static QorserviceChatroom* Instance();

  // The room entered last; empty after an exit.
  std::string currentRoomId() const;
  struct Remembered {
    std::string roomId;
    std::string nickName;
    std::string infoExt;
    int needNotify = 0;
  };
  Remembered rememberedRoom() const;

 private:
  int onPushReceiveMessage(const char* data, int length);
  void ForgetRoom();
  void RememberRoom(const char* roomid, const char* nickName, const char* infoExt);

  ServiceCore* const m_pServiceCore;
  mutable std::mutex m_roomLock;
  std::string m_RoomId;    // guarded by m_roomLock
  std::string m_NickName;  // guarded by m_roomLock
  std::string m_InfoExt;   // guarded by m_roomLock
  int m_nNeedNotify = 0;   // guarded by m_roomLock
};

}  // namespace vantor
