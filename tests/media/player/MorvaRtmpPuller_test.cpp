// The player kit's RTMP puller: synthetic FLV tags (Annex B units, ADTS
// frames, metadata sync times, jumps) and pulls from Debian's nginx with
// its RTMP module, published by ffmpeg and read back by ffprobe.
#include "morva_rtmp_puller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "NginxRtmpServer.h"
#include "SilentListener.h"
#include "qortest_free_port.h"
#include "qortest_temp_dir.h"
#include "webrtc/morva_logging.h"

using morva_media_kit::MorvaRtmpPuller;

namespace {

using Bytes = std::string;
// Narrows each int to one byte and keeps zero bytes, since the result is a counted string and not
// a C string. A value above 255 would lose its high bits, so callers mask theirs first.
Bytes B(std::initializer_list<int> v) {
  Bytes out;
  for (int b : v) out.push_back(static_cast<char>(b));
  return out;
}
// The low five bits of the first byte are the H.264 unit type: 0x67 gives 7 (SPS) and 0x68 gives 8
// (PPS).
const Bytes kSps = B({0x67, 0x64, 0x00, 0x1F, 0xAC, 0xD9}), kPps = B({0x68, 0xEB, 0xE3, 0xCB});
const Bytes kSc4 = B({0, 0, 0, 1}), kSc3 = B({0, 0, 1});

// An AVC sequence header tag: 0x17 is key frame plus AVC, the next 0 marks a configuration, and
// three zero bytes are the composition time. In the record 0xFF announces 4-byte unit lengths,
// which Nalus() has to match, and 0xE1 announces one SPS. The high length bytes are fixed at 0, so
// kSps and kPps must stay under 256 bytes.
Bytes AvcHeader() {
  return B({0x17, 0, 0, 0, 0, 1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, static_cast<int>(kSps.size())}) + kSps +
         B({1, 0, static_cast<int>(kPps.size())}) + kPps;
}
Bytes Nalus(bool key, const std::vector<Bytes>& units) {
  // Frame type 1 (key) or 2 (inter) sits in the high nibble and codec 7 (AVC) in the low one. The
  // 1 after it says that units follow, not a configuration.
  Bytes t = B({key ? 0x17 : 0x27, 1, 0, 0, 0});
  for (const Bytes& u : units) {
    const uint32_t n = static_cast<uint32_t>(u.size());
    // The length goes out big-endian in four bytes: 500000 becomes 00 07 A1 20.
    t += B({static_cast<int>(n >> 24), static_cast<int>((n >> 16) & 0xFF), static_cast<int>((n >> 8) & 0xFF),
            static_cast<int>(n & 0xFF)}) + u;
  }
  return t;
}
// An AMF0 string value: marker 2, then a 16-bit length whose high byte is fixed at 0, so the text
// must be shorter than 256 bytes.
Bytes Str(const std::string& s) { return B({2, 0, static_cast<int>(s.size())}) + s; }
// A property name inside an AMF0 object has the same length prefix but no type marker.
Bytes Key(const std::string& s) { return B({0, static_cast<int>(s.size())}) + s; }
// An AMF0 number: marker 0, then the double's bits with the highest byte first. 5000 becomes 40 B3
// 88 and five zero bytes.
Bytes Num(double v) {
  uint64_t bits;
  memcpy(&bits, &v, 8);
  Bytes out = B({0});
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((bits >> (i * 8)) & 0xFF));
  return out;
}

// Keeps a copy of what the puller delivers, so a test can compare it after the callback's buffer
// is gone. Tests that feed tags by hand read the vectors without the lock right after the call, so
// they rely on the callbacks running within it.
struct Recorder : morva_media_kit::MorvaPullerCallback {
  struct Unit {
    Bytes data;
    uint32_t ts;
    uint64_t sync;
  };
  std::mutex lock;
  std::condition_variable cv;
  int connected = 0;
  std::vector<std::pair<int, int>> failures;  // (error, event)
  std::vector<Unit> video, audio;
  void OnPullConnected() override { Note([&] { ++connected; }); }
  void OnPullFailed(int e, int code, const char*) override { Note([&] { failures.emplace_back(e, code); }); }
  void OnVideoData(const uint8_t* d, int n, uint32_t ts) override {
    // The video callback carries no sync time, so the field is set to 0.
    Note([&] { video.push_back({Bytes(reinterpret_cast<const char*>(d), n), ts, 0}); });
  }
  void OnAudioData(const uint8_t* d, int n, uint32_t ts, uint64_t sync) override {
    Note([&] { audio.push_back({Bytes(reinterpret_cast<const char*>(d), n), ts, sync}); });
  }
  template <class F>
  void Note(F f) {
    // The change is made under the lock that WaitFor() holds while it tests its predicate, so a
    // wake-up cannot fall between the test and the wait.
    std::lock_guard<std::mutex> g(lock);
    f();
    cv.notify_all();
  }
  template <class P>
  bool WaitFor(P p) {
    std::unique_lock<std::mutex> g(lock);
    // The predicate is tested before the first sleep, so an event that came earlier still counts.
    // It runs with the lock held and must not take it again; after 120 s without success the
    // result is false.
    return cv.wait_for(g, std::chrono::seconds(120), p);
  }
};

struct Lines : morva_rtc::LogSink {
  // The members are initialised before this body runs, so a line logged by another thread right
  // after registration finds them ready. Lines logged before this point are not counted, so tests
  // create the object ahead of the tags they check.
  Lines() { morva_rtc::LogMessage::AddLogToStream(this, morva_rtc::LS_VERBOSE); }
  ~Lines() override { morva_rtc::LogMessage::RemoveLogToStream(this); }
  void OnLogMessage(int, const std::string& line) override {
    std::lock_guard<std::mutex> g(lock);
    text += line;
  }
  size_t Count(const std::string& needle) {
    std::lock_guard<std::mutex> g(lock);
    size_t n = 0;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
  }
  std::mutex lock;
  std::string text;
};

// Takes the tag by value because ReadPacketData() gets a writable pointer. It passes no arrival
// time; the stream clock test calls the puller directly to set one.
void Feed(MorvaRtmpPuller& p, char type, uint32_t ts, Bytes tag) {
  p.ReadPacketData(type, ts, tag.empty() ? nullptr : tag.data(), static_cast<int>(tag.size()));
}

TEST(MorvaRtmpPullerTest, VideoTagTable) {
  const Bytes idr = B({0x65, 0x88, 0x84}), s1 = B({0x41, 0x9A}), sei = B({0x06, 0x05, 0x11});
  // A key frame comes out with the SPS and PPS of the sequence header in front and a 3-byte start
  // code before the picture; a plain slice gets a 4-byte one. In "type 0 with sei" a single
  // length-prefixed unit holds several units with start codes, so its first byte is 0 and reads as
  // type 0. It is split, and its SEI is left out of the result.
  struct Case {
    const char* name;
    Bytes tag;
    std::vector<Bytes> expected;
  } cases[] = {
      {"idr", Nalus(true, {idr}), {kSc4 + kSps + kSc4 + kPps + kSc3 + idr}},
      {"slice", Nalus(false, {s1}), {kSc4 + s1}},
      {"type 0 with sei", Nalus(true, {kSc4 + kSps + kSc4 + kPps + kSc4 + sei + kSc4 + idr}),
       {kSc4 + kSps + kSc4 + kPps + kSc4 + idr}},
      {"video info frame", B({0x57, 0x01}), {}},
      {"large unit whole", Nalus(false, {Bytes(500000, 'A')}), {kSc4 + Bytes(500000, 'A')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    // A new puller per case, so that parameter sets and clock state do not carry over from the
    // case before.
    MorvaRtmpPuller puller(1, &rec, false);
    Feed(puller, 9, 0, AvcHeader());  // a sequence header gives nothing
    Feed(puller, 9, 40, c.tag);
    ASSERT_EQ(c.expected.size(), rec.video.size());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(c.expected[i], rec.video[i].data);
  }
  Lines lines;
  Recorder rec;
  MorvaRtmpPuller puller(1, &rec, false);
  // The low nibble of 0x22 is codec 2, not AVC's 7, so the tag gives a log line and no picture.
  Feed(puller, 9, 0, B({0x22, 1, 0, 0, 0, 1}));
  EXPECT_TRUE(rec.video.empty());
  EXPECT_EQ(1u, lines.Count("Don't support video format, video codec id: 2"));
}

TEST(MorvaRtmpPullerTest, AudioTagsBecomeAdtsFrames) {
  Lines lines;
  Recorder rec;
  MorvaRtmpPuller puller(2, &rec, false);
  Feed(puller, 8, 10, B({0xAF, 0x01}) + Bytes(100, 'a'));  // before the sequence header
  // The high nibble is the sound format, 2 here and 10 for AAC. With no sequence header yet, this
  // tag ends in the same log line as the AAC frame before it.
  Feed(puller, 8, 11, B({0x2F, 0xFF, 0xFB}));            // MP3
  EXPECT_TRUE(rec.audio.empty());
  EXPECT_EQ(2u, lines.Count("receive AAC sequence header error, aac_object: SrsAacObjectTypeReserved."));
  // The two configuration bytes 0x12 0x10 split into 5, 4 and 4 bits: object type 2, frequency
  // index 4, channels 2. The ADTS headers expected below are built from these.
  Feed(puller, 8, 0, B({0xAF, 0x00, 0x12, 0x10}));  // LC, 44.1 kHz, stereo
  Feed(puller, 8, 23, B({0xAF, 0x01}) + Bytes(100, 'a'));
  Feed(puller, 8, 46, B({0xAF, 0x01}) + Bytes(1500, 'b'));
  ASSERT_EQ(2u, rec.audio.size());
  // The frame length counts the 7 header bytes: 100 + 7 = 107. Its 13 bits are spread over three
  // bytes: the top two are 0 in 0x80, 107 >> 3 = 13 gives 0x0D, and the low three (3) start 0x7F.
  EXPECT_EQ(B({0xFF, 0xF9, 0x50, 0x80, 0x0D, 0x7F, 0xFC}), rec.audio[0].data.substr(0, 7));  // length 107
  EXPECT_EQ(107u, rec.audio[0].data.size());
  EXPECT_EQ(1507u, rec.audio[1].data.size());
}

TEST(MorvaRtmpPullerTest, MetadataSyncTimesAndJumps) {
  // The sync time is taken from a plain AMF0 object only. The same property in an ECMA array
  // (marker 8), or a value of 0, leaves the audio with sync time 0.
  struct Case {
    const char* name;
    Bytes meta;
    uint64_t first;  // sync time of the audio at 100 after metadata at base 0
  } cases[] = {
      {"object", Str("onMetaData") + B({3}) + Key("sync_timestamp") + Num(5000) + B({0, 0, 9}), 5000},
      {"ecma array", Str("onMetaData") + B({8, 0, 0, 0, 1}) + Key("sync_timestamp") + Num(5000) + B({0, 0, 9}), 0},
      {"zero", Str("onMetaData") + B({3}) + Key("sync_timestamp") + Num(0) + B({0, 0, 9}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines;
    Recorder rec;
    MorvaRtmpPuller puller(3, &rec, false);
    Feed(puller, 8, 0, B({0xAF, 0x00, 0x12, 0x10}));
    Feed(puller, 18, 0, c.meta);
    Feed(puller, 8, 100, B({0xAF, 0x01, 1, 2}));
    Feed(puller, 8, 300, B({0xAF, 0x01, 1, 2}));
    ASSERT_EQ(2u, rec.audio.size());
    EXPECT_EQ(c.first, rec.audio[0].sync);
    // The first audio tag after the metadata gets the sync time as it stands and later ones add
    // their distance from it: 5000 at stamp 100, then 5000 + (300 - 100) = 5200 at 300.
    EXPECT_EQ(c.first == 0 ? 0 : c.first + 200, rec.audio[1].sync);
    // Two audio tags lack a sync time here, yet the line is expected once.
    EXPECT_EQ(c.first == 0 ? 1u : 0u, lines.Count("Not got rmtp metadata synchronized timestamp."));
  }
  Recorder rec;
  MorvaRtmpPuller puller(3, &rec, false);
  Lines lines;
  // Type 7 is neither audio, video nor metadata, so these tags exercise the jump check alone. The
  // stamp falls from 100000 to 1000 in each round, 61 times in all.
  for (int i = 0; i < 61; ++i) {
    Feed(puller, 7, 100000, B({1}));
    Feed(puller, 7, 1000, B({1}));
  }
  // Jumps 1, 31 and 61 are logged. The steps forward between them do not count: with them the
  // total would be 121 and there would be five lines.
  EXPECT_EQ(3u, lines.Count("rtmp pkt timestamp jump times: "));
  for (int n : {1, 31, 61}) {
    EXPECT_EQ(1u, lines.Count("rtmp pkt timestamp jump times: " + std::to_string(n) + ", dt: -99000"));
  }
}

// The stream's clock in the puller: media tags keep their stamps (a track
// that paused or began late stays in step), sequence headers off it, a lie
// re-based to the tag's arrival and the true tags after it back on their
// stamps; one line per discontinuity, the first ten and then every
// hundredth.
TEST(MorvaRtmpPullerTest, MediaTagsGoThroughTheStreamClockAndHeadersStayOff) {
  struct Tag {
    char track;  // 'v' a slice, 'a' an AAC frame, 'h' an AVC sequence header
    uint32_t stamp;
    int64_t arrival;
    uint32_t mapped;  // of 'v' and 'a'
  };
  // In "a tag 100 s back" the lie arrives 40 ms after stamp 200040 and is mapped to 200080; the
  // return to 200120 is not a second jump. A lead of about 5 s over real time is accepted as a
  // server's cache, while one of about 20 s is re-based: 20000 arriving at 10 plays at 10, and
  // 20040 at 50 keeps that offset.
  struct Case {
    const char* name;
    std::vector<Tag> tags;
    uint64_t jumps;
  } cases[] = {
      {"steady", {{'v', 0, 0, 0}, {'a', 0, 0, 0}, {'v', 40, 40, 40}, {'a', 23, 23, 23}, {'v', 80, 80, 80}}, 0},
      {"video back after a 2 s pause", {{'v', 0, 0, 0}, {'a', 0, 0, 0}, {'a', 1800, 1800, 1800}, {'v', 2000, 2000, 2000}},
       0},
      {"audio 1.5 s late behind its header at 0",
       {{'v', 0, 0, 0}, {'h', 0, 1400, 0}, {'v', 1480, 1480, 1480}, {'a', 1500, 1500, 1500}}, 0},
      {"a tag 100 s back", {{'v', 200000, 0, 200000}, {'v', 200040, 40, 200040}, {'v', 100080, 80, 200080},
                            {'v', 200120, 120, 200120}}, 1},
      {"a server's cache at join", {{'v', 0, 0, 0}, {'v', 5000, 10, 5000}, {'v', 5040, 50, 5040}}, 0},
      {"junk ahead of real time", {{'v', 0, 0, 0}, {'v', 20000, 10, 10}, {'v', 20040, 50, 50}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    MorvaRtmpPuller puller(7, &rec, false);
    Bytes config = B({0xAF, 0x00, 0x12, 0x10});
    // Without this configuration the 'a' tags would give no frame. It goes in once per puller,
    // ahead of the table's tags.
    puller.ReadPacketData(8, 0, config.data(), static_cast<int>(config.size()), 0);
    for (const Tag& t : c.tags) {
      Bytes tag = t.track == 'h' ? AvcHeader() : t.track == 'v' ? Nalus(false, {B({0x41, 0x9A, 0x01})}) : B({0xAF, 0x01, 1, 2});
      const size_t before = rec.video.size() + rec.audio.size();
      puller.ReadPacketData(t.track == 'a' ? 8 : 9, t.stamp, tag.data(), static_cast<int>(tag.size()), t.arrival);
      if (t.track == 'h') continue;
      // Exactly one new unit must have come, or back() below would compare a unit left from an
      // earlier tag.
      ASSERT_EQ(before + 1, rec.video.size() + rec.audio.size());
      EXPECT_EQ(t.mapped, t.track == 'v' ? rec.video.back().ts : rec.audio.back().ts) << t.stamp;
    }
    EXPECT_EQ(c.jumps, puller.discontinuities());
  }
  Recorder rec;
  MorvaRtmpPuller puller(8, &rec, false);
  Lines lines;
  // Even rounds carry the true stamp 100000 (101 tags) and odd ones the lie 0 (100 tags), each
  // arriving 1 ms after the one before.
  for (uint32_t i = 0; i < 201; ++i) {
    Bytes tag = Nalus(false, {B({0x41, 0x9A})});
    puller.ReadPacketData(9, i % 2 ? 0 : 100000, tag.data(), static_cast<int>(tag.size()), i);
  }
  // The first lying tag re-based, each true one on its stamp, and the
  // copies of the lie after the first return dropped.
  EXPECT_EQ(1u, lines.Count("rtmp timestamp discontinuity 1 on the video track: 0, played on at 100001"));
  // 101 true tags and the first lie make 102. That lie sits at index 1 with the stamp 100001, so
  // the loop below passes over it.
  ASSERT_EQ(102u, rec.video.size());
  for (size_t i = 0; i < rec.video.size(); ++i) {
    if (i != 1) EXPECT_EQ(100000u, rec.video[i].ts) << i;
  }
}

TEST(MorvaRtmpPullerTest, FailuresEndThePull) {
  {
    Recorder rec;
    MorvaRtmpPuller puller(4, &rec, false);
    puller.Start("rtmp://127.0.0.1:" + std::to_string(qortest::FreeTcpPort()) + "/live/x", false);
    ASSERT_TRUE(rec.WaitFor([&] { return !rec.failures.empty(); }));
    puller.Stop();
    // Read without the lock after Stop(), so this relies on no callback coming once Stop() has
    // returned. One failed pull must be told exactly once.
    EXPECT_EQ(1u, rec.failures.size());
    EXPECT_EQ(2002003, rec.failures[0].second);
  }
  {
    qortest::SilentListener silent;
    Recorder rec;
    MorvaRtmpPuller puller(5, &rec, false, 300);  // a shortened socket time-out
    puller.Start("rtmp://127.0.0.1:" + std::to_string(silent.port()) + "/live/x", false);
    ASSERT_TRUE(rec.WaitFor([&] { return !rec.failures.empty(); }));
    puller.Stop();
    // A listener that stays silent ends in the same event code as the free port above.
    EXPECT_EQ(2002003, rec.failures[0].second);
  }
  {
    qortest::NginxRtmpServer nginx;
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    Recorder rec;
    MorvaRtmpPuller puller(6, &rec, false);
    puller.Start(nginx.Url("nobody"), false);  // nothing published: the read blocks
    ASSERT_TRUE(rec.WaitFor([&] { return rec.connected == 1; }));
    // Stop() has to break off a read that has nothing to wait for, and an end asked for by the
    // caller must not be told as a failure.
    puller.Stop();
    EXPECT_TRUE(rec.failures.empty());
  }
}

// The path goes to the shell in single quotes, so it must not contain one. If the command cannot
// be started the result is empty, which fails the callers' comparisons.
std::string Probe(const std::string& path, const std::string& entries) {
  const std::string cmd = "ffprobe -v error -show_entries stream=" + entries + " -of csv=p=0 '" + path + "'";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof(buf), p)) out += buf;
    pclose(p);
  }
  return out;
}

TEST(MorvaRtmpPullerTest, PullsWhatFfmpegPublishes) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  const std::string url = nginx.Url("morva");
  std::atomic<bool> stop{false};
  std::thread publisher([&] {
    // The flag is looked at between runs of ffmpeg only, so join() can wait for the rest of a 6 s
    // run. A run that fails is started again at once.
    while (!stop) {
      const std::string cmd = "ffmpeg -v error -re -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                              "sine=f=440:r=48000 -t 6 -c:v libx264 -preset ultrafast -g 25 -bf 0 -c:a aac -ac 2 "
                              "-f flv '" + url + "' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) != 0) std::this_thread::yield();
    }
  });
  Recorder rec;
  MorvaRtmpPuller puller(7, &rec, false);
  puller.Start(url, false);
  // EXPECT and not ASSERT: returning here would destroy the publisher thread while it is still
  // joinable, which ends the process.
  EXPECT_TRUE(rec.WaitFor([&] {
    size_t keys = 0;
    // A unit that opens with a start code and an SPS marks a key frame. With -g 25 at 25 pictures
    // a second they come a second apart; 50 AAC frames of 1024 samples at 48 kHz are about 1.07 s.
    for (const auto& v : rec.video) keys += v.data.compare(0, 5, kSc4 + B({0x67})) == 0;
    return rec.connected == 1 && keys >= 2 && rec.audio.size() >= 50;
  }));
  puller.Stop();
  stop = true;
  publisher.join();

  qortest::TempDir dir;
  {
    std::lock_guard<std::mutex> g(rec.lock);
    // Decoding needs the parameter sets first, so the file begins at the first unit of type 7.
    // Index 4 is the byte after the 4-byte start code.
    size_t first = 0;
    while ((rec.video[first].data[4] & 0x1F) != 7) ++first;
    // Both streams close at the end of this block, so the data is on disk before ffprobe opens the
    // files.
    std::ofstream v(dir / "video.h264", std::ios::binary);
    for (size_t i = first; i < rec.video.size(); ++i) v << rec.video[i].data;
    // Each ADTS frame carries its own header, so the frames written one after another form a
    // complete .aac file.
    std::ofstream a(dir / "audio.aac", std::ios::binary);
    for (const auto& f : rec.audio) a << f.data;
  }
  EXPECT_EQ("h264,320,240\n", Probe(dir / "video.h264", "codec_name,width,height"));
  EXPECT_EQ("aac,48000,2\n", Probe(dir / "audio.aac", "codec_name,sample_rate,channels"));
}

}  // namespace

// Undecodable metadata (cut short, nested too deep, a 4 GiB string) is
// logged and skipped: the pull goes on and the next metadata counts.
TEST(MorvaRtmpPullerTest, UndecodableMetadataIsLoggedAndSkipped) {
  // Forty objects, each the value of the property "a" of the one around it, and none of them
  // closed.
  Bytes deep = Str("onMetaData");
  for (int i = 0; i < 40; ++i) deep += B({3}) + Key("a");
  // The first entry ends after one of the number's eight bytes. The last is a long string (marker
  // 12) that claims 4294967295 bytes and brings five.
  const std::vector<Bytes> broken = {
      Str("onMetaData") + B({3}) + Key("sync_timestamp") + B({0, 0x40}),
      deep,
      Str("onMetaData") + B({12, 0xFF, 0xFF, 0xFF, 0xFF}) + "short",
  };
  Lines lines;
  Recorder rec;
  // One puller takes all the broken tags and then the good ones, so state damaged by a failed
  // decode would show in the checks at the end.
  MorvaRtmpPuller puller(7, &rec, false);
  for (const Bytes& meta : broken) {
    Bytes copy = meta;
    EXPECT_EQ(-1, puller.ReadPacketData(18, 0, copy.data(), static_cast<int>(copy.size())));
    EXPECT_EQ(0, puller.step());
  }
  EXPECT_EQ(3u, lines.Count("Decode rtmp metadata packet error, skipped."));
  Feed(puller, 8, 0, B({0xAF, 0x00, 0x12, 0x10}));
  Feed(puller, 18, 0, Str("onMetaData") + B({3}) + Key("sync_timestamp") + Num(5000) + B({0, 0, 9}));
  Feed(puller, 8, 40, B({0xAF, 0x01, 1, 2}));
  ASSERT_EQ(1u, rec.audio.size());
  // As in the sync test, the first audio tag after good metadata gets its value unchanged,
  // whatever its own stamp (40 here).
  EXPECT_EQ(5000u, rec.audio[0].sync);
  EXPECT_TRUE(rec.failures.empty());
}
