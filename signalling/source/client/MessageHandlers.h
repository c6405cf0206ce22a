// The message-type handlers' event procedures and the call steps shared by
// the call and meeting adapters and exports.
#pragma once

#include <cstdint>
#include <string>

#include "client/ClientQor.h"
#include "client/QuvsdkRecords.h"

namespace quvsdk {

// Event codes queued by the version sync and the message-type handlers.
constexpr uint32_t kEvtReceiveMessage = 312;         // receive-message queue
constexpr uint32_t kEvtReceiveOfflineMessage = 315;  // receive-message queue
constexpr uint32_t kEvtReceiveFile = 316;            // receive-message queue
constexpr uint32_t kEvtGroupNotice = 342;            // callback queue
constexpr uint32_t kEvtReceiveMcmMessage = 374;      // receive-message queue
constexpr uint32_t kEvtOfflineMessageComplete = 431;  // receive-message queue
constexpr uint32_t kEvtConferenceNotification = 522;  // callback queue
constexpr uint32_t kEvtFriendsNotice = 546;           // callback queue

// The procedures: each delivers its event's record to one member of the
// message or conference table, when that member is set.
void onReceiveMessageProc(CClientQor* client, CCallBackEvent& event);
void onReceiveOfflineMessageProc(CClientQor* client, CCallBackEvent& event);
void onReceiveFileMessageProc(CClientQor* client, CCallBackEvent& event);
void onReceiveGroupNoticeMessageProc(CClientQor* client, CCallBackEvent& event);
void onReceiveMcmMessageProc(CClientQor* client, CCallBackEvent& event);
void onOfflineMessageCompleteProc(CClientQor* client, CCallBackEvent& event);
void onReceivedConferenceNotificationProc(CClientQor* client, CCallBackEvent& event);
void onFriendsNoticeMessageProc(CClientQor* client, CCallBackEvent& event);

// Queues a conference invitation (type 50) for the conference structure;
// false when its member is unset. Its lines go under name: banners times
// the invitation line, then the note type when noteTypeLine is set.
bool DeliverConferenceInvitation(CClientQor* client, const MessageInfo& message, const char* name, int banners,
                                 bool noteTypeLine);

// Resets the local media defaults, records the meeting's conference number
// and releases that conference; the service core's result.
int ReleaseVideoConference(const char* meetingId);

// Fill the records from a call's user data: "key=value;" pairs. A value
// that does not fit its field is left out.
void ParseCallUserData(const char* userData, CallIncomingInfo* out);
void ParseMeetingUserData(const char* userData, MeetingIncomingInfo* out);

// A meeting password as the server receives it: zero-padded to whole
// 8-byte blocks, scrambled under the stored key, in Base64. False when no
// usable key is configured.
bool EncodeMeetingPassword(const char* password, std::string* encoded);

// The user data that joins a meeting with a password: "tel=<phone>;
// nickname=<name>;confpwd=<Base64 of the scrambled password>;". False when
// no usable scrambling key is configured.
bool BuildJoinMeetingUserData(const char* password, const std::string& phone, const std::string& name,
                              std::string* data);

// A heap copy of a meeting request record for an answer's callback: the
// integers, and each text shorter than 130 characters. No lists or owned
// texts. Free with std::free.
MeetingOpParam* CopyMeetingRecord(const MeetingOpParam* record);

}  // namespace quvsdk
