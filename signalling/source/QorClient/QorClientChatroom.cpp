// Flat chatroom requests: each hands its arguments unchanged to the core's
// chatroom service and writes one line after the call, with the serial the
// service left in the caller's cell.
#include "QorClient/FlatCallShape.h"
#include "Utility/common/TraceMask.h"
#include "serviceChatroom/serviceChatroom.h"

using vantor::flatcall::ClientNo;
using vantor::flatcall::StrictLevel;
using vantor::flatcall::Text;

#define QOR_FLAT_CHATROOM(chatroom)                      \
  QOR_FLAT_CORE(chatroom##_core_);                       \
  ::vantor::QorserviceChatroom* chatroom = chatroom##_core_->chatroom()

int wob_sendChatRoomMessage(uint32_t* clientno, int msgType, const char* msgContent, const char* msgReceiver,
                            const char* msgDomain, uint8_t isAnonymity, const char* extOpts) {
  QOR_FLAT_CHATROOM(chatroom);
  const int ret = chatroom->AsyncSendChatRoomMessage(clientno, msgType, msgContent, msgReceiver, msgDomain,
                                                     isAnonymity != 0, extOpts);
  QUV_LOG(StrictLevel(ret),
          "ret=%d,clientno=%u,msgType=%d,msgContent=%s,msgReceiver=%s,msgDomain=%s,isAnonymity=%d,extOpts=%s\n", ret,
          ClientNo(clientno), msgType, vantor::TraceLength(msgContent).c_str(), Text(msgReceiver),
          vantor::TracePairs(msgDomain).c_str(),
          static_cast<int>(isAnonymity), Text(extOpts));
  return ret;
}

int wob_enterChatroom(uint32_t* clientno, const char* roomId, const char* nickName, const char* infoExt,
                      const char* notifyExt, int needNotify) {
  QOR_FLAT_CHATROOM(chatroom);
  const int ret = chatroom->AsynEnterChatroom(clientno, roomId, nickName, infoExt, notifyExt, needNotify);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,roomid=%s,nickName=%s,infoExt=%s,notifyExt=%s,needNotify=%d\n", ret,
          ClientNo(clientno), Text(roomId), Text(nickName), Text(infoExt), Text(notifyExt), needNotify);
  return ret;
}

int wob_exitChatroom(uint32_t* clientno, const char* roomId, const char* notifyExt, int needNotify) {
  QOR_FLAT_CHATROOM(chatroom);
  const int ret = chatroom->AsynExitChatroom(clientno, roomId, notifyExt, needNotify);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,roomId=%s,notifyExt=%s,needNotify=%d\n", ret, ClientNo(clientno),
          Text(roomId), Text(notifyExt), needNotify);
  return ret;
}

int wob_fetchChatroomInfo(uint32_t* clientno, const char* roomId) {
  QOR_FLAT_CHATROOM(chatroom);
  const int ret = chatroom->AsynFetchChatroomInfo(clientno, roomId);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,roomId=%s\n", ret, ClientNo(clientno), Text(roomId));
  return ret;
}

int wob_fetchChatroomMembers(uint32_t* clientno, const char* roomId, const char* userid, int type, int pageSize) {
  QOR_FLAT_CHATROOM(chatroom);
  const int ret = chatroom->AsynFetchChatroomMembers(clientno, roomId, userid, type, pageSize);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,roomId=%s,userid=%s,type=%d,pageSize=%d\n", ret, ClientNo(clientno),
          Text(roomId), Text(userid), type, pageSize);
  return ret;
}

int wob_kickMember(uint32_t* clientno, const char* roomId, const char* userid, const char* notifyExt,
                   int needNotify) {
  QOR_FLAT_CHATROOM(chatroom);
  const int ret = chatroom->AsynKickMember(clientno, roomId, userid, notifyExt, needNotify);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,roomId=%s,userid=%s,notifyExt=%s,needNotify=%d\n", ret,
          ClientNo(clientno), Text(roomId), Text(userid), Text(notifyExt), needNotify);
  return ret;
}

int wob_updateChatroomInfo(uint32_t* clientno, const char* roomId, const char* roomName, const char* announcement,
                           const char* roomExt, int allMuteMode, const char* notifyExt, int needNotify) {
  QOR_FLAT_CHATROOM(chatroom);
  const int ret = chatroom->AsynUpdateChatroomInfo(clientno, roomId, roomName, announcement, roomExt, allMuteMode,
                                                   notifyExt, needNotify);
  QUV_LOG(StrictLevel(ret),
          "ret=%d,clientno=%u,roomId=%s,roomName=%s,announcement=%s,roomExt=%s,allMuteMode=%d, notifyExt=%s,"
          "needNotify=%d\n",
          ret, ClientNo(clientno), Text(roomId), Text(roomName), Text(announcement), Text(roomExt), allMuteMode,
          Text(notifyExt), needNotify);
  return ret;
}

int wob_updateChatRoomMemberRole(uint32_t* clientno, const char* roomId, const char* userid, int type,
                                 const char* notifyExt, int needNotify) {
  QOR_FLAT_CHATROOM(chatroom);
  const int ret = chatroom->AsynUpdateChatRoomMemberRole(clientno, roomId, userid, type, notifyExt, needNotify);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,roomId=%s,userid=%s,type=%d, notifyExt=%s,needNotify=%d\n", ret,
          ClientNo(clientno), Text(roomId), Text(userid), type, Text(notifyExt), needNotify);
  return ret;
}

int wob_updateMemberOption(uint32_t* clientno, const char* roomId, const char* userid, int state, int muteDuration,
                           const char* notifyExt, int needNotify) {
  QOR_FLAT_CHATROOM(chatroom);
  const int ret =
      chatroom->AsynUpdateMemberOption(clientno, roomId, userid, state, muteDuration, notifyExt, needNotify);
  QUV_LOG(StrictLevel(ret),
          "ret=%d,clientno=%u,roomId=%s,userid=%s,state=%d,muteDuration=%d, notifyExt=%s,needNotify=%d\n", ret,
          ClientNo(clientno), Text(roomId), Text(userid), state, muteDuration, Text(notifyExt), needNotify);
  return ret;
}

int wob_updateMyChatroomMemberInfo(uint32_t* clientno, const char* roomId, const char* nickName,
                                   const char* infoExt) {
  QOR_FLAT_CHATROOM(chatroom);
  const int ret = chatroom->AsynUpdateMyChatroomMemberInfo(clientno, roomId, nickName, infoExt);
  QUV_LOG(StrictLevel(ret), "ret=%d,clientno=%u,roomId=%s,nickName=%s,infoExt=%s\n", ret, ClientNo(clientno),
          Text(roomId), Text(nickName), Text(infoExt));
  return ret;
}
