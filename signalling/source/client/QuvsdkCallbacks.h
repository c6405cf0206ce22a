/*
 * The signalling SDK's callback structures as the application fills them,
 * and the setters that register them. Plain C.
 *
 * The application fills one structure per area and hands it over with its
 * setter; the SDK copies it (the pointer it was given may go away at once).
 * A null member means "not registered" for its event. Texts, records and
 * arrays handed to a member belong to the SDK and are valid only during the
 * call: a member that keeps anything copies it.
 *
 * Threads: class, courseware, question, timer and common members, the
 * logout and connection members and the call, media and device members are
 * called on the SDK thread that produced the event; sent, received, synced
 * and offline messages arrive in order on the SDK's one receive-message
 * thread; every other member is called on a delivery thread of the SDK, so
 * two of those events may arrive at the same time and in either order.
 * A member must not register structures while it is being called.
 *
 * Serial numbers ("clientNo") are the values that the request functions
 * returned through their out-parameter; "reason" is the result code (200 is
 * success unless the area says otherwise).
 */
#ifndef QUVSDK_CALLBACKS_H
#define QUVSDK_CALLBACKS_H

#include <stddef.h>
#include <stdint.h>

#include "QuvsdkRecords.h"

/* Functions of the SDK's interface; the library exports nothing else. */
#ifndef QUVSDK_EXPORT
#define QUVSDK_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Records declared with the requests and events that fill them; here they
 * are only named. */
typedef struct ThreePartConfNotification {
  /* Takes four bytes before the text, so the record is 4 + 257 = 261 bytes of content, which the
     alignment of this field pads to 264. An array of these records therefore steps by 264. */
  int32_t type; /* 601 or 602 */
  /* The text is stored inside the record rather than pointed to, so copying the structure also
     copies the name. 257 bytes hold at most 256 characters and a terminator. */
  char member[257];
} ThreePartConfNotification;
/* Meeting results are copies of the request they answer. */
typedef MeetingOpParam MeetingInfo;
/* This names the same type as MeetingInfo, so the compiler accepts either where the other is
   expected. The difference between a whole meeting and a member operation lies only in the slot
   that delivers the record. */
typedef MeetingOpParam MeetingMemberResult;

/* The names under which the interface documentation refers to them. */
typedef MessageInfo _QuvMessage;
/* These typedefs create second names, not new types. A pointer to one converts to the other
   without a cast, and a change to the record's layout reaches both names at once. */
typedef GroupDetailInfo _QuvGroupDetailInfo;
typedef OwnGroupInfo _QuvGroupSimpleInfo;
typedef GroupMemberDetail _QuvGroupMemberDetail;
/* Unlike its neighbours this alias has no "Quv" in it, and it stands for GroupMemberInfo, the list
   entry. The fuller GroupMemberDetail is reached through the alias above, so the two are easy to
   mix up. */
typedef GroupMemberInfo _GroupMember;
typedef GroupNoticeMessage _GroupNoticeMessage;
typedef ConfInfo _QuvConfInfo;
/* The notification alias shortens the word to "Nty", and the conference callbacks below use this
   spelling. The member alias that follows spells out "Conference" where the record says "Conf". */
typedef ConfNotification _QuvConfNtyMsg;
typedef ConfMemberInfo _QuvConferenceMemberInfo;

/* The state of the signalling connection, handed to pfonConnectState by
 * value. state: 0 connected, 1 connecting, 2 disconnected or failed,
 * 3 kicked off or signed in elsewhere, 4 refused (reason 171148). */
typedef struct _QuvConnectState {
  /* The two 32-bit fields come first so that userId falls on offset 8 without padding: 4 + 4 + 8 =
     16 bytes. The layout check near the end of the header holds this size, because the record is
     passed by value and both sides must agree on it. */
  int32_t state;
  int32_t reason;
  /* A signed 64-bit id. Storing it in an int would cut off ids above 2147483647. */
  int64_t userId;
} _QuvConnectState;

/* Connection, login, presence and devices. */
typedef struct GeneralCallBackInterface {
  /* The bracketed number after each member is its slot: its offset divided by the size of a
     pointer. Slot 9, for example, starts at byte 72 where pointers have 8 bytes. Inserting or
     removing a member shifts the slots after it, so an application built with the earlier layout
     would have its functions called for the wrong events. */
  void (*pfonLogInfo)(const char* text);                                                          /* 0 */
  void (*pfonLogOut)(int reason);                                                                 /* 1 */
  /* The state arrives as a copy on the stack, so a handler may keep it after returning, unlike the
     records that other members receive through pointers. */
  void (*pfonConnectState)(_QuvConnectState state);                                               /* 2 */
  /* The version is 64 bits wide and unsigned, so it needs a variable of the same width when the
     application keeps it for a later comparison. */
  void (*pfonSetPersonInfo)(unsigned int clientNo, int reason, uint64_t version);                 /* 3 */
  void (*pfonGetPersonInfo)(unsigned int clientNo, int reason, const PersonInfo* info);           /* 4 */
  /* The array holds count entries and has no end marker, so the loop must be bounded by count.
     With a count of 0 the array pointer must not be read. */
  void (*pfonGetUserState)(unsigned int clientNo, int reason, int count, const UserState* states);  /* 5 */
  void (*pfonPublishPresence)(unsigned int clientNo, int reason);                                 /* 6 */
  /* There is no clientNo because this event answers no request. A handler cannot pair it with a
     pending serial and has to work from the entries alone. */
  void (*pfonReceiveFriendsPublishPresence)(int count, const UserState* friends);                 /* 7 */
  void (*pfonSoftVersion)(const char* softVersion, int updateMode, const char* updateDesc);       /* 8 */
  void (*pfonGetOnlineMultiDevice)(unsigned int clientNo, int reason, int count, const DeviceState* devices); /* 9 */
  void (*pfonReceiveMultiDeviceState)(int count, const DeviceState* devices);                     /* 10 */
  void (*pfonSendCmdToRest)(unsigned int clientNo, int reason);                                   /* 11 */
  /* Has the same signature as slot 6, so one function fits both slots, but it then cannot tell
     from its arguments which of the two events it is serving. The same holds for slots 7 and 13. */
  void (*pfonPublishPresence_RX)(unsigned int clientNo, int reason);                              /* 12 */
  void (*pfonReceiveFriendsPublishPresence_RX)(int count, const UserState* friends);              /* 13 */
  void (*pfonSetOnlineSubState)(unsigned int clientNo, int reason);                               /* 14 */
  void (*pfonSetMuteNotification)(unsigned int clientNo, int reason);                             /* 15 */
} GeneralCallBackInterface;

/* Instant messages, files, voice messages and groups. */
typedef struct MessageCallBackInterface {
  /* Slots 0, 1 and 5 share one signature, so the compiler does not notice when their handlers are
     swapped. Assigning by member name rather than by position avoids this. */
  void (*pfonSendTextMessage)(unsigned int clientNo, int reason, const _QuvMessage* message);     /* 0 */
  void (*pfonSendGroupMessage)(unsigned int clientNo, int reason, const _QuvMessage* message);    /* 1 */
  /* Since received messages come one after another on a single thread, a handler that blocks here
     holds up the messages behind it. Lengthy work belongs on a thread of the application, with a
     copy of the message. */
  void (*pfonReceiveMessage)(const _QuvMessage* message);                                         /* 2 */
  void (*pfonReceiveOfflineMessage)(const _QuvMessage* message);                                  /* 3 */
  /* The extra argument is untyped and has no length beside it, so nothing in this declaration
     allows a handler to read through it. It also makes the signature differ from that of slot 5. */
  void (*pfonSendMediaFile)(unsigned int clientNo, int reason, const _QuvMessage* message, const void* extra); /* 4 */
  void (*pfonDownloadFileComplete)(unsigned int clientNo, int reason, const _QuvMessage* message); /* 5 */
  /* Progress comes on a delivery thread, so two reports for one transfer may arrive in reverse
     order, such as 4096 and then 2048 bytes done. A display that keeps the largest doneSize per
     clientNo does not jump back. A percentage needs a test for a fileSize of 0 before dividing;
     512 of 2048 gives 25. */
  void (*pfonRateOfProgressAttach)(unsigned int clientNo, uint64_t doneSize, uint64_t fileSize, const _QuvMessage* message); /* 6 */
  void (*pfonReceiveFile)(const _QuvMessage* message);                                            /* 7 */
  void (*pfonOfflineMessageCount)(int count);                                                     /* 8 */
  /* The only callback in this header that returns a value. Its handler must return an int on every
     path, and a function returning void does not match the type. */
  int (*pfonGetOfflineMessage)(int first, int second);                                            /* 9 */
  void (*pfonOfflineMessageComplete)(void);                                                       /* 10 */
  /* The duration is in milliseconds, so 60000 stands for one minute. The recording is identified
     by its tag instead of a clientNo. */
  void (*pfonRecordingTimeOut)(int durationMs, const char* tag);                                  /* 11 */
  /* The tag comes before the reason here, while most answers put the reason directly after the
     serial. Slot 13 likewise has its tag last, after the level. */
  void (*pfonFinishedPlaying)(const char* tag, int reason);                                       /* 12 */
  void (*pfonRecordingAmplitude)(double level, const char* tag);                                  /* 13 */
  /* Takes the kind before the message id. Both integers after the serial have the same type, so
     exchanging reason and kind in a handler compiles without a warning. */
  void (*pfonDeleteMessage)(unsigned int clientNo, int reason, int kind, const char* msgId);      /* 14 */
  /* The doubled "on" is part of the member's name as applications write it. Renaming it would
     leave the slot layout unchanged but break the source of every application that assigns it. */
  void (*pfononReceiveNoVersionMessage)(const _QuvMessage* message);                              /* 15 */
  void (*pfonOnReceiveOperateNoticeMessage)(const _QuvMessage* message);                          /* 16 */
  void (*pfonSetTopContact)(unsigned int clientNo, int reason);                                   /* 17 */
  /* This is an array of count string pointers, and both the array and the strings belong to the
     SDK. Keeping the list takes a copy of each string; copying only the pointers leaves them
     dangling once the handler returns. */
  void (*pfonGetTopContact)(unsigned int clientNo, int reason, int count, const char* const* contacts); /* 18 */
  void (*pfonWithDrawMessage)(unsigned int clientNo, int reason);                                 /* 19 */
  /* Two records arrive together, the notice and a message. Each is lent for the duration of the
     call, so a handler that keeps both must copy both. */
  void (*pfonFriendsNoticeMessage)(const FriendMsgInfo* notice, const _QuvMessage* message);      /* 20 */
  void (*pfonReadMessage)(unsigned int clientNo, int reason);                                     /* 21 */
  /* The first argument is a fileId, not a clientNo. Looking it up in a table of request serials
     could match an unrelated request with the same number. */
  void (*pfonUploadVTMFileOrBuf)(unsigned int fileId, int reason, const char* fileUrl);           /* 22 */
  void (*pfonReceiveServerUndefineMessage)(const _QuvMessage* message);                           /* 23 */
  /* Hands over plain text where the answers in slots 0 and 1 hand over a message record, so their
     handlers cannot be reused here. */
  void (*pfonSendMcmMessage)(unsigned int clientNo, int reason, const char* text);                /* 24 */
  void (*pfonReceiveMcmMessage)(const _QuvMessage* message);                                      /* 25 */
  void (*pfonReceiveMcmCmdMessage)(const QueueInfo* command);                                     /* 26 */
  void (*pfonCreateGroup)(unsigned int clientNo, int reason, const _QuvGroupDetailInfo* group);   /* 27 */
  /* The answers for dismissing, quitting and joining have the same arguments. One shared handler
     would know the group and the result, but not which of the three operations finished, unless it
     looks up the clientNo. */
  void (*pfonDismissGroup)(unsigned int clientNo, int reason, const char* groupId);               /* 28 */
  void (*pfonQuitGroup)(unsigned int clientNo, int reason, const char* groupId);                  /* 29 */
  void (*pfonJoinGroup)(unsigned int clientNo, int reason, const char* groupId);                  /* 30 */
  /* Adds the member and the confirm value to the group id. Slot 33 has the same signature,
     although it answers an invitation instead of a request to join. */
  void (*pfonReplyRequestJoinGroup)(unsigned int clientNo, int reason, const char* groupId, const char* member, int confirm); /* 31 */
  /* Carries two arrays, each with its own count: memberCount belongs to members, failedCount to
     failed. With five members and two failures the loops run to 5 and to 2; using one count for
     both would read past the shorter array. */
  void (*pfonInviteJoinGroup)(unsigned int clientNo, int reason, const char* groupId, const char* const* members,
                              int memberCount, int confirm, int failedCount, const GroupFailInfo* failed); /* 32 */
  void (*pfonReplyInviteJoinGroup)(unsigned int clientNo, int reason, const char* groupId, const char* member, int confirm); /* 33 */
  void (*pfonQueryOwnGroup)(unsigned int clientNo, int reason, int count, const _QuvGroupSimpleInfo* groups); /* 34 */
  void (*pfonQueryGroupDetail)(unsigned int clientNo, int reason, const _QuvGroupDetailInfo* detail); /* 35 */
  void (*pfonQueryGroupMemberDetail)(unsigned int clientNo, int reason, const _QuvGroupMemberDetail* detail); /* 36 */
  void (*pfonModifyGroup)(unsigned int clientNo, int reason, const ModifyGroupInfo* group);       /* 37 */
  /* The search type and the keyword come with the results, so a handler can tell which search they
     belong to and drop those of a search the user has since replaced. */
  void (*pfonSearchPublicGroup)(unsigned int clientNo, int reason, int searchType, const char* keyword, int count,
                                const PublicGroupInfo* groups);                                   /* 38 */
  void (*pfonQueryGroupMember)(unsigned int clientNo, int reason, const char* groupId, int count,
                               const _GroupMember* members);                                      /* 39 */
  void (*pfonDeleteGroupMember)(unsigned int clientNo, int reason, const char* groupId, const char* member); /* 40 */
  void (*pfonQueryGroupMemberCard)(unsigned int clientNo, int reason, const GroupMemberCard* card); /* 41 */
  void (*pfonModifyGroupMemberCard)(unsigned int clientNo, int reason, const GroupMemberCard* card); /* 42 */
  /* Two texts surround the ban flag's neighbours: the group and the member come before isBan, the
     json after it. Three of the arguments are plain strings, so a swapped order compiles. */
  void (*pfonForbidMemberSpeakGroup)(unsigned int clientNo, int reason, const char* groupId, const char* member,
                                     int isBan, const char* json);                                /* 43 */
  void (*pfonSetGroupMessageRule)(unsigned int clientNo, int reason, const char* groupId, int notice); /* 44 */
  void (*pfonReceiveGroupNoticeMessage)(const _GroupNoticeMessage* notice);                       /* 45 */
  /* Neither the group nor the member is included. An application that needs them must store them
     under the clientNo when it sends the request. */
  void (*pfonSetGroupMemberRole)(unsigned int clientNo, int reason);                              /* 46 */
  /* The arguments of slot 38 with the page number added at the end. Answers can overtake one
     another on the delivery threads, so pageNo, not the order of arrival, tells where the results
     belong; page 3 may come before page 2. */
  void (*pfonSearchPublicGroupPaging)(unsigned int clientNo, int reason, int searchType, const char* keyword,
                                      int count, const PublicGroupInfo* groups, int pageNo);      /* 47 */
} MessageCallBackInterface;

/* Voice and video calls, media data and three-party conferences. */
typedef struct VoIPCallBackInterface {
  /* Begins with the reason and has no clientNo, so an event is tied to its call through the record
     and not through a request serial. The unusual "pfnon" spelling is the member's name and has to
     be written this way. */
  void (*pfnonCallEvents)(int reason, const VoIPCallMsg* call);                                   /* 0 */
  void (*pfonMakeCallBack)(unsigned int clientNo, int reason, const CallBackInfo* info);          /* 1 */
  void (*pfonCallIncoming)(const CallIncomingInfo* call);                                         /* 2 */
  /* The digit is an unsigned char, whereas SendDTMF takes a plain char. For the usual keys 0 to 9,
     * and # both hold the same character code. */
  void (*pfonDtmfReceived)(const char* callId, unsigned char digit);                              /* 3 */
  /* The request and the response have the same signature but opposite roles: this one asks for a
     decision, which ResponseSwitchCallMediaType sends, while slot 5 reports the outcome of an
     earlier request. */
  void (*pfonSwitchCallMediaTypeRequest)(const char* callId, int video);                          /* 4 */
  void (*pfonSwitchCallMediaTypeResponse)(const char* callId, int video);                         /* 5 */
  void (*pfonRemoteVideoRatio)(const char* callId, int width, int height, int isVideoConference,
                               const char* member);                                               /* 6 */
  void (*pfonNoCamera)(const char* callId);                                                       /* 7 */
  void (*pfonNoMicRecording)(const char* callId, int reason);                                     /* 8 */
  void (*pfonFloorStatusNotify)(const char* callId, int reason);                                  /* 9 */
  /* The reserved argument is a pointer here and an int in the next slot, so the handlers for the
     two events need different declarations. */
  void (*pfonInviteJoinThreePartConf)(unsigned int clientNo, int reason, const void* reserved);   /* 10 */
  void (*pfonReceiveThreePartConfNotification)(const ThreePartConfNotification* notice, int reserved); /* 11 */
  /* Without a clientNo, the answer has to be matched by conferenceId, member and type together.
     Two requests for the same member that differ in type are told apart only by that last value. */
  void (*pfonRequestThreeConfMemberVideo)(int reason, const char* conferenceId, const char* member, int type,
                                          int reserved);                                          /* 12 */
  void (*pfonCancelThreeConfMemberVideo)(int reason, const char* conferenceId, const char* member, int type,
                                         int reserved);                                           /* 13 */
  /* Pausing and resuming share one signature, so a handler set for both cannot see from its
     arguments which way the call changed. */
  void (*pfonCallPaused)(const char* callId, int type, int reason, const void* reserved);          /* 14 */
  void (*pfonCallResumed)(const char* callId, int type, int reason, const void* reserved);         /* 15 */
  /* Audio arrives on the thread that produced it, so time spent here delays that thread. A handler
     should copy length bytes or samples as its own format handling requires and leave the
     processing to another thread. */
  void (*pfonAudioData)(const char* callId, const void* data, int length, int sampleRate, int channels,
                        unsigned char flag);                                                      /* 16 */
  void (*pfonVideoData)(const char* callId, const void* data, int length, int width, int height,
                        unsigned char flag);                                                      /* 17 */
  /* The samples are typed as int16_t, while slot 16 passes untyped data, and flag is an int here
     but an unsigned char there. Playback and capture therefore need separate handlers. */
  void (*pfonAudioCaptureData)(const char* callId, const int16_t* samples, int length, int sampleRate,
                               int channels, int flag);                                           /* 18 */
  /* The stride is the distance between the starts of two rows and may exceed the width. With a
     width of 636 and a stride of 640, row 2 of a plane with one byte per pixel starts at 1280, not
     1272. Reading by width alone would skew the picture. */
  void (*pfonVideoCaptureData)(const char* callId, const void* data, int length, int width, int height,
                               int stride, int flag);                                             /* 19 */
  /* The only callback argument in this header that points to writable memory. A handler can pass a
     scale back through it, but only before it returns; the pointer must not be kept for a later
     write. */
  void (*pfonShareWindowSizeChange)(const char* callId, const char* conferenceId, int width, int height,
                                    float* sendCodecScale);                                       /* 20 */
  void (*pfonShareDesktopCaptureErrCode)(const char* callId, const char* conferenceId, int errCode); /* 21 */
  void (*pfonAudioEnergyFeedback)(int averageEnergy);                                             /* 22 */
  /* Extends slot 6 with the type, the members text and the device type. It is a separate slot
     because adding arguments to slot 6 would change the call for handlers that are already
     compiled. */
  void (*pfonMultiTerminalRemoteVideoRatio)(const char* callId, int width, int height, int type,
                                            const char* members, int deviceType);                 /* 23 */
  /* The five recording members share this signature and use a signed matchKey in place of the
     unsigned clientNo. The result code comes third, after the call id, so a handler modelled on
     the other answers would not fit. */
  void (*pfonStartRecordP2P)(int matchKey, const char* callId, int reason, const char* json);      /* 24 */
  void (*pfonStopRecordP2P)(int matchKey, const char* callId, int reason, const char* json);       /* 25 */
  void (*pfonRecordP2pSwitchMember)(int matchKey, const char* callId, int reason, const char* json); /* 26 */
  void (*pfonRecordP2pGetFileList)(int matchKey, const char* callId, int reason, const char* json); /* 27 */
  void (*pfonRecordP2pDelete)(int matchKey, const char* callId, int reason, const char* json);     /* 28 */
} VoIPCallBackInterface;
/* A second spelling of the same type that differs only in the case of "oip". Both names may be
   used in one program, and SetVoIPCallBackFuction accepts a pointer to either. */
typedef VoIPCallBackInterface VoipCallBackInterface;

/* Multimedia and interphone meetings. A meeting serial of -1 means that the
 * request was no longer known when its result arrived. */
typedef struct MeetingCallBackInterface {
  /* The serial is signed so that it can carry -1. Stored in an unsigned clientNo with 32 bits, -1
     becomes 4294967295 and a test for a negative value no longer works, so the check belongs
     before any conversion. */
  void (*pfonCreateInterphoneMeeting)(int serial, int reason, const char* interphoneId);          /* 0 */
  void (*pfonControlInterphoneMic)(unsigned int clientNo, int reason, const char* controller,
                                   const char* interphoneId, int requestControl);                /* 1 */
  void (*pfonReceiveInterphoneMeetingMessage)(const InterphoneMsg* message);                      /* 2 */
  void (*pfonMeetingIncoming)(const MeetingIncomingInfo* call);                                   /* 3 */
  void (*pfonReceiveVoiceMeetingMessage)(const ChatroomMeetingMsg* message);                      /* 4 */
  void (*pfonReceiveVideoMeetingMessage)(const VideoMeetingMsg* message);                         /* 5 */
  /* Uses the same signed serial as slot 0, and for the same reason. With -1 the handler cannot
     find its request, but it still has the reason and the meeting record. */
  void (*pfonCreateMultimediaMeeting)(int serial, int reason, const MeetingInfo* meeting);        /* 6 */
  /* Carries no serial, so the join is recognised by its meeting number. The reason comes first
     here, unlike in most answers of this structure. */
  void (*pfonJoinMeeting)(int reason, const char* meetingNo);                                     /* 7 */
  void (*pfonQueryMeetingMembers)(unsigned int clientNo, int reason, const char* meetingId, int count,
                                  const VideoMeetingMember* members);                             /* 8 */
  void (*pfonDismissMultiMediaMeeting)(unsigned int clientNo, int reason, const char* operation);  /* 9 */
  void (*pfonQueryMultiMediaMeetings)(unsigned int clientNo, int reason, int count,
                                      const MultimediaMeeting* meetings);                         /* 10 */
  /* Slots 11, 12, 19 and 21 have identical signatures. A shared handler is accepted by the
     compiler but must use the clientNo to learn which operation the result belongs to. */
  void (*pfonDeleteMemberMultiMediaMeeting)(unsigned int clientNo, int reason, const MeetingMemberResult* result); /* 11 */
  void (*pfonInviteJoinMultiMediaMeeting)(unsigned int clientNo, int reason, const MeetingMemberResult* result); /* 12 */
  void (*pfonPublishVideo)(unsigned int clientNo, int reason, const char* meetingId);             /* 13 */
  void (*pfonUnpublishVideo)(unsigned int clientNo, int reason, const char* meetingId);           /* 14 */
  /* Requesting and cancelling a member's video are reported without a serial. An application that
     has several requests open matches them by conferenceId, member and type. */
  void (*pfonRequestConferenceMemberVideo)(int reason, const char* conferenceId, const char* member, int type); /* 15 */
  void (*pfonCancelConferenceMemberVideo)(int reason, const char* conferenceId, const char* member, int type); /* 16 */
  void (*pfonExitMeeting)(const char* meetingNo);                                                 /* 17 */
  void (*pfonExitInterphoneMeeting)(const char* meetingNo);                                       /* 18 */
  void (*pfonSetMeetingSpeakListen)(unsigned int clientNo, int reason, const MeetingMemberResult* result); /* 19 */
  /* The count is the length of the array that was delivered; pageSize and totalRecords describe
     the whole query. In the usual paging, 45 records with a page size of 20 make 3 pages, and the
     last holds 5 entries, so a loop that runs to pageSize would read 15 entries too many. */
  void (*pfonQueryMultiMediaMeetingsPaging)(unsigned int clientNo, int reason, int page, int pageSize,
                                            int totalPages, int totalRecords, unsigned char ascending, int count,
                                            const MultimediaMeeting* meetings);                   /* 20 */
  void (*pfonSetMeetingMemberState)(unsigned int clientNo, int reason, const MeetingMemberResult* result); /* 21 */
  void (*pfonPublishShareData)(unsigned int clientNo, int reason, const char* meetingId);         /* 22 */
  void (*pfonUnpublishShareData)(unsigned int clientNo, int reason, const char* meetingId);       /* 23 */
} MeetingCallBackInterface;

/* Conferences, their whiteboards and live-class errors. A trailing
 * "reserved" argument is always 0 or null. */
typedef struct ConfCallBackInterface {
  /* The reserved argument is a string pointer here, but an int in the notifications of slots 36 to
     40, so a handler written for this slot does not fit those. */
  void (*pfonReceivedConferenceNotification)(const _QuvConfNtyMsg* notice, const char* reserved); /* 0 */
  void (*pfonReceivedConferenceThreePartNotification)(const char* conferenceId, int callType, int event,
                                                      const void* reserved);                      /* 1 */
  void (*pfonCreateConference)(unsigned int clientNo, int reason, const char* conferenceId, const char* callId); /* 2 */
  void (*pfonDeleteConference)(unsigned int clientNo, int reason, const char* reserved);          /* 3 */
  void (*pfonUpdateConference)(unsigned int clientNo, int reason, const char* reserved);          /* 4 */
  void (*pfonUpdateHistoryConference)(unsigned int clientNo, int reason, const char* reserved);   /* 5 */
  void (*pfonGetConferenceInfo)(unsigned int clientNo, int reason, const _QuvConfInfo* info, const char* reserved); /* 6 */
  void (*pfonGetConferenceInfoList)(unsigned int clientNo, int reason, int count, const _QuvConfInfo* infos,
                                    const char* reserved);                                        /* 7 */
  void (*pfonGetHistoryConferenceInfoList)(unsigned int clientNo, int reason, int count,
                                           const _QuvConfInfo* infos, const char* reserved);      /* 8 */
  /* The conference id stands before the reason. Slots 16, 17, 19, 20, 21, 24, 49 and 50 use this
     order too, while slots 13, 14, 15 and 18 put the reason first. The order must be checked for
     each slot before a handler is copied from another. */
  void (*pfonLockConference)(unsigned int clientNo, const char* conferenceId, int reason, const char* reserved); /* 9 */
  void (*pfonMemberJoinConference)(unsigned int clientNo, int reason, const _QuvConfInfo* info,
                                   const char* reserved);                                         /* 10 */
  /* The last argument is named text and not reserved, so the rule that reserved arguments are 0 or
     null does not cover it. */
  void (*pfonMemberQuitConference)(unsigned int clientNo, int reason, const char* text);          /* 11 */
  void (*pfonUpdateConferenceMember)(unsigned int clientNo, int reason, const char* reserved);    /* 12 */
  void (*pfonGetConferenceMemberInfo)(unsigned int clientNo, int reason, const char* conferenceId,
                                      const _QuvConferenceMemberInfo* member, const char* reserved); /* 13 */
  void (*pfonGetConferenceMemberInfoList)(unsigned int clientNo, int reason, const char* conferenceId, int count,
                                          const _QuvConferenceMemberInfo* members, const char* reserved); /* 14 */
  /* The array lists members for whom the operation failed, and count is its length, not the number
     of members invited. Slot 18 delivers the failures of a removal in the same form. */
  void (*pfonConferenceInviteMember)(unsigned int clientNo, int reason, const char* conferenceId, int count,
                                     const ConfFailedMember* failed, const char* reserved);       /* 15 */
  void (*pfonConferenceMemberAcceptInvitation)(unsigned int clientNo, const char* conferenceId, int reason,
                                               const char* reserved);                             /* 16 */
  void (*pfonConferenceMemberRejectInvitation)(unsigned int clientNo, const char* conferenceId, int reason,
                                               const char* reserved);                             /* 17 */
  void (*pfonConferenceKickoutMember)(unsigned int clientNo, int reason, const char* conferenceId, int count,
                                      const ConfFailedMember* failed, const char* reserved);      /* 18 */
  void (*pfonSetConferenceMemberRole)(unsigned int clientNo, const char* conferenceId, int reason,
                                      const char* reserved);                                      /* 19 */
  /* The history variant puts the conference id before the reason, whereas slot 14, which returns
     the same member records, has them the other way round. Their handlers are not interchangeable. */
  void (*pfonGetHistoryConferenceMemberInfoList)(unsigned int clientNo, const char* conferenceId, int reason,
                                                 int count, const _QuvConferenceMemberInfo* members,
                                                 const char* reserved);                           /* 20 */
  void (*pfonConferenceSendCmd)(unsigned int clientNo, const char* conferenceId, int reason, int reserved); /* 21 */
  void (*pfonConferenceMediaControl)(unsigned int clientNo, int reason, const char* reserved);    /* 22 */
  void (*pfonConferenceRecord)(unsigned int clientNo, int reason, const char* reserved);          /* 23 */
  void (*pfonGetConferenceRecordList)(unsigned int clientNo, const char* conferenceId, int reason, int count,
                                      const ConfRecordFile* files);                               /* 24 */
  void (*pfonConferenceAudioPlay)(unsigned int clientNo, int reason, const char* reserved);       /* 25 */
  /* The start answer ends in an int and the stop answer in a string pointer. The voice pair in
     slots 30 and 31 differs in the same way, but both screen sharing answers end in an int. */
  void (*pfonConferenceStartPublishVideo)(unsigned int clientNo, int reason, int reserved);       /* 26 */
  void (*pfonConferenceStopPublishVideo)(unsigned int clientNo, int reason, const char* reserved); /* 27 */
  void (*pfonConferenceStartScreenSharing)(unsigned int clientNo, int reason, int reserved);      /* 28 */
  void (*pfonConferenceStopScreenSharing)(unsigned int clientNo, int reason, int reserved);       /* 29 */
  void (*pfonConferenceStartPublishVoice)(unsigned int clientNo, int reason, int reserved);       /* 30 */
  void (*pfonConferenceStopPublishVoice)(unsigned int clientNo, int reason, const char* reserved); /* 31 */
  void (*pfonConferenceRequestMemberVideo)(int reason, const char* conferenceId, const char* member,
                                           int mediaSourceType, int reserved);                    /* 32 */
  void (*pfonConferenceCancelMemberVideo)(int reason, const char* conferenceId, const char* member,
                                          int mediaSourceType, int reserved);                     /* 33 */
  void (*pfonConferenceStartWhiteboardSharing)(unsigned int clientNo, int reason);                /* 34 */
  void (*pfonConferenceStopWhiteboardSharing)(unsigned int clientNo, int reason);                 /* 35 */
  /* The five notifications from here to slot 40 have the same signature, so the slot a handler
     sits in is what distinguishes them by type. Separate handlers keep that information. */
  void (*pfonReceivedConferenceInviteNotification)(const _QuvConfNtyMsg* notice, int reserved);   /* 36 */
  void (*pfonReceivedConferenceAppointmentNotification)(const _QuvConfNtyMsg* notice, int reserved); /* 37 */
  void (*pfonReceivedConferenceBeforeStartNotification)(const _QuvConfNtyMsg* notice, int reserved); /* 38 */
  void (*pfonReceivedConferenceBeforeEndNotification)(const _QuvConfNtyMsg* notice, int reserved); /* 39 */
  /* As these notifications come on delivery threads, the end of a conference may be reported
     before the warning in slot 39 that preceded it. A handler for the warning should expect a
     conference that is already closed. */
  void (*pfonReceivedConferenceEndNotification)(const _QuvConfNtyMsg* notice, int reserved);      /* 40 */
  void (*pfonConferenceGetAppSetting)(unsigned int clientNo, int reason, const ConfAppSetting* setting); /* 41 */
  /* Contains neither a serial nor a result code. The participants array holds count entries and is
     read only up to that number. */
  void (*pfonConferenceParticipantNotification)(const char* conferenceId, int count,
                                                const ConfParticipant* participants);             /* 42 */
  void (*pfonGetConferenceRoomList)(unsigned int clientNo, int reason, int count, const ConfRoomInfo* rooms); /* 43 */
  void (*pfonGetConferenceSummaryList)(unsigned int clientNo, int reason, int count,
                                       const ConfSummaryInfo* summaries);                         /* 44 */
  void (*pfonClassLiveErrorOther)(const char* conferenceId, int reason, const char* json);        /* 45 */
  void (*pfonAgoraCallBack)(unsigned int clientNo, int reason, const ClassLiveErrorInfo* live);   /* 46 */
  /* Passes a frame with its member id rather than a call id. The rows are stride apart, so copying
     a tightly packed picture out of it goes row by row. */
  void (*pfonMediaVideoStream)(const char* memberId, const uint8_t* data, int length, int width, int height,
                               int stride);                                                       /* 47 */
  /* The two roles are both plain ints, with the old one first. Nothing in the call names a
     conference, so an application must know from its own state which one is meant. */
  void (*pfonClientRoleChangedCallBack)(int oldRole, int newRole);                                /* 48 */
  void (*pfonConferenceOpenWhiteboard)(unsigned int clientNo, const char* conferenceId, int reason, int reserved); /* 49 */
  void (*pfonConferenceCloseWhiteboard)(unsigned int clientNo, const char* conferenceId, int reason, int reserved); /* 50 */
  /* Seven integers in a row, of which only the first is unsigned. The compiler cannot catch
     exchanged positions such as docId and currentPageIndex, so the order here has to be copied
     exactly. */
  void (*pfonAutoShareDoc)(unsigned int clientNo, int reason, int state, int docId, int currentPageIndex,
                           int pageCount, int reserved);                                          /* 51 */
  /* Slots 52 to 56 have one signature and return only the serial and the reason. The page or
     drawing step concerned must be remembered by clientNo. */
  void (*pfonSwitchWhiteboardOrDoc)(unsigned int clientNo, int reason, int reserved);             /* 52 */
  void (*pfonClearWhiteboardCurrentPage)(unsigned int clientNo, int reason, int reserved);        /* 53 */
  void (*pfonGotoWhiteboardPage)(unsigned int clientNo, int reason, int reserved);                /* 54 */
  void (*pfonDrawUndoWhiteboard)(unsigned int clientNo, int reason, int reserved);                /* 55 */
  void (*pfonDrawRedoWhiteboard)(unsigned int clientNo, int reason, int reserved);                /* 56 */
  /* The three reserved members keep the structure at 60 slots. Without them it would have 57 and
     the size check below would stop the build. An application leaves them null. */
  void (*reserved57)(void);                                                                       /* 57 */
  void (*reserved58)(void);                                                                       /* 58 */
  void (*reserved59)(void);                                                                       /* 59 */
} ConfCallBackInterface;

/* Live-broadcast chatrooms. */
typedef struct ChatRoomCallBackInterface {
  void (*pfon_wob_sendChatRoomMessage)(unsigned int clientNo, int reason);                        /* 0 */
  /* Entering delivers a ChatroomEnterInfo, while slot 3 delivers a ChatroomInfo. The records are
     different types, so one handler cannot serve both. */
  void (*pfon_wob_enterChatroom)(unsigned int clientNo, int reason, const ChatroomEnterInfo* room); /* 1 */
  void (*pfon_wob_exitChatroom)(unsigned int clientNo, int reason);                               /* 2 */
  void (*pfon_wob_fetchChatroomInfo)(unsigned int clientNo, int reason, const ChatroomInfo* room); /* 3 */
  /* The members are counted by count, and the array is lent for the call. An empty room or a
     failed request calls for a handler that copes with a count of 0. */
  void (*pfon_wob_fetchChatroomMembers)(unsigned int clientNo, int reason, int count,
                                        const ChatroomMember* members);                           /* 4 */
  void (*pfon_wob_kickMember)(unsigned int clientNo, int reason);                                 /* 5 */
  void (*pfon_wob_updateChatroomInfo)(unsigned int clientNo, int reason);                         /* 6 */
  void (*pfon_wob_updateChatRoomMemberRole)(unsigned int clientNo, int reason);                   /* 7 */
  void (*pfon_wob_updateMemberOption)(unsigned int clientNo, int reason);                         /* 8 */
  void (*pfon_wob_updateMyChatroomMemberInfo)(unsigned int clientNo, int reason);                 /* 9 */
  /* Slots 10 and 11 are events without a serial or a result code, in contrast to the ten answers
     before them. */
  void (*pfon_wob_Chatroom_ReceiveNoVersionMessage)(const ChatroomMessage* message);              /* 10 */
  void (*pfon_wob_Chatroom_ReceiveNoticeMessage)(const ChatroomNotify* notice);                   /* 11 */
} ChatRoomCallBackInterface;

/* The class-business glue's common answer and raw middle-ware messages. */
typedef struct CommonCallBackInterface {
  /* The code is the last argument, after the json, which is the order of the class callbacks and
     not of the instant messaging answers above. */
  void (*onCommonRsp)(int serial, const char* json, int code);                                    /* 0 */
  void (*onRecvRawMsgFromServer)(int protoType, int msgType, const char* message);                /* 1 */
  /* Three bare integers, with no text or pointer, so there is nothing to copy and a handler may
     keep the values as they are. */
  void (*onRecvRawMsgFromUser)(int first, int second, int third);                                 /* 2 */
} CommonCallBackInterface;

/* Class business. Answers take (serial, json, code), notifications
 * (json, code); answers and notifications without a slot of their own
 * arrive on slots 51 and 52 under their event name. */
typedef void (*ClassRspCallBack)(int tcpMsgIdOut, const char* jsonString, int errorCode);
/* Lacks the serial of the answer type, since a notification belongs to no request. The differing
   number of arguments lets the compiler reject an answer handler in a notification slot. */
typedef void (*ClassNtfCallBack)(const char* jsonString, int errorCode);
/* Adds an unsigned reason after the error code. They are two separate values, and a handler that
   reads only errorCode misses the reason for leaving. */
typedef void (*ClassLeaveRspCallBack)(int tcpMsgIdOut, const char* jsonString, int errorCode, unsigned int reason);
/* Despite its name, tcpMsgIdOut is passed by value and a handler cannot return anything through
   it. It carries the serial that pairs the answer with its request. */
typedef void (*ClassNamedRspCallBack)(int tcpMsgIdOut, const char* eventName, const char* jsonString, int errorCode);
typedef void (*ClassNamedNtfCallBack)(const char* eventName, const char* jsonString, int errorCode);
/* The error code comes before the json here, the reverse of the notification type, so a
   notification handler does not fit this slot. */
typedef void (*ClassConnectionErrorCallBack)(int errorCode, const char* jsonString);
typedef void (*ClassReservedCallBack)(void);
/* Has the same parameter types as ClassNamedNtfCallBack, and parameter names are not part of a
   function type. The compiler therefore treats both as one type and does not object if a handler
   expecting an event name receives a uuid. */
typedef void (*ClassUuidNtfCallBack)(const char* uuid, const char* jsonString, int errorCode);

/* A table of 56 function pointers with fixed positions, 448 bytes where a pointer has 8. Answers
   and notifications are mixed, so the type of each member, not its place in the table, tells which
   arguments arrive. */
typedef struct ClassCallBackInterface {
  ClassRspCallBack onPrepareClassRsp;                 /* 0 */
  ClassRspCallBack onEnterClassRsp;                   /* 1 */
  /* Reserved members hold the places between used slots. Dropping this one would move
     onLeaveClassRsp from slot 4 to slot 3, and the offset check below would fail. */
  ClassReservedCallBack reserved2;                    /* 2 */
  ClassReservedCallBack reserved3;                    /* 3 */
  /* The one answer here with the additional reason, so it needs a handler of its own. */
  ClassLeaveRspCallBack onLeaveClassRsp;              /* 4 */
  ClassRspCallBack onBeginClassRsp;                   /* 5 */
  ClassRspCallBack onEndClassRsp;                     /* 6 */
  ClassRspCallBack onSendMsgRsp;                      /* 7 */
  ClassRspCallBack onQuerySubClassMemberRsp;          /* 8 */
  ClassRspCallBack onBusinessHeartbeatRsp;            /* 9 */
  ClassReservedCallBack reserved10;                   /* 10 */
  /* Notifications fill slots 11 to 20. Each drops the serial, so the handler of the similarly
     named answer, such as onEnterClassRsp, cannot be reused. */
  ClassNtfCallBack onEnterClassNtf;                   /* 11 */
  ClassNtfCallBack onLeaveClassNtf;                   /* 12 */
  ClassNtfCallBack onEnterSubClassNtf;                /* 13 */
  ClassNtfCallBack onLeaveSubClassNtf;                /* 14 */
  ClassNtfCallBack onBeginClassNtf;                   /* 15 */
  ClassNtfCallBack onEndClassNtf;                     /* 16 */
  ClassNtfCallBack onSendMsgNtf;                      /* 17 */
  ClassNtfCallBack onChangeClassNtf;                  /* 18 */
  ClassNtfCallBack onDeleteClassNtf;                  /* 19 */
  ClassNtfCallBack onChangePlatformNtf;               /* 20 */
  ClassReservedCallBack reserved21;                   /* 21 */
  ClassRspCallBack onInteractiveRsp;                  /* 22 */
  ClassReservedCallBack reserved23;                   /* 23 */
  ClassReservedCallBack reserved24;                   /* 24 */
  ClassNtfCallBack onInteractiveNtf;                  /* 25 */
  ClassRspCallBack onQueryInteractiveRsp;             /* 26 */
  ClassReservedCallBack reserved27;                   /* 27 */
  ClassReservedCallBack reserved28;                   /* 28 */
  /* Slots 29 to 43 are fifteen answers of one type in a row. A shift by one position compiles
     cleanly and keeps the size right, so only assignment by name keeps each handler with its
     event. */
  ClassRspCallBack onGroupInitInfoRsp;                /* 29 */
  ClassRspCallBack onGroupIconMetaRsp;                /* 30 */
  ClassRspCallBack onSetHeadIconRsp;                  /* 31 */
  ClassRspCallBack onGetUserHeadIconInfoRsp;          /* 32 */
  ClassRspCallBack onGetCurrentUserGroupRsp;          /* 33 */
  ClassRspCallBack onMatchUserGroupingRsp;            /* 34 */
  ClassRspCallBack onConfirmGroupRsp;                 /* 35 */
  ClassRspCallBack onGroupAggrInfoRsp;                /* 36 */
  ClassRspCallBack onGroupListInfoRsp;                /* 37 */
  ClassRspCallBack onGetClassmateRsp;                 /* 38 */
  ClassRspCallBack onGetSwitchRsp;                    /* 39 */
  ClassRspCallBack onGetThumbUpRsp;                   /* 40 */
  ClassRspCallBack onGetPokeRsp;                      /* 41 */
  ClassRspCallBack onGiveLoveRsp;                     /* 42 */
  ClassRspCallBack onGetVideoInfoRsp;                 /* 43 */
  ClassNtfCallBack onUserDataNotification;            /* 44 */
  ClassNtfCallBack onGroupDataNotification;           /* 45 */
  ClassNtfCallBack onUserStatusNotification;          /* 46 */
  /* The naming changes to Resp and Notify from here to slot 50, but the types are the same answer
     and notification types as before. */
  ClassRspCallBack onSendRedEnvelopeResp;             /* 47 */
  ClassNtfCallBack onGrabRedEnvelopeNotify;           /* 48 */
  ClassRspCallBack onGrabRedEnvelopeResp;             /* 49 */
  ClassRspCallBack onRedEnvelopeInfoResp;             /* 50 */
  /* One handler receives many kinds of answer and selects by the text of eventName. The names must
     be compared by content, as with strcmp, because equal texts need not have equal addresses. */
  ClassNamedRspCallBack onNamedEventRsp;              /* 51 */
  ClassNamedNtfCallBack onNamedEventNtf;              /* 52 */
  /* Reports a connection problem without a serial, so it says nothing about which pending requests
     are affected. */
  ClassConnectionErrorCallBack onConnectionError;     /* 53 */
  ClassReservedCallBack reserved54;                   /* 54 */
  ClassReservedCallBack reserved55;                   /* 55 */
} ClassCallBackInterface;

/* Four answers come first and six notifications follow. Slots 0 to 3 line up with 4 to 7, so the
   notification for an operation is its answer's slot plus 4: updating has its answer in slot 2 and
   its notification in slot 6. */
typedef struct CoursewareCallBackInterface {
  ClassRspCallBack onBeginCoursewareRsp;              /* 0 */
  ClassRspCallBack onEndCoursewareRsp;                /* 1 */
  ClassRspCallBack onUpdateCoursewareRsp;             /* 2 */
  ClassRspCallBack onAddCoursewareRsp;                /* 3 */
  ClassNtfCallBack onBeginCoursewareNtf;              /* 4 */
  ClassNtfCallBack onEndCoursewareNtf;                /* 5 */
  ClassNtfCallBack onUpdateCoursewareNtf;             /* 6 */
  ClassNtfCallBack onAddCoursewareNtf;                /* 7 */
  /* The last two slots have no answer counterpart: they report one step and the completion of a
     transfer, according to their names, and share the plain notification type. */
  ClassNtfCallBack onAddCoursewareTransOneNtf;        /* 8 */
  ClassNtfCallBack onAddCoursewareTransFinishNtf;     /* 9 */
} CoursewareCallBackInterface;

/* Six answers in slots 0 to 5 are followed by four notifications. The pairs do not keep a constant
   distance: beginning pairs 0 with 6, but submitting an answer pairs 3 with 9 only because status
   and point answers have no notification between them. */
typedef struct QuestionCallBackInterface {
  ClassRspCallBack onBeginQuestionRsp;                /* 0 */
  ClassRspCallBack onCollectQuestionRsp;              /* 1 */
  ClassRspCallBack onEndQuestionRsp;                  /* 2 */
  ClassRspCallBack onSubmitAnswerRsp;                 /* 3 */
  ClassRspCallBack onQuestionStatusRsp;               /* 4 */
  ClassRspCallBack onAnswerPointRsp;                  /* 5 */
  ClassNtfCallBack onBeginQuestionNtf;                /* 6 */
  ClassNtfCallBack onCollectQuestionNtf;              /* 7 */
  ClassNtfCallBack onEndQuestionNtf;                  /* 8 */
  /* The only member in these structures that receives a uuid, as a string before the json. The
     string is lent like the json, so storing it needs a copy. */
  ClassUuidNtfCallBack onSubmitAnswerNtf;             /* 9 */
} QuestionCallBackInterface;

/* Two answers and then the matching two notifications, so beginning uses slots 0 and 2 and ending
   uses 1 and 3. */
typedef struct TimerCallBackInterface {
  ClassRspCallBack onBeginTimerRsp;                   /* 0 */
  ClassRspCallBack onEndTimerRsp;                     /* 1 */
  ClassNtfCallBack onBeginTimerNtf;                   /* 2 */
  ClassNtfCallBack onEndTimerNtf;                     /* 3 */
} TimerCallBackInterface;

#ifdef __cplusplus
/* The two languages spell the compile-time assertion differently. This form needs C++11 and the
   other C11, and both end the build with the given text when the condition is false. */
#define QUVSDK_LAYOUT_CHECK(cond, text) static_assert(cond, text)
#else
#define QUVSDK_LAYOUT_CHECK(cond, text) _Static_assert(cond, text)
#endif
/* A setter receives only an address, with no size or version, so application and library must
   agree on the size beforehand. These checks also rely on function pointers being as large as
   void*. A size check finds an added or lost member, but not two members that changed places. */
QUVSDK_LAYOUT_CHECK(sizeof(GeneralCallBackInterface) == 16 * sizeof(void*), "general: 16 slots");
QUVSDK_LAYOUT_CHECK(sizeof(MessageCallBackInterface) == 48 * sizeof(void*), "message: 48 slots");
QUVSDK_LAYOUT_CHECK(sizeof(VoIPCallBackInterface) == 29 * sizeof(void*), "VoIP: 29 slots");
QUVSDK_LAYOUT_CHECK(sizeof(MeetingCallBackInterface) == 24 * sizeof(void*), "meeting: 24 slots");
QUVSDK_LAYOUT_CHECK(sizeof(ConfCallBackInterface) == 60 * sizeof(void*), "conference: 60 slots");
QUVSDK_LAYOUT_CHECK(sizeof(ChatRoomCallBackInterface) == 12 * sizeof(void*), "chatroom: 12 slots");
QUVSDK_LAYOUT_CHECK(sizeof(CommonCallBackInterface) == 3 * sizeof(void*), "common: 3 slots");
QUVSDK_LAYOUT_CHECK(sizeof(ClassCallBackInterface) == 56 * sizeof(void*), "class: 56 slots");
/* The offset checks pin single members, which the size check cannot do. With pointers of 8 bytes
   this one must start at byte 32. A member added before it and another removed after it would
   leave the size right but fail here. */
QUVSDK_LAYOUT_CHECK(offsetof(ClassCallBackInterface, onLeaveClassRsp) == 4 * sizeof(void*), "class slot 4");
QUVSDK_LAYOUT_CHECK(offsetof(ClassCallBackInterface, onEnterClassNtf) == 11 * sizeof(void*), "class slot 11");
QUVSDK_LAYOUT_CHECK(offsetof(ClassCallBackInterface, onDeleteClassNtf) == 19 * sizeof(void*), "class slot 19");
/* Holds the named-event slot that receives answers without a member of their own. If it moved,
   those answers would be delivered to a function with different arguments. */
QUVSDK_LAYOUT_CHECK(offsetof(ClassCallBackInterface, onNamedEventRsp) == 51 * sizeof(void*), "class slot 51");
QUVSDK_LAYOUT_CHECK(offsetof(ClassCallBackInterface, onConnectionError) == 53 * sizeof(void*), "class slot 53");
QUVSDK_LAYOUT_CHECK(sizeof(CoursewareCallBackInterface) == 10 * sizeof(void*), "courseware: 10 slots");
QUVSDK_LAYOUT_CHECK(sizeof(QuestionCallBackInterface) == 10 * sizeof(void*), "question: 10 slots");
QUVSDK_LAYOUT_CHECK(offsetof(QuestionCallBackInterface, onAnswerPointRsp) == 5 * sizeof(void*), "question slot 5");
QUVSDK_LAYOUT_CHECK(sizeof(TimerCallBackInterface) == 4 * sizeof(void*), "timer: 4 slots");
/* A plain number instead of a multiple of the pointer size, since the record holds two 32-bit
   values and one 64-bit value and no pointers. */
QUVSDK_LAYOUT_CHECK(sizeof(_QuvConnectState) == 16, "connection state record");
#undef QUVSDK_LAYOUT_CHECK

/* Registration. Each setter copies the structure it is given; a null
 * pointer changes nothing, a second call replaces the members. They may be
 * called before or after QUVSDK_Initialize. */
QUVSDK_EXPORT int SetGeneralCallBackFuction(const GeneralCallBackInterface* generalInterface);
/* The copy replaces the whole structure, so registering a second time with only one member set
   clears the others. A structure should start zeroed, because a member left uninitialised holds a
   random non-null address that counts as registered. */
QUVSDK_EXPORT int SetMessageCallBackFunction(const MessageCallBackInterface* messageInterface);
QUVSDK_EXPORT int SetVoIPCallBackFuction(const VoIPCallBackInterface* voipInterface);
QUVSDK_EXPORT int SetMeetingCallBackFuction(const MeetingCallBackInterface* meetingInterface);
/* Returns nothing, as do the class, courseware, question and timer setters, so a caller has no
   result to test. The other setters return an int. */
QUVSDK_EXPORT void SetConfCallBackFuction(const ConfCallBackInterface* confInterface);
QUVSDK_EXPORT int SetChatRoomCallBackFuction(const ChatRoomCallBackInterface* chatRoomInterface);
QUVSDK_EXPORT int SetCommonCallBackFunction(const CommonCallBackInterface* commonInterface);
QUVSDK_EXPORT void SetClassCallBackFunction(const ClassCallBackInterface* classInterface);
/* The exported names vary between "Fuction" and "Function" and between "CallBack" and "Callback".
   They are the symbols that applications link against, so correcting a spelling would leave
   existing programs with an unresolved symbol. */
QUVSDK_EXPORT void SetCoursewareCallbackFunction(const CoursewareCallBackInterface* coursewareInterface);
QUVSDK_EXPORT void SetQuestionCallBackFunction(const QuestionCallBackInterface* questionInterface);
QUVSDK_EXPORT void SetTimerCallbackFunction(const TimerCallBackInterface* timerInterface);

#ifdef __cplusplus
}  /* extern "C" */

#include <functional>
#include <string>
#include <vector>

/* The video adapter's callback for the RTMP addresses of members' streams:
 * (addresses, user id, error code). Passed by value across the library
 * boundary, so the caller and the SDK must share one C++ library. */
using AdaptAgoraCallback = std::function<void(std::vector<std::string> rtmpUrls, int64_t userId, int32_t errorCode)>;
/* Declared after the extern "C" block has closed, so the symbol has a mangled C++ name; C code
   cannot call it, and a lookup by the plain name finds nothing. The callback receives its vector
   by value and may keep or move it, unlike the borrowed arrays of the C callbacks. */
QUVSDK_EXPORT void SetAdaptAgoraCallback(AdaptAgoraCallback callback);
#endif

#endif /* QUVSDK_CALLBACKS_H */
