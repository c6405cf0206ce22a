// The player facade and its media core, driving scripted players.
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "MorvaPlayer.h"
#include "PlayerSupport.h"
#include "ScriptedPlayer.h"
#include "morva_media_core.h"
#include "morva_util_internal.h"

namespace morva_media_kit {
namespace {

using playertest::LogCapture;
using playertest::ScriptedFactory;
using playertest::ScriptedPlayer;
using playertest::WaitFor;

size_t Count(const std::vector<uint32_t>& v, uint32_t id) { return std::count(v.begin(), v.end(), id); }

// The control messages (1001 to 1006) of what the core handled.
std::vector<uint32_t> Controls(std::vector<uint32_t> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](uint32_t id) { return id < 1001 || id > 1006; }), v.end());
  return v;
}

// Waits until the core has handled `n` messages of `id`.
bool WaitHandled(MorvaMediaCore& core, uint32_t id, size_t n = 1) {
  // The list of handled messages builds up over the life of the core, so after a second Start the
  // count to wait for is 2, not 1.
  return WaitFor([&] { return Count(core.HandledMessages(), id) >= n; });
}

// Linux lists one directory entry per thread here; names starting with a dot are "." and "..". If
// the directory cannot be opened the result is 0.
int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// Exits 0 when the first two Starts of the process took 1000 and 1001.
void FirstIdsInAFreshProcess() {
  ScriptedFactory f;
  MorvaPlayer a(nullptr, true), b(nullptr, true);
  a.Start("one.mp4", 0, false);
  b.Start("two.mp4", 0, false);
  // The ids show up in the journal when the players are made, which happens after Start returns.
  WaitFor([&] { return f.Made() == 2; });
  const auto events = f.journal->Events();
  // The two players are made independently, so the lines are counted and not expected at fixed
  // positions.
  const bool ok = std::count(events.begin(), events.end(), "create 1000 ffplay") == 1 &&
                  std::count(events.begin(), events.end(), "create 1001 ffplay") == 1;
  // std::exit does not run the destructors of locals, so both players are stopped by hand first.
  a.Stop();
  b.Stop();
  std::exit(ok ? 0 : 1);
}

class CoreTest : public ::testing::Test {
 protected:
  // Timings are static and shared by all cores, so they are set to the defaults before a test and
  // put back after it.
  void SetUp() override { MorvaMediaCore::SetTimings(MediaCoreTimings{}); }
  void TearDown() override {
    MorvaMediaCore::SetTimings(MediaCoreTimings{});
    // An injected clock may refer to a test's local variable, so it is removed before the next
    // test can read it.
    SetNowMsForTest(nullptr);
    MorvaAudioManager::ReleaseInstance();
  }
  ScriptedFactory factory_;
};

TEST_F(CoreTest, IdsVersionAndStartArguments) {
  // The threadsafe style runs the test binary again for the child, so ids start from their first
  // value whatever ran earlier in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a fresh process the first Start takes 1000 and the next, on any player, 1001.
  EXPECT_EXIT(FirstIdsInAFreshProcess(), ::testing::ExitedWithCode(0), "");
  EXPECT_STREQ(MorvaMediaKit::Version(), "morva_media_version v0.1.7.4");

  LogCapture capture;
  MorvaPlayer player(nullptr, true);
  // Reading the counter takes an id too, which the sum below has to include.
  const int32_t before = MorvaUtil::Instance().NextPlayerId();
  EXPECT_EQ(player.Start(nullptr, 0, false), -1);
  EXPECT_NE(capture.Find("stream url is null."), "");
  EXPECT_EQ(player.Start("a.mp4", -1, false), -2);
  EXPECT_NE(capture.Find("play failed, ret=-2"), "");
  // Both refused Starts used up an id: they took before + 1 and before + 2, so the next one is
  // before + 3. A refused call leaves a gap in the ids but makes no player.
  EXPECT_EQ(MorvaUtil::Instance().NextPlayerId(), before + 3);
  EXPECT_EQ(factory_.Made(), 0u);
}

TEST_F(CoreTest, RoutingTable) {
  struct Row {
    const char* url;
    bool rtmp;
    bool network;
  };
  const Row rows[] = {
      {"rtmp://h/live/s", true, true},         {"RTMP://h/live/s", false, false},
      {"http://h/v.m3u8", false, true},        {"https://h/v.mp4", false, true},
      {"movie.mp4", false, false},             {"/srv/media/a b.mp4", false, false},
      {"C:\\media\\a.mp4", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    MorvaMediaCore core(nullptr, true);
    ASSERT_EQ(core.Start(1, row.url, 0, false), 0);
    ASSERT_TRUE(WaitHandled(core, MorvaMediaCore::kMsgStart));
    EXPECT_EQ(core.IsRtmp(), row.rtmp);
    EXPECT_EQ(core.IsNetworkStream(), row.network);
    const auto events = factory_.journal->Events();
    // The journal is shared by all rows, so it is searched from the back for the newest "create"
    // entry.
    const auto made = std::find_if(events.rbegin(), events.rend(), [](const std::string& e) { return e.rfind("create", 0) == 0; });
    ASSERT_NE(made, events.rend());
    EXPECT_NE(made->find(row.rtmp ? " rtmp" : " ffplay"), std::string::npos);
    core.StopPlay();
  }
}

TEST_F(CoreTest, ControlsFollowThePlayAndItsKind) {
  MorvaMediaCore core(nullptr, true);
  EXPECT_EQ(core.Position(), -1);
  EXPECT_EQ(core.Duration(), -1);
  EXPECT_EQ(core.StopPlay(), 0);  // idle: nothing posted

  // Seek before 1001 made the player: Duration is -1 then.
  {
    // Holding the gate keeps the handler of 1001 from making the player, which fixes the moment
    // before it exists. The block ends before the wait below, or the handler could not go on.
    std::lock_guard<std::mutex> inside1001(factory_.gate);
    ASSERT_EQ(core.Start(1, "file.mp4", 0, false), 0);
    EXPECT_EQ(core.Seek(0), -1);
  }
  ASSERT_TRUE(WaitHandled(core, MorvaMediaCore::kMsgStart));
  EXPECT_EQ(core.Duration(), 10000);
  EXPECT_EQ(core.Seek(10001), -1);
  // Both ends of the range are allowed: with a duration of 10000, a seek to 10000 passes while
  // 10001 and -1 are refused.
  EXPECT_EQ(core.Seek(10000), 0);
  EXPECT_EQ(core.Seek(-1), -1);
  EXPECT_EQ(core.Pause(), 0);
  // Pausing twice or resuming twice is refused, so a caller has to keep the two in turn.
  EXPECT_EQ(core.Pause(), -1);
  EXPECT_EQ(core.Resume(), 0);
  EXPECT_EQ(core.Resume(), -1);
  EXPECT_EQ(core.SetLoop(true), 0);
  EXPECT_EQ(core.StopPlay(), 0);
  EXPECT_EQ(core.StopPlay(), 0);
  // StopPlay returns before the player is deleted, so the test waits for the journal's last entry
  // before it reads the messages.
  ASSERT_TRUE(WaitFor([&] { return factory_.journal->Events().back() == "delete 1"; }));
  // Refused calls post nothing, and neither does the second StopPlay: of all the calls above, the
  // six accepted ones appear, in the order they were made.
  EXPECT_EQ(Controls(core.HandledMessages()),
            (std::vector<uint32_t>{1001, 1005, 1002, 1003, 1006, 1004}));
  EXPECT_EQ(core.Position(), -1);

  // An RTMP play refuses the file controls and reads 0.
  ASSERT_EQ(core.Start(2, "rtmp://h/live/s", 0, false), 0);
  // These are refused with no wait after Start, so the kind of play is known from the URL before
  // the player is made.
  EXPECT_EQ(core.Pause(), -1);
  EXPECT_EQ(core.Resume(), -1);
  EXPECT_EQ(core.SetLoop(true), -1);
  EXPECT_EQ(core.Seek(0), -1);
  ASSERT_TRUE(WaitHandled(core, MorvaMediaCore::kMsgStart, 2));
  EXPECT_EQ(core.Position(), 0);
  EXPECT_EQ(core.Duration(), 0);
  core.StopPlay();
}

TEST_F(CoreTest, StartWhilePlayingReplacesThePlayerAndStartPausedPausesAtOnce) {
  MorvaPlayer player(nullptr, true);
  ASSERT_EQ(player.Start("first.mp4", 0, false), 0);
  ASSERT_TRUE(WaitFor([&] { return factory_.Made() == 1; }));
  // "create " is seven characters long and the id that follows has four digits, so this cuts out
  // the id.
  const std::string first = factory_.journal->Events().front().substr(7, 4);
  ASSERT_EQ(player.Start("second.mp4", 500, false), 0);
  ASSERT_TRUE(WaitFor([&] { return factory_.Made() == 2; }));
  const auto events = factory_.journal->Events();
  ASSERT_GE(events.size(), 5u);
  // The old player is stopped and deleted before the new one is created, so the two do not
  // overlap, and the new one gets an id of its own.
  EXPECT_EQ(events[2], "stop " + first);
  EXPECT_EQ(events[3], "delete " + first);
  EXPECT_EQ(events[4].substr(0, 7), "create ");
  EXPECT_NE(events[4].substr(7, 4), first);
  player.Stop();

  // A file started paused right after an RTMP play pauses (its own kind counts).
  MorvaMediaCore core(nullptr, true);
  ASSERT_EQ(core.Start(5, "rtmp://h/live/s", 0, false), 0);
  ASSERT_TRUE(WaitHandled(core, MorvaMediaCore::kMsgStart));
  ASSERT_EQ(core.Start(6, "clip.mp4", 0, true), 0);
  ASSERT_TRUE(WaitHandled(core, MorvaMediaCore::kMsgPause));
  auto handled = Controls(core.HandledMessages());
  const auto at = std::find(handled.begin(), handled.end(), MorvaMediaCore::kMsgPause);
  // Guards the step back below, which would leave the range if the pause came first.
  ASSERT_NE(at, handled.begin());
  // The pause comes directly after a start with no other control between them, so the file does
  // not play on while another request is handled.
  EXPECT_EQ(*(at - 1), MorvaMediaCore::kMsgStart);
  core.StopPlay();
}

TEST_F(CoreTest, MutedPullIsSilentAndExternalAudioRegistersNothing) {
  MorvaPlayer::SetPlayoutDevice("kit-speaker");
  LogCapture capture;
  MorvaMediaCore core(nullptr, true);
  ASSERT_EQ(core.Start(1, "f.mp4", 0, false), 0);
  ASSERT_TRUE(WaitHandled(core, MorvaMediaCore::kMsgStart));
  // The remembered device is applied again on registration, though nothing registers.
  ASSERT_TRUE(capture.WaitFind("palyout device alreay set, device id:kit-speaker"));
  // The core was built for external audio, so it must not have asked the audio manager to start a
  // device.
  EXPECT_EQ(Count(MorvaAudioManager::Instance()->HandledMessages(), MorvaAudioManager::kMsgStartDevice), 0u);

  // Twice the room that 10 ms needs, filled with 0xee to show how far a pull writes.
  std::vector<uint8_t> buffer(3840, 0xee);
  EXPECT_EQ(core.Get10msAudioData(nullptr, 48000, 2), -2);
  // 10 ms at 48000 Hz is 480 samples; two channels of two bytes each make 1920 bytes.
  EXPECT_EQ(core.Get10msAudioData(buffer.data(), 48000, 2), 1920);
  EXPECT_EQ(buffer[0], 0x11);
  core.SetMute(true);
  const int pulls = factory_.Last()->pulls;
  EXPECT_EQ(core.Get10msAudioData(buffer.data(), 48000, 2), 1920);
  // Muting still pulls from the player and then clears the result, so the sound moves on with the
  // play and is in step when the mute ends.
  EXPECT_EQ(factory_.Last()->pulls, pulls + 1);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 1920, [](uint8_t b) { return b == 0; }));
  // Silence covers just the 1920 bytes of the pull; the byte after them is untouched.
  EXPECT_EQ(buffer[1920], 0xee);
  core.StopPlay();
}

TEST_F(CoreTest, StatisticsForRtmpPlaysAndStallLinesOnAnInjectedClock) {
  // The clock is read from other threads while the test moves it on, so it is atomic.
  std::atomic<int64_t> now{1'000'000};
  SetNowMsForTest([&] { return now.load(); });
  MorvaMediaCore::SetTimings(MediaCoreTimings{5, 300, 10000});
  LogCapture capture;
  std::mutex lock;
  std::vector<MorvaPlayerStatistics> own, external;
  MorvaMediaKit::SetExternalStatisticsCallback([&](MorvaPlayerStatistics& s) {
    std::lock_guard<std::mutex> guard(lock);
    external.push_back(s);
  });
  MorvaPlayerCallback cb;
  cb.statisticsCallback = [&](MorvaPlayerStatistics& s) {
    std::lock_guard<std::mutex> guard(lock);
    own.push_back(s);
  };
  auto sizes = [&] {
    std::lock_guard<std::mutex> guard(lock);
    return own.size();
  };

  MorvaMediaCore file(nullptr, true);
  file.SetPlayerCallback(cb);
  file.Start(7, "clip.mp4", 0, false);
  ASSERT_TRUE(WaitHandled(file, MorvaMediaCore::kMsgStatistics, 5));
  // Five statistics ticks were handled for the file without one report, so the silence is not for
  // lack of ticks.
  EXPECT_EQ(sizes(), 0u);
  file.StopPlay();

  MorvaMediaCore live(nullptr, true);
  live.SetPlayerCallback(cb);
  live.Start(8, "rtmp://h/live/s", 0, false);
  ASSERT_TRUE(WaitHandled(live, MorvaMediaCore::kMsgStart));
  ScriptedPlayer* p = factory_.Last();
  p->audioBps = 64000;
  p->videoBps = 500000;
  ASSERT_TRUE(WaitFor([&] { return sizes() >= 2; }));
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(own[0].streamId, 8);
    EXPECT_EQ(own[0].audioSamplerate, 44100);
    ASSERT_GE(external.size(), 1u);
    // The player's own callback and the process-wide one receive the same values.
    EXPECT_EQ(0, std::memcmp(&own[0], &external[0], sizeof(MorvaPlayerStatistics)));
  }
  EXPECT_EQ(capture.Count("no audio packet played for more than 10 seconds."), 0);
  // One millisecond past the 10000 of the timings. The injected clock moves just here and below,
  // so the stall checks do not depend on how fast the test runs.
  now += 10001;
  ASSERT_TRUE(capture.WaitFind("no video frame render for more than 10 seconds."));
  ASSERT_TRUE(capture.WaitFind("no audio packet played for more than 10 seconds."));
  EXPECT_EQ(capture.CodeOf("no audio packet played"), 2002015);
  EXPECT_EQ(capture.CodeOf("no video frame render"), 2002016);
  const size_t ticks = sizes();
  ASSERT_TRUE(WaitFor([&] { return sizes() > ticks + 3; }));
  // At least three more reports passed and the stall line was not repeated; it comes again after a
  // further 10001 ms without a packet.
  EXPECT_EQ(capture.Count("no audio packet played for more than 10 seconds."), 1);
  now += 10001;
  ASSERT_TRUE(WaitFor([&] { return capture.Count("no audio packet played for more than 10 seconds.") == 2; }));
  live.StopPlay();
  // The process-wide callback captures locals, so it is cleared after the last play has stopped
  // and before they go out of scope.
  MorvaMediaKit::SetExternalStatisticsCallback(nullptr);
}

TEST_F(CoreTest, RenderCheckForLocalFilesOnly) {
  MorvaMediaCore::SetTimings(MediaCoreTimings{1000, 20, 10000});
  LogCapture capture;
  MorvaMediaCore web(nullptr, true);
  web.Start(1, "http://h/a.mp4", 0, false);
  // Waiting for the check itself to be handled proves that it ran and stayed quiet, not that it
  // was still to come.
  ASSERT_TRUE(WaitHandled(web, MorvaMediaCore::kMsgCheckRendered));
  EXPECT_EQ(capture.Count("may be black screen"), 0);
  MorvaMediaCore local(nullptr, true);
  local.Start(2, "audio-only.mp4", 0, false);
  ASSERT_TRUE(WaitHandled(local, MorvaMediaCore::kMsgCheckRendered));
  // No frame is ever sent to this core, so the check finds nothing rendered and logs its code for
  // the local file.
  EXPECT_EQ(capture.CodeOf("no video frame coming to render, may be black screen."), 2001030);
  web.StopPlay();
  local.StopPlay();
}

TEST_F(CoreTest, DestroyingAPlayingPlayerStopsItAndLeavesNoThread) {
  LogCapture capture;
  // Taken before the player exists, so threads started on its behalf count as extra.
  const int before = ThreadCount();
  {
    MorvaPlayer player(nullptr, true);
    player.Start("x.mp4", 0, false);
    ASSERT_TRUE(WaitFor([&] { return factory_.Made() == 1; }));
  }
  EXPECT_NE(capture.Find("error, not call stop api befor dealloc class."), "");
  const auto events = factory_.journal->Events();
  EXPECT_EQ(events.back().substr(0, 6), "delete");
  MorvaAudioManager::ReleaseInstance();
  // A thread can stay listed for a moment while it ends, so the count is polled. Fewer than before
  // is fine too, as an older thread may have ended meanwhile.
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= before; }));
}

TEST_F(CoreTest, EventsReachTheTrackingCallbackAndUrlsAreMasked) {
  std::mutex lock;
  std::vector<std::pair<int, std::string>> events;
  MorvaMediaKit::SetEventTrackinglCallback([&](MorvaEventTracking e) {
    std::lock_guard<std::mutex> guard(lock);
    events.emplace_back(e.code, e.message);
  });
  // Codes from the tracked range reach the callback with their text. 1999999 lies below it and is
  // left out, and the line logged after the callback was cleared is not delivered.
  MORVA_LOG_CODE(LS_INFO, 3, 2002003) << "rtmp event";
  MORVA_LOG_CODE(LS_INFO, 3, 1999999) << "below the tracked codes";
  MorvaMediaKit::SetEventTrackinglCallback(nullptr);
  MORVA_LOG_CODE(LS_INFO, 3, 2002004) << "after the callback went";
  {
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, 2002003);
    EXPECT_NE(events[0].second.find("rtmp event"), std::string::npos);
  }

  LogCapture capture;
  MorvaPlayer player(nullptr, true);
  player.Start("rtmp://h/live/s?sign=abc&t=1", 0, false);
  ASSERT_TRUE(capture.WaitFind("create player for with rtmp"));
  // Query values are replaced by *** while their names stay readable, in both lines that print the
  // URL.
  EXPECT_NE(capture.Find("url=rtmp://h/live/s?sign=***&t=***"), "");
  EXPECT_NE(capture.Find("url: rtmp://h/live/s?sign=***&t=***"), "");
  // The value must not turn up in any captured line, not just in the two checked above.
  EXPECT_EQ(capture.Count("abc"), 0);
  player.Stop();
  EXPECT_EQ(MaskUrl("C:\\media\\a.mp4"), "C:\\media\\a.mp4");
  // A query part without "=" has no value to mask, so the URL comes back as it was, fragment
  // included.
  EXPECT_EQ(MaskUrl("http://h/p?x#frag"), "http://h/p?x#frag");
}

}  // namespace
}  // namespace morva_media_kit
