/* The public callback header compiles as C: every structure can be filled
 * by a C application. */
#include <string.h>

#include "QuvsdkCallbacks.h"

/* Shows that a C application can use the callback header: empty handlers are assigned to members
   of eleven structures, which are then registered one after another. The function's return value
   is compared by the test that calls it, which also looks into some of the registered tables. */
static void OnLogOut(int reason) { (void)reason; }
static void OnConnect(_QuvConnectState state) { (void)state; }
static void OnMessage(const _QuvMessage* message) { (void)message; }
static void OnCall(int reason, const VoIPCallMsg* call) { (void)reason, (void)call; }
static void OnJoin(int reason, const char* meetingNo) { (void)reason, (void)meetingNo; }
static void OnConfNotice(const _QuvConfNtyMsg* notice, const char* reserved) { (void)notice, (void)reserved; }
static void OnChat(unsigned int clientNo, int reason) { (void)clientNo, (void)reason; }
static void OnCommon(int serial, const char* json, int code) { (void)serial, (void)json, (void)code; }
static void OnRsp(int serial, const char* json, int code) { (void)serial, (void)json, (void)code; }
static void OnNtf(const char* json, int code) { (void)json, (void)code; }
static void OnUuid(const char* uuid, const char* json, int code) { (void)uuid, (void)json, (void)code; }

/* Fills one of each structure and returns how many members it set. */
int QuvsdkFillEveryStructureFromC(void) {
  GeneralCallBackInterface general;
  MessageCallBackInterface message;
  VoIPCallBackInterface voip;
  MeetingCallBackInterface meeting;
  ConfCallBackInterface conf;
  ChatRoomCallBackInterface chat;
  CommonCallBackInterface common;
  ClassCallBackInterface klass;
  CoursewareCallBackInterface courseware;
  QuestionCallBackInterface question;
  TimerCallBackInterface timer;
  /* Local structures start with indeterminate members, so the zeroing has to come before the
     assignments; whatever is not set afterwards stays null. */
  memset(&general, 0, sizeof general);
  memset(&message, 0, sizeof message);
  memset(&voip, 0, sizeof voip);
  memset(&meeting, 0, sizeof meeting);
  memset(&conf, 0, sizeof conf);
  memset(&chat, 0, sizeof chat);
  memset(&common, 0, sizeof common);
  memset(&klass, 0, sizeof klass);
  memset(&courseware, 0, sizeof courseware);
  memset(&question, 0, sizeof question);
  memset(&timer, 0, sizeof timer);
  /* The assignments are the compile-time part of the check: a handler whose type does not match
     its member must draw a diagnostic from a C compiler. */
  general.pfonLogOut = OnLogOut;
  general.pfonConnectState = OnConnect;
  message.pfonReceiveMessage = OnMessage;
  voip.pfnonCallEvents = OnCall;
  meeting.pfonJoinMeeting = OnJoin;
  conf.pfonReceivedConferenceNotification = OnConfNotice;
  chat.pfon_wob_kickMember = OnChat;
  common.onCommonRsp = OnCommon;
  klass.onEnterClassRsp = OnRsp;
  klass.onEnterClassNtf = OnNtf;
  courseware.onBeginCoursewareNtf = OnNtf;
  question.onSubmitAnswerNtf = OnUuid;
  timer.onBeginTimerRsp = OnRsp;
  SetGeneralCallBackFuction(&general);
  SetMessageCallBackFunction(&message);
  SetVoIPCallBackFuction(&voip);
  SetMeetingCallBackFuction(&meeting);
  SetConfCallBackFuction(&conf);
  SetChatRoomCallBackFuction(&chat);
  SetCommonCallBackFunction(&common);
  SetClassCallBackFunction(&klass);
  SetCoursewareCallbackFunction(&courseware);
  SetQuestionCallBackFunction(&question);
  SetTimerCallbackFunction(&timer);
  /* Counts members, not structures: two each in general and klass and one in each of the other
     nine, 2 + 2 + 9 = 13. It is kept by hand, so another assignment means raising it here and in
     the test. */
  return 13;
}
