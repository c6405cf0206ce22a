// Call-state adapters: incoming calls ring or are refused as busy, progress
// events and tones, the answer and release tables of plain and meeting calls,
// and the call fields when an answer and a release of one call overlap.
// Events are raised through the service core's call trampolines, as the call
// state machine raises them.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QorClient/CoreCallbackHandlers.h"
#include "call/QuvCallStateMachine.h"
#include "client/CallBackTables.h"
#include "client/QuvsdkDeviceExports.h"
#include "client/SnMgr.h"
#include "client/SnMgrRecords.h"
#include "devices/WavFile.h"
#include "exports_fixture.h"
#include "qortest_callback_tables.h"

namespace {

using qortest::exports::ExportsTest;

std::mutex g_lock;
std::condition_variable g_cond;
std::vector<std::string> g_seen;  // guarded by g_lock

void Note(const std::string& what) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_seen.push_back(what);
  g_cond.notify_all();
}
// What was seen once at least `count` things were (queued events arrive on
// delivery threads, in any order), sorted.
std::vector<std::string> TakeSeenSorted(size_t count) {
  std::unique_lock<std::mutex> guard(g_lock);
  g_cond.wait_for(guard, qortest::exports::kWait, [&] { return g_seen.size() >= count; });
  std::vector<std::string> out;
  out.swap(g_seen);
  std::sort(out.begin(), out.end());
  return out;
}
std::vector<std::string> TakeSeen() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<std::string> out;
  out.swap(g_seen);
  return out;
}

void CallEvents(int reason, const VoIPCallMsg* m) {
  if (m == nullptr) {
    Note("events:" + std::to_string(reason) + "/null");
    return;
  }
  Note("events:" + std::to_string(reason) + "/" + std::to_string(m->callEvent) + "/" + std::to_string(m->callType) +
       "/" + m->callId + "/" + m->caller + "/" + m->called);
}
void CallIncoming(const CallIncomingInfo* i) {
  Note(std::string("incoming:") + std::to_string(i->callType) + "/" + i->callid + "/" + i->caller + "/" + i->phone +
       "/" + i->nickname);
}
void MeetingIncoming(const MeetingIncomingInfo* i) {
  Note("meetingIncoming:" + std::to_string(i->confType) + "/" + i->callid + "/" + i->caller + "/" + i->nickname);
}
void CreateMultimedia(int serial, int reason, const MeetingInfo* info) {
  const auto* op = reinterpret_cast<const MeetingOpParam*>(info);
  Note("createMultimedia:" + std::to_string(serial) + "/" + std::to_string(reason) + "/" +
       (op != nullptr ? op->meetingId : "null"));
}
void JoinMeeting(int reason, const char* no) { Note("join:" + std::to_string(reason) + "/" + no); }
void CreateInterphone(int serial, int reason, const char* id) {
  Note("interphone:" + std::to_string(serial) + "/" + std::to_string(reason) + "/" + (id != nullptr ? id : "null"));
}
void ExitMeeting(const char* no) { Note(std::string("exit:") + no); }
void ExitInterphone(const char* no) { Note(std::string("exitInterphone:") + no); }

void Paused(const char* callId, int type, int reason, const void* reserved) {
  Note(std::string("paused:") + callId + "/" + std::to_string(type) + "/" + std::to_string(reason) +
       (reserved == nullptr ? "/null" : "/set"));
}
void Resumed(const char* callId, int type, int reason, const void*) {
  Note(std::string("resumed:") + callId + "/" + std::to_string(type) + "/" + std::to_string(reason));
}
void NoCamera(const char* callId) { Note(std::string("noCamera:") + callId); }
void NoMic(const char* callId, int reason) { Note(std::string("noMic:") + callId + "/" + std::to_string(reason)); }
#define RECORD_MEMBER(fn, tag)                                                                               \
  void fn(int matchKey, const char* callId, int reason, const char* json) {                                  \
    Note(std::string(tag ":") + std::to_string(matchKey) + "/" + callId + "/" + std::to_string(reason) + "/" + \
         json);                                                                                              \
  }
RECORD_MEMBER(StartRecord, "start")
RECORD_MEMBER(StopRecord, "stop")
RECORD_MEMBER(SwitchMember, "switch")
RECORD_MEMBER(FileList, "files")
RECORD_MEMBER(DeleteRecord, "delete")

void AudioData(const char* callId, const void* data, int length, int rate, int channels, unsigned char flag) {
  Note(std::string("audio:") + callId + "/" + static_cast<const char*>(data) + "/" + std::to_string(length) + "/" +
       std::to_string(rate) + "/" + std::to_string(channels) + "/" + std::to_string(flag));
}
void VideoData(const char* callId, const void*, int length, int width, int height, unsigned char flag) {
  Note(std::string("video:") + callId + "/" + std::to_string(length) + "/" + std::to_string(width) + "x" +
       std::to_string(height) + "/" + std::to_string(flag));
}
void AudioCapture(const char* callId, const int16_t* samples, int length, int rate, int channels, int flag) {
  Note(std::string("audioCapture:") + callId + "/" + std::to_string(samples[0]) + "/" + std::to_string(length) + "/" +
       std::to_string(rate) + "/" + std::to_string(channels) + "/" + std::to_string(flag));
}
void VideoCapture(const char* callId, const void*, int length, int width, int height, int stride, int flag) {
  Note(std::string("videoCapture:") + callId + "/" + std::to_string(length) + "/" + std::to_string(width) + "x" +
       std::to_string(height) + "/" + std::to_string(stride) + "/" + std::to_string(flag));
}
void Energy(int energy) { Note("energy:" + std::to_string(energy)); }
void Ratio(const char* id, int width, int height, int isConference, const char* member) {
  Note(std::string("ratio:") + id + "/" + std::to_string(width) + "x" + std::to_string(height) + "/" +
       std::to_string(isConference) + "/" + (member != nullptr ? member : "null"));
}
void Dtmf(const char* callId, unsigned char digit) { Note(std::string("dtmf:") + callId + "/" + std::to_string(digit)); }
void Floor(const char* callId, int reason) { Note(std::string("floor:") + callId + "/" + std::to_string(reason)); }
void CaptureError(const char* callId, const char* conference, int code) {
  Note(std::string("captureError:") + callId + "/" + conference + "/" + std::to_string(code));
}
void MadeCallBack(unsigned int clientNo, int reason, const CallBackInfo* info) {
  Note("callBack:" + std::to_string(clientNo) + "/" + std::to_string(reason) + "/" + info->caller + "/" + info->called +
       "/" + info->callerDisplay + "/" + info->calledDisplay);
}

class CallAdaptersTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    TakeSeen();
    VoIPCallBackInterface voip{};
    voip.pfnonCallEvents = &CallEvents;
    voip.pfonCallIncoming = &CallIncoming;
    SetVoIPCallBackFuction(&voip);
    MeetingCallBackInterface meeting{};
    meeting.pfonMeetingIncoming = &MeetingIncoming;
    meeting.pfonCreateMultimediaMeeting = &CreateMultimedia;
    meeting.pfonJoinMeeting = &JoinMeeting;
    meeting.pfonCreateInterphoneMeeting = &CreateInterphone;
    meeting.pfonExitMeeting = &ExitMeeting;
    meeting.pfonExitInterphoneMeeting = &ExitInterphone;
    SetMeetingCallBackFuction(&meeting);
  }

  void TearDown() override {
    qortest::ClearCallbackTable(quvsdk::g_VoipCallBackInterface);
    qortest::ClearCallbackTable(quvsdk::g_MeetingCallBackInterface);
    quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
    client.SetInCall(false);
    client.m_nRefusedBusy.store(0);
    client.m_sCurrentCallId.clear();
    client.ForgetReleasedCallsForTest();
    client.m_sVideoConferenceId.clear();
    client.m_sIncomingUserData.clear();
    client.m_AnsweredUserData.clear();
    client.m_sJoinedConfId.clear();
    client.m_sRingFileName = ".\\ring.wav";
    client.m_sRingbackFileName = ".\\ringback.wav";
    ExportsTest::TearDown();
  }

  // One second of tone, written where the client's Windows-style name
  // ("<dir>\\name") points.
  std::string WriteWav(const std::string& name) {
    devices::WavWriter w;
    EXPECT_TRUE(w.Open(exeDir_.path() + "/" + name, 16000, 1));
    std::vector<int16_t> samples(16000, 1000);
    w.Write(samples.data(), samples.size());
    return exeDir_.path() + "\\" + name;
  }

  static vantor::QuvCallStateMachine* Machine() { return core()->callStateMachine(); }

  // A session of the call state machine that carries the given invite user
  // data, as an incoming call's does.
  static std::string Session(const char* userData) {
    const char* id = nullptr;
    EXPECT_EQ(0, makeCall(&id, 1, "peer", nullptr, false));
    std::string callId = id != nullptr ? id : "";
    // The machine's worker opens the session.
    EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] { return Machine()->callState(callId.c_str()) >= 0; },
                                               qortest::exports::kWait));
    EXPECT_EQ(0, Machine()->setReceivedUserData(callId.c_str(), 2, userData));
    return callId;
  }

  static void StoreMeetingRequest(uint32_t serial, const char* meetingId) {
    auto* op = quvsdk::AllocRecord<MeetingOpParam>();
    std::strcpy(op->meetingId, meetingId);
    op->serialNo = static_cast<int32_t>(serial);
    quvsdk::CSnMgr& cache = quvsdk::CSnMgr::instance();
    cache.InsertCache(serial, cache.ConstructCachePtr(op, quvsdk::kTagOpMeeting));
  }

  static bool HasRecord(const std::string& callId) {
    VoIPCallMsg record{};
    return quvsdk::CSnMgr::instance().CopyMediaCallInfo(callId.c_str(), &record);
  }
};

TEST_F(CallAdaptersTest, IncomingCallIsRefusedWhileBusyAndRingsOtherwise) {
  Initialize();
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.m_sRingFileName = WriteWav("ring.wav");
  client.SetAccount("me");

  // Busy: released with 175486, nothing kept, nobody told.
  client.SetInCall(true);
  vantor::incoming_call(core(), 1, -1, "busy-call", "bob");
  EXPECT_EQ(1, client.m_nRefusedBusy.load());
  EXPECT_TRUE(AnyLineHas(qortest::TraceLines::Take(), "callid=busy-call,reason=175486"));
  EXPECT_FALSE(HasRecord("busy-call"));
  EXPECT_TRUE(TakeSeen().empty());
  EXPECT_EQ(-1, Machine()->waveChannel());
  client.SetInCall(false);

  // An ordinary call: stored, ringing, alerted, the application told.
  const std::string call = Session("tel=123;nickname=Li;");
  vantor::incoming_call(core(), 1, -1, call.c_str(), "bob");
  VoIPCallMsg record{};
  ASSERT_TRUE(quvsdk::CSnMgr::instance().CopyMediaCallInfo(call.c_str(), &record));
  EXPECT_EQ(1, record.callType);
  EXPECT_STREQ("me", record.called);
  EXPECT_STREQ("bob", record.caller);
  EXPECT_GE(Machine()->waveChannel(), 0);
  const std::vector<std::string> lines = qortest::TraceLines::Take();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find("alertingCall") != std::string::npos && l.find("callid=" + call) != std::string::npos;
  }));
  EXPECT_TRUE(sdkLog_.Contains("AlertingCall"));
  EXPECT_EQ(std::vector<std::string>{"incoming:1/" + call + "/bob/123/Li"}, TakeSeen());
  EXPECT_EQ("tel=123;nickname=Li;", client.m_sIncomingUserData.substr(0, 20));
  ASSERT_EQ(0, stopPlayWaveFile());

  // One call at a time: the ordinary call ends first.
  Machine()->releaseCall(call.c_str(), 0, 0);
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return Machine()->callState(call.c_str()) < 0; },
                                             qortest::exports::kWait));
  TakeSeen();

  // A conference call goes to the meeting table, and does not ring while a
  // conference is joined.
  client.m_sJoinedConfId = "conf-9";
  const std::string conference = Session("tel=9;nickname=Wu;");
  vantor::incoming_call(core(), 1, 3, conference.c_str(), "carol");
  EXPECT_EQ(std::vector<std::string>{"meetingIncoming:3/" + conference + "/carol/Wu"}, TakeSeen());
  EXPECT_EQ(-1, Machine()->waveChannel());
}

TEST_F(CallAdaptersTest, ProceedingAndAlertingByCallType) {
  Initialize();
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.m_sRingbackFileName = WriteWav("ringback.wav");
  quvsdk::CSnMgr& cache = quvsdk::CSnMgr::instance();
  struct Row {
    int32_t callType;
    bool reported;
    bool ringback;
  };
  for (const Row& row : {Row{1, true, true}, Row{0, true, true}, Row{2, true, false}, Row{200, false, false},
                         Row{201, false, false}, Row{203, false, false}, Row{202, true, false}}) {
    SCOPED_TRACE(row.callType);
    const std::string id = "p-" + std::to_string(row.callType);
    cache.SetMediaCallInfo(id.c_str(), row.callType, "callee", "caller");
    vantor::call_proceeding(core(), id.c_str());
    vantor::call_alering(core(), id.c_str());
    const std::string type = std::to_string(row.callType);
    const std::vector<std::string> expected =
        row.reported ? std::vector<std::string>{"events:200/0/" + type + "/" + id + "/caller/callee",
                                                "events:200/1/" + type + "/" + id + "/caller/callee"}
                     : std::vector<std::string>{};
    EXPECT_EQ(expected, TakeSeen());
    EXPECT_EQ(row.ringback, Machine()->waveChannel() >= 0);
    stopPlayWaveFile();
    quvsdk::CSnMgr::DestroyCache(cache.GetMediaCallInfo(id.c_str(), true));
  }
  vantor::call_alering(core(), "unknown");
  EXPECT_EQ(std::vector<std::string>{"events:170098/null"}, TakeSeen());
}

TEST_F(CallAdaptersTest, AnswerTable) {
  Initialize();
  quvsdk::CSnMgr& cache = quvsdk::CSnMgr::instance();
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.m_sRingFileName = WriteWav("ring.wav");

  struct Row {
    const char* callId;
    int32_t callType;
    const char* meeting;
    uint32_t requestSerial;  // 0: no request cached
    std::vector<std::string> seen;
  };
  const Row rows[] = {
      {"a-join", 201, "m-1", 0, {"join:200/m-1"}},
      {"a-create", 200, "m-2", 71, {"createMultimedia:71/200/m-2"}},
      {"a-create-lost", 200, "m-3", 0, {"createMultimedia:-1/170098/null"}},
      {"a-interphone", 203, "m-4", 72, {"interphone:72/200/m-4"}},
      {"a-interphone-lost", 203, "m-5", 0, {"interphone:-1/170098/null"}},
      {"a-leave", 202, "m-6", 0, {"events:200/3/202/a-leave/me/m-6"}},
      {"a-plain", 1, "bob", 0, {"events:200/3/1/a-plain/me/bob"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.callId);
    cache.SetMediaCallInfo(row.callId, row.callType, row.meeting, "me");
    if (row.requestSerial != 0) StoreMeetingRequest(row.requestSerial, row.meeting);
    client.PlayRing();
    ASSERT_GE(Machine()->waveChannel(), 0);
    vantor::call_answered(core(), row.callId, 0);
    EXPECT_EQ(row.seen, TakeSeen());
    EXPECT_EQ(-1, Machine()->waveChannel());
    EXPECT_EQ(row.callId, client.GetCurrentCall());
    EXPECT_TRUE(HasRecord(row.callId));  // the record stays until the release
    // The request is consumed.
    EXPECT_EQ(nullptr, cache.GetMeetingCache(row.meeting, false));
  }
  vantor::call_answered(core(), "a-unknown", 0);
  EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(CallAdaptersTest, ReleaseTable) {
  Initialize();
  quvsdk::CSnMgr& cache = quvsdk::CSnMgr::instance();
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  struct Row {
    const char* callId;
    int32_t callType;
    const char* meeting;
    uint32_t requestSerial;
    int reason;
    std::vector<std::string> seen;
  };
  const Row rows[] = {
      {"r-join-0", 201, "m-1", 0, 0, {}},
      {"r-join-408", 201, "m-2", 0, 408, {"join:408/m-2", "exit:m-2"}},
      {"r-create-0", 200, "m-3", 81, 0, {}},
      {"r-create-486", 200, "m-4", 82, 486, {"createMultimedia:82/486/m-4"}},
      {"r-create-lost", 200, "m-5", 0, 486, {"exit:m-5"}},
      // The creation fails with the release: its reason is reported.
      {"r-interphone-486", 203, "m-6", 83, 486, {"interphone:83/486/m-6"}},
      {"r-interphone-0", 203, "m-7", 84, 0, {"interphone:84/200/m-7"}},
      {"r-interphone-gone", 203, "m-8", 0, 0, {"exitInterphone:m-8", "exit:m-8"}},
      {"r-leave", 202, "m-9", 0, 0, {"exit:m-9"}},
      {"r-plain-0", 1, "bob", 0, 0, {"events:200/4/1/r-plain-0/me/bob"}},
      {"r-plain-480", 0, "bob", 0, 480, {"events:480/4/0/r-plain-480/me/bob"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.callId);
    cache.SetMediaCallInfo(row.callId, row.callType, row.meeting, "me");
    if (row.requestSerial != 0) StoreMeetingRequest(row.requestSerial, row.meeting);
    vantor::call_released(core(), row.callId, row.reason, 0, 0, 0);
    EXPECT_EQ(row.seen, TakeSeen());
    EXPECT_FALSE(HasRecord(row.callId));
  }
  // A released call without a record reports nothing.
  vantor::call_released(core(), "r-unknown", 0, 0, 0, 0);
  EXPECT_TRUE(TakeSeen().empty());

  // A call id of 65 characters is not copied.
  const std::string longId(65, 'x');
  cache.SetMediaCallInfo(longId.c_str(), 1, "bob", "me");
  vantor::call_released(core(), longId.c_str(), 0, 0, 0, 0);
  EXPECT_EQ(std::vector<std::string>{"events:200/4/1//me/bob"}, TakeSeen());
  (void)client;
}

TEST_F(CallAdaptersTest, ReleaseOfAnotherCallLeavesTheCurrentCallAlone) {
  Initialize();
  quvsdk::CSnMgr& cache = quvsdk::CSnMgr::instance();
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.m_sRingFileName = WriteWav("ring.wav");

  cache.SetMediaCallInfo("current", 1, "bob", "me");
  client.SetInCall(true);
  vantor::call_answered(core(), "current", 0);
  TakeSeen();
  client.m_AnsweredUserData = "tel=1;";
  ASSERT_EQ(0, SetMute(true));

  cache.SetMediaCallInfo("other", 1, "carol", "me");
  client.PlayRing();
  vantor::call_released(core(), "other", 0, 0, 0, 0);
  EXPECT_EQ(std::vector<std::string>{"events:200/4/1/other/me/carol"}, TakeSeen());
  EXPECT_EQ(-1, Machine()->waveChannel());
  EXPECT_EQ("current", client.GetCurrentCall());
  EXPECT_EQ("tel=1;", client.m_AnsweredUserData);
  EXPECT_TRUE(GetMuteStatus());
  EXPECT_TRUE(client.GetInCall());

  // The current call's release clears the call and unmutes.
  vantor::call_released(core(), "current", 0, 0, 0, 0);
  EXPECT_EQ("", client.GetCurrentCall());
  EXPECT_EQ("", client.m_AnsweredUserData);
  EXPECT_FALSE(GetMuteStatus());
  EXPECT_FALSE(client.GetInCall());
}

TEST_F(CallAdaptersTest, AnswerAndReleaseOfOneCallOnTwoThreadsLeaveTheClientFree) {
  Initialize();
  quvsdk::CSnMgr& cache = quvsdk::CSnMgr::instance();
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.m_sRingFileName = WriteWav("ring.wav");
  for (int round = 0; round < 200; ++round) {
    const std::string id = "race-" + std::to_string(round);
    cache.SetMediaCallInfo(id.c_str(), 1, "bob", "me");
    ASSERT_TRUE(client.TryEnterCall());
    auto answer = [&] { vantor::call_answered(core(), id.c_str(), 0); };
    auto release = [&] { vantor::call_released(core(), id.c_str(), 0, 0, 0, 0); };
    switch (round % 4) {
      case 0:  // answer, then release
      case 1: {  // release, then answer
        std::thread first(round % 4 == 0 ? std::function<void()>(answer) : std::function<void()>(release));
        first.join();
        std::thread second(round % 4 == 0 ? std::function<void()>(release) : std::function<void()>(answer));
        second.join();
        break;
      }
      default: {  // overlapping, started in either order
        std::thread first(round % 4 == 2 ? std::function<void()>(answer) : std::function<void()>(release));
        std::thread second(round % 4 == 2 ? std::function<void()>(release) : std::function<void()>(answer));
        first.join();
        second.join();
      }
    }
    ASSERT_FALSE(client.GetInCall()) << id;
    ASSERT_EQ("", client.GetCurrentCall()) << id;
  }
  TakeSeen();
  client.SetAccount("me");
  const std::string next = Session("tel=5;nickname=Ma;");
  vantor::incoming_call(core(), 1, -1, next.c_str(), "bob");
  EXPECT_EQ(std::vector<std::string>{"incoming:1/" + next + "/bob/5/Ma"}, TakeSeen());
  EXPECT_GE(Machine()->waveChannel(), 0);
  EXPECT_EQ(0, client.m_nRefusedBusy.load());
}

TEST_F(CallAdaptersTest, QueuedAdaptersReachTheirMembersOnDeliveryThreads) {
  Initialize();
  VoIPCallBackInterface voip{};
  voip.pfonCallPaused = &Paused;
  voip.pfonCallResumed = &Resumed;
  voip.pfonNoCamera = &NoCamera;
  voip.pfonNoMicRecording = &NoMic;
  voip.pfonStartRecordP2P = &StartRecord;
  voip.pfonStopRecordP2P = &StopRecord;
  voip.pfonRecordP2pSwitchMember = &SwitchMember;
  voip.pfonRecordP2pGetFileList = &FileList;
  voip.pfonRecordP2pDelete = &DeleteRecord;
  SetVoIPCallBackFuction(&voip);

  vantor::call_NoCamera(core(), "c-430");
  vantor::call_Paused(core(), "c-432", 1, 7);
  vantor::call_Resumed(core(), "c-433", 2, 8);
  vantor::call_NoMicRecording(core(), "c-434", 9);
  vantor::Conference_StartRecordP2P_cb(core(), 701, "c-701", 200, "{\"a\":1}");
  vantor::Conference_StopRecordP2P_cb(core(), 702, "c-702", 201, "{}");
  vantor::Conference_RecordP2pSwitchMember_cb(core(), 703, "c-703", 202, nullptr);
  vantor::Conference_RecordP2pGetFileList_cb(core(), 704, "c-704", 203, "[]");
  vantor::Conference_RecordP2pDelete_cb(core(), 705, "c-705", 204, "x");
  const std::vector<std::string> expected = {
      "delete:705/c-705/204/x", "files:704/c-704/203/[]",  "noCamera:c-430",       "noMic:c-434/9",
      "paused:c-432/1/7/null",  "resumed:c-433/2/8",       "start:701/c-701/200/{\"a\":1}",
      "stop:702/c-702/201/{}",  "switch:703/c-703/202/",
  };
  EXPECT_EQ(expected, TakeSeenSorted(expected.size()));

  // Without their members: the call events are dropped at once, the
  // recording answers are queued and dropped by their procedures.
  qortest::ClearCallbackTable(quvsdk::g_VoipCallBackInterface);
  VoIPCallBackInterface bare{};
  bare.pfnonCallEvents = &CallEvents;
  SetVoIPCallBackFuction(&bare);
  vantor::call_Paused(core(), "c-gone", 1, 1);
  vantor::Conference_StartRecordP2P_cb(core(), 1, "c-gone", 200, "{}");
  EXPECT_TRUE(sdkLog_.Contains("quvsdk::CClientQor::onCallPaused pfonCallPaused == NULL"));
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] { return sdkLog_.Contains("quvsdk::CClientQor::onStartRecordP2PProc pfonStartRecordP2P == NULL"); },
      qortest::exports::kWait));
  EXPECT_FALSE(sdkLog_.Contains("onCallPausedProc callId:c-gone"));
  EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(CallAdaptersTest, DirectForwardersPassTheirValuesOn) {
  Initialize();
  VoIPCallBackInterface voip{};
  voip.pfonAudioData = &AudioData;
  voip.pfonVideoData = &VideoData;
  voip.pfonAudioCaptureData = &AudioCapture;
  voip.pfonVideoCaptureData = &VideoCapture;
  voip.pfonAudioEnergyFeedback = &Energy;
  voip.pfonRemoteVideoRatio = &Ratio;
  voip.pfonDtmfReceived = &Dtmf;
  voip.pfonFloorStatusNotify = &Floor;
  voip.pfonShareDesktopCaptureErrCode = &CaptureError;
  voip.pfonMakeCallBack = &MadeCallBack;
  SetVoIPCallBackFuction(&voip);
  const std::string before = sdkLog_.Text();

  const int16_t samples[2] = {-5, 6};
  vantor::call_AudioData(core(), "c1", "pcm", 3, 16000, 1, 0x1234);
  vantor::call_VideoData(core(), "c1", "yuv", 3, 64, 48, 0x2FF);
  vantor::call_AudioCaptureData(core(), "c1", samples, 2, 8000, 2, 0x1234);
  vantor::call_VideoCaptureData(core(), "c1", "rgb", 3, 32, 16, 128, 0x2FF);
  EXPECT_EQ((std::vector<std::string>{"audio:c1/pcm/3/16000/1/52", "video:c1/3/64x48/255",
                                      "audioCapture:c1/-5/2/8000/2/4660", "videoCapture:c1/3/32x16/128/767"}),
            TakeSeen());
  // The frame road writes no line.
  EXPECT_EQ(before, sdkLog_.Text());

  vantor::call_audioEnergyFeedback(42);
  vantor::call_conference_RemoteVideoRatio(core(), "conf-1", 640, 360, 1, "bob", "10.0.0.1", 5004);
  vantor::call_dtmfReceived(core(), "c1", '#');
  vantor::call_FloorStatusNotify(core(), "c1", 3);
  vantor::call_conference_ShareDesktopCaptureErrCode(core(), "c1", "conf-1", -7);
  EXPECT_EQ((std::vector<std::string>{"energy:42", "ratio:conf-1/640x360/1/bob", "dtmf:c1/35", "floor:c1/3",
                                      "captureError:c1/conf-1/-7"}),
            TakeSeen());

  // The make-callback result carries the request's stored record, once.
  const int32_t serial = quvsdk::CSnMgr::instance().SetMakeCallBack("alice", "bob", "Al", "Bo");
  ASSERT_GT(serial, 0);
  vantor::makecallback_state_cb(core(), static_cast<uint32_t>(serial), 200);
  vantor::makecallback_state_cb(core(), static_cast<uint32_t>(serial), 200);
  EXPECT_EQ(std::vector<std::string>{"callBack:" + std::to_string(serial) + "/200/alice/bob/Al/Bo"}, TakeSeen());
}

}  // namespace
