/*
 * Runs a puller under test against a scripted RTMP server in the same process and checks that bad
 * peers cost it neither unbounded memory nor the streams that follow. A script sends stalls,
 * floods or malformed tags, made by hand or cut from small FLV files that ffmpeg encodes once per
 * program. The puller reports its pictures, sound and errors through the Add calls while the test
 * thread polls copies of those records, so one mutex guards them. The runs wait for a sign of
 * progress or a deadline, stop the puller, print their figures and then assert. Where memory is
 * measured, the peak is reset and the baseline read before the puller starts.
 */
#include "HostileRtmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <unistd.h>
#include <cstring>
#include <thread>

#include "H264Forge.h"
#include "srs_librtmp_error.h"

namespace qortest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The length of the good file and the step of its timestamps when it is looped: pass n is sent
// with base n * 3000 ms, so stamps keep rising from one pass to the next.
constexpr int kGoodSeconds = 3;
constexpr uint32_t kGoodMs = kGoodSeconds * 1000;
// Recognises the good stream among the pictures shown: the flood file is 160 wide and the larger
// part of the resolution run 640.
constexpr int kGoodWidth = 320;
constexpr int kFloodSeconds = 5;
// What "the next good stream plays" asks: a second of its pictures.
constexpr size_t kNextStreamPictures = 25;
// Bound on the growth of the whole process, the scripted server's own buffers included, because
// both ends run in it.
constexpr int64_t kMemoryLimitMb = 256;

// The media of every case, made once per test program by ffmpeg.
struct Material {
  bool ok = false;
  // Set where ok stays false; the runs print it as the reason for their failure.
  std::string error;
  std::vector<FlvTag> good;       // 320x240 with audio, from its headers on
  std::vector<FlvTag> goodMedia;  // the same without headers and metadata
  std::vector<FlvTag> flood;      // 160x120 with audio
  std::string pps;                // the good stream's picture parameter set
};

// Script data, or an audio or video tag whose second byte (the AAC or AVC packet type) is 0: 0xAF
// 0x00 and 0x17 0x00 are headers, 0x17 0x01 is media. A tag shorter than two bytes counts as
// media.
bool IsHeader(const FlvTag& t) {
  return t.type == 18 || ((t.type == 8 || t.type == 9) && t.data.size() >= 2 && t.data[1] == 0);
}

// The initialiser of the function's static runs once even if the test and server threads arrive
// together, and the object is never freed, so the reference stays valid in scripts still running.
// A failure is kept as well: later callers get the same error and ffmpeg is not tried again.
const Material& Media() {
  static const Material* material = [] {
    auto* m = new Material;
    char pattern[] = "/tmp/qortest-hostile-rtmp-XXXXXX";
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp writes the folder's real name over the X's in place, so it needs a writable buffer
    // ending in them.
    std::string dir = (tmp != nullptr && *tmp != '\0') ? std::string(tmp) + "/qortest-hostile-rtmp-XXXXXX" : pattern;
    if (mkdtemp(dir.data()) == nullptr) {
      m->error = "no folder";
      return m;
    }
    const std::string good = dir + "/good.flv", flood = dir + "/flood.flv";
    // The flood file lasts 2 s, which is why its users step the timestamps by 2000 a pass.
    if (!MakeTestFlv(good, kGoodWidth, 240, kGoodSeconds) || !MakeTestFlv(flood, 160, 120, 2)) {
      m->error = "ffmpeg failed";
      return m;
    }
    if (!ReadFlvTags(good, &m->good, &m->error) || !ReadFlvTags(flood, &m->flood, &m->error)) return m;
    std::remove(good.c_str());
    std::remove(flood.c_str());
    rmdir(dir.c_str());
    for (const FlvTag& t : m->good) {
      if (!IsHeader(t)) m->goodMedia.push_back(t);
      // The AVC record: 5 tag bytes, 6 record bytes, SPS length and SPS,
      // PPS count, PPS length and PPS.
      if (t.type == 9 && t.data.size() > 13 && t.data[1] == 0) {
        const auto* p = reinterpret_cast<const uint8_t*>(t.data.data());
        // Lengths are big-endian and read as unsigned bytes, since a plain char above 0x7F could
        // turn negative. With an SPS of 25 bytes, `at` is 13 + 25 + 1 = 39: bytes 39 and 40 hold
        // the PPS length and the PPS starts at 41.
        const size_t sps = (size_t(p[11]) << 8) | p[12];
        const size_t at = 13 + sps + 1;
        if (t.data.size() >= at + 2) {
          const size_t pps = (size_t(p[at]) << 8) | p[at + 1];
          m->pps = t.data.substr(at + 2, pps);
        }
      }
    }
    // The PPS is required too: the forged sequence headers pair a made-up SPS with this real PPS.
    m->ok = !m->goodMedia.empty() && !m->pps.empty();
    if (!m->ok) m->error = "no media in the test streams";
    return m;
  }();
  return *material;
}

// The number of pictures a puller can be expected to show from these tags, as sequence headers
// carry none.
size_t VideoTags(const std::vector<FlvTag>& tags) {
  size_t n = 0;
  for (const FlvTag& t : tags) n += t.type == 9 && !IsHeader(t);
  return n;
}

// Resident memory of this process, from /proc/self/status (kB fields).
int64_t StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // `field` is matched as a prefix and includes its colon, as in "VmRSS:". atoll skips the
    // blanks after it and stops at the unit; -1 means that no line matched.
    if (line.compare(0, std::strlen(field), field) == 0) return std::atoll(line.c_str() + std::strlen(field));
  }
  return -1;
}

// Sets the peak resident figure back to the present one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string Random(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

// The headers go out once, with the first pass; later passes carry media alone with stamps from
// 3000, 6000 and so on below 120 s. The first send that fails ends it, which is how a puller that
// hangs up stops the script.
void PlayGood(RtmpScriptSession& s) {
  const Material& m = Media();
  if (!s.Accept() || !s.SendTags(m.good, 0, true)) return;
  for (uint32_t base = kGoodMs; base < 120 * 1000; base += kGoodMs) {
    if (!s.SendTags(m.goodMedia, base, true)) return;
  }
}

// Tags of `tags` with timestamps plus `base` for as long as `seconds`
// pass, at wire speed.
bool Flood(RtmpScriptSession& s, const std::vector<FlvTag>& tags, int seconds, uint32_t span) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  // The clock is read between passes, so a pass that has begun is sent whole. `span` must be at
  // least the length of `tags`, or the stamps of the next pass would fall back behind those of the
  // last.
  for (uint32_t base = 0; Clock::now() < until; base += span) {
    for (const FlvTag& t : tags) {
      if (!s.Send(t.type, base + t.timestamp, t.data)) return false;
    }
  }
  return true;
}

// An AMF0 string: marker 2, a 16-bit big-endian length, then the text, which must therefore stay
// below 65536 bytes. "onMetaData" becomes 02 00 0A and its ten letters.
std::string Amf0String(const std::string& text) {
  return std::string(1, 2) + static_cast<char>(text.size() >> 8) + static_cast<char>(text.size() & 0xFF) + text;
}

}  // namespace

// The scripts run later, on the server's side, and capture nothing, so they outlive this
// function's locals and fetch the media themselves. Each stall or flood script must call `starts`
// when its hostile part begins: RunHostileCase takes no failure as the outcome until then and
// measures the time to the error from there.
std::vector<HostileCase> HostileRtmpCases() {
  using Starts = std::function<void()>;
  std::vector<HostileCase> cases;
  // A stall has to end in the given error. `beforePlay` marks a script that misbehaves before the
  // stream is accepted, where some pullers do not connect again.
  auto stall = [&](const char* name, int error, std::function<void(RtmpScriptSession&, Starts)> script,
                   bool beforePlay = false) {
    HostileCase c;
    c.name = name;
    c.beforePlay = beforePlay;
    c.kind = HostileCase::kStall;
    c.error = error;
    c.script = std::move(script);
    cases.push_back(std::move(c));
  };
  // The connect command is read but never answered, while up to 300 video messages of 8 MiB
  // follow. Together they are 2400 MiB, so a puller that kept them while waiting for its answer
  // would go far past the memory limit.
  stall("MediaBeforeTheConnectAnswer", ERROR_SOCKET_TIMEOUT, [](RtmpScriptSession& s, Starts starts) {
    if (!s.Handshake() || !s.AwaitCommand("connect") || !s.SetChunkSize(65536)) return;
    starts();
    const std::string message(8 * 1024 * 1024, '\x27');
    for (uint32_t i = 0; i < 300 && s.Send(9, i * 40, message); ++i) {
    }
    s.AwaitClose();
  }, true);
  // Sixty messages are begun and none finished. Each declares exactly 8 MiB, one byte less than
  // the single message refused in the next case, so it is their number or sum that must be
  // bounded: buffers of the declared size would take 480 MiB although less than 4 MiB is sent.
  stall("UnfinishedMessagesOnSixtyChunkStreams", ERROR_RTMP_MESSAGE_SIZE, [](RtmpScriptSession& s, Starts starts) {
    if (!s.Accept() || !s.SetChunkSize(65536)) return;
    starts();
    const std::string first(65536, '\x27');
    for (uint32_t csid = 10; csid < 70 && s.SendUnfinished(csid, 9, 8 * 1024 * 1024, first); ++csid) {
    }
    s.AwaitClose();
  });
  // Just 128 bytes of the message are sent, so the error has to come from the declared length and
  // not from the amount received.
  stall("MessageBeyondEightMiB", ERROR_RTMP_MESSAGE_SIZE, [](RtmpScriptSession& s, Starts starts) {
    if (!s.Accept()) return;
    starts();
    if (s.SendUnfinished(6, 9, 8 * 1024 * 1024 + 1, std::string(128, '\x27'))) s.AwaitClose();
  });
  stall("SilenceAfterPlay", ERROR_SOCKET_TIMEOUT, [](RtmpScriptSession& s, Starts starts) {
    if (!s.Accept()) return;
    starts();
    s.AwaitClose();
  });
  // A ping each second keeps bytes arriving, so a time-out that any traffic restarts would never
  // fire. The expected error demands that pings do not count as media.
  stall("PingsAndNoMedia", ERROR_SOCKET_TIMEOUT, [](RtmpScriptSession& s, Starts starts) {
    if (!s.Accept()) return;
    starts();
    for (uint32_t t = 0; s.Ping(t) && s.Wait(milliseconds(1000)); t += 1000) {
    }
  });
  // Bytes keep arriving here as well, but the message needs 112 s at this pace, longer than the 90
  // s RunHostileCase waits. The time-out must therefore run on progress and not on single bytes.
  stall("OneByteASecond", ERROR_SOCKET_TIMEOUT, [](RtmpScriptSession& s, Starts starts) {
    if (!s.Accept()) return;
    starts();
    // A video message of 100 bytes, chunk header first.
    std::string message("\x06\x00\x00\x00\x00\x00\x64\x09\x01\x00\x00\x00", 12);
    // The header declares 0x64 = 100 bytes, and the body must match: 5 tag bytes, 4 of NAL length,
    // the NAL header and 90 random bytes.
    message += AvcNaluTag(false, "\x41" + Random(90, 5));
    s.Drip(message, milliseconds(1000));
    s.AwaitClose();
  });
  stall("CloseTwoSecondsIn", ERROR_SOCKET_CLOSED, [](RtmpScriptSession& s, Starts starts) {
    const Material& m = Media();
    if (!s.Accept()) return;
    std::vector<FlvTag> twoSeconds;
    for (const FlvTag& t : m.good) {
      if (t.timestamp < 2000) twoSeconds.push_back(t);
    }
    if (!s.SendTags(twoSeconds, 0, true)) return;
    // Called after the two good seconds, because here the hostile part is the close itself, and
    // before Close, so that the error cannot come earlier than the recorded start.
    starts();
    s.Close();
  });

  // Floods end with an ordinary close and name no error code; what matters is the memory, that a
  // failure is reported and that the next stream plays. `huge` asks in addition that the puller
  // refuse the picture size.
  auto flood = [&](const char* name, bool huge, std::function<void(RtmpScriptSession&, Starts)> script) {
    HostileCase c;
    c.name = name;
    c.kind = HostileCase::kFlood;
    c.hugePictures = huge;
    c.script = std::move(script);
    cases.push_back(std::move(c));
  };
  flood("GoodTagsAtWireSpeed", false, [](RtmpScriptSession& s, Starts starts) {
    if (!s.Accept()) return;
    starts();
    if (Flood(s, Media().flood, kFloodSeconds, 2000)) s.Close();
  });
  flood("MebibyteInterFramesAtWireSpeed", false, [](RtmpScriptSession& s, Starts starts) {
    const Material& m = Media();
    if (!s.Accept()) return;
    starts();
    // The stream's headers and first key frame, then inter frames of 1 MiB.
    std::vector<FlvTag> start;
    for (const FlvTag& t : m.flood) {
      start.push_back(t);
      // Stops after the first video tag that is not a header, so the inter frames that follow have
      // a configuration and a key frame before them.
      if (t.type == 9 && !IsHeader(t)) break;
    }
    if (!s.SendTags(start, 0, false)) return;
    // Built once before the loop, so that making the random bytes does not slow the flood.
    const std::string inter = AvcNaluTag(false, "\x41" + Random(1024 * 1024, 9));
    const auto until = Clock::now() + std::chrono::seconds(kFloodSeconds);
    for (uint32_t t = 40; Clock::now() < until; t += 40) {
      if (!s.Send(9, t, inter)) return;
    }
    s.Close();
  });
  flood("HugeKeyFramesLooped", true, [](RtmpScriptSession& s, Starts starts) {
    const Material& m = Media();
    if (!s.Accept()) return;
    starts();
    // The small stream's audio and times, its video a 16000x16000 picture.
    const std::string header = AvcSequenceHeaderTag(ForgedSps(16000, 16000), m.pps);
    const std::string key = AvcNaluTag(true, ForgedIdr());
    std::vector<FlvTag> tags;
    for (FlvTag t : m.flood) {
      // Replacing only the video bodies keeps the stream's tag order, stamps and sound, so the
      // picture size is what the puller has to object to.
      if (t.type == 9) t.data = IsHeader(t) ? header : key;
      tags.push_back(std::move(t));
    }
    for (uint32_t base = 0; base < 4000; base += 2000) {
      if (!s.SendTags(tags, base, true)) return;
    }
    s.Close();
  });

  // The piece is sent between two good parts of one connection and is given the timestamp to use.
  // The stream must go on afterwards without a new connection.
  auto bad = [&](const char* name, std::function<void(RtmpScriptSession&, uint32_t)> piece) {
    HostileCase c;
    c.name = name;
    c.kind = HostileCase::kOneBadPiece;
    c.badPiece = std::move(piece);
    cases.push_back(std::move(c));
  };
  // The control case: nothing bad is sent, so a failure here points to the harness or to plain
  // playback and not to the handling of bad input.
  bad("CleanStream", [](RtmpScriptSession&, uint32_t) {});
  // Quiet cases are held to more: each key picture after the piece is shown and nothing is
  // reported. The flag is set on the last element, so this line must directly follow the call that
  // adds its case.
  cases.back().quiet = true;
  // Parameter sets that cost only themselves: a sequence header that does
  // not parse, one whose picture is beyond every decoder's limit, and a key
  // tag whose first NAL unit is such a set; the stream's own sets stay.
  bad("MalformedSequenceHeader", [](RtmpScriptSession& s, uint32_t ts) {
    // The tag ends after its five leading bytes, with no AVC record behind them. The length is
    // passed explicitly because the zero bytes would otherwise end the literal.
    s.Send(9, ts, std::string("\x17\x00\x00\x00\x00", 5));
  });
  cases.back().quiet = true;
  bad("SequenceHeaderBeyondTheLimit", [](RtmpScriptSession& s, uint32_t ts) {
    // The set itself is well formed, with both sides multiples of 16, so it has to be refused for
    // its size and not for a parse error.
    s.Send(9, ts, AvcSequenceHeaderTag(ForgedSps(8192, 4320), Media().pps));
  });
  cases.back().quiet = true;
  bad("SetBeyondTheLimitInBand", [](RtmpScriptSession& s, uint32_t ts) {
    // Both sets travel as length-prefixed NAL units in a key tag without a slice, so the tag
    // itself yields no picture.
    const std::string sps = ForgedSps(8192, 4320), pps = Media().pps;
    s.Send(9, ts, std::string("\x17\x01\x00\x00\x00", 5) + Be32(static_cast<uint32_t>(sps.size())) + sps +
                      Be32(static_cast<uint32_t>(pps.size())) + pps);
  });
  cases.back().quiet = true;
  bad("BadMetadata", [](RtmpScriptSession& s, uint32_t ts) {
    // Objects nested 40 deep, each closed, and a string claiming 4 GiB.
    std::string deep = Amf0String("onMetaData");
    for (int i = 0; i < 40; ++i) deep += std::string("\x03\x00\x01", 3) + "a";
    deep += '\x05';
    for (int i = 0; i < 40; ++i) deep += std::string("\x00\x00\x09", 3);
    // The long string claims 0xFFFFFFFF bytes while 14 follow. A reader that allocates or skips by
    // the claimed length before comparing it with what is left would fail here.
    const std::string huge = Amf0String("onMetaData") + std::string("\x0C\xFF\xFF\xFF\xFF", 5) + "sync_timestamp";
    if (s.Send(18, ts, deep)) s.Send(18, ts, huge);
  });
  bad("BadAacConfigurations", [](RtmpScriptSession& s, uint32_t ts) {
    const std::string config("\xAF\x00\xFF\xF8", 4);  // object type 31, frequency 15, 15 channels
    // Repeated 600 times so that anything kept or leaked for a single configuration adds up enough
    // to show in the memory figure.
    for (int i = 0; i < 600 && s.Send(8, ts, config); ++i) {
    }
  });
  bad("LyingAvcTags", [](RtmpScriptSession& s, uint32_t ts) {
    // NAL lengths that claim far more than the tag holds.
    const std::string lying = std::string("\x27\x01\x00\x00\x00", 5) + Be32(0x00FFFFFF) + "\x41" + Random(100, 11);
    for (int i = 0; i < 2000 && s.Send(9, ts, lying); ++i) {
    }
  });
  {
    HostileCase c;
    c.name = "AudioStopsAfterTenTags";
    c.kind = HostileCase::kOneBadPiece;
    c.audioStops = true;
    // Nothing is sent as the piece. `audioStops` makes RunHostileCase filter the good parts
    // instead: ten audio media tags in the first part and none afterwards.
    c.badPiece = [](RtmpScriptSession&, uint32_t) {};
    cases.push_back(std::move(c));
  }
  return cases;
}

std::string HostileCaseName(const HostileCase& c) { return c.name; }

// The Add calls may come from the puller's own threads while the test polls, hence the lock. Order
// of arrival is kept, so the front of the list is the first failure.
void PullerUnderTest::AddFailure(int error) {
  std::lock_guard<std::mutex> guard(lock_);
  failures_.push_back(error);
}

void PullerUnderTest::AddPicture(uint32_t timestamp, int width) {
  std::lock_guard<std::mutex> guard(lock_);
  // The count of sounding blocks so far is stored with the picture, which tells how much sound had
  // been heard when it was shown. Reading the clock under the lock keeps the list in order of
  // time.
  pictures_.push_back({timestamp, width, std::chrono::steady_clock::now(), blockHz_.size()});
}

void PullerUnderTest::AddLuma(int meanLuma, std::chrono::steady_clock::time_point due) {
  const auto now = std::chrono::steady_clock::now();
  // A default-constructed `due` means that the puller has no separate due time, so the moment of
  // the call stands in.
  if (due == std::chrono::steady_clock::time_point{}) due = now;
  std::lock_guard<std::mutex> guard(lock_);
  // The width comes from the latest AddPicture, so a puller must report a picture there before its
  // brightness here; with no picture yet it is 0.
  shown_.push_back({pictures_.empty() ? 0 : pictures_.back().width, meanLuma, now, blockHz_.size(), due});
  // Flashes are 48 + 24 k on black (16).
  const bool lit = meanLuma > 32;
  // Adding half a step of 12 rounds to the nearest code: a mean of 95 gives (95 - 48 + 12) / 24 =
  // 2, whose nominal brightness is 96. Values outside the code are clamped to its ends.
  const int id = std::clamp((meanLuma - 48 + 12) / 24, 0, kTimeCodeIds - 1);
  // Recorded on the change from dark to lit, so a flash that lasts several pictures gives one
  // event, at its first picture.
  if (lit && !lit_) flashes_.push_back({id, now, due});
  lit_ = lit;
}

// Takes one block of interleaved samples and judges its first channel alone. The factors below
// hold for blocks of 10 ms; other lengths would shift the pitch, the beep codes and the block
// counts.
void PullerUnderTest::AddSound(const int16_t* pcm, int frames, int channels) {
  if (pcm == nullptr || frames <= 0 || channels <= 0) return;
  double energy = 0;
  int crossings = 0;
  for (int i = 0; i < frames; ++i) {
    const int v = pcm[i * channels];
    energy += static_cast<double>(v) * v;
    if (i > 0 && (pcm[(i - 1) * channels] < 0) != (v < 0)) ++crossings;
  }
  // Mean energy against a squared level, which is an RMS above 500 without the square root. Blocks
  // at or below it count as silence.
  const bool sounding = energy / frames > 500.0 * 500.0;
  std::lock_guard<std::mutex> guard(lock_);
  // Two crossings a period in a block of 10 ms.
  if (sounding) {
    // 1000 Hz crosses zero 20 times in 10 ms, and 20 * 50 = 1000. This list and soundAt_ grow
    // together, so one index serves both; soundAt_ holds the block's position with silent blocks
    // counted.
    blockHz_.push_back(crossings * 50);
    soundAt_.push_back(blocks_);
  }
  ++blocks_;
  // Beeps of 500 + 250 k Hz: about 10 + 5 k crossings in 10 ms. A beep is
  // heard when it begins and told apart by its second block, whole inside
  // it: the first holds the noise of its onset too.
  const int id = std::clamp((crossings - 10 + 2) / 5, 0, kTimeCodeIds - 1);
  // The first block of a beep records its time with a provisional code, the second corrects the
  // code and later ones change nothing. A silent block cancels the correction, so a beep of one
  // block keeps its first guess. For the code, 20 crossings give (20 - 10 + 2) / 5 = 2, that is
  // 500 + 2 * 250 = 1000 Hz; 18 to 22 crossings map to the same code.
  if (sounding && !sounding_) {
    const auto now = std::chrono::steady_clock::now();
    beeps_.push_back({id, now, now});
    pitchPending_ = true;
  } else if (sounding && pitchPending_) {
    beeps_.back().id = id;
    pitchPending_ = false;
  } else {
    pitchPending_ = false;
  }
  sounding_ = sounding;
}

// Returns a copy made under the lock, as the other list getters do, so the caller can walk it
// while the puller goes on adding.
std::vector<TimeCodeEvent> PullerUnderTest::Flashes() {
  std::lock_guard<std::mutex> guard(lock_);
  return flashes_;
}

std::vector<ShownPicture> PullerUnderTest::Shown() {
  std::lock_guard<std::mutex> guard(lock_);
  return shown_;
}

std::vector<TimeCodeEvent> PullerUnderTest::Beeps() {
  std::lock_guard<std::mutex> guard(lock_);
  return beeps_;
}

void PullerUnderTest::AddReport(const std::string& report) {
  std::lock_guard<std::mutex> guard(lock_);
  reports_.push_back(report);
}

std::vector<std::string> PullerUnderTest::Reports() {
  std::lock_guard<std::mutex> guard(lock_);
  return reports_;
}

// Counts blocks within 30 % of `hz`, for 1000 Hz from 700 to 1300, in whole numbers. Silent blocks
// have no entry and never match.
int PullerUnderTest::BlocksOfTone(int hz) {
  std::lock_guard<std::mutex> guard(lock_);
  int n = 0;
  for (int h : blockHz_) {
    if (h * 10 >= hz * 7 && h * 10 <= hz * 13) ++n;
  }
  return n;
}

// The longest stretch, in blocks, between two blocks of the tone, whether silence or another pitch
// filled it. With the tone in blocks 4 and 9 the break is 9 - 4 - 1 = 4. Time before the first and
// after the last such block is not counted, and fewer than two give 0.
int PullerUnderTest::LongestToneBreak(int hz) {
  std::lock_guard<std::mutex> guard(lock_);
  int longest = 0;
  bool seen = false;
  size_t last = 0;
  for (size_t i = 0; i < blockHz_.size(); ++i) {
    if (blockHz_[i] * 10 < hz * 7 || blockHz_[i] * 10 > hz * 13) continue;
    if (seen) longest = std::max(longest, static_cast<int>(soundAt_[i] - last - 1));
    seen = true;
    last = soundAt_[i];
  }
  return longest;
}

// How many sounding blocks came before the tone set in, which takes ten matching entries in a row
// so that a stray block does not count. If the tenth is at index 24, the result is 24 + 1 - 10 =
// 15. Silence has no entry and does not break the row; without such a row the total is returned.
int PullerUnderTest::SoundingBlocksBefore(int hz) {
  std::lock_guard<std::mutex> guard(lock_);
  size_t run = 0;
  for (size_t i = 0; i < blockHz_.size(); ++i) {
    run = blockHz_[i] * 10 >= hz * 7 && blockHz_[i] * 10 <= hz * 13 ? run + 1 : 0;
    if (run == 10) return static_cast<int>(i + 1 - run);
  }
  return static_cast<int>(blockHz_.size());
}

std::vector<int> PullerUnderTest::Failures() {
  std::lock_guard<std::mutex> guard(lock_);
  return failures_;
}

std::vector<DecodedPicture> PullerUnderTest::Pictures() {
  std::lock_guard<std::mutex> guard(lock_);
  return pictures_;
}

namespace {

struct Sample {
  int64_t errorMs = -1;
  size_t nextPictures = 0;
};

// Compares the peak since ResetPeak with the resident size read before the start, so the caller
// must do both before starting the puller, or an earlier case's peak would be charged to this one.
void CheckMemory(const std::string& name, int64_t baseKb) {
  const int64_t peakKb = StatusKb("VmHWM:");
  const int64_t overMb = (peakKb - baseKb) / 1024;
  std::printf("[hostile] %s: resident memory at most %lld MB over the start (%lld MB before)\n", name.c_str(),
              static_cast<long long>(overMb), static_cast<long long>(baseKb / 1024));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Not asserted under the address and thread sanitizers, whose own bookkeeping inflates resident
  // memory; the figure is still printed.
  EXPECT_LE(overMb, kMemoryLimitMb) << name;
#endif
}

}  // namespace

// Floods the first connection with the good stream for `seconds`, closes it, and plays the same
// stream normally on later connections. Returns the growth in MB, or -1 when there is no test
// media.
int64_t RunWireSpeed(const char* name, PullerUnderTest& puller, int seconds, int64_t limitMb) {
  const Material& m = Media();
  if (!m.ok) {
    ADD_FAILURE() << m.error;
    return -1;
  }
  std::atomic<int64_t> goodAt{0};
  ScriptedRtmpServer server([&](RtmpScriptSession& s) {
    if (s.index() == 0) {
      if (s.Accept() && Flood(s, m.good, seconds, kGoodMs)) s.Close();
      return;
    }
    int64_t none = 0;
    // Only the first later connection replaces the 0, so a further reconnect does not move the
    // start of the next stream.
    goodAt.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    PlayGood(s);
  });
  ResetPeak();
  const int64_t baseKb = StatusKb("VmRSS:");
  puller.Start(server.Url());
  size_t next = 0;
  const auto until = Clock::now() + std::chrono::seconds(seconds + 90);
  while (Clock::now() < until && next < kNextStreamPictures) {
    // Counted afresh on each round because Pictures returns the whole history. The flood has the
    // same width as the next stream here, so the time of showing has to tell them apart.
    next = 0;
    const int64_t since = goodAt.load();
    for (const DecodedPicture& p : puller.Pictures()) next += since != 0 && p.width == kGoodWidth && p.at.time_since_epoch().count() >= since;
    std::this_thread::sleep_for(milliseconds(20));
  }
  const int64_t overMb = (StatusKb("VmHWM:") - baseKb) / 1024;
  puller.Stop();
  std::printf("[wire speed] %s: %d s of good tags at wire speed, resident memory at most %lld MB over the start (%lld "
              "MB before); %zu pictures of the next stream\n",
              name, seconds, static_cast<long long>(overMb), static_cast<long long>(baseKb / 1024), next);
  EXPECT_GE(next, kNextStreamPictures) << name;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LE(overMb, limitMb) << name;
#endif
  return overMb;
}

// Plays a file on repeat whose sound ends early in each pass, to see whether pictures keep moving
// when the audio timeline has holes.
LoopedFigures RunLoopedFileWhoseAudioEnds(const char* name, PullerUnderTest& puller) {
  LoopedFigures f;
  const Material& m = Media();
  if (!m.ok) {
    ADD_FAILURE() << m.error;
    return f;
  }
  std::vector<FlvTag> loop;
  int audio = 0;
  for (const FlvTag& t : m.goodMedia) {
    if (t.type == 8 && ++audio > 10) continue;
    loop.push_back(t);
  }
  const size_t loops = kLoopedSeconds * 1000 / kGoodMs;
  std::atomic<bool> done{false};
  ScriptedRtmpServer server([&](RtmpScriptSession& s) {
    // A second connection gets nothing, so all pictures counted come from the first one, and a
    // puller that drops it cannot make up the number.
    if (s.index() != 0 || !s.Accept()) return;
    std::vector<FlvTag> first;
    for (const FlvTag& t : m.good) {
      if (IsHeader(t)) first.push_back(t);
    }
    if (!s.SendTags(first, 0, false)) return;
    for (size_t i = 0; i < loops; ++i) {
      if (!s.SendTags(loop, static_cast<uint32_t>(i * kGoodMs), true)) return;
    }
    done = true;
    // The connection stays open after the last tag, so the puller can play out what it has
    // buffered without meeting a close.
    s.AwaitClose();
  });
  f.sent = loops * VideoTags(loop);
  puller.Start(server.Url());
  // Waits for all but one second's worth of pictures: with 75 in a loop of 3 s, 25 fewer than were
  // sent. The tail may still be in the puller's buffer.
  const size_t wanted = f.sent - VideoTags(loop) / kGoodSeconds;
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < until && !(done && puller.Pictures().size() >= wanted)) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  puller.Stop();
  const std::vector<DecodedPicture> pictures = puller.Pictures();
  f.shown = pictures.size();
  for (size_t i = 1; i < pictures.size(); ++i) {
    f.stillMs = std::max<int64_t>(f.stillMs,
                                  std::chrono::duration_cast<milliseconds>(pictures[i].at - pictures[i - 1].at).count());
  }
  std::printf("[looped file] %s: %zu of %zu pictures of %d s whose audio ends after 10 tags a loop, standing still "
              "at most %lld ms\n",
              name, f.shown, f.sent, kLoopedSeconds, static_cast<long long>(f.stillMs));
  EXPECT_TRUE(done.load()) << name;
  EXPECT_GE(f.shown * 10, f.sent * 9) << name;
  return f;
}

// Sends 3 s at 320x240 and goes on at 640x480 with rising stamps. The new parameter sets come
// either in a fresh sequence header or, with `inBand`, inside the key frames. Returns the figures
// without judging them; the caller does that.
ResolutionFigures RunResolutionChange(const char* name, PullerUnderTest& puller, bool inBand) {
  ResolutionFigures f;
  const Material& m = Media();
  // The 640x480 part, made once per program.
  static const std::vector<FlvTag>* large = [] {
    auto* tags = new std::vector<FlvTag>;
    char pattern[] = "/tmp/qortest-resolution-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return tags;
    const std::string path = std::string(pattern) + "/large.flv";
    std::string error;
    if (!MakeTestFlv(path, 640, 480, kGoodSeconds) || !ReadFlvTags(path, tags, &error)) tags->clear();
    std::remove(path.c_str());
    rmdir(pattern);
    return tags;
  }();
  if (!m.ok || large->empty()) {
    ADD_FAILURE() << name << ": no test streams";
    return f;
  }
  // Its sets, from its AVC record, and its tags as sent.
  std::string sets;
  for (const FlvTag& t : *large) {
    if (t.type != 9 || !IsHeader(t) || t.data.size() <= 13) continue;
    const auto* p = reinterpret_cast<const uint8_t*>(t.data.data());
    const size_t sps = (size_t(p[11]) << 8) | p[12];
    const size_t at = 13 + sps + 1;
    if (t.data.size() < at + 2) continue;
    const size_t pps = (size_t(p[at]) << 8) | p[at + 1];
    // Each set is prefixed with a 4-byte length, the form of the NAL units in the tags, so the
    // block can be put in front of a key frame's own units.
    sets = Be32(static_cast<uint32_t>(sps)) + t.data.substr(13, sps) + Be32(static_cast<uint32_t>(pps)) +
           t.data.substr(at + 2, pps);
  }
  std::vector<FlvTag> second, more;
  for (FlvTag t : *large) {
    // Metadata and the audio header are left out, so the audio configuration of the first part
    // stays in force and just the video changes.
    if (t.type == 18 || (t.type == 8 && IsHeader(t))) continue;
    if (t.type == 9 && IsHeader(t)) {
      if (!inBand) second.push_back(t);
      continue;
    }
    // Copied before the sets are inserted: `more` holds the plain media, while `second` holds the
    // tags as sent. Offset 5 is just behind the tag's leading bytes, where the first NAL length
    // stands; a high nibble of 1 in the first byte marks a key frame.
    more.push_back(t);
    if (inBand && t.type == 9 && (static_cast<uint8_t>(t.data[0]) >> 4) == 1) t.data.insert(5, sets);
    second.push_back(std::move(t));
  }
  f.sent = VideoTags(m.goodMedia);
  f.largeSent = VideoTags(more);
  ScriptedRtmpServer server([&](RtmpScriptSession& s) {
    if (!s.Accept() || !s.SendTags(m.good, 0, true) || !s.SendTags(second, kGoodMs, true)) return;
    // More of the large part, so that the part measured is shown whole.
    for (uint32_t base = 2 * kGoodMs; base < 120 * 1000; base += kGoodMs) {
      // In band, the tags with their sets are simply repeated. Otherwise `more` is used, so the
      // new sequence header is sent once and not again on each pass.
      if (!s.SendTags(inBand ? second : more, base, true)) return;
    }
  });
  puller.Start(server.Url());
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < until) {
    bool after = false;
    // A picture stamped 7000 or later shows that playback is a second past the measured part,
    // which covers 3000 to 5999.
    for (const DecodedPicture& p : puller.Pictures()) after |= p.timestamp >= 2 * kGoodMs + 1000;
    if (after) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  puller.Stop();
  // Sets of timestamps, so a picture reported twice counts once.
  std::set<uint32_t> small, big;
  for (const DecodedPicture& p : puller.Pictures()) {
    if (p.timestamp < kGoodMs && p.width == kGoodWidth) small.insert(p.timestamp);
    if (p.timestamp >= kGoodMs && p.timestamp < 2 * kGoodMs && p.width == 640) big.insert(p.timestamp);
  }
  f.shown = small.size();
  f.largeShown = big.size();
  std::printf("[resolution] %s, sets %s: %zu of %zu pictures of 320x240 shown, %zu of %zu of 640x480\n", name,
              inBand ? "in band" : "in a new sequence header", f.shown, f.sent, f.largeShown, f.largeSent);
  return f;
}

void CheckResolutionChange(const char* name, const std::function<std::unique_ptr<PullerUnderTest>()>& make) {
  // Each run gets a new puller, destroyed at the end of its statement, so no decoder state passes
  // from one run to the other.
  const ResolutionFigures header = RunResolutionChange(name, *make(), false);
  const ResolutionFigures inBand = RunResolutionChange(name, *make(), true);
  // A new sequence header must do at least as well as sets in band. One small picture may be
  // missing at the change, and a tenth of the large ones.
  EXPECT_GE(header.shown + header.largeShown, inBand.shown + inBand.largeShown) << name;
  EXPECT_GE(header.shown + 1, header.sent) << name;
  EXPECT_GE(header.largeShown * 10, header.largeSent * 9) << name;
}

// Joins a stream in the middle where the refresh points are not plain IDR frames: open GOPs or a
// rolling intra refresh. The puller must begin soon, show nearly everything after the first
// complete refresh and report no trouble.
void CheckRecoveryJoin(const char* name, PullerUnderTest& puller, bool openGop) {
  constexpr uint32_t kJoinMs = 500, kPeriodMs = 2000;
  constexpr int kSeconds = 14;
  // Made once per kind and program: a recovery point every 2 s.
  static std::vector<FlvTag>* made[2] = {nullptr, nullptr};
  // A reference to the slot of this kind, so filling it below keeps the stream for later calls. A
  // failed encode leaves an empty list there, which the assertion below reports.
  std::vector<FlvTag>*& tags = made[openGop ? 1 : 0];
  if (tags == nullptr) {
    tags = new std::vector<FlvTag>;
    char pattern[] = "/tmp/qortest-recovery-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
      const std::string path = std::string(pattern) + "/recovery.flv";
      // keyint=50 at 25 pictures a second gives the 2 s of kPeriodMs; change them together.
      const std::string command =
          "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=f=1000:r=44100 -t " +
          std::to_string(kSeconds) + " -c:v libx264 -pix_fmt yuv420p " +
          (openGop ? "-preset veryfast -bf 2 -x264-params open-gop=1:keyint=50:scenecut=0"
                   : "-preset veryfast -bf 0 -x264-params intra-refresh=1:keyint=50") +
          " -c:a aac -ac 1 -f flv '" + path + "' >/dev/null 2>&1";
      std::string error;
      if (std::system(command.c_str()) != 0 || !ReadFlvTags(path, tags, &error)) tags->clear();
      std::remove(path.c_str());
      rmdir(pattern);
    }
  }
  ASSERT_FALSE(tags->empty()) << name << ": no test stream";
  std::vector<FlvTag> headers, media;
  uint32_t firstKey = 0, last = 0;
  for (const FlvTag& t : *tags) {
    if (IsHeader(t)) {
      headers.push_back(t);
      continue;
    }
    const bool key = t.type == 9 && (static_cast<uint8_t>(t.data[0]) >> 4) == 1;
    // Media before 500 ms is dropped while the headers are kept, as for a viewer who joins late.
    // The first key-flagged tag after the cut is the reference for all the limits below; 0 can
    // mean "none yet" because later stamps are at least 500.
    if (t.timestamp < kJoinMs) continue;
    if (key && firstKey == 0) firstKey = t.timestamp;
    last = std::max(last, t.timestamp);
    media.push_back(t);
  }
  ASSERT_NE(0u, firstKey) << name;
  ScriptedRtmpServer server([&](RtmpScriptSession& s) {
    if (s.index() != 0 || !s.Accept() || !s.SendTags(headers, 0, false) || !s.SendTags(media, 0, true)) return;
    s.AwaitClose();
  });
  puller.Start(server.Url());
  const auto until = Clock::now() + std::chrono::seconds(90);
  while (Clock::now() < until) {
    bool end = false;
    // Ends 1.5 s short of the last stamp, since the tail may stay in the puller's buffer; the
    // count below leaves out the same span.
    for (const DecodedPicture& p : puller.Pictures()) end |= p.timestamp + 1500 >= last;
    if (end) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  const std::vector<DecodedPicture> pictures = puller.Pictures();
  const std::vector<std::string> reports = puller.Reports();
  const bool told = puller.ToldUnplayable();
  puller.Stop();
  // Stays at the maximum if no picture came, which makes the limit on the first picture fail.
  uint32_t first = UINT32_MAX;
  std::set<uint32_t> shown;
  for (const DecodedPicture& p : pictures) {
    first = std::min(first, p.timestamp);
    shown.insert(p.timestamp);
  }
  // Counts from one full period after the first key-flagged tag, because a rolling refresh needs
  // that long to cover the picture. With that tag at 2000 ms, pictures from 4000 ms on are
  // expected.
  size_t sent = 0, got = 0;
  for (const FlvTag& t : media) {
    // Up to where the wait above ended.
    if (t.type != 9 || t.timestamp < firstKey + kPeriodMs || t.timestamp + 1500 > last) continue;
    ++sent;
    got += shown.count(t.timestamp);
  }
  std::printf("[recovery] %s, %s joined at %u ms: first key-flagged tag %u ms, first picture %lld ms, %zu of the "
              "%zu pictures from the first complete refresh on\n",
              name, openGop ? "open GOPs" : "intra refresh", kJoinMs, firstKey,
              first == UINT32_MAX ? -1LL : static_cast<long long>(first), got, sent);
  EXPECT_LE(first, firstKey + kPeriodMs + 1000) << name;
  EXPECT_GE(got * 10, sent * 9) << name;
  EXPECT_TRUE(reports.empty()) << name << ": " << (reports.empty() ? "" : reports.front());
  EXPECT_FALSE(told) << name;
}

// A bad piece is tested within a single connection. Stalls and floods take the first connection,
// and the good stream has to play on the next.
void RunHostileCase(const HostileCase& c, PullerUnderTest& puller) {
  const Material& m = Media();
  ASSERT_TRUE(m.ok) << m.error;
  // Written by the server's scripts and read by the waiting test, hence atomic; 0 means that the
  // moment has not come yet.
  std::atomic<int64_t> hostileAt{0}, goodAt{0};
  auto nowMs = [] {
    return std::chrono::duration_cast<milliseconds>(Clock::now().time_since_epoch()).count();
  };

  if (c.kind == HostileCase::kOneBadPiece) {
    // One connection: a good part, the bad piece, the good part measured,
    // and more of the stream after it.
    constexpr uint32_t kBadAt = kGoodMs;
    // One 40 ms picture step after the bad piece, so measured stamps start at 3040 and cannot be
    // confused with the piece's own 3000.
    constexpr uint32_t kMeasuredBase = kGoodMs + 40;
    // Returns the tags unchanged except in the case whose audio stops: there the first part keeps
    // its headers and ten audio tags, and later parts lose their audio altogether.
    auto part = [&](const std::vector<FlvTag>& tags, bool first) {
      if (!c.audioStops) return tags;
      std::vector<FlvTag> out;
      int audio = 0;
      for (const FlvTag& t : tags) {
        if (t.type == 8 && !IsHeader(t) && (!first || ++audio > 10)) continue;
        out.push_back(t);
      }
      return out;
    };
    ScriptedRtmpServer server([&](RtmpScriptSession& s) {
      if (!s.Accept() || !s.SendTags(part(m.good, true), 0, true)) return;
      c.badPiece(s, kBadAt);
      for (uint32_t base = kMeasuredBase; base < 120 * 1000; base += kGoodMs) {
        if (!s.SendTags(part(m.goodMedia, false), base, true)) return;
      }
    });
    ResetPeak();
    const int64_t baseKb = StatusKb("VmRSS:");
    puller.Start(server.Url());
    auto measured = [&] {
      std::set<uint32_t> seen;
      for (const DecodedPicture& p : puller.Pictures()) {
        if (p.timestamp >= kMeasuredBase && p.timestamp < kMeasuredBase + kGoodMs) seen.insert(p.timestamp);
      }
      return seen.size();
    };
    // Until pictures after the measured part come (or a generous limit).
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
      bool after = false;
      // A picture at 3040 + 3000 + 1000 = 7040 ms or later means that the measured part has been
      // passed; what is still missing then is counted as lost.
      for (const DecodedPicture& p : puller.Pictures()) after |= p.timestamp >= kMeasuredBase + kGoodMs + 1000;
      if (after) break;
      std::this_thread::sleep_for(milliseconds(20));
    }
    const size_t frames = VideoTags(m.goodMedia);
    const size_t got = measured();
    puller.Stop();
    // The longest time the pictures stood still, for the record (a timing
    // is no assertion here).
    int64_t stillMs = 0;
    const std::vector<DecodedPicture> pictures = puller.Pictures();
    for (size_t i = 1; i < pictures.size(); ++i) {
      stillMs = std::max<int64_t>(stillMs, std::chrono::duration_cast<milliseconds>(pictures[i].at - pictures[i - 1].at).count());
    }
    std::printf("[hostile] %s: %zu of the %zu pictures after the bad piece; %zu pictures, standing still at most "
                "%lld ms\n",
                c.name.c_str(), got, frames, pictures.size(), static_cast<long long>(stillMs));
    CheckMemory(c.name, baseKb);
    // Nine in ten, in whole numbers: of 75 pictures at least 68 must be shown.
    EXPECT_GE(got * 10, frames * 9) << c.name;
    if (c.quiet) {
      std::set<uint32_t> shown;
      for (const DecodedPicture& p : pictures) shown.insert(p.timestamp);
      for (const FlvTag& t : m.goodMedia) {
        const bool key = t.type == 9 && !t.data.empty() && (static_cast<uint8_t>(t.data[0]) >> 4) == 1;
        // Looks for the exact stamp, so it holds for pullers that report the source's timestamps
        // unchanged.
        if (key) EXPECT_EQ(1u, shown.count(kMeasuredBase + t.timestamp)) << c.name << ": key picture " << t.timestamp;
      }
      EXPECT_TRUE(puller.Failures().empty()) << c.name;
      EXPECT_TRUE(puller.Reports().empty()) << c.name << ": " << (puller.Reports().empty() ? "" : puller.Reports()[0]);
      EXPECT_FALSE(puller.SizeRefused()) << c.name;
      EXPECT_FALSE(puller.ToldUnplayable()) << c.name;
    }
    return;
  }

  ScriptedRtmpServer server([&](RtmpScriptSession& s) {
    if (s.index() == 0) {
      // The script calls this back when its hostile part begins, which opens the wait for a
      // failure below.
      c.script(s, [&] { hostileAt = nowMs(); });
      return;
    }
    int64_t none = 0;
    goodAt.compare_exchange_strong(none, nowMs());
    PlayGood(s);
  });
  ResetPeak();
  const int64_t baseKb = StatusKb("VmRSS:");
  puller.Start(server.Url());
  // The first failure after the hostile part began.
  int64_t errorAt = 0;
  std::vector<int> failures;
  // One deadline for both waits: time spent waiting for the failure is taken from the wait for the
  // next stream.
  const auto until = Clock::now() + std::chrono::seconds(90);
  while (Clock::now() < until) {
    failures = puller.Failures();
    if (!failures.empty() && hostileAt != 0) {
      errorAt = nowMs();
      break;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  // The next good stream plays (where the puller connects again).
  const bool ends = c.beforePlay && !puller.retriesBeforePlay();
  size_t next = 0;
  while (!ends && Clock::now() < until) {
    next = 0;
    const int64_t since = goodAt.load();
    if (since != 0) {
      for (const DecodedPicture& p : puller.Pictures()) {
        const int64_t at = std::chrono::duration_cast<milliseconds>(p.at.time_since_epoch()).count();
        // The time test is needed besides the width, because CloseTwoSecondsIn shows pictures of
        // the same width on its first connection.
        next += p.width == kGoodWidth && at >= since;
      }
    }
    if (next >= kNextStreamPictures) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  // Read again after the wait and before Stop, so that nothing stopping may add gets into the
  // result.
  failures = puller.Failures();
  const bool refused = puller.SizeRefused();
  const int64_t dropped = puller.Dropped();
  puller.Stop();
  const int64_t errorMs = errorAt != 0 && hostileAt != 0 ? errorAt - hostileAt : -1;
  std::printf("[hostile] %s: error %d after %lld ms (read time-out %d ms), %zu pictures of the next stream, "
              "%lld frames dropped\n",
              c.name.c_str(), failures.empty() ? 0 : failures.front(), static_cast<long long>(errorMs),
              puller.timeoutMs(), next, static_cast<long long>(dropped));
  CheckMemory(c.name, baseKb);
  ASSERT_FALSE(failures.empty()) << c.name << ": no failure reported";
  // An error of 0 means that the case does not say which one it expects; some failure is still
  // required.
  if (c.error != 0) {
    EXPECT_EQ(c.error, failures.front()) << c.name;
  }
  if (c.kind == HostileCase::kStall) {
    // After the hostile part began; which rule ended it, the time-out or a
    // bound, its error tells (the time it took is printed).
    EXPECT_GE(errorMs, 0) << c.name;
  }
  if (c.hugePictures) {
    EXPECT_TRUE(refused) << c.name << ": the huge pictures were not refused";
  }
  if (ends) {
    // Where the puller gives up before play, the outcome is a single connection and no next stream
    // to count.
    EXPECT_EQ(1, server.connections()) << c.name << ": connected again after the first connection failed";
    return;
  }
  EXPECT_GE(next, kNextStreamPictures) << c.name << ": the next stream did not play";
}

}  // namespace qortest
