/*
 * Instant-message groups. Each request stores its serial number through
 * serialNum before it goes out; answers arrive on the message structure
 * (slots 27 to 47) with that serial.
 */
#ifndef QUVSDK_GROUP_EXPORTS_H
#define QUVSDK_GROUP_EXPORTS_H

#include <stdbool.h>
#include <stdint.h>

#include "QuvsdkCallbacks.h"
#include "QuvsdkRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The record of ModifyGroup; character fields must hold their terminator. */
typedef struct GroupInfo {
  char groupId[34];
  char groupName[130];
  int type;
  char province[65];
  char city[65];
  int scope;
  char declared[513];
  int permission;
  const char* groupDomain;
} GroupInfo;

/* ModifyMemberCard reads GroupMemberCard of QuvsdkRecords.h (member, group
 * id, display, phone, mail, remark). */

QUVSDK_EXPORT int CreateGroup(int* serialNum, const char* groupName, int type, const char* province,
                              const char* city, int scope, const char* declared, int permission, int isDismiss,
                              const char* groupDomain, bool isDiscuss);
QUVSDK_EXPORT int DismissGroup(int* serialNum, const char* groupId);
QUVSDK_EXPORT int QuitGroup(int* serialNum, const char* groupId);
QUVSDK_EXPORT int JoinGroup(int* serialNum, const char* groupId, const char* declared);
QUVSDK_EXPORT int InviteJoinGroup(int* serialNum, const char* groupId, const char* declared, const char** members,
                                  int count, int confirm);
QUVSDK_EXPORT int ReplyInviteJoinGroup(int* serialNum, const char* groupId, const char* invitor, int confirm);
QUVSDK_EXPORT int ReplyRequestJoinGroup(int* serialNum, const char* groupId, const char* member, int confirm);
QUVSDK_EXPORT int DeleteGroupMember(int* serialNum, const char* groupId, const char* member);
/* 170002 for a null record, after the serial was stored. */
QUVSDK_EXPORT int ModifyGroup(int* serialNum, const GroupInfo* info);
QUVSDK_EXPORT int QueryOwnGroup(int* serialNum, const char* borderGroupId, int pageSize, int target);
QUVSDK_EXPORT int QueryGroupDetail(int* serialNum, const char* groupId);
QUVSDK_EXPORT int QueryGroupMember(int* serialNum, const char* groupId, const char* borderMember, int pageSize,
                                   int pageNum);
QUVSDK_EXPORT int QueryGroupMemberDetail(int* serialNum, const char* groupId);
QUVSDK_EXPORT int QueryGroupMemberCard(int* serialNum, const char* belong, const char* member);
/* -1 for a null record; no serial is taken then. */
QUVSDK_EXPORT int ModifyMemberCard(int* serialNum, const GroupMemberCard* card);
/* Page 1 of 10 groups. */
QUVSDK_EXPORT int SearchPublicGroups(int* serialNum, int searchType, const char* keyword);
QUVSDK_EXPORT int SearchPublicGroupsPaging(int* serialNum, int searchType, const char* keyword, int pageNo,
                                           int pageSize);
QUVSDK_EXPORT int SetGroupMemberRole(int* serialNum, const char* groupId, const char* member, int role);
/* notice true sends notice 1, false 2; push is always 1. */
QUVSDK_EXPORT int SetGroupMessageRule(int* serialNum, const char* groupId, bool notice);
QUVSDK_EXPORT int ForbidMemberSpeak(int* serialNum, const char* groupId, const char* member, int isBan,
                                    int scopeType, int forbidType, uint64_t forbidDuration);
/* msgId: in and out; an empty one receives the id the SDK makes (at most 64
 * bytes with the terminator); a given one is sent unchanged. text is
 * accepted and not sent. 170001 for more than 8192 characters, 170002 for a
 * null or empty group id. msgtype above 100 goes out as it is without
 * writing serialNum; 12 as 12 without the nick name; any other as 1. */
QUVSDK_EXPORT int SendGroupMessage(int* serialNum, const char* groupId, const char* receiver, const char* message,
                                   int msgtype, const char* userData, char* msgId, const char* nickName,
                                   const char* text);

#ifdef __cplusplus
}
#endif

#endif /* QUVSDK_GROUP_EXPORTS_H */
