// The FFmpeg-based player on files made by the ffmpeg program, HTTP and
// HLS from nginx, a stalling listener and RTP sent by ffmpeg.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <random>
#include <thread>

#include "H264Forge.h"
#include "MorvaPlayer.h"
#include "ScriptedHttpPeer.h"
#include "NginxServer.h"
#include "PlayerSupport.h"
#include "morva_ffplay.h"
#include "morva_media_core.h"
#include "qortest_free_port.h"
#include "qortest_temp_dir.h"

namespace morva_media_kit {
namespace {

using playertest::LogCapture;
using playertest::WaitFor;

// Runs ffmpeg quietly; true when it succeeded.
bool Ffmpeg(const std::string& args) {
  // The string passes through the shell, which splits it at spaces, so callers paste paths in
  // unquoted and they must hold none. Every call site supplies its own inputs, codecs and output
  // path.
  return std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y " + args).c_str()) == 0;
}

// The files the tests share. The constructor writes the subtitle text first, because the encode
// that makes subs.mkv reads it as an input.
struct Media {
  qortest::TempDir dir;
  std::string main, audio, subs, sar, sarTall, rot90, rot45, wide, moving;
  bool ok = false;
  Media() {
    main = dir / "main.mp4";
    audio = dir / "audio.m4a";
    subs = dir / "subs.mkv";
    sar = dir / "sar.mp4";
    sarTall = dir / "sar_tall.mp4";
    rot90 = dir / "rot90.mkv";
    rot45 = dir / "rot45.mkv";
    wide = dir / "wide.mp4";
    moving = dir / "moving.mp4";
    std::string srt;
    // Forty cues, five a second, each 150 ms long with a 50 ms gap. Cue i = 7 starts at 7 / 5 = 1
    // s plus (7 % 5) * 200 = 400 ms, so it runs from 00:00:01,400 to 00:00:01,550. The last cue
    // ends at 7.950 s, just inside the 8 s cut of subs.mkv.
    for (int i = 0; i < 40; ++i) {
      char line[128];
      std::snprintf(line, sizeof(line), "%d\n00:00:%02d,%03d --> 00:00:%02d,%03d\nline %d\n\n", i + 1, i / 5,
                    (i % 5) * 200, i / 5, (i % 5) * 200 + 150, i);
      srt += line;
    }
    qortest::WriteFile(dir / "subs.srt", srt);
    const std::string red = "-f lavfi -i color=c=red:size=320x240:rate=25:duration=10 ";
    const std::string tone = "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=10 ";
    const std::string h264 = "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p ";
    // The chain stops at the first encode that fails, so ok is true only when all the files exist.
    // At 25 fps, -g 25 asks for a key picture at least once a second, which gives seeks a nearby
    // place to land.
    ok = Ffmpeg(red + tone + h264 + "-c:a aac -shortest " + main) &&
         Ffmpeg(tone + "-c:a aac " + audio) &&
         Ffmpeg(red + tone + "-i " + (dir / "subs.srt") + " -map 0 -map 1 -map 2 " + h264 + "-c:a aac -c:s srt -t 8 " + subs) &&
         Ffmpeg("-f lavfi -i testsrc=size=720x576:rate=25:duration=1 -vf setsar=16/15 " + h264 + sar) &&
         Ffmpeg("-f lavfi -i testsrc=size=576x720:rate=25:duration=1 -vf setsar=16/15 " + h264 + sarTall) &&
         Ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=2 " + h264 + "-metadata:s:v:0 ROTATE=90 " + rot90) &&
         Ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=2 " + h264 + "-metadata:s:v:0 ROTATE=45 " + rot45) &&
         Ffmpeg("-f lavfi -i testsrc=size=2560x1440:rate=10:duration=1 " + h264 + wide) &&
         Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 " + h264 + moving);
  }
};

// Encoding happens once, on the first call, and every later caller gets the same object. It is
// held by pointer and not deleted, so no destructor order at exit can take the files from a test.
Media& M() {
  static Media* media = new Media;
  return *media;
}

// What a player reported and delivered.
struct Observer {
  // Guards states and frames, which the player's callbacks fill while the test thread reads them.
  // A test that touches either member directly has to take it too.
  std::mutex lock;
  std::vector<std::tuple<int, int, std::string>> states;
  std::vector<VideoFrame> frames;
  std::vector<std::string> warnings;
  // The lambdas capture this, so an Observer must outlive the player that holds them. The tests
  // declare it before the player, which makes the player go first when the scope ends.
  MorvaPlayCallbacks Callbacks() {
    MorvaPlayCallbacks c;
    c.onFrame = [this](VideoFrame& f) {
      std::lock_guard<std::mutex> guard(lock);
      frames.push_back(f);
    };
    c.onState = [this](int s, int code, const char* text) {
      std::lock_guard<std::mutex> guard(lock);
      states.emplace_back(s, code, text);
    };
    return c;
  }
  size_t Frames() {
    std::lock_guard<std::mutex> guard(lock);
    return frames.size();
  }
  // Returns a copy, so the caller can look at the picture without holding the lock. An index past
  // the end throws from at().
  VideoFrame Frame(size_t i) {
    std::lock_guard<std::mutex> guard(lock);
    return frames.at(i);
  }
  // An empty text matches every text, so Count(0) counts all reports of state 0, while Count(1,
  // "playing") needs both parts to match.
  int Count(int state, const std::string& text = "") {
    std::lock_guard<std::mutex> guard(lock);
    int n = 0;
    for (auto& s : states) n += std::get<0>(s) == state && (text.empty() || std::get<2>(s) == text);
    return n;
  }
  bool Has(int state, int code, const std::string& text) {
    // All three parts must be equal: the same state and text with another code is not a match.
    std::lock_guard<std::mutex> guard(lock);
    return std::find(states.begin(), states.end(), std::make_tuple(state, code, text)) != states.end();
  }
};

// Pulls audio every 10 ms of real time on its own thread, as the kit's
// audio output does.
class Puller {
 public:
  // The thread is started in the body, once every member it uses is initialised. It holds a
  // reference to the player, so a Puller has to be destroyed before the player is.
  Puller(MorvaFFPlayer& p, int rate, int channels) : player_(p), rate_(rate), channels_(channels) {
    thread_ = std::thread([this] {
      std::vector<uint8_t> buffer(3840 * 2);
      auto next = std::chrono::steady_clock::now();
      while (!stop_) {
        // The result is a length in bytes. 10 ms at 48 kHz, stereo, 16 bits is 480 * 2 * 2 = 1920
        // bytes, so the buffer has ample room for the rates used here.
        const int n = player_.Get10msAudioData(buffer.data(), rate_, channels_);
        {
          std::lock_guard<std::mutex> guard(lock_);
          lengths_.push_back(n);
          const int16_t* s = reinterpret_cast<const int16_t*>(buffer.data());
          // n counts bytes and the samples are 16 bits wide, hence n / 2.
          if (n > 0) samples_.insert(samples_.end(), s, s + n / 2);
          // Keeps a sliding window of the newest 192000 samples, 2 s of 48 kHz stereo. A pull of
          // 960 samples that takes it to 192960 removes the oldest 960 again.
          if (samples_.size() > 48000 * 4) samples_.erase(samples_.begin(), samples_.begin() + n / 2);
        }
        // The deadline moves on from the previous deadline and not from the present time, so after
        // a late pull the next ones come sooner and the average stays at 100 pulls a second.
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
      }
    });
  }
  ~Puller() {
    // The loop looks at the flag once per round, so the join waits for about one 10 ms period at
    // most beyond a pull in progress.
    stop_ = true;
    thread_.join();
  }
  std::vector<int> Lengths() {
    std::lock_guard<std::mutex> guard(lock_);
    return lengths_;
  }
  std::vector<int16_t> Samples() {
    std::lock_guard<std::mutex> guard(lock_);
    return samples_;
  }

 private:
  MorvaFFPlayer& player_;
  int rate_, channels_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<int> lengths_;
  std::vector<int16_t> samples_;
  std::thread thread_;
};

class FFPlayerTest : public ::testing::Test {
 protected:
  // The first call of M() is made here, so the encoding time is spent before any test starts its
  // own timed waits.
  static void SetUpTestSuite() { ASSERT_TRUE(M().ok) << "ffmpeg could not make the test media"; }
};

TEST_F(FFPlayerTest, UnopenableUrlReportsItsErrorAlone) {
  Observer o;
  MorvaFFPlayer player(1);
  player.SetCallbacks(o.Callbacks());
  const auto start = std::chrono::steady_clock::now();
  // Start returns 0 although the file does not exist: a failed open is told through the state
  // callback and not through the return value.
  EXPECT_EQ(player.Start((M().dir / "missing.mp4").c_str(), 0, false), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));  // the whole open wait
  EXPECT_TRUE(o.Has(0, 2001013, "open input file error"));
  EXPECT_EQ(o.Count(1), 0);
  EXPECT_EQ(player.Duration(), -1);
  EXPECT_EQ(player.Stop(), 0);
  // The first Stop ended the playback, so a second one has nothing to stop and says so with -1.
  EXPECT_EQ(player.Stop(), -1);
}

TEST_F(FFPlayerTest, PlaysPicturesAndToneWithPositionAndFinish) {
  Observer o;
  MorvaFFPlayer player(2);
  player.SetCallbacks(o.Callbacks());
  ASSERT_EQ(player.Start(M().main.c_str(), 0, false), 0);
  EXPECT_TRUE(o.Has(1, 0, "playing"));
  EXPECT_EQ(player.Duration(), 10000);
  {
    Puller pull(player, 48000, 2);
    // More than 48000 samples must be there because the tail taken below goes back 48000 from the
    // end, half a second of stereo.
    ASSERT_TRUE(WaitFor([&] { return o.Frames() > 10 && pull.Samples().size() > 48000; }));
    for (int n : pull.Lengths()) ASSERT_TRUE(n == 0 || n == 1920) << n;  // 0 until the audio stream opened
    const auto s = pull.Samples();
    std::vector<int16_t> tail(s.end() - 48000, s.end());
    // The file holds a 1000 Hz sine, so 1500 Hz serves as the reference for noise and distortion.
    // Comparing the two powers, a factor of 1000 or 30 dB, needs no assumption about the volume.
    // Both channels are checked, as the mono source has to reach each of them.
    EXPECT_GT(playertest::TonePower(tail, 2, 0, 48000, 1000), 1000 * playertest::TonePower(tail, 2, 0, 48000, 1500));
    EXPECT_GT(playertest::TonePower(tail, 2, 1, 48000, 1000), 1000 * playertest::TonePower(tail, 2, 1, 48000, 1500));
    const VideoFrame f = o.Frame(0);
    EXPECT_EQ(f.width(), 320);
    EXPECT_EQ(f.height(), 240);
    EXPECT_EQ(f.rotation(), 0);
    EXPECT_GT(player.Position(), 0);
    // A pull at another format: 44.1 kHz mono is 882 bytes.
    std::vector<uint8_t> b(3840);
    EXPECT_EQ(player.Get10msAudioData(b.data(), 44100, 1), 882);
  }
  // Near the end, a seek; then the end reports finish once and Position is the duration.
  EXPECT_EQ(player.Seek(10000), -1);
  // The seek to 10000 just above is refused because it equals the duration. 9000 is inside the
  // file and leaves one second to play, so the finish report comes soon.
  ASSERT_EQ(player.Seek(9000), 0);
  EXPECT_TRUE(o.Has(4, 0, "seeking"));
  {
    // The first Puller ended with its block, so a new one takes the audio of the last second.
    Puller pull(player, 48000, 2);
    ASSERT_TRUE(WaitFor([&] { return o.Count(7, "finish") == 1; }));
  }
  EXPECT_EQ(player.Position(), 10000);
  EXPECT_EQ(player.SetLoop(true), 1);  // finished: refused
  EXPECT_EQ(player.Stop(), 0);
  EXPECT_TRUE(o.Has(2, 0, "stop"));
  EXPECT_EQ(o.Count(7), 1);
}

// Pictures are handed over in the decoder's own memory: one that is kept
// keeps what it showed while the decoder goes on.
TEST_F(FFPlayerTest, AKeptPictureKeepsItsPixelsWhileDecodingGoesOn) {
  std::mutex lock;
  std::vector<std::pair<VideoFrame, uint64_t>> kept;  // with the sum of its planes when delivered
  // A hash in which order counts: each step multiplies by 31 before adding, so moved pixels change
  // the result as well as altered ones. Rows are addressed through the strides, which may exceed
  // the width. The chroma planes are half size, rounded up, 160x120 for a 320x240 picture.
  const auto sum = [](const VideoFrame& f) {
    const auto& b = *f.video_frame_buffer();
    uint64_t s = 0;
    for (int y = 0; y < b.height(); ++y) {
      for (int x = 0; x < b.width(); ++x) s = s * 31 + b.DataY()[y * b.StrideY() + x];
    }
    for (int y = 0; y < (b.height() + 1) / 2; ++y) {
      for (int x = 0; x < (b.width() + 1) / 2; ++x) s = s * 31 + b.DataU()[y * b.StrideU() + x] + b.DataV()[y * b.StrideV() + x];
    }
    return s;
  };
  std::set<uint64_t> distinct;
  MorvaPlayCallbacks c;
  c.onFrame = [&](VideoFrame& f) {
    std::lock_guard<std::mutex> guard(lock);
    // The sum is taken inside the callback, so it records the picture as it was delivered. The
    // frame stored with it outlives the callback and is summed again at the end.
    kept.emplace_back(f, sum(f));
    distinct.insert(kept.back().second);
  };
  MorvaFFPlayer player(2);
  player.SetCallbacks(c);
  ASSERT_EQ(player.Start(M().moving.c_str(), 0, false), 0);
  // Looped: the file is short, and a loaded machine's late pictures are dropped.
  ASSERT_EQ(player.SetLoop(true), 0);
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> guard(lock);
    // A still image would give equal sums even if its memory were reused, so the test goes on only
    // after more than 30 different pictures.
    return distinct.size() > 30;  // the pictures move
  }));
  // Stopping comes before the lock is taken: a callback may be waiting for that lock, and kept
  // should no longer grow while it is compared.
  player.Stop();
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& [frame, delivered] : kept) EXPECT_EQ(sum(frame), delivered);
}

// Starts are in milliseconds and demuxer positions in microseconds. 6000 ms goes to 3.5 s and 4000
// ms to 1.5 s, both 2.5 s early, while 2000 ms goes to 2.0 s with no back-off. What is read before
// the start position must not be shown.
TEST_F(FFPlayerTest, StartPositionsBackOffTheDemuxerAndTrim) {
  struct Row {
    int64_t start, demux;
  };
  for (const Row& r : {Row{6000, 3500000}, Row{4000, 1500000}, Row{2000, 2000000}}) {
    SCOPED_TRACE(r.start);
    Observer o;
    MorvaFFPlayer player(3);
    player.SetCallbacks(o.Callbacks());
    ASSERT_EQ(player.Start(M().main.c_str(), r.start, false), 0);
    // The demuxer's seek can happen after Start has returned. Until then the value is
    // AV_NOPTS_VALUE, which could not be compared with the expected position.
    ASSERT_TRUE(WaitFor([&] { return player.LastDemuxSeekUs() != AV_NOPTS_VALUE; }));
    const AVRational tb{1, AV_TIME_BASE};
    (void)tb;
    Puller pull(player, 48000, 2);
    ASSERT_TRUE(WaitFor([&] { return o.Frames() > 0 && pull.Samples().size() > 9600; }));
    // Start time of the file (AAC priming) shifts both by the same few ms.
    EXPECT_NEAR(static_cast<double>(player.LastDemuxSeekUs()), static_cast<double>(r.demux), 100000.0);
    // Timestamps are in milliseconds. The first picture may not precede the start, and 200 ms,
    // five pictures at 25 fps, is the most it may lag.
    EXPECT_GE(o.Frame(0).timestamp(), r.start);
    EXPECT_LT(o.Frame(0).timestamp(), r.start + 200);
    EXPECT_GE(player.Position(), r.start - 50);
    player.Stop();
  }
}

TEST_F(FFPlayerTest, PauseRedisplaysFiveTimesAndSeekWhilePausedShowsTheNewPicture) {
  Observer o;
  MorvaFFPlayer player(4);
  player.SetCallbacks(o.Callbacks());
  ASSERT_EQ(player.Start(M().main.c_str(), 0, false), 0);
  size_t at;
  {
    Puller pull(player, 48000, 2);
    ASSERT_TRUE(WaitFor([&] { return o.Frames() > 5; }));
    // Read before Pause, so the count is a lower limit: a picture that slips in between makes the
    // total larger, which is why the checks below use >= and leave some slack.
    at = o.Frames();  // a picture of the play may still come before the pause
    ASSERT_EQ(player.Pause(), 0);
  }
  ASSERT_TRUE(WaitFor([&] { return o.Frames() >= at + 5; }));
  // Pausing twice returns 1 and sends no second report, so state 3 is still counted once.
  EXPECT_EQ(player.Pause(), 1);
  EXPECT_EQ(o.Count(3), 1);
  EXPECT_EQ(player.SetLoop(true), 1);
  // Pictures stop after the five; a seek shows one at the new place and stays paused.
  ASSERT_EQ(player.Seek(7000), 0);
  ASSERT_TRUE(WaitFor([&] {
    const size_t n = o.Frames();
    // Both halves are needed. The count must pass the five redisplays, and the newest picture must
    // come from the new place, not from where the pause began.
    return n > at + 5 && o.Frame(n - 1).timestamp() >= 7000;
  }));
  // Four pictures of slack cover one that slipped in before the pause and those of the seek. A
  // player that had resumed by itself would soon exceed it.
  EXPECT_LE(o.Frames(), at + 5 + 4);
  // The seek sent no "playing" report. The second one comes from the first Resume below, and the
  // repeated Resume returns 1 without adding a third.
  EXPECT_EQ(o.Count(1, "playing"), 1);
  EXPECT_EQ(player.Resume(), 0);
  EXPECT_EQ(player.Resume(), 1);
  EXPECT_EQ(o.Count(1, "playing"), 2);
  player.Stop();
}

TEST_F(FFPlayerTest, LoopRestartsWithoutReport) {
  Observer o;
  MorvaFFPlayer player(5);
  player.SetCallbacks(o.Callbacks());
  // Starting at 8.5 s of a 10 s file brings the end after about 1.5 s, so the test sees a restart
  // quickly.
  ASSERT_EQ(player.Start(M().main.c_str(), 8500, false), 0);
  ASSERT_EQ(player.SetLoop(true), 0);
  Puller pull(player, 48000, 2);
  // The end restarts at the start position: a picture earlier than the one before it.
  ASSERT_TRUE(WaitFor([&] {
    // The predicate holds the lock itself and reads o.frames directly. Calling o.Frames() here
    // would lock the same non-recursive mutex twice.
    std::lock_guard<std::mutex> guard(o.lock);
    for (size_t i = 1; i < o.frames.size(); ++i) {
      // A step back of more than 500 ms marks the restart. The first such step decides: a picture
      // at or after 8500 satisfies the wait, whereas a restart from the beginning of the file
      // would never do so.
      if (o.frames[i].timestamp() < o.frames[i - 1].timestamp() - 500) return o.frames[i].timestamp() >= 8500;
    }
    return false;
  }));
  EXPECT_EQ(o.Count(7), 0);
  player.Stop();
}

TEST_F(FFPlayerTest, PictureSizesRotationsAndWidePictures) {
  struct Row {
    std::string file;
    int width, height, rotation;
    bool oddWarning;
  };
  // With a 16:15 pixel shape, 720 columns become 720 * 16 / 15 = 768. The tall picture would need
  // 614 columns at 720 rows; it comes out as 574x674, which keeps nearly the same ratio (0.852
  // against 0.853). A turn of 90 degrees is passed on as rotation with the size unchanged, and 45
  // degrees is reported as 0 with a warning.
  const Row rows[] = {{M().sar, 768, 576, 0, false},
                      {M().sarTall, 574, 674, 0, false},
                      {M().rot90, 320, 240, 90, false},
                      {M().rot45, 320, 240, 0, true},
                      {M().wide, 2560, 1440, 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    // A new capture for each row, made before the player, so warnings from one file are not
    // counted for the next.
    LogCapture capture;
    Observer o;
    MorvaFFPlayer player(6);
    player.SetCallbacks(o.Callbacks());
    ASSERT_EQ(player.Start(r.file.c_str(), 0, false), 0);
    ASSERT_TRUE(WaitFor([&] { return o.Frames() >= 2; }));
    const VideoFrame f = o.Frame(0);
    EXPECT_EQ(f.width(), r.width);
    EXPECT_EQ(f.height(), r.height);
    EXPECT_EQ(f.rotation(), r.rotation);
    // Works in both directions: at least two warnings for the 45 degree file, fewer than two for
    // all others.
    EXPECT_EQ(capture.Count("Odd rotation angle.") >= 2, r.oddWarning);
    EXPECT_EQ(capture.Count("upoad texture"), 0);
    player.Stop();
  }
}

TEST_F(FFPlayerTest, AudioOnlyAndSilenceWhenNothingIsDecoded) {
  Observer o;
  MorvaFFPlayer player(7);
  player.SetCallbacks(o.Callbacks());
  std::vector<uint8_t> b(3840, 0x55);
  EXPECT_EQ(player.Get10msAudioData(b.data(), 48000, 2), 0);  // no playback
  ASSERT_EQ(player.Start(M().audio.c_str(), 0, false), 0);
  // The test pulls by itself here instead of using a Puller, so nothing else takes audio and the
  // pulls after the pause can be counted.
  ASSERT_TRUE(WaitFor([&] { return player.Get10msAudioData(b.data(), 48000, 2) == 1920; }));  // the stream is open
  ASSERT_EQ(player.Pause(), 0);
  // Paused: the decode step gives nothing; once the decoded frame's rest
  // (at most 4096 bytes) is played, the pull gives silence.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(player.Get10msAudioData(b.data(), 48000, 2), 1920);
  // The pull that ended the wait has already taken 1920 bytes, so at most 2176 of a 4096-byte
  // frame are left. The first paused pull takes 1920, the second the last 256, and the third,
  // checked here, is all silence.
  EXPECT_TRUE(std::all_of(b.begin(), b.begin() + 1920, [](uint8_t v) { return v == 0; }));
  ASSERT_EQ(player.Resume(), 0);
  Puller pull(player, 44100, 1);
  ASSERT_TRUE(WaitFor([&] { return pull.Samples().size() > 44100; }));
  const auto s = pull.Samples();
  // The last half second of mono at 44.1 kHz, which leaves the first moments after the resume out
  // of the measurement.
  std::vector<int16_t> tail(s.end() - 22050, s.end());
  EXPECT_GT(playertest::TonePower(tail, 1, 0, 44100, 1000), 1000 * playertest::TonePower(tail, 1, 0, 44100, 1500));
  EXPECT_EQ(o.Frames(), 0u);
  player.Stop();
}

TEST_F(FFPlayerTest, SubtitleFilePlaysAndStops) {
  Observer o;
  MorvaFFPlayer player(8);
  player.SetCallbacks(o.Callbacks());
  ASSERT_EQ(player.Start(M().subs.c_str(), 0, false), 0);
  Puller pull(player, 48000, 2);
  // By 4 s about twenty cues have come due, so Stop is called with the subtitle stream in use and
  // half of the 8 s file still unplayed.
  ASSERT_TRUE(WaitFor([&] { return player.Position() > 4000 && o.Frames() > 50; }));
  EXPECT_EQ(player.Stop(), 0);
}

// A listener that answers an HTTP request with a header and the first
// bytes of a file, then neither sends nor closes.
class StallingServer {
 public:
  explicit StallingServer(std::string firstBytes) : first_(std::move(firstBytes)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port was left at zero, so the system picks a free one, and getsockname below reads it
    // back into the same structure.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    listen(fd_, 4);
    thread_ = std::thread([this] {
      while (true) {
        const int c = accept(fd_, nullptr, nullptr);
        // accept fails once the destructor has shut the listening socket down, and that is how the
        // thread ends.
        if (c < 0) return;
        // The descriptor is kept and stays open until the destructor. Closing it here would show
        // the player an end of stream instead of a stall.
        clients_.push_back(c);
        char req[4096];
        if (recv(c, req, sizeof req, 0) <= 0) continue;
        if (first_.empty()) continue;  // silent
        // The length promises far more than first_ holds, so the client has reason to go on
        // waiting for the rest.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: 100000000\r\n\r\n";
        // MSG_NOSIGNAL turns a write to a player that has already gone into an error return;
        // otherwise SIGPIPE could end the test process.
        send(c, head.data(), head.size(), MSG_NOSIGNAL);
        send(c, first_.data(), first_.size(), MSG_NOSIGNAL);
      }
    });
  }
  ~StallingServer() {
    // The shutdown wakes the thread blocked in accept. The join has to come before the loop over
    // clients_, which that thread fills without a lock.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
    for (int c : clients_) close(c);
  }
  int port() const { return port_; }

 private:
  std::string first_;
  int fd_ = -1, port_ = 0;
  std::vector<int> clients_;
  std::thread thread_;
};

TEST_F(FFPlayerTest, NetworkInputs) {
  // A listener that stays silent: Stop interrupts the blocked open at once.
  {
    StallingServer silent("");
    Observer o;
    MorvaFFPlayer player(9);
    player.SetCallbacks(o.Callbacks());
    // Start returns 0 although the server never answers, so its wait for the open is bounded and
    // the open goes on in the background.
    ASSERT_EQ(player.Start(("http://127.0.0.1:" + std::to_string(silent.port()) + "/s.ts").c_str(), 0, false), 0);
    EXPECT_EQ(o.Count(1), 0);  // still opening: "playing" is owed, not sent
    EXPECT_EQ(player.Stop(), 0);
    EXPECT_EQ(o.Count(1), 0);
  }
  // First bytes, then a stall: reading ends at the real 3 s read time-out.
  {
    const std::string ts = M().dir / "stall.ts";
    ASSERT_TRUE(Ffmpeg("-i " + M().main + " -c copy -t 4 " + ts));
    // A transport stream packet has 188 bytes, so this passes on 400 whole packets, 75200 bytes,
    // and the stall falls on a packet boundary.
    StallingServer stalling(qortest::ReadFile(ts).substr(0, 188 * 400));
    LogCapture capture;
    Observer o;
    MorvaFFPlayer player(10);
    player.SetCallbacks(o.Callbacks());
    ASSERT_EQ(player.Start(("http://127.0.0.1:" + std::to_string(stalling.port()) + "/s.ts").c_str(), 0, false), 0);
    Puller pull(player, 48000, 2);
    ASSERT_TRUE(WaitFor([&] { return player.OpenStatusForTest() == 2 || o.Count(0) > 0; }));
    player.Stop();
  }
  // A live HLS playlist from nginx has no duration.
  {
    qortest::NginxServer nginx(qortest::NginxServer::Options{});
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    const std::string hls = M().dir / "hls";
    std::filesystem::create_directories(hls);
    // omit_endlist leaves out the end marker, and a playlist without it counts as live. A list
    // size of 0 keeps every segment in the playlist.
    ASSERT_TRUE(Ffmpeg("-i " + M().main + " -c copy -t 4 -f hls -hls_time 1 -hls_list_size 0 -hls_flags omit_endlist " +
                       hls + "/live.m3u8"));
    for (const auto& e : std::filesystem::directory_iterator(hls)) {
      // Segments and playlist go under the same hls/ path, so the segment names in the playlist
      // resolve next to it.
      nginx.Put("hls/" + e.path().filename().string(), qortest::ReadFile(e.path().string()));
    }
    Observer o;
    MorvaFFPlayer player(11);
    player.SetCallbacks(o.Callbacks());
    ASSERT_EQ(player.Start(("http://127.0.0.1:" + std::to_string(nginx.port()) + "/hls/live.m3u8").c_str(), 0, false),
              0);
    ASSERT_TRUE(WaitFor([&] { return o.Count(1, "playing") == 1; }));
    // 0 stands for an open input of unknown length, as opposed to the -1 given for one that could
    // not be opened.
    EXPECT_EQ(player.Duration(), 0);
    ASSERT_TRUE(WaitFor([&] { return o.Frames() > 0; }));
    player.Stop();
  }
}

// The open and each read are bounded however a source trickles its bytes:
// a byte a second blocks neither for ever, and each end is reported.
TEST_F(FFPlayerTest, TricklingSourcesEndAtTheOpenAndReadTimeOuts) {
  // Sets both time-outs to 2 s, in microseconds. They apply beyond this test's players, so the
  // destructor resets them even when an ASSERT leaves the test early.
  struct Timeouts {
    Timeouts() { ffplay::set_io_timeouts_for_test(2000000, 2000000); }
    ~Timeouts() { ffplay::set_io_timeouts_for_test(0, 0); }
  } timeouts;
  const std::string ts = M().dir / "trickle.ts";
  ASSERT_TRUE(Ffmpeg("-i " + M().main + " -c copy -t 4 " + ts));
  const std::string stream = qortest::ReadFile(ts);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " +
                           std::to_string(stream.size()) + "\r\n\r\n";
  struct Case {
    const char* name;
    size_t fast;  // bytes sent at once before the trickle
    std::string text;
  };
  // The first case sends only the HTTP header at once, so the open itself starves. The second
  // sends half the file, enough to start playing, so a later read starves. Dividing by 188 and
  // multiplying again rounds down to a whole packet: half of 1000000 bytes becomes 499892.
  const Case cases[] = {{"from the first byte", 0, "open input file error"},
                        {"after half of the media", stream.size() / 2 / 188 * 188, "read input timed out."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qortest::ScriptedHttpPeer peer;
    qortest::ScriptedHttpPeer::Script script;
    // Sixty single bytes, one a second. Each gap is shorter than the 2 s time-out, so a limit on
    // silence alone would not trigger; the total time has to be bounded.
    script.ReadRequest().Write(head + stream.substr(0, c.fast)).WriteSlices(stream.substr(c.fast, 60), 1,
                                                                             std::chrono::milliseconds(1000));
    peer.Push(script);
    Observer o;
    MorvaFFPlayer player(12);
    player.SetCallbacks(o.Callbacks());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(player.Start(("http://127.0.0.1:" + std::to_string(peer.port()) + "/t.ts").c_str(), 0, false), 0);
    Puller pull(player, 48000, 2);
    // Both cases carry the same code, so only the text tells a failed open from a failed read.
    ASSERT_TRUE(WaitFor([&] { return o.Has(0, 2001013, c.text); }));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%s: \"%s\" after %lld ms (time-outs 2000 ms)\n", c.name, c.text.c_str(),
                static_cast<long long>(ms.count()));
    EXPECT_EQ(o.Count(7), 0);
    player.Stop();
  }
}

// Every seventh tag of an FLV file claims 0xFFFFFF bytes: the reader cuts
// each at the next valid tag, so the file plays as the clean one does.
TEST_F(FFPlayerTest, LyingFlvTagsAreResynchronisedAtTheNextValidTag) {
  const std::string clean = M().dir / "clean.flv", lying = M().dir / "lying.flv";
  ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i "
                     "sine=frequency=1000:sample_rate=44100:duration=3 -c:v libx264 -preset ultrafast -g 25 -bf 0 "
                     "-pix_fmt yuv420p -c:a aac " + clean));
  std::string bytes = qortest::ReadFile(clean);
  int tags = 0, lies = 0;
  // The walk begins after the 9-byte FLV header and the 4-byte size field that follows it. A tag
  // is an 11-byte header, its data and a 4-byte trailer, so 15 bytes must remain for another one.
  for (size_t at = 13; at + 15 <= bytes.size(); ++tags) {
    // A 24-bit big-endian size. It is read before the lie is written over it, so the walk still
    // steps by the true length. The casts keep bytes above 0x7F from turning negative.
    const size_t size = (static_cast<uint8_t>(bytes[at + 1]) << 16) | (static_cast<uint8_t>(bytes[at + 2]) << 8) |
                        static_cast<uint8_t>(bytes[at + 3]);
    if (tags % 7 == 6) {
      bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = '\xFF';
      ++lies;
    }
    at += 11 + size + 4;
  }
  // Guards the test itself: with few damaged tags, the comparison of picture counts would say
  // little.
  ASSERT_GT(lies, 20);
  qortest::WriteFile(lying, bytes);
  size_t pictures[2] = {0, 0};
  const std::string* files[2] = {&clean, &lying};
  for (int i = 0; i < 2; ++i) {
    Observer o;
    MorvaFFPlayer player(13);
    player.SetCallbacks(o.Callbacks());
    ASSERT_EQ(player.Start(files[i]->c_str(), 0, false), 0);
    Puller pull(player, 48000, 2);
    // An error ends the wait as well, so a failing player is caught by the next check instead of
    // using up the whole time-out.
    ASSERT_TRUE(WaitFor([&] { return o.Count(7, "finish") == 1 || o.Count(0) > 0; }));
    EXPECT_EQ(o.Count(0), 0);
    pictures[i] = o.Frames();
    player.Stop();
  }
  std::printf("clean %zu pictures, lying %zu pictures (%d tags, %d lying)\n", pictures[0], pictures[1], tags, lies);
  // At least nine tenths of the clean count, in whole numbers: 75 clean pictures ask for 68, as
  // 680 >= 675 but 670 is not.
  EXPECT_GE(pictures[1] * 10, pictures[0] * 9);
}

// An input that yields no picture (its index garbage, its pictures beyond
// the decoder's limit, every picture garbage) reports an error, never
// "finish".
TEST_F(FFPlayerTest, InputsThatYieldNothingReportAnError) {
  const std::string moov = M().dir / "moov.mp4", huge = M().dir / "huge.h264", garbage = M().dir / "garbage.flv";
  {
    // The FLV's headers stay; each picture becomes a slice of noise.
    const std::string flv = M().dir / "pictures.flv";
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
                       "sine=frequency=1000:sample_rate=44100:duration=2 -c:v libx264 -preset ultrafast -g 25 -bf 0 "
                       "-pix_fmt yuv420p -c:a aac " + flv));
    std::string bytes = qortest::ReadFile(flv);
    // Fixed seeds, here and for the index below, give the same damage on every run.
    std::mt19937 noise(5);
    for (size_t at = 13; at + 15 <= bytes.size();) {
      const size_t size = (static_cast<uint8_t>(bytes[at + 1]) << 16) | (static_cast<uint8_t>(bytes[at + 2]) << 8) |
                          static_cast<uint8_t>(bytes[at + 3]);
      // A video tag of NAL units (AVC packet type 1): one P slice of noise.
      if (bytes[at] == 9 && size > 10 && bytes[at + 12] == 1) {
        // The data starts with 5 bytes of video header and a 4-byte NAL length, so one NAL unit
        // fills the other size - 9 bytes. For size 100 the length 91 goes to at + 16 and the unit
        // runs from at + 20 to at + 110. The tag keeps its size, so the container stays valid and
        // only the decoder meets the noise.
        const uint32_t nal = static_cast<uint32_t>(size - 9);
        for (int i = 0; i < 4; ++i) bytes[at + 16 + i] = static_cast<char>((nal >> (8 * (3 - i))) & 0xFF);
        bytes[at + 20] = '\x41';
        for (size_t i = at + 21; i < at + 11 + size; ++i) bytes[i] = static_cast<char>(noise() & 0xFF);
      }
      at += 11 + size + 4;
    }
    qortest::WriteFile(garbage, bytes);
  }
  {
    std::string bytes = qortest::ReadFile(M().main);
    const size_t at = bytes.find("moov");
    ASSERT_NE(std::string::npos, at);
    std::mt19937 random(17);
    // at is where the box name starts. Leaving 100 bytes after it untouched keeps the box
    // recognisable, and the noise then falls on up to 1000 bytes of its contents.
    for (size_t i = at + 100; i < at + 1100 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(random() & 0xFF);
    qortest::WriteFile(moov, bytes);
    // The explicit length matters: built from the bare literal, the string would end at the first
    // zero byte and be empty.
    const std::string sc("\x00\x00\x00\x01", 4);
    std::string stream;
    for (int i = 0; i < 3; ++i) {
      stream += sc + qortest::ForgedSps(16000, 16000) + sc + std::string("\x68\xCE\x38\x80", 4) + sc + qortest::ForgedIdr();
    }
    qortest::WriteFile(huge, stream);
  }
  // An empty text accepts any error, as the wording for the damaged index is not fixed. The other
  // two must give their own message.
  const std::pair<std::string, std::string> cases[] = {
      {moov, ""}, {huge, "video size beyond the limit."}, {garbage, "no picture decoded from the input."}};
  for (const auto& [input, text] : cases) {
    SCOPED_TRACE(input);
    Observer o;
    MorvaFFPlayer player(14);
    player.SetCallbacks(o.Callbacks());
    ASSERT_EQ(player.Start(input.c_str(), 0, false), 0);
    Puller pull(player, 48000, 2);
    ASSERT_TRUE(WaitFor([&] { return o.Count(0) > 0 || o.Count(7) > 0; }));
    EXPECT_GT(o.Count(0), 0);
    if (!text.empty()) {
      // Waits again because the first error seen may be a different one. The message has to be
      // counted exactly once.
      EXPECT_TRUE(WaitFor([&] { return o.Count(0, text) == 1; }));
    }
    EXPECT_EQ(o.Count(7), 0);
    EXPECT_EQ(o.Frames(), 0u);
    {
      std::lock_guard<std::mutex> guard(o.lock);
      for (const auto& st : o.states) {
        if (std::get<0>(st) == 0) std::printf("%s: \"%s\"\n", input.c_str(), std::get<2>(st).c_str());
      }
    }
    player.Stop();
  }
}

TEST_F(FFPlayerTest, RealtimeInputLiftsOnlyItsOwnQueueLimits) {
  // Raw 640x480 pictures take 460800 bytes each, so 150 of them make about 69 MB. The file has to
  // be larger than the queue limit, or it would be read to its end without ever reaching it.
  const std::string big = M().dir / "big.nut";
  ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc=size=640x480:rate=25:duration=6 -c:v rawvideo -pix_fmt yuv420p " + big));
  ASSERT_GT(std::filesystem::file_size(big), 60u * 1000 * 1000);
  const uint16_t port = qortest::FreeUdpPort();
  // The fork comes before the two players start their threads, and the child does nothing but
  // replace itself with ffmpeg.
  const pid_t sender = fork();
  if (sender == 0) {
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
           "sine=frequency=440:sample_rate=8000:duration=60", "-c:a", "pcm_mulaw", "-ar", "8000", "-ac", "1", "-f",
           "rtp", ("rtp://127.0.0.1:" + std::to_string(port)).c_str(), static_cast<char*>(nullptr));
    // Reached only if ffmpeg could not be run. _exit leaves without the exit handlers and buffered
    // output copied from the test process.
    _exit(127);
  }
  Observer lo, fo;
  MorvaFFPlayer live(12), file(13);
  live.SetCallbacks(lo.Callbacks());
  file.SetCallbacks(fo.Callbacks());
  ASSERT_EQ(live.Start(("rtp://127.0.0.1:" + std::to_string(port)).c_str(), 0, false), 0);
  ASSERT_EQ(file.Start(big.c_str(), 0, false), 0);
  // Paused, the file's packets are read but not played, so its queues can only fill up.
  ASSERT_EQ(file.Pause(), 0);
  ASSERT_TRUE(WaitFor([&] { return lo.Count(1, "playing") == 1; }));
  Puller pull(live, 8000, 1);
  ASSERT_TRUE(WaitFor([&] { return pull.Samples().size() > 8000; }));
  // The paused file filled its queues up to the limit and no further.
  ASSERT_TRUE(WaitFor([&] { return file.QueuedBytes() > 10 * 1024 * 1024; }));
  // The extra 1 MB allows for the packets that carry the total past the limit; a raw picture here
  // is about 0.46 MB.
  EXPECT_LE(file.QueuedBytes(), ffplay::kMaxQueueBytes + 1024 * 1024);
  live.Stop();
  file.Stop();
  // The sender would otherwise go on for its full 60 s. waitpid collects it, so no zombie is left.
  kill(sender, SIGTERM);
  waitpid(sender, nullptr, 0);
}

TEST_F(FFPlayerTest, CoreRoutesFilesToThisPlayerAndDeliversRgba) {
  MorvaPlayer player(nullptr, true);
  std::mutex lock;
  std::vector<std::vector<uint8_t>> pictures;
  MorvaPlayerCallback cb;
  cb.videoFrameCallback = [&](MorvaVideoFrame& f, void*) {
    std::lock_guard<std::mutex> guard(lock);
    // The bytes are copied during the callback, so the test does not depend on how long f.data
    // stays valid.
    pictures.emplace_back(f.data, f.data + f.size);
  };
  player.SetPlayerCallback(&cb);
  player.SetVideoSize(64, 48);
  ASSERT_EQ(player.Start(M().main.c_str(), 0, false), 0);
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> guard(lock);
    return pictures.size() > 3;
  }));
  EXPECT_EQ(player.Duration(), 10000);
  {
    std::lock_guard<std::mutex> guard(lock);
    const auto& p = pictures.back();
    ASSERT_EQ(p.size(), 64u * 48 * 4);
    // The centre pixel, row 24 and column 32, at four bytes a pixel: (24 * 64 + 32) * 4 = 6272.
    const uint8_t* px = &p[(24 * 64 + 32) * 4];
    // Encoding and colour conversion shift the values a little, so limits stand in for exact red.
    // High first and low third also shows the byte order is RGBA and not BGRA.
    EXPECT_GT(px[0], 200);
    EXPECT_LT(px[1], 60);
    EXPECT_LT(px[2], 60);
  }
  player.Stop();
}

}  // namespace
}  // namespace morva_media_kit
