/*
 * The records that the signalling SDK fills from the servers' JSON answers
 * and hands to the application's callbacks. Plain C data: fixed
 * NUL-terminated 8-bit texts (each size includes the NUL), 32-bit numbers
 * unless said otherwise, and a few counts with a pointer to an array that
 * the SDK allocates and frees. A record handed to a callback is valid
 * during the call only.
 */
#ifndef QUVSDK_RECORDS_H
#define QUVSDK_RECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ClassLiveErrorInfo {
  char seq[65];
  int32_t statusCode;
  char rtmp[5][257];
} ClassLiveErrorInfo;

typedef struct ChatroomInfo {
  char creator[257];
  char roomNickname[129];
  char announcement[1025];
  int32_t onlineCount;
  int32_t AllMuteMode;
  char roomExt[10240];
} ChatroomInfo;

typedef struct ChatroomEnterInfo {
  char creator[257];
  char roomNickname[129];
  char announcement[1025];
  int32_t onlineCount;
  int32_t AllMuteMode;
  char roomExt[10240];
  char broadCastUrl[4097];
  int32_t type;
  int32_t state;
  int32_t muteDuration;
  char enterTime[129];
} ChatroomEnterInfo;

typedef struct ChatroomMember {
  char userId[257];
  char nickname[129];
  int32_t type;
  int32_t state;
  int32_t muteDuration;
  char enterTime[129];
  char infoExt[10240];
} ChatroomMember;

typedef struct ChatroomMessage {
  char msgContent[8193];
  char msgDateCreated[129];
  char msgDomain[4097];
  char msgFileName[1025];
  char msgFileUrl[4097];
  char msgId[129];
  char msgReceiver[257];
  char msgSender[257];
  char msgSenderNick[129];
  int32_t msgType;
  char msgFileSize[129];
  char extOpts[10240];
} ChatroomMessage;

typedef struct ChatroomNotify {
  int32_t type;
  char roomId[129];
  char roomName[257];
  char sender[257]; /* filled from the carrying message */
  char member[257];
  char nickName[257];
  char notifyExt[10240];
  char msgDateCreated[129];
  int32_t role;
} ChatroomNotify;

typedef struct ConfAppSetting {
  char notifyUrl[513];
  int32_t subNotificationCount;
  int32_t* subNotifications;
  char verifyUrl[513];
  char confBaseUrl[513];
  int32_t telNumCount;
  char** telNums;
  int32_t maxMember;
  int32_t mediaVendor;
  char appData[1024];
  char createTime[34];
  char updateTime[34];
  int32_t multiTerminal;
} ConfAppSetting;

typedef struct ConfLiveUrl {
  char url[257];
  int32_t urlType;
  int32_t weight;
  char vendor[21];
} ConfLiveUrl;

typedef struct ConfMemberInfo {
  char memberId[257];
  char userName[257];
  int32_t idType;
  int32_t roleId;
  int32_t state;
  int32_t joinState;
  char joinTime[65];
  char leaveTime[65];
  char updateTime[65];
  char phoneNumber[257];
  char inviteResult[34];
  char terminalUA[257];
  char appData[1024];
  char videoSource[34];
  int32_t memberDeviceNo;
  int32_t version;
  ConfLiveUrl urls1[5];
  ConfLiveUrl urls2[5];
  int32_t urls1Count;
  int32_t urls2Count;
} ConfMemberInfo;

typedef struct ConfInfo {
  char confId[257];
  char confName[257];
  int32_t confType;
  char creator[129];
  int32_t state;
  char password[129];
  char ownerPassword[129];
  int32_t maxMember;
  int32_t memberCount;
  int32_t mediaType;
  char startTime[65];
  int32_t duration;
  char appData[1024];
  char createTime[65];
  char updateTime[65];
  char endTime[65];
  int32_t voiceMode;
  int32_t autoClose;
  int32_t reserveEnable;
  int32_t sendInvitation;
  int32_t remindBeforeStart;
  int32_t remindBeforeEnd;
  char moderator[129];
  int32_t memberListCount;
  ConfMemberInfo* members;
  int32_t sendReserveNote;
  char reserveStartTime[65];
  int32_t joinState;
  char confTopic[1025];
  int32_t creatorDeviceNo;
  char wbInfo[1025];
  int32_t maxPublishVoiceMember;
  char confRoomId[129];
  int32_t confRoomType;
  char chatGroupId[65];
  int32_t joinConfDefaultState;
} ConfInfo;

typedef struct ConfNotifyKickedMember {
  char memberId[257];
  int32_t memberIdType;
  int32_t memberDeviceNo;
} ConfNotifyKickedMember;

typedef struct ConfNotifyMember {
  char memberId[257];
  int32_t memberIdType;
  int32_t state;
  char userName[257];
  char appData[1024];
  int32_t roleId;
  char phoneNumber[65];
  int32_t version;
  char videoSsrc[34];
  char playUrl[256];
  int32_t memberDeviceNo;
} ConfNotifyMember;

typedef struct ConfNotification {
  char confId[129];
  char confName[257];
  char confTopic[257];
  char startTime[65];
  char sendTime[65];
  char password[34];
  int32_t state;
  int32_t joinState;
  int32_t reserveEnable;
  int32_t callImmediately;
  int32_t action;
  char memberId[257];
  int32_t memberIdType;
  char creator[65];
  char creatorName[65];
  int32_t creatorIdType;
  char inviter[257];
  int32_t inviterIdType;
  char inviterName[65];
  char invitationId[513];
  char invitee[129];
  int32_t inviteeIdType;
  int32_t kickedMemberCount;
  ConfNotifyKickedMember* kickedMembers;
  int32_t memberCount;
  ConfNotifyMember* members;
  int32_t duration;
  char cause[34];
  char cmdData[1024];
  char appData[1024];
  int32_t unchangable;
  int32_t remindBeforeStart;
  int32_t remindBeforeEnd;
  char wbInfo[1025];
  int32_t memberDeviceNo;
  char playUrl[256];
  int32_t roleId;
  int32_t type; /* the notification's type, set by the receiver before conversion */
} ConfNotification;

typedef struct ConfRecordFile {
  char confId[65];
  char fileUrl[257];
  int32_t recordType;
  char startTime[65];
  char endTime[65];
} ConfRecordFile;

typedef struct ConfRoomOccupy {
  char confRoomId[65];
  char vStartTime[65];
  char vEndTime[65];
} ConfRoomOccupy;

typedef struct ConfRoomInfo {
  char confRoomId[65];
  char memberId[65];
  int32_t idType;
  char confRoomName[257];
  char description[1025]; /* not filled */
  int32_t maxMember;
  int32_t maxDuration;
  int32_t allowCallOut;
  int32_t occupyCount;
  ConfRoomOccupy* occupies;
} ConfRoomInfo;

typedef struct ConfSummaryInfo {
  char confId[65];
  char memberId[65];
  int32_t idType;
  char confSummaryId[65];
  char summaryText[4097];
  char startTimestamp[65];
  char endTimestamp[65];
} ConfSummaryInfo;

typedef struct ConfParticipant {
  char memberId[257];
  int32_t memberIdType;
  int32_t memberDeviceNo;
} ConfParticipant;

typedef struct ConfFailedMember {
  char memberId[257];
  int32_t idType;
  char roleId[34];
} ConfFailedMember;

/* An MCM command message: its event number, then the queue data. */
typedef struct QueueInfo {
  int32_t event;
  char osUnityAccount[65];
  char userAccount[65];
  char nickName[129];
  int32_t queueType;
  int32_t serviceUpgradeQueueType;
} QueueInfo;

/* One chat message: received, synced, or the SDK's copy of one being sent
 * or fetched (the record a message request keeps until its answer). */
typedef struct MessageInfo {
  int32_t msgType;
  char msgId[65];
  char groupId[65];
  char dateCreated[21]; /* decimal milliseconds since 1970 */
  char sender[65];
  char receiver[65];
  char msgContent[8193];
  char userData[24582];
  char extText[129]; /* the sender's nick name of a received message */
  char fileName[513];
  char sessionId[65];
  char fileUrl[513];
  char msgVersionId[65];
  int32_t sessionType; /* 1: a group conversation */
  uint64_t fileSize;
  uint64_t offset;
  int32_t isat;
  int32_t operateType; /* 0 delete, 1 withdraw, 3 read */
  int32_t isSave;
  int32_t isOfflinePush;
  int32_t isHint;
  int32_t isSyncMsg;
  int32_t isReceiveOfflineMsg; /* set by the receiver, not by conversion */
  char title[513];
  char imagePath[4097];
  char desc[4097];
  char url[4097];
  uint64_t originFileLen;
  const char* offsetJson; /* not owned; may be null */
  char apsalert[4097];
  int32_t state;
  int32_t relateCount;  /* related answers of a robot message */
  char** relateArry;
  int32_t loginState;
} MessageInfo;

typedef struct SyncMessageInfo {
  int64_t version;
  int32_t msgType;
  char msgId[65];
  char msgDateCreated[21];
  char msgSender[65];
  char msgReceiver[65];
  char msgContent[8193];
  char msgFileName[513];
  char msgFileUrl[513];
  char msgDomain[24582];
  char msgSenderNick[129];
  int32_t msgCompressLen;
  int32_t mcmEvent;
  char msgData[4097];
  int32_t isGroup;
  char sessionId[65];
  int64_t msgFileSize;
  int32_t isat;
  int32_t isSave;
  int32_t isOfflinePush;
  int32_t isHint;
  int32_t isSyncMsg;
  char url[4097];
  char title[513];
  char imagePath[4097];
  char desc[4097];
  char msgVersionId[65];
  int64_t originFileLen;
  char apsalert[4097];
} SyncMessageInfo;

typedef struct PersonInfo {
  int64_t version;
  int32_t sex;
  char nickName[129];
  char birth[21];
  char sign[1025];
  char region[257];
  /* The caller's text for SetPersonInfo (null leaves the stored number);
   * in an answer, valid during the call like the record. */
  const char* phoneNumber;
} PersonInfo;

/* A user's state, and a friend's presence. */
typedef struct UserState {
  char useracc[129];
  char nickName[129];
  char timestamp[21];
  char userdata[4097];
  int32_t network;
  int32_t state;
  int32_t subType;
  int32_t device;
} UserState;

typedef struct GroupFailInfo {
  char member[65];
  int32_t reason;
} GroupFailInfo;

typedef struct FriendMsgInfo {
  char friendAcc[257];
  char msg[1025];
  char nickName[257];
  char remarkName[257];
  char avatar[1025];
  int32_t dealState;
  int32_t source;
  int32_t subType;
} FriendMsgInfo;

/* A group's details, also the record of a group creation request. */
typedef struct GroupDetailInfo {
  char groupId[34];
  char name[129];
  char owner[129];
  int32_t type;
  char province[65];
  char city[65];
  int32_t scope;
  char declared[513];
  char createdate[21];
  int32_t numbers;
  int32_t isNotice;
  int32_t permission;
  char remark[513];
  int32_t isforbid;
  int32_t isDiscuss;
} GroupDetailInfo;
typedef GroupDetailInfo GroupDetail;

typedef struct GroupMemberInfo {
  char member[65];
  char nickName[129];
  int32_t speakState;
  int32_t role;
  int32_t sex;
  int32_t forbidType;
  uint32_t forbidduration;
  int64_t forbidstarttime;
  char realName[129];
  int64_t servertime;
} GroupMemberInfo;

typedef struct GroupMemberCard {
  char member[65];
  char groupId[34];
  char display[129];
  char phone[34];
  char mail[129];
  char remark[513];
  int32_t speakState;
  int32_t role;
  int32_t sex;
} GroupMemberCard;

typedef struct GroupMemberDetail {
  char groupId[34];
  char member[129];
  char nickName[129];
  int32_t speakState;
  int32_t role;
  int32_t sex;
  int32_t forbidType;
  char realName[129];
} GroupMemberDetail;

typedef struct PublicGroupInfo {
  char groupId[34];
  char name[129];
  char owner[129];
  char declared[513];
  int32_t scope;
  int32_t permission;
  int32_t numbers;
} PublicGroupInfo;

typedef struct OwnGroupInfo {
  char groupId[34];
  char name[129];
  char owner[129];
  char groupDomain[513];
  int32_t scope;
  int32_t permission;
  int32_t numbers;
  int32_t isNotice;
  int32_t isDiscuss;
  int32_t type;
} OwnGroupInfo;

typedef struct InterphoneMsg {
  int32_t reserved;
  int32_t type;
  char Receiver[65];
  char interphoneid[65];
  char from[129];
  char datecreated[21];
  char state[65];
  char userdata[1025];
  char who[129];
} InterphoneMsg;

typedef struct MeetingMemberEntry {
  char member[65];
  char nickName[129];
} MeetingMemberEntry;

typedef struct MultimediaMeeting {
  int32_t meetingType; /* the request's type */
  int32_t validate;
  int32_t square;
  int32_t joined;
  char meetingId[129];
  char name[129];
  char creator[129];
  char keywords[129];
  char creatornickname[257];
} MultimediaMeeting;

typedef struct VideoMeetingMember {
  int32_t meetingType; /* the request's type */
  int32_t type;
  int32_t videoState;
  int32_t dataState;
  char forbid[9];
  char member[129];
  char state[65];
  char userdata[1025];
  uint8_t isVoipAccount;
  uint8_t online;
  uint8_t mic;
  char videocryptotype[65];
  char videocryptokey[1025];
} VideoMeetingMember;

/* Where a meeting member's video and data streams come from. */
typedef struct VideoMeetingMedia {
  char videoIp[65];
  char dataIp[65];
  int32_t videoPort;
  int32_t dataPort;
  char videocryptotype[65];
  char videocryptokey[1025];
  char datacryptotype[65];
  char datacryptokey[1025];
} VideoMeetingMedia;

typedef struct DeviceState {
  int32_t state;
  int32_t deviceType;
} DeviceState;

typedef struct ThreePartConfNotify {
  int32_t var;
  char sender[65];
  char receiver[65]; /* not filled */
  char roomid[65];
  char who[257];
  char crypto[65];
  char cryptokey[1025];
  char receiverprefix[65];
  char videosource[129];
} ThreePartConfNotify;

typedef struct VideoMeetingMsg {
  int32_t reserved;
  int32_t type;
  int32_t videoState;
  int32_t dataState;
  char sender[65];
  char Receiver[65];
  char roomid[65];
  char forbid[9];
  char state[65];
  char userdata[1025];
  char who[129];
  uint8_t isVoipAccount;
  char crypto[65];
  char cryptokey[1025];
} VideoMeetingMsg;

typedef struct ChatroomMeetingMsg {
  int32_t reserved;
  int32_t type;
  char sender[65];
  char Receiver[65];
  char chatroomid[65];
  char forbid[9];
  char state[65];
  char userdata[1025];
  char who[129];
} ChatroomMeetingMsg;

/* A group notice: its audit type and the record of that type. */
typedef struct GroupNoticeMessage {
  int32_t auditType;
  const void* notice;
} GroupNoticeMessage;

/* Audit type 2: a member forbidden to speak. */
typedef struct GroupNoticeForbid {
  char sender[65];
  char groupId[34];
  char dateCreated[21];
  char member[65];
  char nickName[129];
  char realName[129];
  int32_t isBan;
  char role[34];
  char forbidType[2];
  int64_t forbidDuration;
} GroupNoticeForbid;

/* Audit type 3: the whole group forbidden to speak. */
typedef struct GroupNoticeForbidAll {
  char sender[65];
  char groupId[34];
  char dateCreated[21];
  int32_t isBan;
  char role[34];
  char forbidType[2];
} GroupNoticeForbidAll;

/* Audit type 4: a request to join. */
typedef struct GroupNoticeJoinRequest {
  char sender[65];
  char groupId[34];
  char groupName[129];
  char dateCreated[21];
  char nickName[129];
  char realName[129];
  char member[65];
  char declared[513];
  int32_t confirm; /* always 2: waiting for the administrator */
} GroupNoticeJoinRequest;

/* Audit type 5: an invitation. */
typedef struct GroupNoticeInvite {
  char sender[65];
  char groupId[34];
  char groupName[129];
  char dateCreated[21];
  char member[65];
  char declared[513];
  char nickName[129];
  char realName[129];
} GroupNoticeInvite;

/* Audit type 6: a member joined. */
typedef struct GroupNoticeJoined {
  char sender[65];
  char groupId[34];
  char groupName[129];
  char dateCreated[21];
  char member[65];
  char declared[513];
  char nickName[129];
  char realName[129];
  char role[34];
  char forbidType[2];
} GroupNoticeJoined;

/* Audit type 7: the group dismissed. */
typedef struct GroupNoticeDismissed {
  char sender[65];
  char groupId[34];
  char groupName[129];
  char date[21];
} GroupNoticeDismissed;

/* Audit types 8 and 9: a member quit or was removed. */
typedef struct GroupNoticeMemberLeft {
  char sender[65];
  char groupId[34];
  char groupName[129];
  char dateCreated[21];
  char member[65];
  char nickName[129];
  char realName[129];
  char role[34];
  char forbidType[2];
} GroupNoticeMemberLeft;

/* Audit types 10 and 11: an answer to a request or an invitation. */
typedef struct GroupNoticeReply {
  char sender[65];
  char groupId[34];
  char groupName[129];
  char dateCreated[21];
  char member[65];
  char admin[65];
  char nickName[129];
  char realName[129];
  int32_t confirm;
} GroupNoticeReply;

/* Audit type 12: the group changed. */
typedef struct GroupNoticeModified {
  char sender[65];
  char groupId[34];
  char groupName[129];
  char dateCreated[21];
  char member[65];
  char ext[1025];
} GroupNoticeModified;

/* Audit type 13: a member card changed. */
typedef struct GroupNoticeCard {
  char sender[65];
  char groupId[34];
  char groupName[129];
  char dateCreated[21];
  char member[129];
  char nickName[129];
  char realName[129];
  char ext[1025];
} GroupNoticeCard;

/* Audit types 14 and 15: a member's role changed. */
typedef struct GroupNoticeRole {
  char sender[65];
  char groupId[34];
  char groupName[129];
  char dateCreated[21];
  char member[65];
  char nickName[129];
  char realName[129];
  int32_t role;
} GroupNoticeRole;

/* Audit type 16: members invited in at once; the list is the SDK's. */
typedef struct GroupNoticeMembersJoined {
  char sender[65];
  char groupId[34];
  char groupName[129];
  char dateCreated[21];
  char member[65];
  char declared[513];
  int32_t memberCount;
  GroupMemberInfo* members;
} GroupNoticeMembersJoined;

/* Audit type 17: a message withdrawn by an administrator. */
typedef struct GroupNoticeWithdraw {
  char groupId[34];
  char msgId[65];
  char role[34];
  char forbidType[2];
} GroupNoticeWithdraw;

/* An incoming call, filled from the call's user data ("tel=...;"). */
typedef struct CallIncomingInfo {
  int32_t callType;
  char callid[65];
  char caller[65];
  char phone[21];
  char nickname[129];
} CallIncomingInfo;

/* An incoming meeting call. */
typedef struct MeetingIncomingInfo {
  int32_t confType;
  char callid[65];
  char caller[65];
  char phone[21];
  char nickname[129];
  char confid[129];
  char displayName[21];
  char userData[4097];
} MeetingIncomingInfo;

/* The records that requests keep until their answers arrive. Flags are one
 * byte. "Owned" lists and texts are allocated by the SDK with the record and
 * freed with it. */
typedef struct GroupOpParam {
  char groupId[34];
  char member[65];
  char invitor[65];
  int32_t confirm;
  char** members; /* owned: memberCount slots, a null slot for an empty member */
  int32_t memberCount;
  int32_t searchType;
  char* keyword; /* owned */
  int32_t isBan;
  uint8_t notice;
  int32_t pageNo;
  int32_t pageSize;
  int32_t isPaging;
} GroupOpParam;

typedef struct ModifyGroupInfo {
  char groupId[34];
  char groupName[129];
  int32_t type;
  char province[65];
  char city[65];
  int32_t scope;
  char declared[513];
  int32_t permission;
  char groupDomain[513];
  uint8_t reserved; /* copied with the rest, not sent */
} ModifyGroupInfo;

typedef struct MeetingOpParam {
  int32_t meetingType;
  int32_t hasPassword;
  int32_t square;
  int32_t reserved;
  int32_t memberCount;
  uint8_t autoJoin;
  uint8_t autoClose;
  uint8_t reservedFlag;
  uint8_t isSpeak;
  uint8_t isListen;
  uint8_t isVoIP;
  int32_t authority;
  int32_t option;
  int32_t serialNo;
  int32_t isControl;
  char meetingId[129];
  char meetingName[129];
  char creator[65];
  char keywords[129];
  char password[129];
  char member[65];
  char** members; /* owned */
  char* reservedText; /* owned */
  char* state;    /* owned */
} MeetingOpParam;

typedef struct CallBackInfo {
  char caller[65];
  char called[65];
  char callerDisplay[21];
  char calledDisplay[21];
} CallBackInfo;

typedef struct VoIPCallMsg {
  int32_t callEvent;
  int32_t callType;
  char callId[65];
  char caller[65];
  char called[65];
} VoIPCallMsg;

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* QUVSDK_RECORDS_H */
