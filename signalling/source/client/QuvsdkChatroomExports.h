/*
 * Chatrooms: enter and leave a room, send to it, read its information and
 * members, and manage them. Each request stores a fresh serial through
 * serialOut (when given) before it is sent; its answer arrives on the
 * chatroom callback structure with that serial. 171130 for an empty room
 * id, 171003 before initialisation.
 */
#ifndef QUVSDK_CHATROOM_EXPORTS_H
#define QUVSDK_CHATROOM_EXPORTS_H

#include <stdbool.h>

#include "QuvsdkCallbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

QUVSDK_EXPORT int wob_SendChatRoomMessage(int* serialOut, int msgType, const char* msgContent,
                                          const char* msgReceiver, const char* msgDomain, bool isAnonymity,
                                          const char* extOpts);
QUVSDK_EXPORT int wob_EnterChatroom(int* serialOut, const char* roomId, const char* nickName, const char* infoExt,
                                    const char* notifyExt, int needNotify);
QUVSDK_EXPORT int wob_FetchChatroomInfo(int* serialOut, const char* roomId);
QUVSDK_EXPORT int wob_FetchChatroomMembers(int* serialOut, const char* roomId, const char* userid, int type,
                                           int pageSize);
QUVSDK_EXPORT int wob_UpdateChatroomInfo(int* serialOut, const char* roomId, const char* roomName,
                                         const char* announcement, const char* roomExt, int allMuteMode,
                                         const char* notifyExt, int needNotify);
QUVSDK_EXPORT int wob_UpdateChatRoomMemberRole(int* serialOut, const char* roomId, const char* userid, int type,
                                               const char* notifyExt, int needNotify);
QUVSDK_EXPORT int wob_UpdateMyChatroomMemberInfo(int* serialOut, const char* roomId, const char* nickName,
                                                 const char* infoExt);
QUVSDK_EXPORT int wob_KickMember(int* serialOut, const char* roomId, const char* userid, const char* notifyExt,
                                 int needNotify);
QUVSDK_EXPORT int wob_UpdateMemberOption(int* serialOut, const char* roomId, const char* userid, int state,
                                         int muteDuration, const char* notifyExt, int needNotify);
QUVSDK_EXPORT int wob_ExitChatroom(int* serialOut, const char* roomId, const char* notifyExt, int needNotify);

#ifdef __cplusplus
}
#endif

#endif
