// The class tear-downs with the adapter's steps started or not, and their
// completion signalled from another thread as the adapter does.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>
#include <string>
#include <thread>

#include "IVantorSignalSdk.h"
#include "KitFolders.h"
#include "QorUiKit.h"
#include "business/CBusiDataMgr.h"
#include "business_test_support.h"
#include "native/record/QorRecord.h"
#include "../native/recording_pusher.h"
#include "native/tavla/TavlaMgr.h"
#include "../pulvar/pulvar_sink.h"

namespace {

using businesstest::LogCapture;
using client::CBusiDataMgr;

CBusiDataMgr* busi() { return CBusiDataMgr::GetInstance(); }

std::atomic<int> g_closed{0};
std::atomic<bool> g_h5_running_at_close{true};
void OnWillClose() {
  ++g_closed;
  g_h5_running_at_close = H5Course::CTransferMgr::GetInstance()->IsWorking();
}

// A started step whose end the adapter signals, on its own thread, until
// the tear-down has gone past it.
class Signaller {
 public:
  ~Signaller() { Stop(); }
  bool Start() {
    thread_ = std::thread([this] {
      while (!stop_) {
        busi()->NotifyLeaveStep();
        std::this_thread::yield();
      }
    });
    return true;
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class LeaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No signalling SDK unless a test's steps stand in for it: a renderer
    // application made by an earlier test starts one.
    vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
    qor_callbacks callbacks{};
    callbacks.onClassRoomWillClosed = &OnWillClose;
    client::SetLauncherCallbacks(&callbacks);
    g_closed = 0;
    busi()->SetLeaveSteps({});
    busi()->SetRole(client::kRoleTeacher);
    busi()->SetChannelJoined(false);
  }
  void TearDown() override { busi()->SetLeaveSteps({}); }
  bool Logged(const std::string& text) { return business_.MineHas(text); }
  bool LogoutReported(const std::string& message) {
    for (const Json::Value& a : sink_.Events()) {
      if (a[1].asString() == "zud_logout" && a[5].asInt() == 6000100 && a[8].asString() == message) return true;
    }
    return false;
  }

  qortest::PulvarSink sink_;
  LogCapture business_{"business"};
};

TEST_F(LeaveTest, OutsideAClassNothingIsLeftButTheStepsAreTried) {
  busi()->SetClassId(0);
  busi()->LeaveBusiness(false);
  EXPECT_TRUE(Logged("LeaveBusiness : LeaveChannel start"));
  EXPECT_FALSE(Logged("LeaveBusiness : LeaveChannel end"));  // not started, not waited
  EXPECT_TRUE(Logged("LeaveBusiness : LeaveRoom start"));
  EXPECT_FALSE(Logged("LeaveBusiness : LeaveClass start"));
  EXPECT_TRUE(Logged("LeaveBusiness : Logout start"));
  EXPECT_FALSE(Logged("LeaveBusiness : Logout end"));
  EXPECT_TRUE(LogoutReported("call sdk faild."));
  for (const Json::Value& a : sink_.Events()) EXPECT_NE(6010101, a[5].asInt());
  EXPECT_EQ(0, g_closed.load());
}

TEST_F(LeaveTest, ATeachersBegunClassIsLeftInOrderAndTheLauncherHearsAfterTheH5Thread) {
  busi()->SetClassId(5001);
  busi()->SetMainClassId(5001);
  busi()->SetClassStatus(client::kClassBegun);
  recordtest::RecorderBench recorder;
  record::initRecord();
  recorder.Clear();
  H5Course::CTransferMgr::GetInstance()->Initialize(300);
  busi()->StartHeartBeat();
  Signaller channel, logout;
  busi()->SetLeaveSteps({[&] { return channel.Start(); }, [&] { return logout.Start(); }});
  LogCapture beats("BusinessHeartBeat");

  busi()->LeaveBusiness(true);

  EXPECT_EQ((std::vector<std::string>{"StopRecord", "Destroy"}), recorder.Operations());
  EXPECT_EQ(client::kClassNotBegun, busi()->GetClassStatus());
  EXPECT_TRUE(Logged("LeaveBusiness : LeaveChannel end"));
  EXPECT_TRUE(Logged("LeaveBusiness : LeaveClass start"));
  EXPECT_TRUE(Logged("Leave Class. result = "));
  EXPECT_TRUE(Logged("LeaveBusiness : Logout end"));
  EXPECT_TRUE(LogoutReported("call sdk success."));
  EXPECT_EQ(0u, busi()->GetClassId());
  EXPECT_EQ(0u, busi()->GetMainClassId());
  EXPECT_TRUE(beats.AnyHas("BusinessHeartBeat thread end."));
  EXPECT_EQ(1, g_closed.load());
  EXPECT_FALSE(g_h5_running_at_close.load());
}

TEST_F(LeaveTest, RefreshWaitsForTheChannelOnlyWhenInItAndKeepsTheH5Thread) {
  busi()->SetClassId(5001);
  H5Course::CTransferMgr::GetInstance()->Initialize(300);
  Signaller channel;
  busi()->SetLeaveSteps({[&] { return channel.Start(); }, nullptr});
  busi()->BusinessBeforeRefresh();
  EXPECT_TRUE(Logged("BusinessBeforeRefresh "));
  EXPECT_FALSE(Logged("LeaveWaitforWork : LeaveChannel"));
  EXPECT_TRUE(LogoutReported("call sdk faild."));
  EXPECT_EQ(0u, busi()->GetClassId());
  EXPECT_TRUE(H5Course::CTransferMgr::GetInstance()->IsWorking());
  EXPECT_EQ(0, g_closed.load());

  channel.Stop();
  Signaller again;
  busi()->SetLeaveSteps({[&] { return again.Start(); }, nullptr});
  busi()->SetChannelJoined(true);
  busi()->BusinessBeforeRefresh();
  EXPECT_TRUE(Logged("LeaveWaitforWork : LeaveChannel"));
  H5Course::CTransferMgr::GetInstance()->StopThread();
  H5Course::CTransferMgr::GetInstance()->WaitThreadExit();
}

TEST_F(LeaveTest, TwoTearDownsAtOnceRunOneAfterTheOther) {
  // The first tear-down holds in its channel step until the test lets it
  // go; the second, started meanwhile from another thread, must not reach
  // its own steps before the first has told the launcher.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> order;
  bool release = false;
  auto note = [&](const std::string& what) {
    std::lock_guard<std::mutex> guard(lock);
    order.push_back(what);
    changed.notify_all();
  };
  busi()->SetLeaveSteps({[&] {
                           std::unique_lock<std::mutex> guard(lock);
                           order.push_back("channel, closed " + std::to_string(g_closed.load()));
                           changed.notify_all();
                           if (order.size() == 1) changed.wait(guard, [&] { return release; });
                           return false;
                         },
                         nullptr});
  busi()->SetClassId(0);
  std::thread first([&] {
    busi()->LeaveBusiness(true);
    note("first done");
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return !order.empty(); });
  }
  std::atomic<bool> second_started{false};
  std::thread second([&] {
    second_started = true;
    busi()->BusinessBeforeRefresh();
    note("second done");
  });
  while (!second_started) std::this_thread::yield();
  {
    // Give the second a moment in which it would run its steps if nothing
    // kept it back; a slow machine only makes this check weaker.
    std::unique_lock<std::mutex> guard(lock);
    changed.wait_for(guard, std::chrono::milliseconds(200), [&] { return order.size() > 1; });
    release = true;
    changed.notify_all();
  }
  first.join();
  second.join();
  std::vector<std::string> steps;
  for (const std::string& step : order) {
    if (step.rfind("channel", 0) == 0) steps.push_back(step);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"channel, closed 0", "channel, closed 1"}));
  EXPECT_EQ(1, g_closed.load());
}

}  // namespace
