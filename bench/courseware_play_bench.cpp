// Courseware notifications through the play queue: the added latency of an
// in-order stamped notification (queue + play thread) against an unstamped
// one delivered directly on the calling thread (the baseline), and a burst
// of 10,000 stamped notifications with 1% reordered and 0.1% lost: the time
// to drain and the number of give-ups. Prints its own figures.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "ProtobufCoder.h"
#include "base/MsgData.pb.h"
#include "business/common/BusinessBuilders.h"
#include "business/common/BusinessCallbacks.h"
#include "business/coursewareManager.h"
#include "courseware/courseware.pb.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_played{0};
std::atomic<int64_t> g_playedAt{0};
std::atomic<int> g_giveUps{0};

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

std::string Framed(const google::protobuf::MessageLite& m) {
  vantor::TProtobufCoder coder;
  coder.EncodeMessage(&m);
  return std::string(coder.data(), coder.size());
}

std::string Update(int64_t time, uint32_t sequence, bool stamped) {
  businesspb::UpdateCoursewareNotification n;
  auto* c = n.mutable_info();
  c->set_uuid("u");
  c->mutable_useridext()->set_userid(7);
  c->mutable_useridext()->set_classid(9);
  c->mutable_useridext()->set_schoolid("s");
  c->set_action(3);
  c->set_targetnumber(static_cast<int32_t>(sequence));
  if (stamped) {
    c->set_sequencetime(time);
    c->set_sequence(static_cast<int32_t>(sequence));
  }
  comm::MsgDataInner w;
  w.set_msgtype(101);
  w.set_data(Framed(n));
  return Framed(w);
}

void Feed(vantor::CoursewareManager& m, const std::string& payload) {
  m.ReceiveMessageNtf(payload.data(), static_cast<int32_t>(payload.size()), 200);
}

double LatencyUs(vantor::CoursewareManager& m, bool stamped, int rounds) {
  double total = 0;
  for (int i = 1; i <= rounds; ++i) {
    const std::string payload = Update(i, static_cast<uint32_t>(i), stamped);
    const int before = g_played.load();
    const int64_t start = NowNs();
    Feed(m, payload);
    while (g_played.load() == before) {
    }
    total += static_cast<double>(g_playedAt.load() - start) / 1000.0;
  }
  return total / rounds;
}

}  // namespace

int main() {
  vantor::CoursewareBusinessCallbacks table{};
  table.onUpdateCoursewareNtf = [](const char*, int32_t) {
    g_playedAt = NowNs();
    ++g_played;
  };
  vantor::setCoursewareBusinessCallbacks(&table);
  auto clocks = vantor::CoursewareClocks::System();
  clocks.report = [](const char*, int, int, const char*, const char*) { ++g_giveUps; };

  constexpr int kRounds = 2000;
  double direct = 0;
  double queued = 0;
  {
    vantor::CoursewareManager m(clocks);
    direct = LatencyUs(m, false, kRounds);
  }
  {
    vantor::CoursewareManager m(clocks);
    queued = LatencyUs(m, true, kRounds);
  }
  std::printf("unstamped, direct:         %8.2f us (baseline 1.00)\n", direct);
  std::printf("stamped, queue + play:     %8.2f us (%.2fx)\n", queued, queued / direct);

  // The burst: 1% of neighbours swapped, 0.1% never sent.
  constexpr int kBurst = 10000;
  std::mt19937 random(7);
  std::vector<uint32_t> order;
  for (uint32_t s = 1; s <= kBurst; ++s) order.push_back(s);
  for (int i = 0; i < kBurst / 100; ++i) {
    const size_t at = random() % (order.size() - 1);
    std::swap(order[at], order[at + 1]);
  }
  std::vector<uint32_t> sent;
  int lost = 0;
  for (uint32_t s : order) {
    if (random() % 1000 == 0 && s != kBurst) {
      ++lost;
      continue;
    }
    sent.push_back(s);
  }
  g_played = 0;
  g_giveUps = 0;
  vantor::CoursewareManager m(clocks);
  const auto start = Clock::now();
  for (uint32_t s : sent) Feed(m, Update(static_cast<int64_t>(s) * 10, s, true));
  while (g_played.load() < static_cast<int>(sent.size())) std::this_thread::yield();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("burst of %d (%d lost, 1%% reordered): drained in %.2f s, %d give-ups, %d played\n", kBurst, lost,
              seconds, g_giveUps.load(), g_played.load());
  return 0;
}
