// Chatroom exports: the serial first, then the flat request with the
// caller's own pointer, then the line.
#include "client/QuvsdkChatroomExports.h"

#include "client/QuvsdkExportShape.h"

namespace {

constexpr int kLogPointBase = 61000;

using quvsdk::exports::AsClientNo;
using quvsdk::exports::Flag;
using quvsdk::exports::Shown;
using quvsdk::exports::TakeSerial;
using quvsdk::exports::Text;

}  // namespace

QUVSDK_API int wob_SendChatRoomMessage(int* serialOut, int msgType, const char* msgContent, const char* msgReceiver,
                                       const char* msgDomain, bool isAnonymity, const char* extOpts) {
  TakeSerial(serialOut);
  const int ret = wob_sendChatRoomMessage(AsClientNo(serialOut), msgType, msgContent, msgReceiver, msgDomain,
                                          isAnonymity ? 1 : 0, extOpts);
  QUVSDK_LOG("      %s nRet:%d, clientNo:%d, msgType:%d, msgContent:%s, msgReceiver:%s, msgDomain:%s, isAnonymity:%d, "
             "extOpts:%s",
             __FUNCTION__, ret, Shown(serialOut), msgType, Text(msgContent), Text(msgReceiver), Text(msgDomain),
             Flag(isAnonymity), Text(extOpts));
  return ret;
}

QUVSDK_API int wob_EnterChatroom(int* serialOut, const char* roomId, const char* nickName, const char* infoExt,
                                 const char* notifyExt, int needNotify) {
  TakeSerial(serialOut);
  const int ret = wob_enterChatroom(AsClientNo(serialOut), roomId, nickName, infoExt, notifyExt, needNotify);
  QUVSDK_LOG("      %s nRet:%d, clientNo:%d, roomId:%s, nickName:%s, infoExt:%s, notifyExt:%s, needNotify:%d",
             __FUNCTION__, ret, Shown(serialOut), Text(roomId), Text(nickName), Text(infoExt), Text(notifyExt),
             needNotify);
  return ret;
}

QUVSDK_API int wob_FetchChatroomInfo(int* serialOut, const char* roomId) {
  TakeSerial(serialOut);
  const int ret = wob_fetchChatroomInfo(AsClientNo(serialOut), roomId);
  QUVSDK_LOG("      %s nRet:%d, clientNo:%d, roomId:%s", __FUNCTION__, ret, Shown(serialOut), Text(roomId));
  return ret;
}

QUVSDK_API int wob_FetchChatroomMembers(int* serialOut, const char* roomId, const char* userid, int type,
                                        int pageSize) {
  TakeSerial(serialOut);
  const int ret = wob_fetchChatroomMembers(AsClientNo(serialOut), roomId, userid, type, pageSize);
  QUVSDK_LOG("      %s nRet:%d, clientNo:%d, roomId:%s, userid:%s, type:%d, pageSize:%d", __FUNCTION__, ret,
             Shown(serialOut), Text(roomId), Text(userid), type, pageSize);
  return ret;
}

QUVSDK_API int wob_UpdateChatroomInfo(int* serialOut, const char* roomId, const char* roomName,
                                      const char* announcement, const char* roomExt, int allMuteMode,
                                      const char* notifyExt, int needNotify) {
  TakeSerial(serialOut);
  const int ret = wob_updateChatroomInfo(AsClientNo(serialOut), roomId, roomName, announcement, roomExt, allMuteMode,
                                         notifyExt, needNotify);
  QUVSDK_LOG("      %s nRet:%d, clientNo:%d, roomId:%s, roomName:%s, announcement:%s, roomExt:%s, allMuteMode:%d, "
             "notifyExt:%s, needNotify:%d",
             __FUNCTION__, ret, Shown(serialOut), Text(roomId), Text(roomName), Text(announcement), Text(roomExt),
             allMuteMode, Text(notifyExt), needNotify);
  return ret;
}

QUVSDK_API int wob_UpdateChatRoomMemberRole(int* serialOut, const char* roomId, const char* userid, int type,
                                            const char* notifyExt, int needNotify) {
  TakeSerial(serialOut);
  const int ret = wob_updateChatRoomMemberRole(AsClientNo(serialOut), roomId, userid, type, notifyExt, needNotify);
  QUVSDK_LOG("      %s nRet:%d, clientNo:%d, roomId:%s, userid:%s, type:%d, notifyExt:%s, needNotify:%d", __FUNCTION__,
             ret, Shown(serialOut), Text(roomId), Text(userid), type, Text(notifyExt), needNotify);
  return ret;
}

QUVSDK_API int wob_UpdateMyChatroomMemberInfo(int* serialOut, const char* roomId, const char* nickName,
                                              const char* infoExt) {
  TakeSerial(serialOut);
  const int ret = wob_updateMyChatroomMemberInfo(AsClientNo(serialOut), roomId, nickName, infoExt);
  QUVSDK_LOG("      %s nRet:%d, clientNo:%d, roomId:%s, nickName:%s, infoExt:%s", __FUNCTION__, ret, Shown(serialOut),
             Text(roomId), Text(nickName), Text(infoExt));
  return ret;
}

QUVSDK_API int wob_KickMember(int* serialOut, const char* roomId, const char* userid, const char* notifyExt,
                              int needNotify) {
  TakeSerial(serialOut);
  const int ret = wob_kickMember(AsClientNo(serialOut), roomId, userid, notifyExt, needNotify);
  QUVSDK_LOG("      %s nRet:%d, clientNo:%d, roomId:%s, userid:%s, notifyExt:%s, needNotify:%d", __FUNCTION__, ret,
             Shown(serialOut), Text(roomId), Text(userid), Text(notifyExt), needNotify);
  return ret;
}

QUVSDK_API int wob_UpdateMemberOption(int* serialOut, const char* roomId, const char* userid, int state,
                                      int muteDuration, const char* notifyExt, int needNotify) {
  TakeSerial(serialOut);
  const int ret =
      wob_updateMemberOption(AsClientNo(serialOut), roomId, userid, state, muteDuration, notifyExt, needNotify);
  QUVSDK_LOG("      %s nRet:%d, clientNo:%d, roomId:%s, userid:%s, state:%d, muteDuration:%d, notifyExt:%s, "
             "needNotify:%d",
             __FUNCTION__, ret, Shown(serialOut), Text(roomId), Text(userid), state, muteDuration, Text(notifyExt),
             needNotify);
  return ret;
}

QUVSDK_API int wob_ExitChatroom(int* serialOut, const char* roomId, const char* notifyExt, int needNotify) {
  TakeSerial(serialOut);
  const int ret = wob_exitChatroom(AsClientNo(serialOut), roomId, notifyExt, needNotify);
  QUVSDK_LOG("      %s nRet:%d, clientNo:%d, roomId:%s, notifyExt:%s, needNotify:%d", __FUNCTION__, ret,
             Shown(serialOut), Text(roomId), Text(notifyExt), needNotify);
  return ret;
}
