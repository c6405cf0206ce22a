// Two whiteboard members in processes of their own on loopback: the time from
// A's pointer-up to the off-screen frame on B that shows the stroke, over 100
// strokes; next to bare route round trips of the same stroke frame sent with
// the signalling SDK's route send through the same servers.
//
// Prints the median and 95th percentile of each, in microseconds.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "MemberProcess.h"
#include "qortest_xvfb.h"
#include "whiteboard_routed_room.h"

namespace {

using namespace wbbench;

constexpr int kStrokes = 100;
constexpr int64_t kMembersRoom = 2000;

struct Figure {
  double median = 0, p95 = 0;
};
Figure Of(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  Figure f;
  if (us.empty()) return f;
  f.median = us[us.size() / 2];
  f.p95 = us[std::min(us.size() - 1, us.size() * 95 / 100)];
  return f;
}

long long Field(const std::string& line, int index) {
  size_t at = 0;
  for (int i = 0; i < index; ++i) at = line.find(' ', at) + 1;
  return std::stoll(line.substr(at));
}

}  // namespace

int main() {
  if (!qortest::Xvfb::Ensure()) {
    std::fprintf(stderr, "Xvfb could not be started\n");
    return 1;
  }
  RoutedRoom& room = RoutedRoom::Get();
  if (!room.ok()) {
    std::fprintf(stderr, "the routed room could not be set up\n");
    return 1;
  }
  room.core().EnsureRoom(kMembersRoom);
  qorpeer::MemberProcess a, b;
  if (!a.Start(room.port(), "A") || !b.Start(room.port(), "B")) {
    std::fprintf(stderr, "members did not start\n%s%s", a.Dump().c_str(), b.Dump().c_str());
    return 1;
  }
  for (qorpeer::MemberProcess* m : {&a, &b}) {
    if (m->Command("join " + std::to_string(kMembersRoom) + " pw 2") != 0 ||
        !m->WaitFor([](const std::string& l) { return l.rfind("cb onJoinRoom 0 200 ", 0) == 0; }) ||
        m->Command("pen 0 0 0 4") != 0) {
      std::fprintf(stderr, "join failed\n%s", m->Dump().c_str());
      return 1;
    }
  }

  // Each stroke in a cell of its own, so that every one adds dark pixels.
  std::vector<double> stroke;
  long dark = 0, row = 0;
  b.LastFrame(&dark, &row);
  for (int i = 0; i < kStrokes; ++i) {
    const int x = 10 + (i % 10) * 38, y = 15 + (i / 10) * 28;
    const size_t fromA = a.LineCount(), fromB = b.LineCount();
    const long before = dark;
    a.Command("stroke " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 25) + " " +
              std::to_string(y));
    std::string up, frame;
    if (!a.WaitFor([](const std::string& l) { return l.rfind("up ", 0) == 0; }, fromA, &up) ||
        !b.WaitFor(
            [&](const std::string& l) {
              return l.rfind("frame ", 0) == 0 && Field(l, 2) > before;
            },
            fromB, &frame)) {
      std::fprintf(stderr, "stroke %d not seen\n", i);
      return 1;
    }
    dark = Field(frame, 2);
    stroke.push_back(static_cast<double>(Field(frame, 4) - Field(up, 1)) / 1000.0);
  }

  // The last stroke's frame as the room server received it, sent bare.
  const auto draws = room.core().ReceivedOf("TavlaDrawReq");
  TavlaDrawReq draw;
  draw.CopyFrom(*draws.back().message);
  draw.mutable_head()->set_roomid(kRoom);
  tavla::ProtoCodec codec;
  codec.encode(draw, 0);
  const std::string bytes(reinterpret_cast<const char*>(codec.frameData), codec.frameLength);
  std::vector<double> bare;
  uint64_t answered = Seen().Of(9);
  for (int i = 0; i < kStrokes; ++i) {
    const auto start = Clock::now();
    uint32_t serial = 0;
    RouteModuleMessageEx(&serial, tavla::kRouteWhiteBoardResp, 11, bytes.data(), static_cast<uint32_t>(bytes.size()),
                         "1000", false, -1, false);
    if (!Seen().WaitCount(9, ++answered)) {
      std::fprintf(stderr, "no route answer\n");
      return 1;
    }
    bare.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }

  const Figure s = Of(stroke), r = Of(bare);
  std::printf("pointer-up on A to frame on B  median %9.1f us  p95 %9.1f us  (%d strokes)\n", s.median, s.p95,
              kStrokes);
  std::printf("bare route round trip          median %9.1f us  p95 %9.1f us\n", r.median, r.p95);
  std::printf("ratio (stroke / round trip)    median %9.2f     p95 %9.2f\n", s.median / r.median, s.p95 / r.p95);
  a.Stop();
  b.Stop();
  std::fflush(stdout);
  // Leaving without static destructors would leave the X server behind.
  qortest::Xvfb::Shutdown();
  std::_Exit(0);
}
