// The hardware box link against a scripted fake box on UDP, each test in a
// network namespace of its own (every start joins 224.0.0.33).

#include "hardware/HardwareSignalManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "HardwareTestSupport.h"
#include "QorClient/QorClient.h"
#include "QuvMedia.h"
#include "hardware/HardwareClock.h"
#include "hardware/HardwareJson.h"
#include "qortest_netns.h"

namespace {

using namespace std::chrono_literals;
using vantor::HardwareDeviceInfo;
using vantor::HardwareDeviceRecord;
using vantor::HardwareSignalManager;
using vantor::hwutil::GetJsonInt;
using vantor::hwutil::GetJsonText;

constexpr int32_t kAnnounce = 83886081, kVerify = 83886083, kVerifyAnswer = 83886084, kVideoAck = 83886085,
                  kVideoRequest = 83886086, kVideoStop = 83886087, kBoxMessage = 83886088, kVideoOffer = 83886089,
                  kVideoDetails = 83886090, kHeartbeat = 83886091;

// What the application's callbacks received.
struct Seen {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<int32_t, std::string>> replies;
  std::vector<std::pair<int32_t, std::string>> messages;
  std::vector<HardwareDeviceInfo> devices;
  bool hold_first_reply = false;
  bool first_reply_taken = false;

  template <typename Pred>
  bool WaitUntil(Pred pred) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, 30s, pred);
  }
  void Open() {
    std::lock_guard<std::mutex> guard(lock);
    hold_first_reply = false;
    changed.notify_all();
  }
};
Seen* g_seen = nullptr;

void OnReply(int32_t key, const char* json) {
  std::unique_lock<std::mutex> guard(g_seen->lock);
  g_seen->replies.emplace_back(key, json);
  g_seen->changed.notify_all();
  if (!g_seen->first_reply_taken) {
    g_seen->first_reply_taken = true;
    g_seen->changed.wait(guard, [] { return !g_seen->hold_first_reply; });
  }
}
void OnMessage(int32_t cmd, const char* json) {
  std::lock_guard<std::mutex> guard(g_seen->lock);
  g_seen->messages.emplace_back(cmd, json);
  g_seen->changed.notify_all();
}
void OnDevice(const void* info) {
  std::lock_guard<std::mutex> guard(g_seen->lock);
  g_seen->devices.push_back(*static_cast<const HardwareDeviceInfo*>(info));
  g_seen->changed.notify_all();
}

std::atomic<uint32_t> g_ms{1000};
uint32_t SteppedMs() { return g_ms; }

std::atomic<int> g_share_stops{0};
std::atomic<int> g_share_starts{0};
bool FailingStart(ShareConnectRecord*) { return false; }
bool CountingStart(ShareConnectRecord*) {
  ++g_share_starts;
  return true;
}
bool CountingStop(ShareConnectRecord*) {
  ++g_share_stops;
  return true;
}

// A box: a UDP socket on 127.0.0.1 that announces itself on the group and
// answers through the link's signal socket.
class FakeBox : public hwtest::UdpPeer {
 public:
  explicit FakeBox(std::string id) : id_(std::move(id)) {}
  const std::string& id() const { return id_; }
  void Announce(const std::string& extra = "") {
    SendTo("{\"cmd\":83886081,\"hardwareId\":\"" + id_ + "\",\"wifiId\":\"w1\"" + extra + "}", 4085, "224.0.0.33");
  }
  void Tell(HardwareSignalManager* link, const std::string& fields) {
    SendTo("{\"hardwareId\":\"" + id_ + "\"," + fields + "}", link->signal_port());
  }
  // The next datagram with this "cmd", skipping others (heartbeats); the
  // skipped ones are kept.
  std::string Next(int32_t cmd) {
    for (;;) {
      const std::string text = Receive();
      if (text.empty()) return text;
      if (GetJsonInt(text, "cmd") == cmd) return text;
      skipped_.push_back(text);
    }
  }
  std::vector<std::string>& skipped() { return skipped_; }

 private:
  std::string id_;
  std::vector<std::string> skipped_;
};

class HardwareLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QORTEST_IN_OWN_NETWORK();
    g_seen = &seen_;
    g_share_stops = 0;  // counted by the tests before too
    QuvMedia_uninit_video();
    vantor::SetMillisecondSourceForTesting(&SteppedMs);
    g_ms = 1000;
    link_ = HardwareSignalManager::GetInstance();
    link_->SetReplyCallback(&OnReply);
    link_->SetBoxMessageCallback(&OnMessage);
    link_->SetDeviceCallback(&OnDevice);
  }
  void TearDown() override {
    HardwareSignalManager::DestroyInstance();
    HardwareSignalManager::SetTimingsForTesting({});
    vantor::HardwareVideoSender::SetShareCallsForTesting(nullptr, nullptr);
    vantor::SetMillisecondSourceForTesting(nullptr);
    QuvMedia_uninit_video();
    g_seen = nullptr;
  }

  int Start(int key = 1) {
    return link_->HandleAppCommand(
        ("{\"cmd\":50001,\"signalPort\":0,\"userId\":\"u42\",\"password\":\"pw\",\"matchKey\":" +
         std::to_string(key) + "}")
            .c_str());
  }
  int Command(int32_t cmd, const std::string& box, int key, const std::string& extra = "") {
    return link_->HandleAppCommand(("{\"cmd\":" + std::to_string(cmd) + ",\"hardwareId\":\"" + box +
                                    "\",\"matchKey\":" + std::to_string(key) + extra + "}")
                                       .c_str());
  }
  std::string ReplyFor(int key) {
    std::string found;
    seen_.WaitUntil([&] {
      for (const auto& [k, text] : seen_.replies) {
        if (k == key) found = text;
      }
      return !found.empty();
    });
    return found;
  }
  bool DeviceEvent(const std::string& id, int type, HardwareDeviceInfo* out = nullptr) {
    return seen_.WaitUntil([&] {
      for (const auto& info : seen_.devices) {
        if (id == info.hardwareId && info.eventType == type) {
          if (out != nullptr) *out = info;
          return true;
        }
      }
      return false;
    });
  }
  // Announces and accepts the box.
  void Accept(FakeBox& box) {
    box.Announce();
    ASSERT_FALSE(box.Next(kVerify).empty());
    box.Tell(link_, "\"cmd\":83886084,\"verifyResult\":1");
    ASSERT_TRUE(seen_.WaitUntil([&] {
      for (const auto& info : seen_.devices) {
        if (box.id() == info.hardwareId && info.verifyResult == 1) return true;
      }
      return false;
    }));
  }

  // The stop runs on the link's command worker, which reports nothing.
  bool StoppedSoon() {
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
      if (!link_->started() && link_->signal_port() == 0) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  Seen seen_;
  HardwareSignalManager* link_ = nullptr;
};

TEST_F(HardwareLinkTest, StartsOnceAndAnswersOnlyKeyedCommands) {
  EXPECT_EQ(link_->HandleAppCommand("{\"cmd\":50002}"), -1);
  EXPECT_EQ(Start(1), 1);  // a fresh video engine
  EXPECT_EQ(GetJsonInt(ReplyFor(1), "result"), 1);
  EXPECT_EQ(Start(2), 0);  // already started: no answer
  EXPECT_EQ(Command(kVideoAck, "nobox", 0), 0);
  EXPECT_EQ(link_->HandleAppCommand("{\"cmd\":83886085,\"hardwareId\":\"nobox\"}"), 0);
  EXPECT_EQ(Command(kVideoAck, "nobox", 5), 0);
  EXPECT_EQ(GetJsonInt(ReplyFor(5), "result"), -1);
  {
    std::lock_guard<std::mutex> guard(seen_.lock);
    ASSERT_EQ(seen_.replies.size(), 2u);
    EXPECT_EQ(seen_.replies[0].first, 1);
  }
  const int32_t first_port = link_->signal_port();
  EXPECT_GT(first_port, 0);
  EXPECT_EQ(link_->HandleAppCommand("{\"cmd\":50002}"), 0);
  ASSERT_TRUE(StoppedSoon());
  EXPECT_EQ(link_->signal_port(), 0);
  EXPECT_EQ(Start(7), 0);  // the engine exists already
  EXPECT_EQ(GetJsonInt(ReplyFor(7), "result"), 0);
  EXPECT_EQ(link_->signal_port(), first_port);  // a fresh socket on the freed port
}

TEST_F(HardwareLinkTest, ProvesTheMemberToAnnouncedBoxes) {
  HardwareSignalManager::SetTimingsForTesting({3600 * 1000, 30000});
  ASSERT_EQ(Start(), 1);
  FakeBox box("B1");
  box.Announce();
  HardwareDeviceInfo added{};
  ASSERT_TRUE(DeviceEvent("B1", 1, &added));
  EXPECT_STREQ(added.signalIp, "127.0.0.1");
  EXPECT_EQ(added.signalPort, box.port());
  EXPECT_STREQ(added.wifiId, "w1");
  EXPECT_EQ(added.verifyResult, -1);
  const std::string verification = box.Next(kVerify);
  EXPECT_EQ(GetJsonText(verification, "hardwareId"), "B1");
  EXPECT_EQ(GetJsonText(verification, "userId"), "u42");
  EXPECT_EQ(GetJsonText(verification, "password"), "pw");

  box.Tell(link_, "\"cmd\":83886084,\"verifyResult\":0");
  EXPECT_FALSE(box.Next(kVerify).empty());  // refused: asked again
  box.Tell(link_, "\"cmd\":83886084,\"verifyResult\":1");
  ASSERT_TRUE(seen_.WaitUntil([&] {
    return !seen_.devices.empty() && seen_.devices.back().eventType == 3 && seen_.devices.back().verifyResult == 1;
  }));

  // Only the port differs: no event, the old port stays, lastSeen renews.
  g_ms = 5000;
  box.Announce(",\"signalIp\":\"127.0.0.1\",\"signalPort\":9999");
  // A box naming another host than its sender is ignored.
  FakeBox liar("B2");
  liar.Announce(",\"signalIp\":\"10.9.9.9\"");
  FakeBox marker("B3");
  marker.Announce();
  ASSERT_TRUE(DeviceEvent("B3", 1));
  HardwareDeviceRecord record;
  ASSERT_TRUE(link_->FindDevice("B1", &record));
  EXPECT_EQ(record.signalPort, box.port());
  EXPECT_EQ(record.lastSeen, 5000u);
  EXPECT_FALSE(link_->FindDevice("B2", nullptr));
  {
    std::lock_guard<std::mutex> guard(seen_.lock);
    int b1_events = 0;
    for (const auto& info : seen_.devices) b1_events += std::string(info.hardwareId) == "B1";
    EXPECT_EQ(b1_events, 3);  // added, answered 0, answered 1
  }
  // Accepted: no more verifications, the next datagram is the one asked for.
  ASSERT_EQ(Command(kVideoAck, "B1", 3), 0);
  const std::string next = box.Receive();
  EXPECT_EQ(GetJsonInt(next, "cmd"), kVideoAck) << next;
  EXPECT_EQ(GetJsonText(next, "userId"), "u42");
  EXPECT_EQ(GetJsonInt(ReplyFor(3), "result"), 0);
}

TEST_F(HardwareLinkTest, VideoOfferDetailsAndRequests) {
  HardwareSignalManager::SetTimingsForTesting({3600 * 1000, 30000});
  ASSERT_EQ(Start(), 1);
  FakeBox pending("B9");
  pending.Announce();
  ASSERT_FALSE(pending.Next(kVerify).empty());
  ASSERT_EQ(Command(kVideoOffer, "B9", 10, ",\"videoPort\":7000,\"videoPayloadType\":96"), 0);
  EXPECT_EQ(GetJsonInt(ReplyFor(10), "result"), -1);
  ASSERT_EQ(Command(kVideoAck, "B9", 11), 0);
  EXPECT_EQ(GetJsonInt(pending.Receive(), "cmd"), kVideoAck);  // the offer sent nothing

  FakeBox box("B1");
  Accept(box);
  ASSERT_EQ(Command(kVideoOffer, "B1", 12, ",\"videoPort\":7000,\"videoPayloadType\":96"), 0);
  const std::string offer = box.Next(kVideoOffer);
  EXPECT_EQ(GetJsonInt(offer, "videoPort"), 7000);
  EXPECT_EQ(GetJsonInt(offer, "videoPayloadType"), 96);
  EXPECT_EQ(offer.find("\"userId\""), std::string::npos);  // only SendToBox adds it
  EXPECT_NE(offer.find("\"mediaIp\""), std::string::npos);
  EXPECT_EQ(GetJsonInt(ReplyFor(12), "result"), 0);

  box.Tell(link_, "\"cmd\":83886090,\"videoPort\":8000,\"videoSsrc\":1234");
  EXPECT_FALSE(box.Next(kVideoAck).empty());
  HardwareDeviceRecord record;
  ASSERT_TRUE(link_->FindDevice("B1", &record));
  EXPECT_EQ(record.videoPort, 8000);
  EXPECT_EQ(record.videoSsrc, 1234);
  EXPECT_EQ(record.localVideoPort, 7000);

  vantor::HardwareVideoSender::SetShareCallsForTesting(nullptr, &CountingStop);
  box.Tell(link_, "\"cmd\":83886086");
  ASSERT_TRUE(seen_.WaitUntil([&] { return seen_.messages.size() == 1; }));
  EXPECT_EQ(seen_.messages[0].first, kVideoRequest);
  EXPECT_EQ(GetJsonInt(seen_.messages[0].second, "result"), 0);
  // A second request stops the sender that runs before replacing it.
  box.Tell(link_, "\"cmd\":83886086");
  ASSERT_TRUE(seen_.WaitUntil([&] { return seen_.messages.size() == 2; }));
  EXPECT_EQ(g_share_stops, 1);

  vantor::HardwareVideoSender::SetShareCallsForTesting(&FailingStart, &CountingStop);
  box.Tell(link_, "\"cmd\":83886086");
  EXPECT_FALSE(box.Next(kVideoStop).empty());
  ASSERT_TRUE(seen_.WaitUntil([&] { return seen_.messages.size() == 3; }));
  EXPECT_EQ(GetJsonInt(seen_.messages[2].second, "result"), -1);

  const std::string message = R"({"cmd":83886088,"signalIp":"127.0.0.1","signalPort":"1","x":[1,2]})";
  box.SendTo(message, link_->signal_port());
  ASSERT_TRUE(seen_.WaitUntil([&] { return seen_.messages.size() == 4; }));
  EXPECT_EQ(seen_.messages[3].first, kBoxMessage);
  EXPECT_EQ(seen_.messages[3].second, message);
}

TEST_F(HardwareLinkTest, ABoxThatSkippedPairingGetsNoDesktopVideo) {
  HardwareSignalManager::SetTimingsForTesting({3600 * 1000, 30000});
  ASSERT_EQ(Start(), 1);
  g_share_starts = 0;
  g_share_stops = 0;
  vantor::HardwareVideoSender::SetShareCallsForTesting(&CountingStart, &CountingStop);
  // Announced, never answered the verification; then one that refused it.
  FakeBox silent("B7");
  silent.Announce();
  ASSERT_FALSE(silent.Next(kVerify).empty());
  FakeBox refused("B8");
  refused.Announce();
  ASSERT_FALSE(refused.Next(kVerify).empty());
  refused.Tell(link_, "\"cmd\":83886084,\"verifyResult\":0");
  const std::string again = refused.Next(kVerify);  // pairing keeps its wire form
  EXPECT_EQ(GetJsonText(again, "hardwareId"), "B8");
  EXPECT_EQ(GetJsonText(again, "userId"), "u42");
  EXPECT_EQ(GetJsonText(again, "password"), "pw");

  silent.Tell(link_, "\"cmd\":83886086");
  refused.Tell(link_, "\"cmd\":83886086");
  ASSERT_TRUE(seen_.WaitUntil([&] { return seen_.messages.size() == 2; }));
  for (const auto& [cmd, text] : seen_.messages) {
    EXPECT_EQ(cmd, kVideoRequest);
    EXPECT_EQ(GetJsonInt(text, "result"), -1) << text;
  }
  EXPECT_EQ(g_share_starts, 0);
  // The application can still stop nothing: no sender was made.
  ASSERT_EQ(Command(kVideoStop, "B7", 21), 0);
  EXPECT_EQ(GetJsonInt(ReplyFor(21), "result"), -1);

  // Once paired, the same request starts the video.
  refused.Tell(link_, "\"cmd\":83886084,\"verifyResult\":1");
  ASSERT_TRUE(seen_.WaitUntil([&] {
    for (const auto& info : seen_.devices)
      if (std::string(info.hardwareId) == "B8" && info.verifyResult == 1) return true;
    return false;
  }));
  refused.Tell(link_, "\"cmd\":83886086");
  ASSERT_TRUE(seen_.WaitUntil([&] { return seen_.messages.size() == 3; }));
  EXPECT_EQ(GetJsonInt(seen_.messages[2].second, "result"), 0);
  EXPECT_EQ(g_share_starts, 1);
}

TEST_F(HardwareLinkTest, AnswersGoSmallestKeyFirstAndALaterOneReplacesItsTwin) {
  HardwareSignalManager::SetTimingsForTesting({3600 * 1000, 30000});
  seen_.hold_first_reply = true;
  ASSERT_EQ(Start(1), 1);
  FakeBox box("B1");
  box.Announce();
  ASSERT_FALSE(box.Next(kVerify).empty());
  ASSERT_TRUE(seen_.WaitUntil([&] { return seen_.first_reply_taken; }));
  Command(kVideoAck, "nobox", 30, ",\"tag\":\"c\"");
  Command(kVideoAck, "nobox", 20, ",\"tag\":\"a\"");
  Command(kVideoAck, "nobox", 20, ",\"tag\":\"b\"");
  Command(kVideoAck, "B1", 50);
  // The box hears the last command: the earlier ones are answered by now.
  ASSERT_FALSE(box.Next(kVideoAck).empty());
  seen_.Open();
  ASSERT_TRUE(seen_.WaitUntil([&] { return seen_.replies.size() == 4; }));
  std::lock_guard<std::mutex> guard(seen_.lock);
  EXPECT_EQ(seen_.replies[1].first, 20);
  EXPECT_EQ(GetJsonText(seen_.replies[1].second, "tag"), "b");
  EXPECT_EQ(seen_.replies[2].first, 30);
  EXPECT_EQ(seen_.replies[3].first, 50);
}

TEST_F(HardwareLinkTest, HeartbeatsReachKnownBoxesUntilTheyFallSilent) {
  HardwareSignalManager::SetTimingsForTesting({100, 30000});
  ASSERT_EQ(Start(), 1);
  FakeBox box("B1");
  box.Announce();
  ASSERT_TRUE(DeviceEvent("B1", 1));
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(box.Next(kHeartbeat).empty()) << i;
  g_ms = 1000 + 30001;
  HardwareDeviceInfo removed{};
  ASSERT_TRUE(DeviceEvent("B1", 2, &removed));
  EXPECT_STREQ(removed.signalIp, "127.0.0.1");
  EXPECT_FALSE(link_->FindDevice("B1", nullptr));
  ASSERT_EQ(Command(kVideoAck, "B1", 4), 0);
  EXPECT_EQ(GetJsonInt(ReplyFor(4), "result"), -1);
}

TEST_F(HardwareLinkTest, TwoHeartbeatsAtStartAndStopEndsTheVideoFirst) {
  HardwareSignalManager::SetTimingsForTesting({3600 * 1000, 30000});
  ASSERT_EQ(Start(), 1);
  FakeBox box("B1");
  Accept(box);
  box.Tell(link_, "\"cmd\":83886086");
  ASSERT_TRUE(seen_.WaitUntil([&] { return seen_.messages.size() == 1; }));
  EXPECT_EQ(link_->HandleAppCommand("{\"cmd\":50002}"), 0);
  EXPECT_FALSE(box.Next(kVideoStop).empty());
  ASSERT_TRUE(StoppedSoon());

  // A start after a stop: fresh sockets, and the known box gets two
  // heartbeats at once, then none for the hour.
  box.skipped().clear();
  ASSERT_EQ(Start(2), 0);
  EXPECT_FALSE(box.Next(kHeartbeat).empty());
  EXPECT_FALSE(box.Next(kHeartbeat).empty());
  ASSERT_EQ(Command(kVideoAck, "B1", 3), 0);
  EXPECT_FALSE(box.Next(kVideoAck).empty());
  for (const auto& text : box.skipped()) EXPECT_NE(GetJsonInt(text, "cmd"), kHeartbeat) << text;
}

std::size_t ThreadCount() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) count += entry.exists();
  return count;
}

TEST_F(HardwareLinkTest, DestroyingTheLinkJoinsEveryThread) {
  HardwareSignalManager::DestroyInstance();
  const std::size_t before = ThreadCount();
  link_ = HardwareSignalManager::GetInstance();
  link_->SetReplyCallback(&OnReply);
  link_->SetBoxMessageCallback(&OnMessage);
  link_->SetDeviceCallback(&OnDevice);
  ASSERT_EQ(Start(), 1);
  FakeBox box("B1");
  Accept(box);
  box.Tell(link_, "\"cmd\":83886086");
  ASSERT_TRUE(seen_.WaitUntil([&] { return seen_.messages.size() == 1; }));
  // Command, box, reply, notice and device workers, the timer and two
  // receive threads, beside the video engine's own.
  EXPECT_GE(ThreadCount(), before + 8);
  HardwareSignalManager::DestroyInstance();
  EXPECT_FALSE(box.Next(kVideoStop).empty());
  // The link leaves the process-wide video engine it started; its threads
  // are the engine's to end.
  QuvMedia_uninit_video();
  EXPECT_EQ(ThreadCount(), before);
  EXPECT_FALSE(HardwareSignalManager::HasInstance());
}

// Through the flat functions of the SDK.
std::atomic<int> g_nested_sets{0};
void NoMessage(int32_t, const char*) {}
void SettingReply(int32_t key, const char* json) {
  // A callback may set a callback.
  setHardwareMessageCallback(&NoMessage);
  ++g_nested_sets;
  OnReply(key, json);
}

TEST_F(HardwareLinkTest, FlatCommandsCarryConsecutiveKeysWithoutACore) {
  g_nested_sets = 0;
  HardwareSignalManager::SetTimingsForTesting({3600 * 1000, 30000});
  ASSERT_EQ(0, setHardwareAnswerCallback(&SettingReply));
  EXPECT_EQ(-1, hardwareAppCommand(nullptr, "{\"cmd\":12}"));
  int32_t k0 = 0, k1 = 0, k2 = 0, k3 = 0;
  EXPECT_EQ(1, hardwareAppCommand(&k0, "{\"cmd\":50001,\"userId\":\"u\"}"));
  EXPECT_EQ(0, hardwareAppCommand(&k1, nullptr));
  EXPECT_EQ(0, hardwareAppCommand(&k2, "{\"cmd\":83886085,\"hardwareId\":\"x\",\"matchKey\":999}"));
  EXPECT_EQ(0, hardwareAppCommand(&k3, "{\"cmd\":83886085,\"hardwareId\":\"y\"}"));
  EXPECT_EQ(k0 + 1, k1);
  EXPECT_EQ(k1 + 1, k2);
  EXPECT_EQ(k2 + 1, k3);
  EXPECT_EQ(GetJsonInt(ReplyFor(k0), "matchKey"), k0);
  EXPECT_EQ(GetJsonInt(ReplyFor(k2), "matchKey"), k2);
  EXPECT_EQ(GetJsonInt(ReplyFor(k3), "result"), -1);
  std::lock_guard<std::mutex> guard(seen_.lock);
  // The null command carries the key alone: it runs, unanswered.
  for (const auto& [key, text] : seen_.replies) EXPECT_NE(key, k1);
  EXPECT_EQ(g_nested_sets, 3);
}

}  // namespace
