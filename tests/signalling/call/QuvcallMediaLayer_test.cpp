// The media layer over the real engine of media/engine: what reaches the
// engine is read from the entry lines its trace hook receives, each with the
// thread that wrote it.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QuvMedia.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvcallMediaLayer.h"
#include "helper/CEvent.h"
#include "qortest_free_port.h"
#include "qortest_engine_reports.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"
#include "qortest_x_desktop.h"

namespace {

using vantor::QuvcallMediaLayer;

// The thread id is taken inside the hook, so it names the thread that wrote the line and not the
// one that reads it later.
struct EngineLine {
  std::thread::id thread;
  std::string text;
};

// The members are static because the engine takes a plain function pointer with no object to go
// with it. The lines therefore outlive a test, and whoever needs a clean start has to call Take
// first.
class EngineLines {
 public:
  // Runs on whichever thread writes the trace line, so the list is changed under the lock. A null
  // text is stored as an empty line, because building a std::string from null is undefined.
  static int Hook(int, const char* text) {
    std::lock_guard<std::mutex> guard(lock());
    lines().push_back({std::this_thread::get_id(), text != nullptr ? text : ""});
    changed().notify_all();
    return 0;
  }
  // Swapping empties the store in the same locked step that reads it, so a line arriving meanwhile
  // is neither lost nor returned twice.
  static std::vector<EngineLine> Take() {
    std::lock_guard<std::mutex> guard(lock());
    std::vector<EngineLine> out;
    out.swap(lines());
    return out;
  }
  // Copies and leaves the store as it is, for checks that must see earlier lines again.
  static std::vector<EngineLine> Peek() {
    std::lock_guard<std::mutex> guard(lock());
    return lines();
  }
  // Waits until a line holds every piece.
  static void WaitFor(const std::string& a, const std::string& b = "") {
    // The condition is tested before sleeping, so a line stored earlier ends the wait at once.
    // Both pieces must be in the same line; the default empty second piece is found in any text.
    std::unique_lock<std::mutex> guard(lock());
    changed().wait(guard, [&] {
      return std::any_of(lines().begin(), lines().end(), [&](const EngineLine& l) {
        return l.text.find(a) != std::string::npos && l.text.find(b) != std::string::npos;
      });
    });
  }

 private:
  static std::mutex& lock() {
    // A function-local static is built on first use, so the hook can be called without depending
    // on the order of static objects across source files.
    static std::mutex m;
    return m;
  }
  static std::condition_variable& changed() {
    static std::condition_variable c;
    return c;
  }
  static std::vector<EngineLine>& lines() {
    static std::vector<EngineLine> l;
    return l;
  }
};

// The entry lines of one engine function.
std::vector<std::string> Entries(const std::vector<EngineLine>& lines, const std::string& function) {
  std::vector<std::string> out;
  for (const EngineLine& l : lines) {
    // The colon after the name keeps a longer function name with the same beginning from matching.
    // Requiring "begins..." leaves out the line written when the call ends.
    if (l.text.find(function + ":") != std::string::npos && l.text.find("begins...") != std::string::npos) {
      // The 9 is the length of "begins...". The space after it is kept, which is why the expected
      // texts in the tests start with a space.
      std::string args = l.text.substr(l.text.find("begins...") + 9);
      while (!args.empty() && (args.back() == '\n' || args.back() == '\r')) args.pop_back();
      out.push_back(args);
    }
  }
  return out;
}

// Searches whole lines, entry and end lines alike, unlike Entries, which returns only the
// arguments of one function.
bool AnyHas(const std::vector<EngineLine>& lines, const std::string& piece) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const EngineLine& l) { return l.text.find(piece) != std::string::npos; });
}

// Gives each test a fresh layer with the engine's trace going to EngineLines. The directory is
// declared before the layer, so the log's folder is removed only after the layer is gone.
class MediaLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layer_ = std::make_unique<QuvcallMediaLayer>();
    ASSERT_EQ(0, layer_->QuvML_set_trace((dir_ / "media.log").c_str(), &EngineLines::Hook, 19, 0));
  }
  void TearDown() override {
    // One test destroys the layer itself and shuts the engine down directly, so the pointer can be
    // null here.
    if (layer_) {
      layer_->QuvML_uninit_video();
      layer_->QuvML_uninit_audio();
      layer_->QuvML_un_trace();
    }
    layer_.reset();
    // The line store is static; without this the next test would start with lines from this one.
    EngineLines::Take();
  }
  // The media thread's id, as the entry line of a call shows it.
  std::thread::id MediaThread() {
    // Drops whatever lines were stored, so call it before the lines a test wants to keep. The
    // layer call returns only after the engine has run it, so its line is already there to read.
    EngineLines::Take();
    layer_->QuvML_num_of_capabilities("none", 4);
    const std::vector<EngineLine> lines = EngineLines::Take();
    EXPECT_FALSE(lines.empty());
    // A default thread id belongs to no running thread, so a comparison with a real one fails
    // cleanly after the expectation above has reported the problem.
    return lines.empty() ? std::thread::id() : lines.front().thread;
  }

  qortest::TempDir dir_;
  std::unique_ptr<QuvcallMediaLayer> layer_;
};

// Proves three things at once: answers are not mixed up between callers, the engine is entered
// from one thread only, and the calls of one caller keep their order.
TEST_F(MediaLayerTest, TenThreadsGetTheirOwnAnswersFromTheOneMediaThreadInTheirOrder) {
  constexpr int kThreads = 10;
  constexpr int kCalls = 20;
  // Camera "c<t>-<k>" has a capability count that only thread t asks for.
  std::vector<std::string> ids;
  std::vector<std::vector<QuvMediaCaptureCapability>> caps;
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kCalls; ++k) {
      ids.push_back("c" + std::to_string(t) + "-" + std::to_string(k));
      // The counts run from 1 to 5. Thread 2 with call 3 gives (14 + 3) % 5 + 1 = 3, and the
      // thread below computes the same value as its expected answer.
      caps.emplace_back((t * 7 + k) % 5 + 1, QuvMediaCaptureCapability{640, 480, 15});
    }
  }
  std::vector<QuvMediaHostCamera> cameras;
  // The camera entries hold pointers into ids and caps, so they are filled only after both vectors
  // have stopped growing. A later push_back could move the strings and leave the pointers
  // dangling.
  for (size_t i = 0; i < ids.size(); ++i) {
    cameras.push_back({ids[i].c_str(), ids[i].c_str(), caps[i].data(), static_cast<int>(caps[i].size())});
  }
  QuvMediaHost_SetCameras(cameras.data(), static_cast<int>(cameras.size()));
  ASSERT_EQ(0, layer_->QuvML_init_video());
  const std::thread::id media = MediaThread();
  EngineLines::Take();
  ASSERT_NE(media, std::this_thread::get_id());

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop variable goes on changing while the
    // threads run.
    threads.emplace_back([&, t] {
      for (int k = 0; k < kCalls; ++k) {
        const std::string& id = ids[t * kCalls + k];
        if (layer_->QuvML_num_of_capabilities(id.c_str(), static_cast<int>(id.size())) != (t * 7 + k) % 5 + 1) {
          // Counts in an atomic and leaves the check to the main thread, which reads the total
          // after the joins.
          ++wrong;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(0, wrong.load());

  const std::vector<EngineLine> lines = EngineLines::Take();
  for (int t = 0; t < kThreads; ++t) {
    std::vector<int> order;
    for (const EngineLine& l : lines) {
      if (l.text.find("QuvMedia_num_of_capabilities:") == std::string::npos) continue;
      EXPECT_EQ(media, l.thread) << l.text;
      // The dash ends the thread number, so the mark for thread 1 would not match a thread 10 if
      // kThreads grew. stoi then reads the call number: "unique id:c3-17" gives 17.
      const std::string mark = "unique id:c" + std::to_string(t) + "-";
      const size_t at = l.text.find(mark);
      if (at != std::string::npos) order.push_back(std::stoi(l.text.substr(at + mark.size())));
    }
    std::vector<int> expected(kCalls);
    for (int k = 0; k < kCalls; ++k) expected[k] = k;
    // The order has to be exactly 0 to 19, so a lost, repeated or swapped call fails here.
    EXPECT_EQ(expected, order) << "thread " << t;
  }
  // Clears the camera list before ids and caps, which its entries point into, go out of scope.
  QuvMediaHost_SetCameras(nullptr, 0);
}

TEST_F(MediaLayerTest, SlowEngineCallHoldsTheQueueAndDestructionRunsWhatIsQueued) {
  // The probe binds the engine's fixed ports (the test's own network keeps
  // other tests off them) and sends to a port of its own.
  const int sink = static_cast<int>(qortest::FreeUdpPort());
  ASSERT_EQ(0, layer_->QuvML_init_video());
  int probe_result = -1;
  // The call blocks until the probe is over, so it needs a thread of its own. The result is read
  // only after the join.
  std::thread probe([&] { probe_result = layer_->QuvML_network_check("127.0.0.1", sink, 1, 300, 7, 0); });
  // Without this wait the next call could enter the queue ahead of the probe, and the order
  // checked below would mean nothing.
  EngineLines::WaitFor("QuvMedia_network_check:", "begins...");
  // Queued while the probe runs: it returns only after the probe's end.
  layer_->QuvML_num_of_capabilities("none", 4);
  EXPECT_TRUE(AnyHas(EngineLines::Peek(), "QuvMedia_network_check:"));
  // The iterators below point into this copy, so it must stay alive and unchanged until they are
  // compared.
  const std::vector<EngineLine> seen = EngineLines::Peek();
  const auto end_of_probe = std::find_if(seen.begin(), seen.end(), [](const EngineLine& l) {
    return l.text.find("QuvMedia_network_check:") != std::string::npos && l.text.find("ends...") != std::string::npos;
  });
  ASSERT_NE(seen.end(), end_of_probe);
  const auto version = std::find_if(seen.begin(), seen.end(), [](const EngineLine& l) {
    return l.text.find("QuvMedia_num_of_capabilities:") != std::string::npos;
  });
  // Hook appends under a lock, so a position in the list stands for time: the probe's end line has
  // to come before the first line of the queued call.
  EXPECT_LT(end_of_probe - seen.begin(), version - seen.begin());
  probe.join();
  EXPECT_EQ(0, probe_result);

  // Five calls queued behind a second probe, then the layer goes: each
  // still gets its engine's answer before the destructor returns.
  std::thread second([&] { layer_->QuvML_network_check("127.0.0.1", sink, 0, 300, 7, 0); });
  // Peek left the first probe's lines in the store, so waiting for "begins..." would succeed at
  // once. The second probe passes 0 where the first passed 1, and "duration:0" singles it out.
  EngineLines::WaitFor("QuvMedia_network_check:", "duration:0");
  std::vector<int> results(5, 12345);
  std::vector<std::thread> callers;
  for (int i = 0; i < 5; ++i) {
    callers.emplace_back([&, i] { results[i] = layer_->QuvML_num_of_supported_codecs_video(); });
  }
  while (layer_->PendingOperationsForTest() < 5) std::this_thread::yield();
  // The five callers are still blocked in their calls at this point. The destructor has to run the
  // queue to its end, or they would not wake and the joins below would hang.
  layer_.reset();
  for (std::thread& c : callers) c.join();
  second.join();
  for (int r : results) EXPECT_GT(r, 0);
  // TearDown skips its own shutdown when the layer is null, so the engine's video part and its
  // trace are closed here directly.
  QuvMedia_uninit_video();
  QuvMedia_un_trace();
}

TEST(HelperCEvent, CountsSignalsForLaterWaits) {
  helper::CEvent event;
  event.Set();
  EXPECT_TRUE(event.Wait(0x7fffffff));  // remembered: through at once
  event.Set();
  // Two signals before any waiter must let two waits through. An event that remembers only one
  // would leave the second thread blocked and the join would not return.
  event.Set();
  std::atomic<int> through{0};
  std::thread a([&] { through += event.Wait(0x7fffffff); });
  std::thread b([&] { through += event.Wait(0x7fffffff); });
  a.join();
  b.join();
  EXPECT_EQ(2, through.load());
  // All the signals have been used up, so this wait runs out and answers false.
  EXPECT_FALSE(event.Wait(50));
}

// Makes one round of layer calls with telling values, then compares the arguments printed in the
// engine's entry lines. The interest is in the arguments that the layer changes, drops or reorders
// on the way.
TEST_F(MediaLayerTest, ArgumentsReachTheEngineAsTheLayerMapsThem) {
  ASSERT_EQ(0, layer_->QuvML_init_audio());
  ASSERT_EQ(0, layer_->QuvML_init_video());
  int audio = -1, video = -1;
  ASSERT_EQ(0, layer_->QuvML_audio_create_channel(&audio, false));
  ASSERT_EQ(0, layer_->QuvML_audio_create_channel(&video, true));
  // Drops the lines of the set-up, so the entries counted below come from the calls under test.
  EngineLines::Take();

  layer_->QuvML_start_capture(3, 1280, 720, 15);
  layer_->QuvML_video_set_send_destination(video, "127.0.0.1", 5004, 5005, nullptr);
  layer_->QuvML_set_VAD_status(audio, true);
  layer_->QuvML_set_network_type(audio, video, false);
  layer_->QuvML_set_network_type(audio, video, true);
  layer_->QuvML_set_audio_rtp_keepalive(audio, 0, true, 8);
  void* handle = layer_->QuvML_createLiveStream();
  ASSERT_NE(nullptr, handle);
  layer_->QuvML_ConfigLiveVideoStream(handle, 15, 0, true, 2, 90);
  // Only the value 1 is seen to switch the filter on: 2 arrives as on:0 and 1 as on:1.
  layer_->QuvML_enable_EnableBeautyFilter(4, 2);
  layer_->QuvML_enable_EnableBeautyFilter(4, 1);
  // The screen id is passed as 64 bits but reaches the engine as its low 32 bits: 0x100000002
  // becomes 2.
  layer_->QuvML_select_screen(9, 0x100000002LL);
  // The port is given in network byte order and must arrive with the same number. On a
  // little-endian machine htons(5000) is 34835, and the entry line shows that value, not 5000.
  layer_->QuvML_setVideoConferenceFlag(video, "1001", "m1", "c1", "pw", htons(5000), "127.0.0.1");
  const std::vector<EngineLine> lines = EngineLines::Take();

  EXPECT_EQ(std::vector<std::string>{" capture id:3, 640x480, max fps:15"}, Entries(lines, "QuvMedia_start_capture"));
  ASSERT_EQ(1u, Entries(lines, "QuvMedia_video_set_send_destination").size());
  // The last argument was null, yet the rtcp part carries an address: the same one as the first,
  // with port 5005.
  EXPECT_NE(std::string::npos, Entries(lines, "QuvMedia_video_set_send_destination")[0].find("rtcp:127.0.0.1:5005"));
  EXPECT_EQ(std::vector<std::string>{" channel:" + std::to_string(audio) + ", mode:3, dtx:0"},
            Entries(lines, "QuvMedia_set_VAD_status"));
  const std::vector<std::string> network = Entries(lines, "QuvMedia_set_network_type");
  ASSERT_EQ(2u, network.size());
  // The flag turns into a text: false gives an empty type, true gives "wifi". In both calls
  // estimate only stays 0.
  EXPECT_NE(std::string::npos, network[0].find("type:, estimate only:0"));
  EXPECT_NE(std::string::npos, network[1].find("type:wifi, estimate only:0"));
  EXPECT_EQ(std::vector<std::string>{" channel:" + std::to_string(audio) + ", on:1, interval:8, payload type:0"},
            Entries(lines, "QuvMedia_set_audio_rtp_keepalive"));
  const std::vector<std::string> config = Entries(lines, "QuvMedia_ConfigLiveVideoStream");
  ASSERT_EQ(1u, config.size());
  // The last two arguments of the call are 2 and 90; they arrive as profile and rotation, which
  // the engine prints in the opposite order.
  EXPECT_NE(std::string::npos, config[0].find("fps:15, camera:0, adapt:1, rotation:90, profile:2"));
  EXPECT_EQ((std::vector<std::string>{" capture id:4, on:0", " capture id:4, on:1"}),
            Entries(lines, "Quvmedia_enable_EnableBeautyFilter"));
  EXPECT_EQ(std::vector<std::string>{" capture id:9, screen:2"}, Entries(lines, "QuvMedia_select_screen"));
  const std::vector<std::string> flag = Entries(lines, "QuvMedia_setVideoConferenceFlag");
  ASSERT_EQ(1u, flag.size());
  EXPECT_NE(std::string::npos,
            flag[0].find("self:1001, member:m1, conference:c1, password:***, port:" + std::to_string(htons(5000)) +
                         ", ip:127.0.0.1"));
  // In the flag's entry line a comma follows the password, so an unmasked one would show up as
  // "pw,". The test looks through all the lines, not just that entry.
  EXPECT_FALSE(AnyHas(lines, "pw,"));
  layer_->QuvML_releaseLiveStream(handle);
}

TEST_F(MediaLayerTest, StatsReportCarriesTheCallerText) {
  ASSERT_EQ(0, layer_->QuvML_init_audio());
  ASSERT_EQ(0, layer_->QuvML_init_video());
  // A voice channel the collector reports.
  qortest::EngineReportChannels channels;
  ASSERT_GE(channels.AudioSender(5), 0);
  // A channel alone is not enough: the test waits until the collector's report holds media
  // statistics before it asks the layer for one.
  ASSERT_TRUE(qortest::EngineReportChannels::WaitForReport(
      1, [](const MediaStatisticsDataInner& r) { return r.media_statistics_size() > 0; }));
  void* buffer = nullptr;
  int length = 0;
  ASSERT_EQ(0, layer_->QuvML_getStatsReports(1, &buffer, &length, "c1"));
  ASSERT_NE(nullptr, buffer);
  ASSERT_GT(length, 0);
  // Copied by length because serialized data may contain zero bytes, where a C string would stop.
  // Text fields are stored as plain bytes, so a substring search can find the caller's text.
  const std::string report(static_cast<const char*>(buffer), static_cast<size_t>(length));
  EXPECT_NE(std::string::npos, report.find("c1"));
  // The buffer stays with the caller until it is given back here. The count of outstanding reports
  // then has to be zero.
  layer_->QuvML_deletePbData(buffer);
  EXPECT_EQ(0, QuvMediaHost_ReportsOutstanding());
}

// Covers the operations that the layer answers by itself, then the deletion of a channel and what
// both leave in the trace log.
TEST_F(MediaLayerTest, OperationsWithoutAnEngineCallAndChannelDeletion) {
  SetTraceLogCallback(&qortest::TraceLines::Capture);
  SetTraceLogLevel(vantor::kTraceDebug);
  OpenTraceLog();
  // Lines an earlier test captured and left.
  qortest::TraceLines::Take();
  // Before the audio part is initialised the call answers -998. A second init, two lines on,
  // answers 1 and not an error.
  EXPECT_EQ(-998, layer_->QuvML_audio_start_send(0));
  ASSERT_EQ(0, layer_->QuvML_init_audio());
  EXPECT_EQ(1, layer_->QuvML_init_audio());
  ASSERT_EQ(0, layer_->QuvML_init_video());
  EngineLines::Take();

  // These calls answer -171005 without entering the engine, which the empty line store confirms
  // further down. Two of the reserved ids answer 0 instead.
  EXPECT_EQ(-171005, layer_->QuvML_enable_h264_hard_encode(true, true));
  EXPECT_EQ(-171005, layer_->QuvML_prepare_ring_file("ring.wav", 1));
  EXPECT_EQ(-171005, layer_->QuvML_EnableIPV6(0, true));
  EXPECT_EQ(-171005, layer_->QuvML_audio_set_playout_gain(0, 1.5f));
  EXPECT_EQ(-171005, layer_->QuvML_audio_set_microphone_gain(0, 1.5f));
  EXPECT_EQ(-171005, layer_->QuvML_video_EnableIPV6(0, true));
  EXPECT_EQ(-171005, layer_->QuvML_reserved_150(1, 2));
  int activity = 0;
  EXPECT_EQ(-171005, layer_->QuvML_set_screen_share_activity(1, &activity));
  EXPECT_EQ(0, layer_->QuvML_reserved_157(1));
  EXPECT_EQ(0, layer_->QuvML_reserved_158(1));
  EXPECT_TRUE(EngineLines::Take().empty());
  // The ids 0 to 199 must all have a name, including the ones that make no engine call.
  for (int id = 0; id < 200; ++id) EXPECT_NE(nullptr, QuvcallMediaLayer::OperationName(id)) << id;

  int none = -1;
  // A channel number of -1 is refused before the engine is reached, but the attempt is still
  // logged; it is the first of the three lines checked below.
  EXPECT_EQ(-171005, layer_->QuvML_delete_channel(&none, false));
  EXPECT_TRUE(EngineLines::Take().empty());
  int channel = -1;
  ASSERT_EQ(0, layer_->QuvML_audio_create_channel(&channel, true));
  ASSERT_GE(channel, 0);
  // A successful delete writes -1 back through the pointer, so the number is kept here for the log
  // checks.
  const int created = channel;
  EXPECT_EQ(0, layer_->QuvML_delete_channel(&channel, true));
  EXPECT_EQ(-1, channel);
  std::vector<std::string> logged;
  for (const std::string& line : qortest::TraceLines::Take()) {
    if (line.find("QuvML_") != std::string::npos) logged.push_back(qortest::SplitTraceLine(line).message);
  }
  ASSERT_EQ(3u, logged.size());
  EXPECT_EQ(0u, logged[0].find("QuvML_delete_channel("));
  // Only the start and the end of the delete lines are compared; the text printed between them is
  // left out of the check.
  EXPECT_NE(std::string::npos, logged[0].find(", -1, 0)\n"));
  // The create line shows the new channel number, so it can be written only after the engine has
  // answered.
  EXPECT_EQ("QuvML_audio_create_channel(" + std::to_string(created) + ", 1)\n", logged[1]);
  EXPECT_EQ(0u, logged[2].find("QuvML_delete_channel("));
  EXPECT_NE(std::string::npos, logged[2].find(", " + std::to_string(created) + ", 1)\n"));

  // Id 117: the enable call's answer, whatever the first call said.
  EXPECT_EQ(-1, layer_->QuvML_audio_set_magic_sound(12345, true, 1, 2, 3));
  int audio = -1;
  ASSERT_EQ(0, layer_->QuvML_audio_create_channel(&audio, false));
  EXPECT_EQ(0, layer_->QuvML_audio_set_magic_sound(audio, false, 1, 2, 3));
  // The trace log settings are shared by the whole process, so the callback is removed and the
  // level put back to kTraceErr for the tests that follow.
  CloseTraceLog();
  SetTraceLogCallback(nullptr);
  SetTraceLogLevel(vantor::kTraceErr);
  qortest::TraceLines::Take();
}

// Runs the same six selections for playout and for recording. A usable name wins over the index, a
// missing or empty name falls back to the index, and an unusable name is refused before the
// engine.
TEST_F(MediaLayerTest, DeviceSelectionByIndexOrName) {
  const QuvMediaHostAudioDevice devices[] = {{"a", "ga"}, {"b", "gb"}, {"c", "gc"}};
  QuvMediaHost_SetPlayoutDevices(devices, 3);
  QuvMediaHost_SetRecordDevices(devices, 3);
  ASSERT_EQ(0, layer_->QuvML_init_audio());
  SetTraceLogCallback(&qortest::TraceLines::Capture);
  SetTraceLogLevel(vantor::kTraceInfo);
  OpenTraceLog();
  struct Case {
    bool speaker;
    const char* function;
    const char* line;
  };
  for (const Case& c : {Case{true, "QuvMedia_select_playout_device", "Select speaker, deviceID "},
                        Case{false, "QuvMedia_select_record_device", "Select Microphone, deviceID "}}) {
    // Hides which of the two layer functions is called, so both devices go through identical
    // steps.
    const auto select = [&](int index, const char* name) {
      return c.speaker ? layer_->QuvML_select_playout_device(index, name)
                       : layer_->QuvML_select_record_device(index, name);
    };
    EngineLines::Take();
    qortest::TraceLines::Take();
    select(2, nullptr);
    // With a name given, the index is replaced by 0: the engine sees index:0 and guid:gb although
    // 2 was passed.
    select(2, "gb");
    select(2, "");
    const std::string longest(511, 'x');
    select(2, longest.c_str());
    // The limit lies between 511 and 512 characters: the longest accepted name arrives whole, and
    // one more character gives -1.
    const std::string too_long(512, 'x');
    EXPECT_EQ(-1, select(2, too_long.c_str()));
    // A name that starts with these four bytes is refused, even though its length is well within
    // the limit.
    const char marked[] = "\xCC\xCC\xCC\xCCname";
    EXPECT_EQ(-1, select(2, marked));
    const std::vector<std::string> entries = Entries(EngineLines::Take(), c.function);
    // Six selections were made but only four arrive: the one that is too long and the marked one
    // did not reach the engine.
    ASSERT_EQ(4u, entries.size()) << c.function;
    EXPECT_EQ(" index:2, guid:(null)", entries[0]);
    EXPECT_EQ(" index:0, guid:gb", entries[1]);
    EXPECT_EQ(" index:2, guid:(null)", entries[2]);
    EXPECT_EQ(" index:0, guid:" + longest, entries[3]);
    std::vector<std::string> logged;
    for (const std::string& line : qortest::TraceLines::Take()) {
      const qortest::TraceLine cut = qortest::SplitTraceLine(line);
      if (cut.message.find("deviceID") != std::string::npos) logged.push_back(cut.message);
    }
    // Only selections by name write this log line, so the null and the empty name leave none, and
    // the two refused names do not either.
    EXPECT_EQ((std::vector<std::string>{std::string(c.line) + "gb", std::string(c.line) + longest}), logged);
  }
  CloseTraceLog();
  SetTraceLogCallback(nullptr);
  SetTraceLogLevel(vantor::kTraceErr);
  // Empties both device lists, whose source array is local to this test.
  QuvMediaHost_SetPlayoutDevices(nullptr, 0);
  QuvMediaHost_SetRecordDevices(nullptr, 0);
}

// The layer keeps its own record that a desktop capture is running and answers a second start from
// it. The test shows which calls clear that record.
TEST_F(MediaLayerTest, DesktopCaptureStartsOnceUntilStoppedOrReleased) {
  qortest::XDesktop desk("640x480x24", {});
  ASSERT_TRUE(desk.ok());
  ASSERT_EQ(0, layer_->QuvML_init_video());
  int capture = -1;
  ASSERT_EQ(0, layer_->QuvML_allocate_desktopShare_capture(&capture, 0));
  // A refused start leaves nothing marked running.
  EXPECT_EQ(-1, layer_->QuvML_start_desktop_capture(capture + 100, 15));
  // Drops the line of the refused start, so the count below covers only the two starts that
  // follow.
  EngineLines::Take();
  EXPECT_EQ(0, layer_->QuvML_start_desktop_capture(capture, 15));
  // The second start gets 171510 from the layer, and the single engine entry checked next shows
  // that it went no further.
  EXPECT_EQ(171510, layer_->QuvML_start_desktop_capture(capture, 15));
  EXPECT_EQ(1u, Entries(EngineLines::Take(), "QuvMedia_start_desktop_capture").size());
  // Each number picks one layer call that must clear the record: a stop, an allocation or a
  // release. A pass ends with the capture running again, which is what the next pass starts from.
  for (int id : {165, 153, 154}) {
    if (id == 165) layer_->QuvML_stop_desktop_capture(capture);
    if (id == 153) {
      int other = -1;
      layer_->QuvML_allocate_desktopShare_capture(&other, 0);
    }
    // The release names a different capture id and still clears the record, so the record belongs
    // to the layer as a whole and not to one capture.
    if (id == 154) layer_->QuvML_release_desktop_capture(capture + 1);
    // The engine's capturer stopped beneath the layer: only the layer's
    // own record decides.
    QuvMedia_stop_desktop_capture(capture);
    EngineLines::Take();
    // A start that answers 0 and enters the engine once proves the record was cleared; otherwise
    // the answer would again be 171510 with no entry.
    EXPECT_EQ(0, layer_->QuvML_start_desktop_capture(capture, 15)) << id;
    EXPECT_EQ(1u, Entries(EngineLines::Take(), "QuvMedia_start_desktop_capture").size()) << id;
  }
  // Released while its X server still runs.
  layer_->QuvML_release_desktop_capture(capture);
}

}  // namespace
