// Calls, their data and options; remote control of a shared screen; the
// sharing, snapshot and recording forwards.
#include <cjson/cJSON.h>

#include <functional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "Quvprotobuf/ContentCodec.h"
#include "call/QuvCallStateMachine.h"
#include "client/CallBackTables.h"
#include "client/ConferenceAdapters.h"
#include "client/QuvsdkShareControl.h"
#include "client/SnMgr.h"
#include "client/QuvsdkRecords.h"
#include "exports_fixture.h"
#include "login/SendMsg.pb.h"
#include "qortest_callback_tables.h"
#include "win32/window.h"

namespace {

using qortest::exports::ExportsTest;
using qortest::exports::kWait;

int64_t g_nowMs = 0;
int64_t TestNow() { return g_nowMs; }

intptr_t Point(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                               static_cast<uint16_t>(x));
}

LRESULT ViewProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) { return DefWindowProcW(hwnd, message, w, l); }

class CallShareExportsTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    const quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
    ring_ = client.m_sRingFileName;
    ringback_ = client.m_sRingbackFileName;
  }
  void TearDown() override {
    quvsdk::CClientQor::instance().SetLastConfNotification("");
    qortest::ClearCallbackTable(quvsdk::g_ConfCallBackInterface);
    quvsdk::SetRemoteControlClockForTest(nullptr);
    SetScreenViewInfo(0, 0, 0, 0);
    quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
    client.SetInCall(false);
    client.m_sSelfName.clear();
    client.m_sSelfPhoneNumber.clear();
    client.m_sUserCustomData.clear();
    client.m_AnsweredUserData.clear();
    client.m_sCurrentCallId.clear();
    client.m_sRingFileName = ring_;
    client.m_sRingbackFileName = ringback_;
    ExportsTest::TearDown();
  }

  // The client's ring files are the process's: given back as they were.
  std::string ring_, ringback_;

  // Remote-control frames (instant messages of type 26) the server holds.
  std::vector<SendMsgInner> ControlFrames() const {
    std::vector<SendMsgInner> out;
    for (const auto& m : server_.Received()) {
      SendMsgInner body;
      if (vantor::proto::DecodeDelimited(m.protodata(), &body) != vantor::proto::DecodeStatus::kOk) continue;
      if (body.msgtype() == 26) out.push_back(body);
    }
    return out;
  }
  bool WaitControlFrames(size_t count) {
    return qorpeer::SignalServer::WaitFor([&] { return ControlFrames().size() >= count; }, kWait);
  }
  static std::string ContentOf(const SendMsgInner& m) {
    std::string plain;
    EXPECT_EQ(200, vantor::proto::InflateContent(m.msgcontent(), m.msgcontentlen(), &plain));
    return plain;
  }
  // The position a control message carries, its other members checked.
  static std::pair<double, double> PositionOf(const SendMsgInner& m) {
    cJSON* json = cJSON_Parse(ContentOf(m).c_str());
    if (json == nullptr) {
      ADD_FAILURE() << ContentOf(m);
      return {9, 9};
    }
    EXPECT_EQ(4, cJSON_GetArraySize(json));
    EXPECT_EQ(512, cJSON_GetObjectItem(json, "eventType")->valueint);
    EXPECT_EQ(1, cJSON_GetObjectItem(json, "posType")->valueint);
    const std::pair<double, double> position{cJSON_GetObjectItem(json, "xPos")->valuedouble,
                                             cJSON_GetObjectItem(json, "yPos")->valuedouble};
    cJSON_Delete(json);
    EXPECT_EQ("bob", m.msgreceiver());
    EXPECT_EQ("WOB_SHARE_CONTROL", m.msgdomain());
    return position;
  }

  size_t Count(const std::string& piece) const {
    const std::string text = sdkLog_.Text();
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
  }

  std::string UserDataOf(const char* callId) {
    const char* out = nullptr;
    EXPECT_EQ(0, getUserData(2, nullptr, 0, callId, &out));
    // The call layer keeps the pairs without the last closing ";".
    std::string text = out != nullptr ? out : "";
    if (!text.empty() && text.back() != ';') text += ';';
    return text;
  }
};

TEST_F(CallShareExportsTest, RemoteControlSendsThrottledMovesToTheControllingMember) {
  InitializeConnected();
  core()->serviceManager()->setLoginUserName("alice");
  setEncryptEnabled(false);
  quvsdk::SetRemoteControlClockForTest(&TestNow);
  g_nowMs = 1000;

  // No member controls the screen: nothing is taken.
  for (unsigned message : {512u, 513u, 256u}) EXPECT_EQ(0, HandleCaptureRcMessageProc(nullptr, message, 0, Point(1, 1)));

  // The steering member arrives as a conference notification.
  ConfCallBackInterface conference{};
  conference.pfonReceivedConferenceNotification = [](const ConfNotification*, const char*) {};
  SetConfCallBackFuction(&conference);
  quvsdk::CClientQorConference::onReceivedConferenceNotification(5, R"({"action":23,"memberId":"bob"})");
  SetScreenViewInfo(0, 0, 200, 100);
  struct Row {
    unsigned message;
    int result;
  };
  for (const Row& row : {Row{513, 1}, Row{514, 1}, Row{516, 1}, Row{517, 1}, Row{256, 1}, Row{257, 1}, Row{515, 0},
                         Row{0x0100 + 5, 0}}) {
    EXPECT_EQ(row.result, HandleCaptureRcMessageProc(nullptr, row.message, 0, Point(5, 5))) << row.message;
  }
  EXPECT_EQ(1, HandleCaptureRcMessageProc(nullptr, 512, 0, Point(100, 50)));  // starts the interval
  g_nowMs = 1020;
  EXPECT_EQ(1, HandleCaptureRcMessageProc(nullptr, 512, 0, Point(100, 50)));
  g_nowMs = 1060;
  EXPECT_EQ(1, HandleCaptureRcMessageProc(nullptr, 512, 0, Point(100, 50)));  // the centre
  g_nowMs = 1100;
  EXPECT_EQ(1, HandleCaptureRcMessageProc(nullptr, 512, 0, Point(0, 0)));  // within 50 ms of the last
  g_nowMs = 1110;
  EXPECT_EQ(1, HandleCaptureRcMessageProc(nullptr, 512, 0, Point(0, 0)));  // the top-left corner
  // An offset view is the reference: its own top-left corner.
  SetScreenViewInfo(40, 30, 200, 100);
  g_nowMs = 1200;
  EXPECT_EQ(1, HandleCaptureRcMessageProc(nullptr, 512, 0, Point(40, 30)));
  ASSERT_TRUE(WaitControlFrames(3));

  // Without a view the window's client area is the reference.
  SetScreenViewInfo(0, 0, 0, 0);
  WNDCLASSEXW wc{};
  wc.lpfnWndProc = &ViewProc;
  wc.lpszClassName = L"rcview";
  RegisterClassExW(&wc);
  HWND view = CreateWindowExW(0, L"rcview", L"v", 0, 0, 0, 400, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, view);
  RECT client{};
  GetClientRect(view, &client);
  g_nowMs = 1300;
  EXPECT_EQ(1, HandleCaptureRcMessageProc(view, 512, 0, Point(client.right, client.bottom)));
  ASSERT_TRUE(WaitControlFrames(4));
  DestroyWindow(view);

  // Each message goes under a serial of its own, so the server may see them
  // in another order.
  std::multiset<std::pair<double, double>> positions;
  for (const SendMsgInner& frame : ControlFrames()) positions.insert(PositionOf(frame));
  const std::multiset<std::pair<double, double>> expected = {{0, 0}, {-1, 1}, {-1, 1}, {1, -1}};
  EXPECT_EQ(expected, positions);

  // Control given back: nothing is taken any more.
  quvsdk::CClientQorConference::onReceivedConferenceNotification(5, R"({"action":22,"memberId":"bob"})");
  g_nowMs = 1400;
  EXPECT_EQ(0, HandleCaptureRcMessageProc(nullptr, 512, 0, Point(1, 1)));
}

TEST_F(CallShareExportsTest, CallsKeepTheBusyFlagMuteAndUserData) {
  // A call that cannot be placed (no core yet) frees the flag again.
  char* failed = nullptr;
  EXPECT_EQ(171003, MakeCall(&failed, 1, "bob"));
  EXPECT_FALSE(quvsdk::CClientQor::instance().GetInCall());
  // So does an accept that takes no call: no release would come to free it.
  EXPECT_EQ(171003, AcceptCall("c"));
  EXPECT_FALSE(quvsdk::CClientQor::instance().GetInCall());

  Initialize();
  vantor::QuvCallStateMachine* machine = core()->callStateMachine();
  SetSelfPhoneNumber("123");
  SetSelfName("Li");
  SetUserCustomData(0, "a=1;");

  // Muted before the call: unmuted before it is placed.
  ASSERT_EQ(0, SetMute(true));
  char* id = nullptr;
  ASSERT_EQ(0, MakeCall(&id, 1, "bob"));
  EXPECT_FALSE(GetMuteStatus());
  {
    const std::string text = sdkLog_.Text();
    const size_t unmute = text.find("SetMute  mute:0");
    ASSERT_NE(std::string::npos, unmute);
    EXPECT_LT(text.find("MakeCall, isMute:1"), unmute);
    EXPECT_LT(unmute, text.find("MakeCall nRet:0,callType:1,called:bob "));
  }
  ASSERT_NE(nullptr, id);
  const std::string call = id;
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine->callState(call.c_str()) >= 0; }, kWait));
  EXPECT_TRUE(quvsdk::CClientQor::instance().GetInCall());
  EXPECT_EQ("tel=123;nickname=Li;a=1;", UserDataOf(call.c_str()));
  EXPECT_NE(nullptr, quvsdk::CSnMgr::instance().GetMediaCallInfo(call.c_str(), false));

  // Busy: refused without touching mute or the user data.
  ASSERT_EQ(0, SetMute(true));
  SetSelfName("Other");
  char* second = nullptr;
  EXPECT_EQ(170486, MakeCall(&second, 1, "carol"));
  EXPECT_EQ(170486, MakeCallEx(&second, 1, "carol", nullptr));
  EXPECT_TRUE(GetMuteStatus());
  EXPECT_EQ(nullptr, second);
  EXPECT_EQ("tel=123;nickname=Li;a=1;", UserDataOf(call.c_str()));

  // Accepting while busy stops the ring and refuses.
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  const std::string stopPlay = "quvsdk::CClientQor::StopPlay , nRet:";
  size_t stops = Count(stopPlay);
  EXPECT_EQ(170486, AcceptCall(call.c_str()));
  EXPECT_EQ(stops + 1, Count(stopPlay));

  // Releasing another call leaves mute and the video conference alone.
  client.m_sCurrentCallId = "someone-else";
  client.m_sVideoConferenceId = "conf-1";
  stops = Count(stopPlay);
  ReleaseCall(call.c_str(), 0);
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine->callState(call.c_str()) < 0; }, kWait));
  // The export and the release event each stop the tone; the event takes
  // the call record (marked cleared by the export) out.
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return Count(stopPlay) == stops + 2; }, kWait));
  EXPECT_TRUE(sdkLog_.Contains("onCallReleased, type:-1"));
  EXPECT_EQ(nullptr, quvsdk::CSnMgr::instance().GetMediaCallInfo(call.c_str(), false));
  EXPECT_TRUE(GetMuteStatus());
  EXPECT_EQ("conf-1", client.m_sVideoConferenceId);
  EXPECT_EQ(0u, Count("StopRecordScreen"));

  // Releasing the current call unmutes and stops its recordings.
  char* third = nullptr;
  client.SetInCall(false);
  ASSERT_EQ(0, MakeCall(&third, 0, "dave"));
  const std::string thirdId = third;
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return machine->callState(thirdId.c_str()) >= 0; }, kWait));
  client.m_sCurrentCallId = third;
  client.m_sVideoConferenceId.clear();
  ASSERT_EQ(0, SetMute(true));
  ReleaseCall(third, 0);
  EXPECT_FALSE(GetMuteStatus());
  // The export stops the recordings, and so does the release event of the
  // current call, which then clears it.
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return Count("StopRecordScreen callId:") == 2; }, kWait));
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return client.GetCurrentCall().empty(); }, kWait));
  client.m_sVideoConferenceId.clear();

  // Ring files.
  ASSERT_EQ(0, SetRing("my.wav"));
  EXPECT_EQ(170002, SetRing(nullptr));
  EXPECT_EQ("my.wav", client.m_sRingFileName);
  EXPECT_EQ(170002, SetRingback(nullptr));
}

TEST_F(CallShareExportsTest, CallDataReadsItsPairs) {
  std::string big(4096, 'v');
  struct Row {
    std::string data;
    const char* key;
    int result;
    std::string value;
  };
  const Row rows[] = {
      {"tel=123;nickname=Li;city=X;", "tel", 0, "123"},
      {"tel=123;nickname=Li;city=X;", "nickname", 0, "Li"},
      {"tel=123;nickname=Li;city=X;", "city", 0, "X"},
      {"tel=123;nickname=Li;city=X", "city", 0, "X"},
      {"tel=123;nickname=Li;city=X;", "hotel", 170005, ""},
      {"tel=123;nickname=Li;city=X;", "el", 0, ""},
      {"big=" + big + ";", "big", 0, big},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    quvsdk::CClientQor::instance().m_AnsweredUserData = row.data;
    std::vector<char> buffer(QUVSDK_CALL_DATA_MAX + 1, '\0');
    EXPECT_EQ(row.result, GetCallData(row.key, buffer.data()));
    EXPECT_EQ(row.value, std::string(buffer.data()));
  }
  char buffer[8] = {};
  EXPECT_EQ(170002, GetCallData(nullptr, buffer));
  EXPECT_EQ(170002, GetCallData("tel", nullptr));

  // A joined meeting's data: the password is read, never logged.
  quvsdk::CClientQor::instance().m_AnsweredUserData = "tel=123;nickname=Li;confpwd=U2VjcmV0+/==;token=t0k;";
  std::vector<char> password(QUVSDK_CALL_DATA_MAX + 1, '\0');
  EXPECT_EQ(0, GetCallData("confpwd", password.data()));
  EXPECT_STREQ("U2VjcmV0+/==", password.data());
  EXPECT_TRUE(sdkLog_.Contains("confpwd=***;token=***;"));
  EXPECT_TRUE(sdkLog_.Contains("key:confpwd, valueData:***"));
  EXPECT_FALSE(sdkLog_.Contains("U2VjcmV0"));
  EXPECT_FALSE(sdkLog_.Contains("t0k"));
}

TEST_F(CallShareExportsTest, ForwardsWithoutACoreOrACall) {
  _QuvShareDeviceInfo* info = nullptr;
  EXPECT_EQ(0, GetShareWindowInfo(nullptr));
  const std::vector<std::pair<const char*, std::function<int()>>> noCore = {
      {"GetLocalVideoSnapshot", [] { return GetLocalVideoSnapshot("c", "f"); }},
      {"GetRemoteVideoSnapshotEx", [] { return GetRemoteVideoSnapshotEx("c", nullptr, nullptr, nullptr, nullptr); }},
      {"SelectShareDevice", [] { return SelectShareDevice(0, 1, 15, 1.0f); }},
      {"SetLocalShareDevice", [] { return SetLocalShareDevice("c", true); }},
      {"StartRecordScreen", [] { return StartRecordScreen("c", "f", 1, 1, 0); }},
      {"StopRecordMicrophone", [] { return StopRecordMicrophone(); }},
      {"StartRtpDump", [] { return StartRtpDump("c", 0, "f", 0); }},
      {"GetCallStatistics", [] { return GetCallStatistics("c", false, nullptr); }},
      {"SetSipCallTimeout", [] { return SetSipCallTimeout(30); }},
      {"PauseCall", [] { return PauseCall("c"); }},
  };
  for (const auto& [name, call] : noCore) EXPECT_EQ(171003, call()) << name;

  Initialize();
  _QuvCallStatistics statistics{};
  const std::vector<std::pair<const char*, std::function<int()>>> noCall = {
      {"GetLocalVideoSnapshot", [] { return GetLocalVideoSnapshot("nobody", "f"); }},
      {"GetRemoteVideoSnapshot", [] { return GetRemoteVideoSnapshot("", "f"); }},
      {"GetCallStatistics", [&] { return GetCallStatistics("nobody", true, &statistics); }},
  };
  for (const auto& [name, call] : noCall) EXPECT_EQ(171500, call()) << name;
  EXPECT_EQ(0, SetSipCallTimeout(30));
  EXPECT_GE(GetShareWindowInfo(&info), 0);
}

}  // namespace
