#pragma once
// The kit's handlers in the SDK's message callback table. They run on the
// SDK's callback threads, never touch the script engine, and reach the
// pages only through V8IMSDK::BroadcastMessage.

#include "QuvsdkCallbacks.h"

namespace client {

void sonSendGroupMessage(unsigned int clientNo, int reason, const _QuvMessage* message);
void sonReceiveMessage(const _QuvMessage* message);
void sonCreateGroup(unsigned int clientNo, int reason, const _QuvGroupDetailInfo* group);
void sonDismissGroup(unsigned int clientNo, int reason, const char* groupId);
void sonQuitGroup(unsigned int clientNo, int reason, const char* groupId);
void sonJoinGroup(unsigned int clientNo, int reason, const char* groupId);
void sonQueryOwnGroup(unsigned int clientNo, int reason, int count, const _QuvGroupSimpleInfo* groups);
void sonQueryGroupDetail(unsigned int clientNo, int reason, const _QuvGroupDetailInfo* detail);
void sonQueryGroupMemberDetail(unsigned int clientNo, int reason, const _QuvGroupMemberDetail* detail);
void sonQueryGroupMember(unsigned int clientNo, int reason, const char* groupId, int count,
                         const _GroupMember* members);
void sonDeleteGroupMember(unsigned int clientNo, int reason, const char* groupId, const char* member);
void sonForbidMemberSpeakGroup(unsigned int clientNo, int reason, const char* groupId, const char* member,
                               int isBan, const char* json);
void sonReceiveGroupNoticeMessage(const _GroupNoticeMessage* notice);
void sonSetGroupMemberRole(unsigned int clientNo, int reason);

}  // namespace client
