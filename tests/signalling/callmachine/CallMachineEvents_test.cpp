// Call events reaching the application through the service core: the
// asynchronous records on counted threads, the synchronous hang-up and the
// engine events the machine turns into reports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QorClient/QorClient.h"
#include "QuvMedia.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"
#include "servicecore/ServiceCore.h"

namespace {

using namespace std::chrono_literals;
using vantor::QuvCallStateMachine;

bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// What the application saw: one text per callback.
std::mutex g_lock;
std::vector<std::string> g_seen;
// When set, callbacks wait until it is cleared.
std::atomic<bool> g_hold{false};
std::atomic<int> g_inside{0};

void Seen(const std::string& text) {
  ++g_inside;
  while (g_hold.load()) std::this_thread::sleep_for(1ms);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_seen.push_back(text);
  }
  --g_inside;
}

std::vector<std::string> Take() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<std::string> out;
  out.swap(g_seen);
  return out;
}

size_t Count() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_seen.size();
}

std::string S(const char* text) { return text != nullptr ? text : "(null)"; }

class CallMachineEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    vantor::SetUnInitializeWaitForTest(0);
    Take();
    g_hold = false;
    table_ = vantor::QorGeneralCallbacks{};
    table_.onIncomingCallReceived = [](int type, int conf, const char* id, const char* caller) {
      Seen("incoming " + std::to_string(type) + " " + std::to_string(conf) + " " + S(id) + " " + S(caller));
    };
    table_.onCallProceeding = [](const char* id) { Seen("proceeding " + S(id)); };
    table_.onCallAlerting = [](const char* id) { Seen("alerting " + S(id)); };
    table_.onCallAnswered = [](const char* id) { Seen("answered " + S(id)); };
    table_.onCallReleased = [](const char* id, int reason, int state, int event) {
      Seen("released " + S(id) + " " + std::to_string(reason) + " " + std::to_string(state) + " " +
           std::to_string(event));
    };
    table_.onDtmfReceived = [](const char* id, int dtmf) { Seen("dtmf " + S(id) + " " + std::to_string(dtmf)); };
    table_.onCallPaused = [](const char* id, int type, int reason) {
      Seen("paused " + S(id) + " " + std::to_string(type) + " " + std::to_string(reason));
    };
    table_.onCallResumed = [](const char* id, int type, int reason) {
      Seen("resumed " + S(id) + " " + std::to_string(type) + " " + std::to_string(reason));
    };
    table_.onSwitchCallMediaTypeRequest = [](const char* id, int video, int reason) {
      Seen("switch-request " + S(id) + " " + std::to_string(video) + " " + std::to_string(reason));
    };
    table_.onSwitchCallMediaTypeResponse = [](const char* id, int video, int reason) {
      Seen("switch-response " + S(id) + " " + std::to_string(video) + " " + std::to_string(reason));
    };
    table_.onMediaDestinationChanged = [](const char* id, int media, const char* ip, int port, int type) {
      Seen("destination " + S(id) + " " + std::to_string(media) + " " + S(ip) + " " + std::to_string(port) + " " +
           std::to_string(type));
    };
    table_.onFloorStatusNotify = [](const char* id, int reason) {
      Seen("floor-status " + S(id) + " " + std::to_string(reason));
    };
    table_.onFloorEventNotify = [](const char* id, int type, int event) {
      Seen("floor-event " + S(id) + " " + std::to_string(type) + " " + std::to_string(event));
    };
    table_.onNoCamera = [](const char* id) { Seen("no-camera " + S(id)); };
    table_.onNoMicRecording = [](const char* id, int reason) {
      Seen("no-mic " + S(id) + " " + std::to_string(reason));
    };
    table_.onShareDesktopCaptureErrCode = [](const char* id, const char* conf, int error) {
      Seen("capture-error " + S(id) + " " + S(conf) + " " + std::to_string(error));
    };
    table_.onAudioEnergyFeedback = [](int energy) { Seen("energy " + std::to_string(energy)); };
    ASSERT_EQ(0, servicecoreInitialize(&table_));
    SetTraceLogLevel(vantor::kTraceDebug);
    SetTraceLogCallback(&qortest::TraceLines::Capture);
    SetTraceLogFileName((dir_ / "trace.log").c_str());
    OpenTraceLog();
    machine_ = vantor::FlatLayerCore()->callStateMachine();
    qortest::TraceLines::Take();
  }
  void TearDown() override {
    g_hold = false;
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
  }

  // Places a call and waits for its session.
  std::string Call(int type = 0) {
    const char* id = nullptr;
    EXPECT_EQ(0, makeCall(&id, type, "bob", "", false));
    const std::string text = id != nullptr ? id : "";
    EXPECT_TRUE(WaitFor([&] { return machine_->callState(text.c_str()) == vantor::stOutSendInviteWaitCTAlerting; }));
    return text;
  }
  // Runs `task` on the call-event thread and waits for it.
  void OnCallThread(std::function<void()> task) {
    std::atomic<bool> done{false};
    vantor::CallMsg msg(vantor::CallMsg_Common);
    msg.event = vantor::kCommonTask;
    msg.fun = [&] {
      task();
      done = true;
    };
    machine_->PushCallMsg(msg);
    ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  }

  qortest::TempDir dir_;
  vantor::QorGeneralCallbacks table_{};
  QuvCallStateMachine* machine_ = nullptr;
};

TEST_F(CallMachineEvents, HangUpReasons) {
  struct Row {
    int reason, reported;
  };
  const Row rows[] = {{486, 175486}, {999, 175999}, {0, 0}, {171510, 171510}};
  for (const Row& row : rows) {
    qortest::TraceLines::Take();
    machine_->CallEvt_Hangup("call-h", row.reason, 3, vantor::CallMsg_ProtoBuf_BYE, 0);
    const auto seen = Take();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("released call-h " + std::to_string(row.reported) + " 3 7", seen[0]);
    bool logged = false;
    for (const auto& line : qortest::TraceLines::Take()) {
      if (line.find("callid=call-h,reason=" + std::to_string(row.reported) + ",state=3,CallEvent=[7 ") !=
          std::string::npos) {
        logged = true;
      }
    }
    EXPECT_TRUE(logged) << row.reason;
  }
  machine_->CallEvt_Answered("call-a", 0);
  EXPECT_EQ(std::vector<std::string>{"answered call-a"}, Take());
}

TEST_F(CallMachineEvents, AsynchronousCodesReachTheirEntries) {
  const std::string long_id(200, 'i');
  const std::string cut(127, 'i');
  struct Row {
    std::function<void()> produce;
    std::string expected;
  };
  const Row rows[] = {
      {[&] { machine_->CallEvt_Incoming(1, 2, long_id.c_str(), std::string(200, 'c').c_str()); },
       "incoming 1 2 " + cut + " " + std::string(127, 'c')},
      {[&] { machine_->CallEvt_Proceeding("c32"); }, "proceeding c32"},
      {[&] { machine_->CallEvt_Alerting(long_id.c_str()); }, "alerting " + cut},
      {[&] { machine_->CallEvt_SwitchMediaTypeRequest("c36", 1, 5); }, "switch-request c36 1 5"},
      {[&] { machine_->CallEvt_SwitchMediaTypeResponse("c37", 0, 6); }, "switch-response c37 0 6"},
      {[&] { machine_->CallEvt_Paused("c38", 1, 7); }, "paused c38 1 7"},
      {[&] { machine_->CallEvt_Resumed("c39", 2, 8); }, "resumed c39 2 8"},
      {[&] { machine_->CallEvt_MediaDestinationChanged("c40", 1, "10.0.0.5", 7000, 1); },
       "destination c40 1 10.0.0.5 7000 1"},
      {[&] { machine_->CallEvt_FloorStatusNotify("c41", 9); }, "floor-status c41 9"},
      {[&] { machine_->CallEvt_NoCamera(-5, "c42", 1); }, "no-camera c42"},
      {[&] { machine_->CallEvt_NoMicRecording(-5, "c43", 1, 11); }, "no-mic c43 11"},
      {[&] { machine_->CallEvt_FloorEventNotify("c45", 5, 3, 0); }, "floor-event c45 5 3"},
  };
  for (const Row& row : rows) {
    row.produce();
    ASSERT_TRUE(WaitFor([] { return Count() == 1; })) << row.expected;
    EXPECT_EQ(std::vector<std::string>{row.expected}, Take());
  }
  // A code outside the table reaches nothing.
  QuvCallStateMachine::CallEventRecord unknown;
  unknown.code = 99;
  machine_->ProcessCallEvent(unknown);
  EXPECT_TRUE(Take().empty());
}

TEST_F(CallMachineEvents, ABurstArrivesWholeAndStopWaitsForItsThreads) {
  for (int i = 0; i < 200; ++i) machine_->CallEvt_Proceeding(("burst-" + std::to_string(i)).c_str());
  ASSERT_TRUE(WaitFor([] { return Count() == 200; }));
  ASSERT_TRUE(WaitFor([this] { return machine_->runningEventThreads() == 0; }));
  Take();

  // Stop while deliveries are inside the application: it returns only once
  // they have ended.
  g_hold = true;
  for (int i = 0; i < 20; ++i) machine_->CallEvt_Alerting("held");
  ASSERT_TRUE(WaitFor([] { return g_inside.load() > 0; }));
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    machine_->Stop();
    stopped = true;
  });
  // The stopper cannot finish while a delivery is held.
  ASSERT_TRUE(WaitFor([] { return g_inside.load() > 0; }));
  EXPECT_FALSE(stopped.load());
  g_hold = false;
  stopper.join();
  EXPECT_EQ(0, machine_->runningEventThreads());
  EXPECT_EQ(20u, Take().size());
  // The process-wide pointer is gone: an engine callback reaches nothing.
  EXPECT_EQ(nullptr, QuvCallStateMachine::g_machine);
  QuvCallStateMachine::AdapterNoCamera(3, 0);
  QuvCallStateMachine::AdapterPlayStatus(1);
  EXPECT_EQ(0, machine_->runningEventThreads());
  EXPECT_TRUE(Take().empty());
}

TEST_F(CallMachineEvents, MicrophoneEnergyEveryTenBlocks) {
  std::vector<int16_t> loud(160);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = i % 2 == 0 ? 1000 : -1000;
  for (int block = 0; block < 25; ++block) {
    QuvCallStateMachine::AdapterPcm(0, loud.data(), 320, 160, 16000, 1);
  }
  EXPECT_EQ((std::vector<std::string>{"energy 60", "energy 60"}), Take());
  // The five left over count toward the next ten.
  const std::vector<int16_t> silent(160, 0);
  for (int block = 0; block < 5; ++block) QuvCallStateMachine::AdapterPcm(0, silent.data(), 320, 160, 16000, 1);
  EXPECT_EQ(std::vector<std::string>{"energy 30"}, Take());
  for (int block = 0; block < 10; ++block) QuvCallStateMachine::AdapterPcm(0, silent.data(), 320, 160, 16000, 1);
  EXPECT_EQ(std::vector<std::string>{"energy 0"}, Take());
}

TEST_F(CallMachineEvents, CameraAndMicrophoneFailuresFindTheirCall) {
  const std::string id = Call(1);
  int audio = -1;
  OnCallThread([&] {
    vantor::Quvcallsession* s = machine_->FindSession(id);
    s->m_deviceidVideo = 42;
    audio = s->audioChannel;
  });
  QuvCallStateMachine::AdapterNoCamera(42, 0);
  ASSERT_TRUE(WaitFor([] { return Count() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"no-camera " + id}, Take());
  QuvCallStateMachine::AdapterNoCamera(43, 0);
  ASSERT_TRUE(WaitFor([] { return Count() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"no-camera "}, Take());
  QuvCallStateMachine::AdapterNoCamera(42, 1);  // the camera is there
  QuvCallStateMachine::AdapterMicError(audio, 17);
  ASSERT_TRUE(WaitFor([] { return Count() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"no-mic " + id + " 17"}, Take());
}

TEST_F(CallMachineEvents, DesktopCaptureErrorsOfTheCurrentShare) {
  const std::string id = Call(5);
  for (const auto& row : {std::make_pair("abcconf1234", "1234"), std::make_pair("xyz", "xyz")}) {
    OnCallThread([&] {
      vantor::Quvcallsession* s = machine_->FindSession(id);
      s->confId = row.first;
      s->m_deviceidShare = 6;
    });
    QuvCallStateMachine::AdapterShareError(6, -3);
    EXPECT_EQ(std::vector<std::string>{"capture-error " + id + " " + row.second + " -3"}, Take());
  }
  qortest::TraceLines::Take();
  QuvCallStateMachine::AdapterShareError(7, -3);
  EXPECT_TRUE(Take().empty());
  bool logged = false;
  for (const auto& line : qortest::TraceLines::Take()) {
    if (line.find("CallEvt_MediaShareWindowSizeChange, Not Found deviceId at CurrentCallSession") !=
        std::string::npos) {
      logged = true;
    }
  }
  EXPECT_TRUE(logged);
}

TEST_F(CallMachineEvents, DtmfOfACallsAudioChannel) {
  const std::string id = Call(0);
  int audio = -1;
  OnCallThread([&] { audio = machine_->FindSession(id)->audioChannel; });
  QuvCallStateMachine::AdapterDtmf(audio, '#');
  ASSERT_TRUE(WaitFor([] { return Count() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"dtmf " + id + " 35"}, Take());
  QuvCallStateMachine::AdapterDtmf(audio + 1000, '1');  // no call has it
  EXPECT_EQ(0, machine_->runningEventThreads());
}

TEST_F(CallMachineEvents, PacketTimeOutEndsOnlyTwoWayAudio) {
  const std::string id = Call(0);
  int audio = -1;
  for (int inactive : {1, 2, 3}) {
    OnCallThread([&] {
      vantor::Quvcallsession* s = machine_->FindSession(id);
      s->m_AudioInactive = inactive;
      audio = s->audioChannel;
    });
    QuvCallStateMachine::AdapterPacketTimeout(audio);
    OnCallThread([] {});
    EXPECT_EQ(vantor::stOutSendInviteWaitCTAlerting, machine_->callState(id.c_str())) << inactive;
  }
  OnCallThread([&] { machine_->FindSession(id)->m_AudioInactive = 0; });
  QuvCallStateMachine::AdapterPacketTimeout(audio);
  ASSERT_TRUE(WaitFor([&] { return machine_->callState(id.c_str()) == -1; }));
  ASSERT_TRUE(WaitFor([] { return Count() >= 1; }));
  const auto seen = Take();
  ASSERT_FALSE(seen.empty());
  // The call had no answer yet: the release cancels it, and the cancel
  // reports reason 0 from state 12.
  EXPECT_EQ(0u, seen.back().find("released " + id + " 0 12 ")) << seen.back();
}

}  // namespace
