/*
 * Multimedia and interphone meetings: create, dismiss, invite, list and
 * manage them and their members, join, leave and accept them. Requests
 * store a fresh serial through serialOut (when given) before they are sent;
 * their answers arrive with that serial on the meeting callback structure.
 *
 * The "Before" setters are one-shot options: they hold for the next request
 * that consumes them, which resets them whatever its result. They are plain
 * values: set them and send the request from one thread, in that order.
 *
 * A meeting password travels scrambled under the configured meeting key;
 * without a key a request with a password returns -1 and sends nothing. A
 * password of more than 184 characters gives 170001. Meeting numbers are
 * sent as their first 30 characters.
 */
#ifndef QUVSDK_MEETING_EXPORTS_H
#define QUVSDK_MEETING_EXPORTS_H

#include <stdbool.h>

#include "QuvsdkCallbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

QUVSDK_EXPORT int SetMultiMediaMeetingBeforeCreate(int callbackMode, const char* serverUserData, const char* domain);
QUVSDK_EXPORT int SetMultiMediaMeetingPrivateBeforeCreate(bool isPrivate);
QUVSDK_EXPORT int setMultimediaMeetingBeforeInviteJoin(const char* serverUserData);
QUVSDK_EXPORT int setMultimediaMeetingRtpprofiletypeBeforeInviteJoin(int rtpProfileType);
QUVSDK_EXPORT int SetInterphoneMeetingAutoDeleteBeforeCreate(bool autoDelete);

/* 170486 while a call is in progress. */
QUVSDK_EXPORT int CreateMultimediaMeeting(int* serialOut, int meetingType, const char* meetingName,
                                          const char* password, const char* keywords, int voiceMode, int square,
                                          bool contextFlag, bool autoClose, bool autoDelete);
/* Leaves the meeting afterwards; returns the dismissal's result. */
QUVSDK_EXPORT int DismissMultiMediaMeeting(int* serialOut, int meetingType, const char* meetingId);
QUVSDK_EXPORT int InviteJoinMultiMediaMeeting(int* serialOut, const char* meetingId, const char** members, int count,
                                              bool phoneMembers, bool isSpeak, bool isListen, const char* disNumber,
                                              const char* userData);
QUVSDK_EXPORT int DeleteMemberMultiMediaMeeting(int* serialOut, int meetingType, const char* meetingId,
                                                const char* member, bool isVoIP);
QUVSDK_EXPORT int QueryMeetingMembers(int* serialOut, int meetingType, const char* meetingId);
QUVSDK_EXPORT int QueryMultiMediaMeetings(int* serialOut, int meetingType, const char* keywords);
QUVSDK_EXPORT int QueryMultiMediaMeetingsPaging(int* serialOut, int meetingType, const char* keywords, int page,
                                                int pageSize, bool isAsc);
QUVSDK_EXPORT int CreateInterphoneMeeting(int* serialOut, const char** members, int count);
QUVSDK_EXPORT int CreateInterphoneMeetingBackground(int* serialOut, const char** members, int count, int voiceMode);
QUVSDK_EXPORT int ControlInterphoneMic(int* serialOut, bool isControl, const char* meetingId);
QUVSDK_EXPORT int SetMeetingMemberState(int* serialOut, int meetingType, const char* meetingId, int authority,
                                        const char* member, bool isVoIP, const char* state, const char* userData);
QUVSDK_EXPORT int SetMeetingSpeakListen(int* serialOut, int meetingType, const char* meetingId, const char* member,
                                        bool isVoIP, int option);
QUVSDK_EXPORT int PublishShareData(int* serialOut, int meetingType, const char* meetingId);
QUVSDK_EXPORT int UnpublishShareData(int* serialOut, int meetingType, const char* meetingId);
QUVSDK_EXPORT int PublishVideo(int* serialOut, const char* meetingId);
QUVSDK_EXPORT int UnpublishVideo(int* serialOut, const char* meetingId);

/* 170486 while a call is in progress, 170002 for a null meeting id, 170097
 * for an empty one; the outcome arrives on pfonJoinMeeting. */
QUVSDK_EXPORT int JoinMeeting(int meetingType, const char* meetingId, const char* password);
/* -1 without a current call. */
QUVSDK_EXPORT int ExitMeeting(const char* meetingId);
/* -1 for a null record or one without a call id. */
QUVSDK_EXPORT int AcceptMeeting(const MeetingIncomingInfo* meeting);

#ifdef __cplusplus
}
#endif

#endif
