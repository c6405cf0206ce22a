// What the recording tests share: ffprobe's view of a written file, H.264
// access units from the engine's own encoder, a settable clock, and an X
// server whose RandR monitors and pointer a test sets.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "VideoSupport.h"
#include "qortest_xvfb.h"
#include "webrtc/h264_coder.h"
#include "webrtc/system_wrappers.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace recordtest {

// One stream or the format as ffprobe prints it: key to text.
using Fields = std::map<std::string, std::string>;

struct Probe {
  std::vector<Fields> streams;
  Fields format;
  // The stream of that codec type ("video", "audio"), or null.
  const Fields* Stream(const std::string& type) const {
    for (const Fields& s : streams) {
      auto t = s.find("codec_type");
      if (t != s.end() && t->second == type) return &s;
    }
    return nullptr;
  }
};

inline Fields ParseCompact(const std::string& line) {
  Fields f;
  std::stringstream in(line);
  std::string pair;
  while (std::getline(in, pair, '|')) {
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) f[pair.substr(0, eq)] = pair.substr(eq + 1);
  }
  return f;
}

// ffprobe's streams and format; no streams when it cannot read the file.
inline Probe ProbeFile(const std::string& path) {
  Probe p;
  const std::string out = videotest::Output(
      "ffprobe -v error -show_entries "
      "stream=codec_type,codec_name,width,height,sample_rate,channels,bit_rate,duration,nb_read_packets:"
      "format=format_name,duration -count_packets -of compact=p=1:nk=0 '" +
      path + "' 2>/dev/null");
  std::stringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("stream|", 0) == 0) p.streams.push_back(ParseCompact(line.substr(7)));
    if (line.rfind("format|", 0) == 0) p.format = ParseCompact(line.substr(7));
  }
  return p;
}

struct PacketInfo {
  int stream = -1;
  long long pts = 0;
  bool key = false;
};

// Every packet in file order with its pts in its stream's time base.
inline std::vector<PacketInfo> Packets(const std::string& path) {
  std::vector<PacketInfo> packets;
  const std::string out = videotest::Output("ffprobe -v error -show_entries packet=stream_index,pts,flags -of "
                                            "compact=p=0:nk=1 '" + path + "' 2>/dev/null");
  std::stringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string index, pts, flags;
    if (!std::getline(fields, index, '|') || !std::getline(fields, pts, '|')) continue;
    std::getline(fields, flags, '|');
    PacketInfo p;
    p.stream = std::atoi(index.c_str());
    p.pts = std::atoll(pts.c_str());
    p.key = flags.find('K') != std::string::npos;
    packets.push_back(p);
  }
  return packets;
}

// Each video frame as a key frame or not, read by decoding.
inline std::vector<std::string> PictureTypes(const std::string& path) {
  std::vector<std::string> types;
  std::stringstream in(videotest::Output("ffprobe -v error -select_streams v -show_entries frame=pict_type -of "
                                         "csv=p=0 '" + path + "' 2>/dev/null"));
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ',' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) types.push_back(line);
  }
  return types;
}

// A clock a test moves by hand.
class ManualClock : public vantor_rtc::Clock {
 public:
  int64_t TimeInMilliseconds() override { return now_; }
  int64_t TimeInMicroseconds() override { return now_ * 1000; }
  void Set(int64_t ms) { now_ = ms; }
  void Advance(int64_t ms) { now_ += ms; }

 private:
  int64_t now_ = 1000000;
};

// Access units of the engine's H.264 encoder in its recording mode (Annex B
// with four-byte start codes before parameter sets and pictures), of a
// picture that moves from frame to frame.
class UnitSource : public vantor_rtc::EncodedImageCallback {
 public:
  UnitSource(int width, int height, bool high = false) : width_(width), height_(height) {
    vantor_rtc::VideoCodec codec;
    codec.codecType = high ? vantor_rtc::kVideoCodecH264High : vantor_rtc::kVideoCodecH264;
    codec.width = static_cast<uint16_t>(width);
    codec.height = static_cast<uint16_t>(height);
    codec.startBitrate = 800;
    codec.maxBitrate = 1200;
    codec.minBitrate = 400;
    codec.maxFramerate = 30;
    codec.mode = vantor_rtc::kRecordingStream;
    encoder_.RegisterEncodeCompleteCallback(this);
    ok_ = encoder_.InitEncode(&codec, 1, 0) == 0;
  }
  bool ok() const { return ok_; }

  // The next picture's access unit; a key frame when asked.
  std::vector<uint8_t> Next(bool key = false) {
    vantor_rtc::I420VideoFrame frame;
    frame.CreateEmptyFrame(width_, height_, width_, (width_ + 1) / 2, (width_ + 1) / 2);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        frame.buffer(vantor_rtc::kYPlane)[y * width_ + x] = static_cast<uint8_t>((x + y + 7 * count_) & 0xFF);
      }
    }
    std::fill(frame.buffer(vantor_rtc::kUPlane), frame.buffer(vantor_rtc::kUPlane) + frame.allocated_size(1), 128);
    std::fill(frame.buffer(vantor_rtc::kVPlane), frame.buffer(vantor_rtc::kVPlane) + frame.allocated_size(2), 128);
    frame.set_timestamp(static_cast<uint32_t>(count_ * 3000));
    ++count_;
    unit_.clear();
    std::vector<vantor_rtc::VideoFrameType> types{key ? vantor_rtc::kKeyFrame : vantor_rtc::kDeltaFrame};
    encoder_.Encode(frame, nullptr, &types);
    return unit_;
  }

  int32_t Encoded(const vantor_rtc::EncodedImage& image, const vantor_rtc::CodecSpecificInfo*,
                  const vantor_rtc::RTPFragmentationHeader*) override {
    unit_.assign(image._buffer, image._buffer + image._length);
    return 0;
  }

 private:
  int width_, height_;
  bool ok_ = false;
  int count_ = 0;
  vantor_rtc::H264Encoder encoder_;
  std::vector<uint8_t> unit_;
};

// The NAL units of an Annex B unit: offset of each header and its type.
inline std::vector<std::pair<size_t, int>> NalUnits(const std::vector<uint8_t>& unit) {
  std::vector<std::pair<size_t, int>> nals;
  for (size_t i = 0; i + 3 < unit.size(); ++i) {
    if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) {
      nals.emplace_back(i + 3, unit[i + 3] & 0x1F);
      i += 2;
    }
  }
  return nals;
}

// The unit from the NAL unit of that type on (with its four-byte start
// code), or empty.
inline std::vector<uint8_t> From(const std::vector<uint8_t>& unit, int type) {
  for (const auto& [offset, t] : NalUnits(unit)) {
    if (t == type) {
      std::vector<uint8_t> out{0, 0, 0, 1};
      out.insert(out.end(), unit.begin() + static_cast<long>(offset), unit.end());
      return out;
    }
  }
  return {};
}

// An Xvfb server of its own whose RandR monitors the test sets, with the
// pointer and a few windows of known colour.
class MonitorServer {
 public:
  explicit MonitorServer(const char* screen) : server_(screen) {
    if (server_.display().empty()) return;
    if (const char* before = std::getenv("DISPLAY")) previous_ = before;
    setenv("DISPLAY", server_.display().c_str(), 1);
    display_ = XOpenDisplay(server_.display().c_str());
  }
  ~MonitorServer() {
    if (display_ != nullptr) XCloseDisplay(display_);
    if (previous_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", previous_.c_str(), 1);
    }
  }
  bool ok() const { return display_ != nullptr; }

  // Replaces the server's monitors by these rectangles, in this order.
  bool SetMonitors(const std::vector<std::array<int, 4>>& rects) {
    const Window root = DefaultRootWindow(display_);
    int count = 0;
    XRRMonitorInfo* current = XRRGetMonitors(display_, root, True, &count);
    RROutput output = None;
    for (int i = 0; i < count; ++i) {
      if (current[i].noutput > 0 && output == None) output = current[i].outputs[0];
    }
    if (current != nullptr) XRRFreeMonitors(current);
    for (size_t i = 0; i < rects.size(); ++i) {
      XRRMonitorInfo* m = XRRAllocateMonitor(display_, 1);
      m->name = XInternAtom(display_, ("TEST-" + std::to_string(i)).c_str(), False);
      m->x = rects[i][0];
      m->y = rects[i][1];
      m->width = rects[i][2];
      m->height = rects[i][3];
      m->mwidth = rects[i][2] / 4;
      m->mheight = rects[i][3] / 4;
      // The first takes the screen's output, so that no default monitor
      // stays beside the test's.
      m->noutput = i == 0 && output != None ? 1 : 0;
      m->outputs[0] = output;
      XRRSetMonitor(display_, root, m);
      XFree(m);
    }
    XSync(display_, False);
    int now = 0;
    XRRMonitorInfo* set = XRRGetMonitors(display_, root, True, &now);
    if (set != nullptr) XRRFreeMonitors(set);
    return now == static_cast<int>(rects.size());
  }

  // A mapped, undecorated window of that colour (0xRRGGBB).
  Window Fill(int x, int y, int width, int height, uint32_t rgb) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = rgb;
    const Window w = XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(display_, w);
    XClearWindow(display_, w);
    XSync(display_, False);
    return w;
  }

  void MovePointer(int x, int y) {
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XSync(display_, False);
  }

 private:
  qortest::XvfbServer server_;
  Display* display_ = nullptr;
  std::string previous_;
};

}  // namespace recordtest
