// The SDK's copies of the application's callback tables, the service core's
// handler record that QUVSDK_Initialize fills, and the table check.
//
// Each copy is published whole: a setter builds a new copy (the previous
// one's members, then the ones it takes) and swaps the pointer, so a reader
// sees the old table or the new one, never a mix. Superseded copies stay
// allocated for the life of the process, because a delivery thread may be
// reading one while a registration comes in. A pointer stays null until its
// setter has run.
#pragma once

#include <atomic>

#include "QorClient/QorCallbackTables.h"
#include "client/QuvsdkCallbacks.h"

namespace quvsdk {

extern std::atomic<const GeneralCallBackInterface*> g_GeneralCallBackInterface;
extern std::atomic<const MessageCallBackInterface*> g_MessageCallBackInterface;
extern std::atomic<const VoIPCallBackInterface*> g_VoipCallBackInterface;
extern std::atomic<const MeetingCallBackInterface*> g_MeetingCallBackInterface;
extern std::atomic<const ConfCallBackInterface*> g_ConfCallBackInterface;
extern std::atomic<const ChatRoomCallBackInterface*> g_ChatRoomCallBackInterface;
extern std::atomic<const CommonCallBackInterface*> g_CommonCallBackInterface;
extern std::atomic<const ClassCallBackInterface*> g_ClassCallBackInterface;
extern std::atomic<const CoursewareCallBackInterface*> g_CoursewareCallBackInterface;
extern std::atomic<const QuestionCallBackInterface*> g_QuestionCallBackInterface;
extern std::atomic<const TimerCallBackInterface*> g_TimerCallBackInterface;

// The service core's handler record as the SDK fills it with its adapters;
// servicecoreInitialize copies it. The VoIP setter also writes slots 83 and
// 84 (share-window size and desktop-capture error).
extern vantor::QorGeneralCallbacks g_ServiceCoreCallBack;

// Groups of the table check.
enum CallBackGroup {
  kGroupGeneral = 0,
  kGroupMessage = 1,
  kGroupVoip = 2,
  kGroupMeeting = 3,
  kGroupConference = 4,
  kGroupChatroom = 5,
};

// True when the copy exists; otherwise logs the group's warning.
bool CheckCallBackInterface(const void* copy, int group);

// The callable last given to SetAdaptAgoraCallback (may be empty).
AdaptAgoraCallback GetAdaptAgoraCallback();

}  // namespace quvsdk
