// A second SDK instance for two-party call tests, in its own process (the
// media engine is one per process):
//
//   call_peer <server port> <user id> <user name> <tone Hz> <first RTP port> [reversed|clock]
//
// Initialises the SDK with a virtual microphone playing the tone, a virtual
// speaker writing a WAV file in a folder of its own and a test-pattern
// camera (with "reversed", its bars right to left; with "clock", the time
// code of TimeCode.h), takes its RTP ports from <first RTP port> on (audio, video, then
// the others), signs in at the signalling test server (the balance look-up
// names the server as connector) and writes "ready". Then it answers standard
// input, one line each (replies on standard output, one line each):
//   call <type> <called>   ->  calling <result> <call id>
//   send audio|video       ->  ok <result>       (the application turns sending on)
//   mute 0|1               ->  ok <result>
//   hear <Hz>              ->  hear <frames played> <mean square> <share of the Hz tone>
//                              (the speaker's last 250 ms)
//   blocks <Hz> <ms>       ->  blocks <10 ms blocks> <of them loud and mostly the Hz tone>
//                              (the speaker's last <ms>)
//   srtp                   ->  ok 0   (offers "RTP/SAVP" with keys)
//   proxy <port>           ->  ok <result>  (the SDK's SOCKS5 proxy: 127.0.0.1:<port>, no login)
//   via                    ->  via <audio relay ip:port> <video relay ip:port>  (the call's proxy relays)
//   keepalive <seconds>    ->  ok <result>  (RTP keep-alive interval of audio and video)
//   pt                     ->  pt <audio send PT> <audio receive PT> <video send PT>  (negotiated)
//   dump [video|share]     ->  ok <result>  (received audio RTP from now on, to a file; with a
//                              medium, the machine's dump of the camera or share channel)
//   dumped [video|share]   ->  dumped <header-only packets> <their PTs> <media packets> <their PTs>
//                              (PTs as "a,b,..." or "-")
//   rate video|share       ->  rate <packets/s> <frames/s> <seconds> <packets/s> <frames/s>
//                              (of the medium's dump: by its RTP media clock over that many
//                              seconds, then by arrival)
//   share 0|1              ->  ok <result>  (local sharing off or on)
//   watch [share]          ->  ok <result>  (the far end's frames, of the camera or share channel,
//                              without sending)
//   pixel <x%> <y%>        ->  pixel <Y> <U> <V>  (of the last received frame)
//   rgba                   ->  ok <result>  (before a call: the application's frame callback
//                              takes the call's pictures, through EnableVideoFrameCallBack)
//   app                    ->  app <frames> <pattern frames> <reversed frames>  (at that callback)
//   view                   ->  ok <result>  (before a call: a 320 x 240 window as the remote view)
//   window                 ->  window <draws> <bars>  (what it shows: pattern, reversed, other)
//   keyframes              ->  ok <result>  (key frames asked by INFO, SetRequestKeyFrameMode 1)
//   rewatch                ->  ok <result>  (the camera channel's receiving stopped and started
//                              again: it waits for a key frame)
//   find <text>            ->  found <files holding it> <files read>  (this program's folder: logs, traces)
//   lines <text>           ->  lines <count>   (lines of the engine's trace holding the text;
//                              "a&&b": a, then b)
//   trace <text>           ->  lines <count>   (the same in the SDK's trace)
//   channels               ->  channels <audio> <video> <share>  (the call's channel ids)
//   codec video|share      ->  codec <width> <height> <max fps> <mode> <PT>  (the engine's send codec)
//   encoder                ->  encoder <name> <width> <height> <max fps> <start kbit/s> <qp max>
//                              (the camera channel's send codec)
//   codec audio            ->  codec <name> <sample rate> <samples a packet> <bit rate>
//   frames                 ->  frames <count> <width> <height> <pattern 0|1>
//   rx                     ->  rx <audio packets> <video packets>  (received, from the call statistics)
//   state                  ->  state <call state> <talk sub-state> <P2P stat> <m_P2PState>
//   nat <stun port>        ->  ok 0   (NAT P2P on, LAN, the STUN server on 127.0.0.1)
//   p2p clock              ->  ok 0   (the call's P2P object on this program's clock)
//   p2p tick <seconds>     ->  p2p <stat> <succeed type>   (the clock moved, advance_stat run)
//   p2p info               ->  p2p-info <stat> mapped=<ip:port,...> selected=<...> remote=<0|1>
//                              timer=<id> keepalives=<ip:port=n,...>
//   quiet, listen, burst, onset   (the microphone's tone silenced and started again, the speaker's
//                              onset noted: SoundProbe.h)
//   glass                  ->  glass <pictures read> <median ms> <pictures unread>  (the far end's
//                              time code, when it runs with "clock", from its capture to its decoded
//                              picture here, over the pictures since the last "glass")
//   flood on <ssrc>        ->  ok <result>  (from the call's own audio RTP socket to the far end's
//                              audio port, 20 datagrams a millisecond in turn: RTP of <ssrc> with
//                              numbers and stamps at random, RTP of random SSRCs, garbage)
//   flood off              ->  flooded <datagrams>
//   hangup                 ->  ok <result>
// and reports, as they happen:
//   folder <path>          (first: the folder of its files)
//   answered <call id>
//   released <call id> <reason>
//   dest <call id> <media type> <ip> <port> <p2p>
// Ends when standard input closes.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QuvMedia.h"
#include "QuvMediaEngine.h"
#include "QuvMediaExport.h"
#include "webrtc/voice_engine.h"
#include "QorClient/QorClient.h"
#include "Utility/SdkFiles.h"
#include "Utility/SdkSystem.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvcallP2P.h"
#include "call/QuvcallProxy.h"
#include "call/Quvcallsession.h"
#include "client/ClientQor.h"
#include "client/QuvsdkCallExports.h"
#include "client/QuvsdkLifecycleExports.h"
#include "client/QuvsdkLoginExports.h"
#include "client/QuvsdkCallbacks.h"
#include "client/QuvsdkDeviceExports.h"
#include "SoundProbe.h"
#include "TimeCode.h"
#include "devices/CameraFrames.h"
#include "devices/VirtualDevices.h"
#include "devices/WavFile.h"
#include "gdi/gdi.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"
#include "win32/window.h"

namespace {

using namespace std::chrono_literals;

// Replies go to the standard output as it was at start; whatever the
// libraries print goes to the standard error instead.
FILE* Answers() {
  static FILE* answers = [] {
    std::fflush(stdout);
    FILE* out = fdopen(dup(STDOUT_FILENO), "w");
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return out;
  }();
  return answers;
}

std::mutex g_out_lock;
void Out(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_out_lock);
  std::fwrite(line.data(), 1, line.size(), Answers());
  std::fputc('\n', Answers());
  std::fflush(Answers());
}

vantor::ServiceCore* Core() { return vantor::FlatLayerCore(); }
vantor::QuvCallStateMachine* Machine() { return Core() != nullptr ? Core()->callStateMachine() : nullptr; }

std::mutex g_call_lock;
std::string g_call_id;  // guarded by g_call_lock
std::string CallId() {
  std::lock_guard<std::mutex> guard(g_call_lock);
  return g_call_id;
}

// --- reports: the SDK's own handlers run first ---

using AnsweredFn = void (*)(vantor::ServiceCore*, const char*, int);
using ReleasedFn = void (*)(vantor::ServiceCore*, const char*, int, int, int, int);
using DestinationFn = void (*)(vantor::ServiceCore*, const char*, int, const char*, int, int);
AnsweredFn g_answered = nullptr;
ReleasedFn g_released = nullptr;
DestinationFn g_destination = nullptr;

void OnAnswered(vantor::ServiceCore* core, const char* id, int internal) {
  if (g_answered != nullptr) g_answered(core, id, internal);
  Out(std::string("answered ") + (id != nullptr ? id : ""));
}
void OnReleased(vantor::ServiceCore* core, const char* id, int reason, int state, int event, int internal) {
  if (g_released != nullptr) g_released(core, id, reason, state, event, internal);
  Out(std::string("released ") + (id != nullptr ? id : "") + " " + std::to_string(reason));
}
void OnDestination(vantor::ServiceCore* core, const char* id, int type, const char* ip, int port, int p2p) {
  if (g_destination != nullptr) g_destination(core, id, type, ip, port, p2p);
  Out(std::string("dest ") + (id != nullptr ? id : "") + " " + std::to_string(type) + " " + (ip != nullptr ? ip : "") +
      " " + std::to_string(port) + " " + std::to_string(p2p));
}

// --- received frames ---

std::mutex g_frame_lock;
int g_frames = 0, g_frame_width = 0, g_frame_height = 0;  // guarded by g_frame_lock
bool g_frame_pattern = false;
std::vector<unsigned char> g_last_frame;  // guarded by g_frame_lock: I420 of the last frame

// The camera's test pattern: red, green, blue and yellow bars. Red has a
// high V and a low U; blue a high U and a low V.
bool LooksLikePattern(const unsigned char* picture, int width, int height) {
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  const unsigned char* u = picture + width * height;
  const unsigned char* v = u + cw * ch;
  auto at = [&](const unsigned char* plane, int bar) {
    const int x = cw * (2 * bar + 1) / 8;
    return static_cast<int>(plane[(ch / 2) * cw + x]);
  };
  return at(v, 0) > 180 && at(u, 0) < 128 && at(u, 2) > 180 && at(v, 2) < 128;
}

// This camera shows the time code; the far end's time codes are read from
// decoded pictures once "glass" was asked: milliseconds from capture to
// decoding, and the pictures that showed none.
bool g_time_code = false;
std::atomic<bool> g_read_codes{false};
std::vector<double> g_glass_ms;  // guarded by g_frame_lock
int g_glass_unread = 0;

void OnRemoteFrame(int, const unsigned char* picture, int bytes, int width, int height, int, int) {
  const uint32_t now = qortest::TimeCodeNowMs();
  const bool whole = picture != nullptr && width > 0 && height > 0 && bytes >= width * height * 3 / 2;
  const bool reading = g_read_codes.load();
  const bool pattern = whole && !reading && LooksLikePattern(picture, width, height);
  uint32_t code = 0;
  const bool coded = whole && reading && qortest::ReadTimeCode(picture, width, width, height, &code);
  std::lock_guard<std::mutex> guard(g_frame_lock);
  if (reading) {
    if (coded) g_glass_ms.push_back(static_cast<int32_t>(now - code));
    else ++g_glass_unread;
  }
  ++g_frames;
  g_frame_width = width;
  g_frame_height = height;
  g_frame_pattern = pattern;
  if (picture != nullptr && width > 0 && height > 0 && bytes >= width * height * 3 / 2) {
    g_last_frame.assign(picture, picture + bytes);
  }
}

// Y, U and V of the last frame at (x%, y%) of its size.
std::string Pixel(int x_percent, int y_percent) {
  std::lock_guard<std::mutex> guard(g_frame_lock);
  const int w = g_frame_width, h = g_frame_height;
  if (g_last_frame.empty() || w <= 0 || h <= 0) return "pixel -1 -1 -1";
  const int x = std::clamp(w * x_percent / 100, 0, w - 1), y = std::clamp(h * y_percent / 100, 0, h - 1);
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  const unsigned char* u = g_last_frame.data() + w * h;
  const unsigned char* v = u + cw * ch;
  return "pixel " + std::to_string(g_last_frame[static_cast<size_t>(y * w + x)]) + " " +
         std::to_string(u[(y / 2) * cw + x / 2]) + " " + std::to_string(v[(y / 2) * cw + x / 2]);
}

// --- the application's pictures and the remote window ---

// The camera a picture shows, by the four bars along its middle row:
// "pattern" (red, green, blue, yellow), "reversed" (the other way round),
// else "other".
std::string Bars(const std::function<uint32_t(int x, int y)>& rgb, int width, int height) {
  auto bar = [](uint32_t c) {
    for (int i = 0; i < 4; ++i) {
      const uint32_t e = devices::kPatternRgb[i];
      bool near = true;
      for (int shift : {16, 8, 0})
        near &= std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((e >> shift) & 0xFF)) <= 60;
      if (near) return i;
    }
    return -1;
  };
  std::vector<int> bars;
  for (int q = 0; q < 4; ++q) bars.push_back(bar(rgb(width * (2 * q + 1) / 8, height / 2)));
  if (bars == std::vector<int>{0, 1, 2, 3}) return "pattern";
  if (bars == std::vector<int>{3, 2, 1, 0}) return "reversed";
  return "other";
}

std::mutex g_app_lock;
int g_app_frames = 0, g_app_pattern = 0, g_app_reversed = 0;  // guarded by g_app_lock

// The application's frame callback: RGBA pictures, rows packed.
void OnAppFrame(const char*, const uint8_t* data, int length, int width, int height, int) {
  std::string kind = "other";
  if (data != nullptr && width > 0 && height > 0 && length >= width * height * 4) {
    kind = Bars(
        [&](int x, int y) {
          const uint8_t* p = data + (static_cast<size_t>(y) * width + x) * 4;
          return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        },
        width, height);
  }
  std::lock_guard<std::mutex> guard(g_app_lock);
  ++g_app_frames;
  g_app_pattern += kind == "pattern";
  g_app_reversed += kind == "reversed";
}

HWND g_window = nullptr;

HWND MakeWindow(int width, int height) {
  WNDCLASSEXW wc{};
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = L"callpeer";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, L"callpeer", L"remote", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                         nullptr, nullptr);
}

std::string WindowShows() {
  qor::gdi::Surface surface;
  if (g_window == nullptr || !qor::gdi::ReadWindowSurface(g_window, &surface) || surface.width == 0)
    return "window 0 none";
  const std::string bars = Bars(
      [&](int x, int y) { return surface.pixels[static_cast<size_t>(y) * surface.width + x] & 0xFFFFFF; },
      surface.width, surface.height);
  return "window " + std::to_string(surface.draws) + " " + bars;
}

// A Y4M camera file of the test pattern with its bars right to left.
bool WriteReversedPattern(const std::string& path) {
  devices::I420Picture picture;
  devices::DrawTestPattern(640, 480, &picture);
  auto mirror = [](std::vector<uint8_t>& plane, int w, int h) {
    for (int y = 0; y < h; ++y) std::reverse(plane.begin() + y * w, plane.begin() + (y + 1) * w);
  };
  mirror(picture.y, 640, 480);
  mirror(picture.u, 320, 240);
  mirror(picture.v, 320, 240);
  std::ofstream file(path, std::ios::binary);
  file << "YUV4MPEG2 W640 H480 F30:1 Ip A1:1 C420jpeg\nFRAME\n";
  for (const auto* plane : {&picture.y, &picture.u, &picture.v})
    file.write(reinterpret_cast<const char*>(plane->data()), static_cast<std::streamsize>(plane->size()));
  return static_cast<bool>(file);
}

// --- received audio RTP, from the engine's dump of what arrives ---

std::string g_dump_file;
std::string g_folder;
// The dump of a video medium ("video" or "share"), in this program's folder.
std::string DumpFile(const std::string& what) { return g_folder + "/received-" + what + ".rtp"; }

// The packets of an rtpdump file (the engine's dump of what arrives).
struct DumpedPacket {
  uint32_t offsetMs = 0;  // arrival, from the dump's start
  int type = 0;
  bool media = false;  // a payload after the header (else a keep-alive)
  uint32_t timestamp = 0;
};
std::vector<DumpedPacket> ReadDump(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<DumpedPacket> out;
  size_t at = bytes.find('\n');
  if (at == std::string::npos) return out;
  at += 1 + 16;  // the text line, then the file header
  while (at + 8 <= bytes.size()) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const size_t length = (byte(at) << 8) | byte(at + 1);
    const size_t rtp = (byte(at + 2) << 8) | byte(at + 3);
    if (length < 8 || at + length > bytes.size()) break;
    if (rtp >= 12 && length >= 8 + 12) {
      DumpedPacket p;
      p.offsetMs = (static_cast<uint32_t>(byte(at + 4)) << 24) | (byte(at + 5) << 16) | (byte(at + 6) << 8) |
                   byte(at + 7);
      const size_t csrcs = byte(at + 8) & 0x0F;
      p.type = byte(at + 9) & 0x7F;
      p.media = rtp > 12 + 4 * csrcs;
      p.timestamp = (static_cast<uint32_t>(byte(at + 12)) << 24) | (byte(at + 13) << 16) | (byte(at + 14) << 8) |
                    byte(at + 15);
      out.push_back(p);
    }
    at += length;
  }
  return out;
}

// Header-only packets (keep-alives) and ones with a payload, with the
// payload types of each kind.
std::string Dumped(const std::string& path) {
  int empty = 0, media = 0;
  std::set<int> empty_types, media_types;
  for (const DumpedPacket& p : ReadDump(path)) {
    (p.media ? media : empty) += 1;
    (p.media ? media_types : empty_types).insert(p.type);
  }
  auto list = [](const std::set<int>& types) {
    std::string out;
    for (int t : types) out += (out.empty() ? "" : ",") + std::to_string(t);
    return out.empty() ? std::string("-") : out;
  };
  return "dumped " + std::to_string(empty) + " " + list(empty_types) + " " + std::to_string(media) + " " +
         list(media_types);
}

// Media packets and frames (distinct RTP time stamps) per second, of the
// media clock (90 kHz, from the first frame's stamp to the last's) and of
// arrival (from the first media packet to the last).
std::string Rate(const std::string& path) {
  std::vector<DumpedPacket> media;
  for (const DumpedPacket& p : ReadDump(path)) {
    if (p.media) media.push_back(p);
  }
  if (media.size() < 2 || media.back().offsetMs <= media.front().offsetMs) return "rate 0 0 0 0 0";
  std::set<uint32_t> frames;
  uint32_t span = 0;  // 90 kHz ticks from the first stamp, across a wrap
  for (const DumpedPacket& p : media) {
    frames.insert(p.timestamp);
    span = std::max(span, p.timestamp - media.front().timestamp);
  }
  const double clock = span / 90000.0;
  const double arrival = (media.back().offsetMs - media.front().offsetMs) / 1000.0;
  // The last frame starts no interval: one frame fewer than seen. Packets
  // of that frame count in full.
  const size_t lastFrame = static_cast<size_t>(std::count_if(
      media.begin(), media.end(), [&](const DumpedPacket& p) { return p.timestamp == media.back().timestamp; }));
  char text[160];
  std::snprintf(text, sizeof text, "rate %.2f %.2f %.2f %.2f %.2f", clock > 0 ? (media.size() - lastFrame) / clock : 0,
                clock > 0 ? (frames.size() - 1) / clock : 0, clock, (media.size() - 1) / arrival,
                (frames.size() - 1) / arrival);
  return text;
}

// --- the speaker ---

std::string g_speaker_file;

double ToneShare(const std::vector<int16_t>& x, int rate, double hz) {
  if (x.empty()) return 0;
  double re = 0, im = 0, total = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double w = 2 * M_PI * hz * static_cast<double>(i) / rate;
    re += x[i] * std::cos(w);
    im += x[i] * std::sin(w);
    total += static_cast<double>(x[i]) * x[i];
  }
  const double n = static_cast<double>(x.size());
  const double tone = 2 * (re * re + im * im) / (n * n);
  return total > 0 ? tone / (total / n) : 0;
}


// Silenced and started again for the mouth-to-ear measure.
qortest::SoundProbe* g_sound = nullptr;

std::string Hear(double hz) {
  devices::WavData wav;
  if (!devices::ReadWav(g_speaker_file, &wav) || wav.sampleRate <= 0 || wav.channels <= 0) return "hear 0 0 0";
  const size_t count = static_cast<size_t>(wav.sampleRate / 4);
  std::vector<int16_t> mono;
  const size_t frames = wav.samples.size() / static_cast<size_t>(wav.channels);
  if (frames < count) return "hear " + std::to_string(frames) + " 0 0";
  for (size_t i = frames - count; i < frames; ++i) mono.push_back(wav.samples[i * static_cast<size_t>(wav.channels)]);
  double total = 0;
  for (int16_t s : mono) total += static_cast<double>(s) * s;
  char text[128];
  std::snprintf(text, sizeof text, "hear %zu %.1f %.3f", frames, total / static_cast<double>(mono.size()),
                ToneShare(mono, wav.sampleRate, hz));
  return text;
}

std::string Blocks(double hz, int ms) {
  devices::WavData wav;
  if (!devices::ReadWav(g_speaker_file, &wav) || wav.sampleRate <= 0 || wav.channels <= 0) return "blocks 0 0";
  const size_t block = static_cast<size_t>(wav.sampleRate / 100);
  const size_t frames = wav.samples.size() / static_cast<size_t>(wav.channels);
  const size_t count = std::min(frames, static_cast<size_t>(wav.sampleRate) * static_cast<size_t>(ms) / 1000);
  size_t blocks = 0, tone = 0;
  for (size_t start = frames - count; start + block <= frames; start += block, ++blocks) {
    std::vector<int16_t> mono;
    double total = 0;
    for (size_t i = start; i < start + block; ++i) {
      mono.push_back(wav.samples[i * static_cast<size_t>(wav.channels)]);
      total += static_cast<double>(mono.back()) * mono.back();
    }
    tone += total / static_cast<double>(block) > 1e5 && ToneShare(mono, wav.sampleRate, hz) > 0.5 ? 1 : 0;
  }
  return "blocks " + std::to_string(blocks) + " " + std::to_string(tone);
}

// --- the call's session, on the machine's call-event thread ---

bool OnWorker(const std::function<void(vantor::Quvcallsession*)>& fn) {
  vantor::QuvCallStateMachine* machine = Machine();
  const std::string id = CallId();
  if (machine == nullptr || id.empty()) return false;
  auto done = std::make_shared<std::promise<bool>>();
  vantor::CallMsg msg(vantor::CallMsg_Common);
  msg.event = vantor::kCommonTask;
  msg.fun = [machine, id, fn, done] {
    vantor::Quvcallsession* s = machine->FindSession(id);
    if (s != nullptr) fn(s);
    done->set_value(s != nullptr);
  };
  machine->PushCallMsg(msg);
  auto future = done->get_future();
  return future.wait_for(60s) == std::future_status::ready && future.get();
}

// The P2P object's clock and what it sent: keep-alive indications by
// destination.
std::atomic<int64_t> g_clock{100000};
std::mutex g_sent_lock;
std::map<std::string, int> g_keepalives;  // guarded by g_sent_lock

// The hooks the session gives its P2P object, with this program's clock
// and a count of the 28-byte indications on the way out.
vantor::P2PHooks ClockedHooks(vantor::Quvcallsession* s) {
  vantor::QuvCallStateMachine* machine = s->machine();
  vantor::P2PHooks hooks;
  vantor::SetMediaLayerStunSender(&hooks, machine->mediaLayer(), s->m_channelid, s->m_channelidVideo);
  auto send = hooks.sendStun;
  hooks.sendStun = [send](int stream, const char* data, int length, const std::string& ip, uint16_t port) {
    if (length == 28) {
      std::lock_guard<std::mutex> guard(g_sent_lock);
      ++g_keepalives[ip + ":" + std::to_string(port)];
    }
    send(stream, data, length, ip, port);
  };
  hooks.nextClientNo = [machine] { return machine->GetTCPmsgId(); };
  hooks.sendMessage = [machine](uint32_t clientno, const std::string& json, const std::string& receiver) {
    uint32_t serial = clientno;
    return machine->SendLocalCandidate(&serial, json.c_str(), receiver.c_str());
  };
  const std::string id = s->m_callid;
  auto on_worker = [machine, id](std::function<void(vantor::Quvcallsession*)> fn) {
    vantor::CallMsg task(vantor::CallMsg_Common);
    task.event = vantor::kCommonTask;
    task.m_callid = id;
    task.fun = [machine, id, fn] {
      if (vantor::Quvcallsession* session = machine->FindSession(id)) fn(session);
    };
    machine->PushCallMsg(task);
  };
  hooks.sendP2PReinvite = [on_worker] { on_worker([](vantor::Quvcallsession* x) { x->SendP2PReinvite(); }); };
  hooks.alterUdpSendP2P = [on_worker](bool to_p2p) {
    on_worker([to_p2p](vantor::Quvcallsession* x) { x->alterUdpSendP2P(to_p2p); });
  };
  hooks.p2pState = [machine, id] {
    vantor::Quvcallsession* x = machine->FindSession(id);
    return x != nullptr ? x->m_P2PState : 0;
  };
  hooks.now = [] { return g_clock.load(); };
  return hooks;
}

// --- a flood from the call's own audio socket ---

struct Flood {
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> datagrams{0};
};
Flood g_flood;

// Sends until stopped, paced at 20 datagrams a millisecond: unpaced, the
// far end's socket buffer would fill and drop its stream in the kernel.
void FloodFrom(int channel, std::string ip, uint16_t port, uint32_t ssrc) {
  quvmedia::Part<vantor_rtc::VoEBase> base(quvmedia::Voe());
  uint32_t x = 12345;
  auto next = [&] { return x = x * 1664525u + 1013904223u; };
  unsigned char packet[172];
  auto due = std::chrono::steady_clock::now();
  for (int kind = 0, n = 0; !g_flood.stop; kind = (kind + 1) % 3) {
    if (++n % 20 == 0) {
      due = std::max(due + 1ms, std::chrono::steady_clock::now());
      std::this_thread::sleep_until(due);
    }
    for (unsigned char& c : packet) c = static_cast<unsigned char>(next() >> 24);
    if (kind > 0) {
      packet[0] = 0x80;
      packet[1] = 0;  // PCMU
      const uint32_t id = kind == 1 ? ssrc : next();
      for (int i = 0; i < 4; ++i) packet[8 + i] = static_cast<unsigned char>(id >> (24 - 8 * i));
    }
    const int length = kind == 0 ? static_cast<int>(20 + next() % 150) : static_cast<int>(sizeof packet);
    if (base->SendRaw(channel, packet, length, false, port, ip.c_str()) >= 0) ++g_flood.datagrams;
  }
}

std::string Addresses(const vantor::P2PAddress* list) {
  std::string out;
  for (int stream = 1; stream <= 4; ++stream) {
    if (stream > 1) out += ",";
    out += list[stream].ip + ":" + std::to_string(list[stream].port);
  }
  return out;
}

std::string Command(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  vantor::QuvCallStateMachine* machine = Machine();
  if (verb == "call") {
    int type = 0;
    std::string called;
    in >> type >> called;
    char* id = nullptr;
    const int ret = MakeCall(&id, type, called.c_str());
    {
      std::lock_guard<std::mutex> guard(g_call_lock);
      g_call_id = id != nullptr ? id : "";
    }
    return "calling " + std::to_string(ret) + " " + CallId();
  }
  if (verb == "send") {
    std::string what;
    in >> what;
    const std::string id = CallId();
    int ret = what == "video" ? machine->StartSendChannelVideo(id.c_str()) : machine->StartSendChannelAudio(id.c_str());
    if (what == "video") {
      // The far end's frames: the call's video channel hands them here.
      int channel = -1;
      OnWorker([&](vantor::Quvcallsession* s) { channel = s->m_channelidVideo; });
      if (channel >= 0) QuvMedia_set_remote_i420_framecallback(channel, &OnRemoteFrame);
    }
    return "ok " + std::to_string(ret);
  }
  if (verb == "watch") {  // the far end's frames, without sending
    std::string what;
    in >> what;
    int channel = -1;
    OnWorker([&](vantor::Quvcallsession* s) { channel = what == "share" ? s->m_channelidShare : s->m_channelidVideo; });
    return "ok " + std::to_string(channel >= 0 ? QuvMedia_set_remote_i420_framecallback(channel, &OnRemoteFrame) : -1);
  }
  if (verb == "mute") {
    int on = 0;
    in >> on;
    return "ok " + std::to_string(machine->setMute(on != 0));
  }
  if (qortest::SoundProbe::Handles(verb)) return g_sound->Command(verb);
  if (verb == "glass") {
    g_read_codes = true;
    std::lock_guard<std::mutex> guard(g_frame_lock);
    std::vector<double> ms;
    ms.swap(g_glass_ms);
    const int unread = g_glass_unread;
    g_glass_unread = 0;
    std::sort(ms.begin(), ms.end());
    char text[96];
    std::snprintf(text, sizeof text, "glass %zu %.1f %d", ms.size(), ms.empty() ? -1.0 : ms[ms.size() / 2], unread);
    return text;
  }
  if (verb == "hear") {
    double hz = 0;
    in >> hz;
    return Hear(hz);
  }
  if (verb == "flood") {
    std::string what;
    in >> what;
    if (what == "off") {
      g_flood.stop = true;
      if (g_flood.thread.joinable()) g_flood.thread.join();
      return "flooded " + std::to_string(g_flood.datagrams.load());
    }
    uint32_t ssrc = 0;
    in >> ssrc;
    int channel = -1;
    std::string ip;
    uint16_t port = 0;
    OnWorker([&](vantor::Quvcallsession* s) {
      channel = s->m_channelid;
      ip = s->m_RemoteAudioIP;
      port = s->m_RemoteAudioPort;
    });
    if (channel < 0 || port == 0 || g_flood.thread.joinable()) return "ok -1";
    g_flood.stop = false;
    g_flood.datagrams = 0;
    g_flood.thread = std::thread(FloodFrom, channel, ip, port, ssrc);
    return "ok 0";
  }
  if (verb == "blocks") {
    double hz = 0;
    int ms = 0;
    in >> hz >> ms;
    return Blocks(hz, ms);
  }
  if (verb == "frames") {
    std::lock_guard<std::mutex> guard(g_frame_lock);
    return "frames " + std::to_string(g_frames) + " " + std::to_string(g_frame_width) + " " +
           std::to_string(g_frame_height) + " " + (g_frame_pattern ? "1" : "0");
  }
  if (verb == "rx") {
    _QuvCallStatistics audio{}, video{};
    const std::string id = CallId();
    GetCallStatistics(id.c_str(), false, &audio);
    GetCallStatistics(id.c_str(), true, &video);
    return "rx " + std::to_string(audio.packetsReceived) + " " + std::to_string(video.packetsReceived);
  }
  if (verb == "state") {
    const std::string id = CallId();
    int sub = -1, p2p_state = -1;
    long stat = -1;
    OnWorker([&](vantor::Quvcallsession* s) {
      sub = s->TalkSubStat;
      p2p_state = s->m_P2PState;
      stat = s->m_pP2P ? static_cast<long>(s->m_pP2P->stat()) : -1;
    });
    return "state " + std::to_string(machine->callState(id.c_str())) + " " + std::to_string(sub) + " " +
           std::to_string(stat) + " " + std::to_string(p2p_state);
  }
  if (verb == "nat") {
    int port = 0;
    in >> port;
    machine->setStunServer("127.0.0.1", port);
    machine->setNatTraversal(true);
    machine->SetNetworkType(5);
    return "ok 0";
  }
  if (verb == "p2p") {
    std::string what;
    in >> what;
    if (what == "clock") {
      // The clock goes on from the wall clock's seconds, which the object
      // used until now.
      g_clock = static_cast<int64_t>(std::time(nullptr));
      bool have = false;
      OnWorker([&](vantor::Quvcallsession* s) {
        if (!s->m_pP2P) return;
        s->m_pP2P->setHooks(ClockedHooks(s));
        have = true;
      });
      return have ? "ok 0" : "ok -1";
    }
    if (what == "tick") {
      int64_t seconds = 0;
      in >> seconds;
      g_clock += seconds;
      long stat = -1, succeed = -1;
      OnWorker([&](vantor::Quvcallsession* s) {
        if (!s->m_pP2P) return;
        s->m_pP2P->advance_stat();
        stat = static_cast<long>(s->m_pP2P->stat());
        succeed = s->m_pP2P->m_SucceedType;
      });
      return "p2p " + std::to_string(stat) + " " + std::to_string(succeed);
    }
    if (what == "info") {
      std::string out = "p2p-info";
      OnWorker([&](vantor::Quvcallsession* s) {
        if (!s->m_pP2P) return;
        out += " " + std::to_string(s->m_pP2P->stat()) + " mapped=" + Addresses(s->m_pP2P->m_mapped) +
               " selected=" + Addresses(s->m_pP2P->m_selected) +
               " remote=" + std::to_string(s->m_pP2P->m_remoteReceived ? 1 : 0) +
               " timer=" + std::to_string(s->m_pP2P->m_timerId) + " clock=" + std::to_string(g_clock.load()) +
               " sent=" + std::to_string(s->m_pP2P->m_OnSendlocalcandidateTimestamp) +
               " checked=" + std::to_string(s->m_pP2P->m_checkTime);
      });
      out += " keepalives=";
      std::lock_guard<std::mutex> guard(g_sent_lock);
      bool first = true;
      for (const auto& [to, n] : g_keepalives) {
        out += (first ? "" : ",") + to + "=" + std::to_string(n);
        first = false;
      }
      return out;
    }
    return "error p2p " + what;
  }
  if (verb == "proxy") {
    int port = 0;
    in >> port;
    return "ok " + std::to_string(SetNetworkProxy("127.0.0.1", port, 0, "", "", 0));
  }
  if (verb == "via") {
    std::string out = "via - -";
    OnWorker([&](vantor::Quvcallsession* s) {
      if (s->m_pCallProxy == nullptr) return;
      const auto& sockets = s->m_pCallProxy->m_sockets;
      out = "via " + sockets[vantor::QuvcallProxy::kAudioRtp].m_relayIp + ":" +
            std::to_string(sockets[vantor::QuvcallProxy::kAudioRtp].m_relayPort) + " " +
            sockets[vantor::QuvcallProxy::kVideoRtp].m_relayIp + ":" +
            std::to_string(sockets[vantor::QuvcallProxy::kVideoRtp].m_relayPort);
    });
    return out;
  }
  if (verb == "keepalive") {
    int seconds = 0;
    in >> seconds;
    return "ok " + std::to_string(machine->setRtpKeepaliveInterval(seconds, seconds));
  }
  if (verb == "pt") {
    std::string out = "pt - - -";
    OnWorker([&](vantor::Quvcallsession* s) {
      out = "pt " + std::to_string(s->m_RemoteRtpAudioPT) + " " +
            std::to_string(s->m_isoffer ? s->m_RtpAudioCodec : s->m_RemoteRtpAudioPT) + " " +
            std::to_string(s->m_RemoteRtpVideoPT);
    });
    return out;
  }
  if (verb == "dump") {
    std::string what;
    in >> what;
    if (!what.empty()) {  // through the machine: 1 the camera, 2 the share channel
      const std::string id = CallId();
      return "ok " + std::to_string(machine->startRtpDump(id.c_str(), what == "share" ? 2 : 1,
                                                          DumpFile(what).c_str(), 0));
    }
    int channel = -1;
    OnWorker([&](vantor::Quvcallsession* s) { channel = s->m_channelid; });
    return "ok " + std::to_string(channel >= 0 ? QuvMedia_start_rtp_dump(channel, false, g_dump_file.c_str(), 0) : -1);
  }
  if (verb == "dumped") {
    std::string what;
    in >> what;
    return Dumped(what.empty() ? g_dump_file : DumpFile(what));
  }
  if (verb == "rate") {
    std::string what;
    in >> what;
    return Rate(DumpFile(what));
  }
  if (verb == "share") {
    int on = 0;
    in >> on;
    const std::string id = CallId();
    return "ok " + std::to_string(machine->setLocalShareDevice(id.c_str(), on != 0));
  }
  if (verb == "pixel") {
    int x = 0, y = 0;
    in >> x >> y;
    return Pixel(x, y);
  }
  if (verb == "rgba") {
    ConfCallBackInterface table{};
    table.pfonMediaVideoStream = &OnAppFrame;
    SetConfCallBackFuction(&table);
    return "ok " + std::to_string(EnableVideoFrameCallBack(true));
  }
  if (verb == "app") {
    std::lock_guard<std::mutex> guard(g_app_lock);
    return "app " + std::to_string(g_app_frames) + " " + std::to_string(g_app_pattern) + " " +
           std::to_string(g_app_reversed);
  }
  if (verb == "view") {
    if (g_window == nullptr) g_window = MakeWindow(320, 240);
    return "ok " + std::to_string(SetVideoView(g_window, nullptr));
  }
  if (verb == "window") return WindowShows();
  if (verb == "keyframes") return "ok " + std::to_string(SetRequestKeyFrameMode(1));
  if (verb == "rewatch") {
    int channel = -1;
    OnWorker([&](vantor::Quvcallsession* s) { channel = s->m_channelidVideo; });
    if (channel < 0) return "ok -1";
    const int stopped = QuvMedia_video_stop_receive(channel);
    return "ok " + std::to_string(stopped != 0 ? stopped : QuvMedia_video_start_receive(channel));
  }
  if (verb == "srtp") {
    machine->setSRTP(1, 2);
    return "ok 0";
  }
  if (verb == "find") {
    std::string text;
    in >> text;
    int found = 0, files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(g_folder)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (!text.empty() && bytes.find(text) != std::string::npos) ++found;
    }
    return "found " + std::to_string(found) + " " + std::to_string(files);
  }
  if (verb == "channels") {
    std::string out = "channels - - -";
    OnWorker([&](vantor::Quvcallsession* s) {
      out = "channels " + std::to_string(s->m_channelid) + " " + std::to_string(s->m_channelidVideo) + " " +
            std::to_string(s->m_channelidShare);
    });
    return out;
  }
  if (verb == "encoder") {  // the camera channel's send codec, for a baseline with its settings
    int channel = -1;
    OnWorker([&](vantor::Quvcallsession* s) { channel = s->m_channelidVideo; });
    QuvMediaVideoCodec codec{};
    if (channel < 0 || QuvMedia_get_send_codec_video(channel, &codec) != 0) return "encoder - - - - - -";
    return std::string("encoder ") + codec.plName + " " + std::to_string(codec.width) + " " +
           std::to_string(codec.height) + " " + std::to_string(codec.maxFramerate) + " " +
           std::to_string(codec.startBitrate) + " " + std::to_string(codec.qpMax);
  }
  if (verb == "codec") {
    std::string what;
    in >> what;
    int channel = -1;
    if (what == "audio") {
      OnWorker([&](vantor::Quvcallsession* s) { channel = s->m_channelid; });
      QuvMediaAudioCodec codec{};
      if (channel < 0 || QuvMedia_get_send_codec_audio(channel, &codec) != 0) return "codec - - - -";
      return std::string("codec ") + codec.plname + " " + std::to_string(codec.plfreq) + " " +
             std::to_string(codec.pacsize) + " " + std::to_string(codec.rate);
    }
    OnWorker([&](vantor::Quvcallsession* s) { channel = what == "share" ? s->m_channelidShare : s->m_channelidVideo; });
    QuvMediaVideoCodec codec{};
    if (channel < 0 || QuvMedia_get_send_codec_video(channel, &codec) != 0) return "codec - - - - -";
    return "codec " + std::to_string(codec.width) + " " + std::to_string(codec.height) + " " +
           std::to_string(codec.maxFramerate) + " " + std::to_string(codec.mode) + " " + std::to_string(codec.plType);
  }
  if (verb == "lines" || verb == "trace") {
    std::string text;
    std::getline(in >> std::ws, text);
    // "a&&b": lines holding both, in that order.
    std::vector<std::string> parts;
    for (size_t from = 0;;) {
      const size_t at = text.find("&&", from);
      parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (at == std::string::npos) break;
      from = at + 2;
    }
    std::ifstream file(g_folder + (verb == "lines" ? "/media.log" : "/trace.log"));
    int count = 0;
    for (std::string l; std::getline(file, l);) {
      size_t at = 0;
      bool all = !text.empty();
      for (const std::string& part : parts) {
        at = all ? l.find(part, at) : std::string::npos;
        all = at != std::string::npos;
      }
      count += all;
    }
    return "lines " + std::to_string(count);
  }
  if (verb == "hangup") {
    const std::string id = CallId();
    return "ok " + std::to_string(ReleaseCall(id.c_str(), 0));
  }
  return "error " + verb;
}

}  // namespace

int main(int argc, char** argv) {
  Answers();
  if (argc < 6) {
    Out("fatal usage: call_peer <server port> <user id> <user name> <tone Hz> <first RTP port>");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string user_id = argv[2];
  const std::string user = argv[3];
  char dir[] = "/tmp/qor_call_peer_XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    Out("fatal mkdtemp");
    return 3;
  }
  const std::string folder = dir;
  g_folder = folder;
  Out("folder " + folder);  // the test removes it should this program be killed
  g_speaker_file = folder + "/speaker.wav";
  g_dump_file = folder + "/received.rtp";
  devices::AudioDevice mic;
  mic.name = "Tone";
  mic.guid = "mic-tone";
  mic.toneHz = std::atoi(argv[4]);
  static qortest::SoundProbe sound(mic.toneHz);
  g_sound = &sound;
  mic.source = [](int16_t* out, size_t count, int rate) { g_sound->Source(out, count, rate); };
  devices::AudioDevice speaker;
  speaker.name = "File";
  speaker.guid = "spk-file";
  speaker.file = g_speaker_file;
  speaker.sink = [](const int16_t* samples, size_t count, int rate) { g_sound->Sink(samples, count, rate); };
  devices::SetMicrophones({mic});
  devices::SetSpeakers({speaker});
  g_time_code = argc > 6 && std::string(argv[6]) == "clock";
  if (g_time_code) {
    devices::Camera camera;
    camera.name = "front";
    camera.uniqueId = "cam-front";
    camera.modes = {{640, 480, 30}};
    camera.source = [](int width, int height, devices::I420Picture* out) {
      qortest::DrawTimeCode(out->y.data(), width, width, height, qortest::TimeCodeNowMs());
      std::fill(out->u.begin(), out->u.end(), 128);
      std::fill(out->v.begin(), out->v.end(), 128);
    };
    devices::SetCameras({camera});
  } else if (argc > 6 && std::string(argv[6]) == "reversed") {
    devices::Camera camera;
    camera.name = "front";
    camera.uniqueId = "cam-front";
    camera.modes = {{640, 480, 30}};
    camera.y4mFile = folder + "/reversed.y4m";
    if (!WriteReversedPattern(camera.y4mFile)) {
      Out("fatal camera file");
      return 3;
    }
    devices::SetCameras({camera});
  } else {
    static const QuvMediaCaptureCapability caps[] = {{640, 480, 30}};
    static const QuvMediaHostCamera cameras[] = {{"front", "cam-front", caps, 1}};
    QuvMediaHost_SetCameras(cameras, 1);
  }

  // A network adapter of its own: call ids hold the device's address, and
  // two instances on one machine would otherwise make the same ids.
  quvsdk::SetAdapterListForTest([user_id] {
    quvsdk::NetworkAdapter adapter;
    adapter.name = "eth0";
    adapter.type = quvsdk::kAdapterTypeEthernet;
    const unsigned long n = std::strtoul(user_id.c_str(), nullptr, 10);
    adapter.address = {0x02, 0x00, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                       static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    return std::vector<quvsdk::NetworkAdapter>{adapter};
  });
  vantor::SetUnInitializeWaitForTest(0);
  quvsdk::SetExeDirForTest(folder + "/");
  quvsdk::CClientQor::instance().m_AppPath = folder + "/";
  if (QUVSDK_Initialize() != 0) {
    Out("fatal initialize");
    return 3;
  }
  // Every log in the folder: the SDK's trace, the "Conference" log and the
  // engine's trace.
  SetTraceLogFileName((folder + "/trace.log").c_str());
  SetTraceLogLevel(vantor::kTraceDebug);
  OpenTraceLog();
  vantor::LogManager::instance().init(spdlog::level::debug, false, folder + "/conference.log", true);
  Machine()->SetMediaTrace(true, (folder + "/media.log").c_str(), nullptr, 19, 0);
  vantor::ServiceCore* core = Core();
  vantor::CoreCallbackTable table{};
  for (int i = 0; i < vantor::kCoreCallbackSlots; ++i) table.slot[i] = core->slot(i);
  g_answered = reinterpret_cast<AnsweredFn>(table.slot[88]);
  g_released = reinterpret_cast<ReleasedFn>(table.slot[89]);
  g_destination = reinterpret_cast<DestinationFn>(table.slot[102]);
  table.slot[88] = vantor::ToCoreSlot(&OnAnswered);
  table.slot[89] = vantor::ToCoreSlot(&OnReleased);
  table.slot[102] = vantor::ToCoreSlot(&OnDestination);
  core->setCallbackTable(table);
  Machine()->selectCamera(0, 0, 30, 0, false, 1.0f);
  // Calls prefer ports 7078 and 9078, which the other end of the test binds
  // too (the engine's sockets share ports): this instance's ports are its
  // own, from <first RTP port> on.
  const int first_port = std::atoi(argv[5]);
  Machine()->setPreferredAudioPortForTest(first_port);
  Machine()->setPreferredVideoPortForTest(first_port + 2);
  Machine()->setNextMemberVideoPortForTest(first_port + 4);
  const std::string json = R"({"statusCode":0,"data":{"userId":")" + user_id +
                           R"(","connectors":[{"addr":"127.0.0.1:)" + std::to_string(port) + "\"}]}}";
  core->setBalanceFetcher([json](const std::string&, uint64_t, const std::string&, std::string* out) {
    *out = json;
    return 0;
  });
  LoginInfo info{};
  info.authType = 1;
  info.ssoid = 99;
  info.role = 3;
  info.userName = user.c_str();
  info.realName = user.c_str();
  info.tokenTypes35 = "";
  info.appId = "app";
  info.token = "token";
  info.timestamp = "";
  info.tokenType4 = "";
  if (Login(&info, "1.0") != 0) {
    Out("fatal login");
    return 3;
  }
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!vantor::g_bAuthState.load()) {
    if (std::chrono::steady_clock::now() > until) {
      Out("fatal login answer");
      return 3;
    }
    std::this_thread::sleep_for(5ms);
  }
  Out("ready");

  std::string pending;
  for (;;) {
    char buf[4096];
    const ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t at;
    while ((at = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, at);
      pending.erase(0, at + 1);
      if (!line.empty()) Out(Command(line));
    }
  }
  QUVSDK_UnInitialize();
  // QOR_CALL_PEER_KEEP keeps the logs for a failure's reader.
  if (std::getenv("QOR_CALL_PEER_KEEP") == nullptr) std::filesystem::remove_all(folder);
  Out("bye " + folder);
  _exit(0);
}
