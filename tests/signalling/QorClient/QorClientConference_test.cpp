// The flat conference, whiteboard, public-group, recording and live-stream
// functions: their refusal without a core, what reaches the conference
// service, their result lines, and a conference request on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "QorClient/QorClient.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "call/QuvCallStateMachine.h"
#include "serviceConference/Quvprotobuf/ConferenceMessage.pb.h"
#include "serviceConference/serviceConference.h"
#include "qortest_trace_lines.h"
#include "servicecore/ServiceCore.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::SignalServer;

void Capture(const char* line) { qortest::TraceLines::Capture(line); }

using Line = qortest::TraceLine;
std::vector<Line> TakeLines() { return qortest::TakeOwnTraceLines(); }

// Every function of these families, called with the given serial pointer.
struct Call {
  const char* name;
  std::function<int(uint32_t*)> call;
};
std::vector<Call> AllFunctions() {
  int h = 0;
  void* view = &h;
  return {
      {"createConference",
       [](uint32_t* n) {
         return createConference(n, "op", "pw", "name", 1, 9, 1, "ad", 1, "mod", "st", "m", 60, 1, 0, 5, 5, 2, 0,
                                 "topic", 1, "room", 1, 1, "v", 0);
       }},
      {"deleteConference", [](uint32_t* n) { return deleteConference(n, "c", "ad"); }},
      {"updateConference",
       [](uint32_t* n) {
         return updateConference(n, "c", "op", "pw", "name", 1, 9, 1, "ad", 1, "mod", "st", "m", 60, 1, 5, 5, 2, 0,
                                 "topic", 1, 1);
       }},
      {"updateHistoryConference", [](uint32_t* n) { return updateHistoryConference(n, "c", "t", "ad"); }},
      {"getConferenceInfo", [](uint32_t* n) { return getConferenceInfo(n, "c"); }},
      {"getConferenceInfoList",
       [](uint32_t* n) { return getConferenceInfoList(n, "b", "e", "m", 1, 1, 1, 1, 10, 0, 0, 2, "k", "r"); }},
      {"getHistoryConferenceInfoList",
       [](uint32_t* n) { return getHistoryConferenceInfoList(n, "c", "b", "e", 1, 1, 1, 10, 0, 0, 2, "k", "r"); }},
      {"lockConference", [](uint32_t* n) { return lockConference(n, "c", 1); }},
      {"memberJoinConference",
       [](uint32_t* n) {
         return memberJoinConference(n, "c", "pw", "user", "inv", 2, "ad", 1, 1, "p", 1, "ua", "d", "m");
       }},
      {"memberQuitConference", [](uint32_t* n) { return memberQuitConference(n, "c", "ad"); }},
      {"updateConferenceMember", [](uint32_t* n) { return updateConferenceMember(n, "c", "m", "u", 1, "ad"); }},
      {"getConferenceMemberInfo", [](uint32_t* n) { return getConferenceMemberInfo(n, "c", "m", 1); }},
      {"getConferenceMemberInfoList", [](uint32_t* n) { return getConferenceMemberInfoList(n, "c", 1, 10); }},
      {"conferenceInviteMember", [](uint32_t* n) { return conferenceInviteMember(n, "c", 1, "m", "ad"); }},
      {"conferenceMemberAcceptInvitation", [](uint32_t* n) { return conferenceMemberAcceptInvitation(n, "c", "x"); }},
      {"conferenceMemberRejectInvitation",
       [](uint32_t* n) { return conferenceMemberRejectInvitation(n, "c", "i", "x"); }},
      {"conferenceKickoutMember", [](uint32_t* n) { return conferenceKickoutMember(n, "c", "m", "ad"); }},
      {"setConferenceMemberRole", [](uint32_t* n) { return setConferenceMemberRole(n, "c", "m", 1, 2); }},
      {"getHistoryConferenceMemberInfoList",
       [](uint32_t* n) { return getHistoryConferenceMemberInfoList(n, "c", "m", 1, 1, 10, 0); }},
      {"conferenceSendCmd", [](uint32_t* n) { return conferenceSendCmd(n, "c", 1, "m", "ad"); }},
      {"conferenceGetAppSetting", [](uint32_t* n) { return conferenceGetAppSetting(n); }},
      {"conferenceMediaControl", [](uint32_t* n) { return conferenceMediaControl(n, "c", 0, 1, "m", 1, "ad"); }},
      {"setConferenceAutoMediaControl", [](uint32_t*) { return setConferenceAutoMediaControl(true); }},
      {"conferenceRecord", [](uint32_t* n) { return conferenceRecord(n, "c", 1, "m"); }},
      {"getConferenceRecordList", [](uint32_t* n) { return getConferenceRecordList(n, "c", 0, 1, 10); }},
      {"conferenceAudioPlay", [](uint32_t* n) { return conferenceAudioPlay(n, "c", "u", 1, 0); }},
      {"conferenceStartPublishVideo", [](uint32_t* n) { return conferenceStartPublishVideo(n, "c"); }},
      {"conferenceStopPublishVideo", [](uint32_t* n) { return conferenceStopPublishVideo(n, "c"); }},
      {"conferenceMuteLocalVideo", [](uint32_t* n) { return conferenceMuteLocalVideo(n, "c", 1); }},
      {"conferenceMuteLocalAudio", [](uint32_t* n) { return conferenceMuteLocalAudio(n, "c", 1); }},
      {"conferenceStartLive", [](uint32_t* n) { return conferenceStartLive(n, "a", "u", "c", 1, 0); }},
      {"conferenceStopLive", [](uint32_t* n) { return conferenceStopLive(n, "a", "u", "c"); }},
      {"conferenceGetPlayUrl", [](uint32_t* n) { return conferenceGetPlayUrl(n, "a", "u", "c"); }},
      {"conferenceSwitchMember", [](uint32_t* n) { return conferenceSwitchMember(n, "a", "u", "c", "m"); }},
      {"agoraStartLive", [](uint32_t* n) { return agoraStartLive(n, "app", "ch"); }},
      {"agoraStopLive", [](uint32_t* n) { return agoraStopLive(n, "app", "ch"); }},
      {"conferenceStartScreenSharing", [](uint32_t* n) { return conferenceStartScreenSharing(n, "c"); }},
      {"conferenceStopScreenSharing", [](uint32_t* n) { return conferenceStopScreenSharing(n, "c"); }},
      {"conferenceStartPublishVoice", [](uint32_t* n) { return conferenceStartPublishVoice(n, "c", 1); }},
      {"conferenceStopPublishVoice", [](uint32_t* n) { return conferenceStopPublishVoice(n, "c", 1); }},
      {"conferenceRequestMemberVideo",
       [view](uint32_t*) { return conferenceRequestMemberVideo("c", "pw", "m", 1, view, 640, 480); }},
      {"conferenceCancelMemberVideo", [](uint32_t*) { return conferenceCancelMemberVideo("c", "pw", "m", 1); }},
      {"conferenceResetMemberView", [view](uint32_t*) { return conferenceResetMemberView("c", "m", 1, view, 1, 1); }},
      {"conferenceStartMemberRtpDump", [](uint32_t*) { return conferenceStartMemberRtpDump("c", "m", 1, "f"); }},
      {"conferenceStopMemberRtpDump", [](uint32_t*) { return conferenceStopMemberRtpDump("c", "m", 1); }},
      {"conferenceResetVideoView", [view](uint32_t*) { return conferenceResetVideoView("c", view, view); }},
      {"conferenceSendDTMF", [](uint32_t*) { return conferenceSendDTMF("c", '5'); }},
      {"getConferenceRoomList", [](uint32_t* n) { return getConferenceRoomList(n, 1, "m", "r"); }},
      {"createConferenceRoom",
       [](uint32_t* n) { return createConferenceRoom(n, 1, "n", "d", 9, 60, 1, 0, "t", "ad"); }},
      {"updateConferenceRoom",
       [](uint32_t* n) { return updateConferenceRoom(n, "r", 1, "n", "d", 9, 60, 1, 0, "t", "ad"); }},
      {"getConferenceAbstractList", [](uint32_t* n) { return getConferenceAbstractList(n, "c", 0, 1, 10); }},
      {"updateConferenceAbstract", [](uint32_t* n) { return updateConferenceAbstract(n, "c", 0, "i", "d", 1); }},
      {"deleteConferenceAbstract", [](uint32_t* n) { return deleteConferenceAbstract(n, "c", 0, "[1]"); }},
      {"getConferenceSummaryList", [](uint32_t* n) { return getConferenceSummaryList(n, "c", 1, 10); }},
      {"setConferenceParticipantCallbackTimeInterVal",
       [](uint32_t*) { return setConferenceParticipantCallbackTimeInterVal(500); }},
      {"setConferenceCallType", [](uint32_t*) { return setConferenceCallType(6); }},
      {"setClientRole", [](uint32_t*) { return setClientRole(1, "key", 0); }},
      {"enableVideoFrameCallBack", [](uint32_t*) { return enableVideoFrameCallBack(true); }},
      // Whiteboard.
      {"startWhiteboardSharing", [](uint32_t* n) { return startWhiteboardSharing(n, "c", "w"); }},
      {"stopWhiteboardSharing", [](uint32_t* n) { return stopWhiteboardSharing(n, "c", "w"); }},
      {"setWhiteboardDataPath", [](uint32_t*) { return setWhiteboardDataPath("/tmp"); }},
      {"conferenceOpenWhiteboard", [](uint32_t* n) { return conferenceOpenWhiteboard(n, "c"); }},
      {"conferenceCloseWhiteboard", [](uint32_t* n) { return conferenceCloseWhiteboard(n, "c"); }},
      {"autoShareWhiteboardDoc", [](uint32_t* n) { return autoShareWhiteboardDoc(n, "f", 1, "u", "o"); }},
      {"setWhiteboardDocBackgroundColor", [](uint32_t*) { return setWhiteboardDocBackgroundColor(1, 2, 3, 4); }},
      {"switchWhiteboardOrDoc", [](uint32_t* n) { return switchWhiteboardOrDoc(n, 1); }},
      {"clearWhiteboardCurrentPage", [](uint32_t* n) { return clearWhiteboardCurrentPage(n, "u"); }},
      {"gotoWhiteboardPage", [](uint32_t* n) { return gotoWhiteboardPage(n, 2); }},
      {"gotoWhiteboardNextPage", [](uint32_t* n) { return gotoWhiteboardNextPage(n); }},
      {"gotoWhiteboardPrevPage", [](uint32_t* n) { return gotoWhiteboardPrevPage(n); }},
      {"drawUndoWhiteboard", [](uint32_t* n) { return drawUndoWhiteboard(n, 1); }},
      {"drawRedoWhiteboard", [](uint32_t* n) { return drawRedoWhiteboard(n); }},
      {"setWhiteboardLineShape", [](uint32_t*) { return setWhiteboardLineShape(1); }},
      {"setWhiteboardLineColor", [](uint32_t*) { return setWhiteboardLineColor(1, 2, 3, 4); }},
      {"setWhiteboardLineWidth", [](uint32_t*) { return setWhiteboardLineWidth(3); }},
      {"getWhiteboardEraser", [](uint32_t*) { return getWhiteboardEraser(); }},
      {"getWhiteboardPen", [](uint32_t*) { return getWhiteboardPen(1); }},
      {"setWhiteboardZoomState", [](uint32_t*) { return setWhiteboardZoomState(1); }},
      {"scaleWhiteboard", [](uint32_t*) { return scaleWhiteboard(1, 1.5f, 2, 3); }},
      {"bindWhiteboardWindows", [](uint32_t*) { return bindWhiteboardWindows(nullptr, 1, 2, 3, 4); }},
      {"handleWhiteboardWindowsProc", [](uint32_t*) { return handleWhiteboardWindowsProc(nullptr, 1, 2, 3); }},
      // Public groups, recording, live stream.
      {"getPublicGroups", [](uint32_t* n) { return getPublicGroups(n, "0", 10); }},
      {"startRecordiOS", [](uint32_t*) { return startRecordiOS(); }},
      {"stopRecordiOS", [](uint32_t*) { return stopRecordiOS(); }},
      {"resetAudioDevice", [](uint32_t*) { return resetAudioDevice(); }},
      {"enableH264HardEncode", [](uint32_t*) { return enableH264HardEncode(true, false); }},
      {"selectLiveStreamShareWindow", [view](uint32_t*) { return selectLiveStreamShareWindow(view, 1, 2); }},
      {"setLiveStreamVideoSource", [view](uint32_t*) { return setLiveStreamVideoSource(view, 1); }},
      {"setLiveStreamBeauty", [view](uint32_t*) { return setLiveStreamBeauty(view, 1); }},
  };
}

class FlatConferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vantor::SetUnInitializeWaitForTest(0);
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&Capture);
    TakeLines();
  }
  void TearDown() override {
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    SetTraceLogCallback(nullptr);
    CloseTraceLog();
  }
  void StartCore() {
    table_ = vantor::QorGeneralCallbacks{};
    table_.logLine = &Capture;
    ASSERT_EQ(0, servicecoreInitialize(&table_));
    OpenTraceLog();
    TakeLines();
  }
  // The conference service's line of one operation.
  static std::string ServiceLine(const std::vector<Line>& lines, const std::string& operation) {
    for (const Line& line : lines) {
      if (line.message.rfind("Conference " + operation + " ", 0) == 0) return line.message;
    }
    return "";
  }
  vantor::QorGeneralCallbacks table_{};
};

TEST_F(FlatConferenceTest, EveryFunctionRefusesWithoutCore) {
  for (const Call& c : AllFunctions()) {
    uint32_t n = 77;
    EXPECT_EQ(171003, c.call(&n)) << c.name;
    EXPECT_EQ(77u, n) << c.name;
    const auto lines = TakeLines();
    ASSERT_EQ(1u, lines.size()) << c.name;
    EXPECT_EQ("ERR", lines[0].level) << c.name;
    EXPECT_EQ("ret=171003", lines[0].message) << c.name;
  }
  EXPECT_FALSE(getRecordingStatus());
  const auto lines = TakeLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("ret=171003", lines[0].message);
  openConsole();
  closeConsole();
  closeConsole();
  openConsole();
  EXPECT_TRUE(TakeLines().empty());
}

TEST_F(FlatConferenceTest, ArgumentsReachTheConferenceServiceWithTheInsertedConstants) {
  StartCore();
  struct Row {
    const char* name;
    std::function<int()> call;
    const char* operation;
    std::string serviceLine;  // after "Conference <operation> "
    std::string level;
    std::string resultLine;  // empty: none expected
  };
  uint32_t n = 5;
  const Row rows[] = {
      {"createConference inserts autoRecord -1",
       [&] {
         return createConference(&n, "op", "pw", "name", 1, 9, 1, "ad", 1, "mod", "st", "m", 60, 1, 0, 5, 5, 2, 0,
                                 "topic", 1, "room", 1, 1, "v", 0);
       },
       "",
       "tcpMsgIdOut=5,confName=name,confType=1,maxMember=9,voiceMode=1,appData=ad,autoClose=1,"
       "moderator=mod,startTime=st,members=m,duration=60,sendInvitation=1,sendReserveNote=0,remindBeforeStart=5,"
       "remindBeforeEnd=5,mediaType=2,autoRecord=-1,reserveEnable=0,confTopic=topic,joinState=1,confRoomId=room,"
       "allowCallOut=1,chatInConf=1,version=v,contentType=0",
       "INFO", ""},
      {"getConferenceInfo null appData", [&] { return getConferenceInfo(&n, "c1"); }, "",
       "tcpMsgIdOut=5,confId=c1,appData=NULL", "INFO", "ret=0,clientno=5,confId=c1\n"},
      {"getConferenceInfo refused for an empty id", [&] { return getConferenceInfo(&n, ""); },
       "", "tcpMsgIdOut=5,confId=,appData=NULL", "ERR", "ret=171550,clientno=5,confId=\n"},
      {"lockConference", [&] { return lockConference(&n, nullptr, 1); }, "",
       "tcpMsgIdOut=5,confId=NULL,action=1,appData=NULL", "ERR", "ret=171550,clientno=5,confId=NULL,action=1\n"},
      {"getHistoryConferenceInfoList appData before confRoomId",
       [&] { return getHistoryConferenceInfoList(&n, "c", "b", "e", 1, 2, 1, 10, 0, 0, 2, "k", "r"); },
       "",
       "tcpMsgIdOut=5,confId=c,startTimeBegin=b,startTimeEnd=e,confType=1,searchByMember=2,pageNo=1,pageSize=10,"
       "reserveEnable=0,stateInProcess=0,mediaType=2,keyword=k,appData=NULL,confRoomId=r",
       "INFO", "ret=0,clientno=5,confId=c,createTimeBegin=b,createTimeEnd=e,confType=1,searchType=2,pageNo=1,pageSize=10\n"},
      {"memberJoinConference inviter before userName",
       [&] { return memberJoinConference(&n, "c", "pw", "user", "inv", 2, "ad", 1, 3, "p", 1, "ua", "d", "m"); },
       "",
       "[VideoLive] tcpMsgIdOut=5,confId=c,inviter=inv,inviterIdType=2,userName=user,appData=ad,mediaType=1,"
       "roleId=3,phoneNumber=p,joinState=1,terminalUA=ua",
       "INFO",
       "ret=0,clientno=5,confId=c,userName=user,inviter=inv,inviterIdType=2,appData=ad,mediaType=1,roleId=3,"
       "phoneNumber=p,joinState=1,terminalUA=ua\n"},
      {"conferenceInviteMember empty displayNumber",
       [&] { return conferenceInviteMember(&n, "c", 1, "m", "ad"); }, "",
       "tcpMsgIdOut=5,confId=c,callImmediately=1,inviteMembers=m,displayNumber=,appData=ad", "ERR",
       "ret=171559,clientno=5,confId=c,callImmediately=1,inviteMembers=m,appData=ad\n"},
      {"getConferenceMemberInfoList null appData", [&] { return getConferenceMemberInfoList(&n, "c", 1, 10); },
       "", "tcpMsgIdOut=5,confId=c,pageNo=1,pageSize=10,appData=NULL", "INFO",
       "ret=0,clientno=5,confId=c,pageNo=1,pageSize=10\n"},
      {"setConferenceMemberRole null appData", [&] { return setConferenceMemberRole(&n, nullptr, "m", 1, 2); },
       "", "tcpMsgIdOut=5,confId=NULL,memberId=m,memberIdType=1,roleId=2,appData=", "ERR",
       "ret=171550,clientno=5,confId=NULL,memberId=m,memberIdType=1,roleId=2\n"},
      {"publish video, not joined", [&] { return conferenceStartPublishVideo(&n, "c"); }, "",
       "[VideoLive] <c> tcpMsgIdOut=5,confId=c", "INFO", "[VideoLive] ret=0,clientno=5,confId=c\n"},
      {"reject writes no result line", [&] { return conferenceMemberRejectInvitation(&n, "c", "i", "x"); },
       "", "tcpMsgIdOut=5,confId=c,invitationId=i,cause=x", "", ""},
  };
  for (const Row& row : rows) {
    row.call();
    const auto lines = TakeLines();
    if (row.operation[0] == '\0') {
      // The built requests write their own line of the arguments.
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&](const Line& l) { return l.message == row.serviceLine; }))
          << row.name;
    } else {
      EXPECT_EQ("Conference " + std::string(row.operation) + " clientno=5," + row.serviceLine,
                ServiceLine(lines, row.operation))
          << row.name;
    }
    if (row.resultLine.empty()) continue;
    ASSERT_FALSE(lines.empty()) << row.name;
    EXPECT_EQ(row.resultLine, lines.back().message) << row.name;
    EXPECT_EQ(row.level, lines.back().level) << row.name;
  }
  // The reject function writes no result line of its own.
  conferenceMemberRejectInvitation(&n, "c", "i", "x");
  for (const Line& line : TakeLines()) EXPECT_NE(0u, line.message.rfind("ret=", 0)) << line.message;

  // Fixed levels and a missing serial.
  EXPECT_NE(0, agoraStartLive(nullptr, "app", "ch"));
  auto lines = TakeLines();
  EXPECT_EQ("clientno=4294967295,agoraAppId=app,channelName=ch\n", lines.front().message);
  EXPECT_EQ("INFO", lines.back().level);
  EXPECT_NE(0, conferenceRequestMemberVideo("c", "pw", "m", 1, nullptr, 2, 3));
  lines = TakeLines();
  EXPECT_EQ("INFO", lines.back().level);
  EXPECT_EQ(0, enableVideoFrameCallBack(true));
  EXPECT_TRUE(vantor::FlatLayerCore()->callStateMachine()->videoFrameCallBackEnabled());
  lines = TakeLines();
  EXPECT_EQ("bEnable:1", lines.back().message);
  EXPECT_EQ(0, setConferenceAutoMediaControl(true));
  EXPECT_TRUE(vantor::FlatLayerCore()->conference()->autoMediaControl());
  EXPECT_EQ(-1, setConferenceCallType(5));
  EXPECT_EQ(0, setConferenceCallType(7));
  EXPECT_EQ(7, vantor::FlatLayerCore()->conference()->conferenceCallType());
  TakeLines();
  int h = 0;
  EXPECT_NE(0, conferenceResetVideoView("c", &h, nullptr));
  lines = TakeLines();
  const std::string low = std::to_string(static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&h))));
  EXPECT_EQ("ret=171552,confId=c,view=" + low + ",localView=0\n", lines.back().message);
}

TEST_F(FlatConferenceTest, SecretsNeverReachALine) {
  StartCore();
  const std::string pw = "MARK-pw-7c1", owner = "MARK-owner-7c1", conf = "MARK-conf-7c1", key = "MARK-key-7c1";
  uint32_t n = 0;
  createConference(&n, owner.c_str(), pw.c_str(), "name", 1, 9, 1, "ad", 1, "mod", "st", "m", 60, 1, 0, 5, 5, 2, 0,
                   "topic", 1, "room", 1, 1, "v", 0);
  updateConference(&n, "c", owner.c_str(), pw.c_str(), "name", 1, 9, 1, "ad", 1, "mod", "st", "m", 60, 1, 5, 5, 2, 0,
                   "topic", 1, 1);
  memberJoinConference(&n, "c", pw.c_str(), "user", "inv", 2, "ad", 1, 1, "p", 1, "ua", "d", "m");
  conferenceRequestMemberVideo("c", conf.c_str(), "m", 1, nullptr, 1, 1);
  conferenceCancelMemberVideo("c", conf.c_str(), "m", 1);
  setClientRole(1, key.c_str(), 0);
  const auto lines = TakeLines();
  EXPECT_GT(lines.size(), 6u);
  for (const Line& line : lines) EXPECT_EQ(std::string::npos, line.message.find("MARK")) << line.message;
}

TEST_F(FlatConferenceTest, WhiteboardPublicGroupsAndLiveSettings) {
  StartCore();
  for (const Call& c : AllFunctions()) {
    const std::string name = c.name;
    const bool whiteboard = name.find("hiteboard") != std::string::npos;
    if (!whiteboard) continue;
    uint32_t n = 9;
    EXPECT_EQ(0, c.call(&n)) << name;
    EXPECT_EQ(0, c.call(nullptr)) << name;
    EXPECT_EQ(9u, n) << name;
  }
  TakeLines();
  EXPECT_EQ(0, setWhiteboardDataPath(nullptr));
  EXPECT_TRUE(TakeLines().empty());
  EXPECT_EQ(0, startWhiteboardSharing(nullptr, nullptr, nullptr));
  auto lines = TakeLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("ret=0,clientno=4294967295,confId=,wbInfo= \n", lines[0].message);

  uint32_t n = 42;
  EXPECT_EQ(171005, getPublicGroups(&n, nullptr, 10));
  EXPECT_EQ(42u, n);
  lines = TakeLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("ERR", lines.back().level);
  EXPECT_EQ("ret=171005,clientno=42,lastUpdateTime=,count=10\n", lines.back().message);

  for (const auto flags : {std::pair<bool, bool>{false, false}, {true, true}, {true, false}}) {
    EXPECT_EQ(-171005, enableH264HardEncode(flags.first, flags.second));
  }
  // The engine's answers: no microphone is plugged in here, and its audio
  // device module cannot be reset.
  EXPECT_EQ(-1, startRecordiOS());
  EXPECT_FALSE(getRecordingStatus());
  EXPECT_EQ(0, stopRecordiOS());
  EXPECT_EQ(-1, resetAudioDevice());
  // Only the machine's own lines; no flat result line for these four.
  for (const Line& line : TakeLines()) {
    if (line.message.rfind("ret=", 0) == 0) EXPECT_EQ("ret=0 \n", line.message);
  }
  EXPECT_FALSE(getRecordingStatus());

  int live = 0;
  auto* machine = vantor::FlatLayerCore()->callStateMachine();
  EXPECT_EQ(0, setLiveStreamBeauty(&live, 7));
  EXPECT_TRUE(machine->liveStreamBeauty(&live));
  EXPECT_EQ(0, setLiveStreamBeauty(&live, 0));
  EXPECT_FALSE(machine->liveStreamBeauty(&live));
}

TEST_F(FlatConferenceTest, CreateConferenceReachesTheServerUnderTheCallersSerial) {
  SignalServer server;
  ASSERT_TRUE(server.Start());
  StartCore();
  vantor::FlatLayerCore()->tcpClient().ConnectServer("127.0.0.1", server.port());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return vantor::FlatLayerCore()->tcpClient().IsConnected(); }, 30s));
  uint32_t n = 0;
  ASSERT_EQ(0, createConference(&n, "op", "pw", "name", 1, 9, 1, "ad", 1, "mod", "st", "", 60, 1, 0, 5, 5, 2, 0,
                                "topic", 1, "room", 1, 1, "v", 0));
  ASSERT_NE(0u, n);
  MsgLiteInner sent;
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] {
        for (const auto& m : server.Received()) {
          if (m.protoclientno() == n) {
            sent = m;
            return true;
          }
        }
        return false;
      },
      30s));
  EXPECT_EQ(30u, sent.prototype());
  comm::MsgDataInner wrapper;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(sent.protodata(), &wrapper));
  EXPECT_EQ(1u, wrapper.msgtype());
  ConferenceMessageInner request;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(wrapper.data(), &request));
  EXPECT_EQ("/REST/Conference/Create?source=SDK", request.path());
  std::string body;
  ASSERT_TRUE(vantor::proto::Base64Decode(request.content(), &body));
  EXPECT_NE(std::string::npos, body.find("\"confName\":\t\"name\"")) << body;
  EXPECT_NE(std::string::npos, body.find("\"password\":\t\"pw\"")) << body;
  EXPECT_EQ(std::string::npos, body.find("autoRecord")) << body;
}

}  // namespace
