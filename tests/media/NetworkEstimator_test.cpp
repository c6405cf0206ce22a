// The network estimate against iperf3's own server on 127.0.0.1, and its
// report hook fed directly.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "IperfServer.h"
#include "MediaTrace.h"
#include "NetworkEstimator.h"
#include "QuvMedia.h"
#include "UdpPeer.h"
#include "qortest_free_port.h"
#include "qortest_temp_dir.h"

namespace {

using mediatest::HookLines;

struct Got {
  int protocol, kind, direction;
  double start, end;
  int64_t bytes;
  double bandwidth;
  unsigned packets;
  double delay;
};
std::mutex g_lock;
std::vector<Got> g_reports;

void OnReport(int protocol, int kind, int direction, double start, double end, int64_t bytes, double bandwidth,
              double, unsigned packets, unsigned, double, double delay) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_reports.push_back({protocol, kind, direction, start, end, bytes, bandwidth, packets, delay});
}
void Other(int, int, int, double, double, int64_t, double, double, unsigned, unsigned, double, double) {}

std::vector<Got> Take() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<Got> out;
  out.swap(g_reports);
  return out;
}

using qortest::IperfServer;

class Estimate : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::ResetEngine();
    // The callback slot and the last summary's bandwidth outlive a test: a
    // start that cannot reach a server sets them back to what follows load.
    NetworkEstimator reset;
    reset.Start("127.0.0.1", qortest::FreeTcpPort(), 1.0, &OnReport);
    ASSERT_EQ(0.0, NetworkEstimator::LastSummaryBandwidth());
    Take();
    ASSERT_EQ(0, QuvMedia_set_trace((dir_ / "trace.log").c_str(), &HookLines::Hook, 19, 0));
    HookLines::Take();
  }
  void TearDown() override {
    QuvMedia_un_trace();
    mediatest::ResetEngine();
  }
  qortest::TempDir dir_;
};

TEST_F(Estimate, AgainstIperfServerThenAClosedPort) {
  // The first start after load (or after a cleared summary) shows 0.
  {
    qortest::IperfServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    NetworkEstimator estimator;
    ASSERT_EQ(0, estimator.Start("127.0.0.1", server.port(), 2.5, &OnReport));
  }
  auto lines = HookLines::Take();
  EXPECT_EQ(1u, HookLines::Count(lines, "EstimateNetwork Start... g_bandwith:0, interval:2.50"));
  const auto reports = Take();
  ASSERT_GE(reports.size(), 2u);
  for (size_t i = 0; i + 1 < reports.size(); ++i) {
    EXPECT_EQ(1, reports[i].kind);
    EXPECT_EQ(1, reports[i].direction);
    EXPECT_EQ(0.0, reports[i].delay);
  }
  const Got& summary = reports.back();
  EXPECT_EQ(2, summary.kind);
  EXPECT_EQ(1, summary.direction);
  EXPECT_EQ(SOCK_DGRAM, summary.protocol);
  // About 4 Mbit/s.
  EXPECT_GT(summary.bandwidth, 3.0e6);
  EXPECT_LT(summary.bandwidth, 5.0e6);
  EXPECT_GT(summary.packets, 0u);
  EXPECT_NEAR((summary.end + 1) * 1000 / summary.packets * 2 + 0.5, summary.delay, 1e-9);
  EXPECT_EQ(summary.bandwidth, NetworkEstimator::LastSummaryBandwidth());

  // The next start shows that summary's bandwidth and resets it; a closed
  // port gives -3 and no reports.
  NetworkEstimator closed;
  EXPECT_EQ(-3, closed.Start("127.0.0.1", qortest::FreeTcpPort(), 1.0, &OnReport));
  lines = HookLines::Take();
  EXPECT_EQ(1u, HookLines::Count(lines, "EstimateNetwork Start... g_bandwith:" +
                                            std::to_string(static_cast<int>(summary.bandwidth)) + ","));
  EXPECT_EQ(1u, HookLines::Count(lines, "iperf_run_client(udp) failed. ret="));
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(0.0, NetworkEstimator::LastSummaryBandwidth());
}

TEST_F(Estimate, BadArgumentsAnswerAtOnceAndKeepTheCallback) {
  NetworkEstimator e;
  // A real start (to a closed port) stores its callback.
  e.Start("127.0.0.1", qortest::FreeTcpPort(), 1.0, &OnReport);
  Take();
  HookLines::Take();
  EXPECT_EQ(-1, e.Start("", 5201, 1.0, &Other));
  EXPECT_EQ(-1, e.Start(nullptr, 5201, 1.0, &Other));
  EXPECT_EQ(-1, e.Start("127.0.0.1", 0, 1.0, &Other));
  EXPECT_EQ(-1, e.Start("127.0.0.1", 5201, 1.0, nullptr));
  EXPECT_EQ(0u, HookLines::Count(HookLines::Take(), "EstimateNetwork"));
  // The stored callback is still the one of the last real start.
  NetworkEstimator::OnIperfReport(1, SOCK_DGRAM, 2, 1, 0, 1, 10, 80, 0, 1, 0, 0, 0);
  EXPECT_EQ(1u, Take().size());
}

TEST_F(Estimate, ReportHookKindsAndDelayEstimate) {
  // A real start stores OnReport as the callback first.
  {
    NetworkEstimator e;
    e.Start("127.0.0.1", qortest::FreeTcpPort(), 1.0, &OnReport);
  }
  Take();
  const int kRunning = 2, kDisplay = NetworkEstimator::kDisplayResults;
  NetworkEstimator::OnIperfReport(5, SOCK_DGRAM, kDisplay, 1, 0.0, 5.0, 1000, 4e6, 0.1, 100, 0, 0.0, 0.0);
  NetworkEstimator::OnIperfReport(5, SOCK_DGRAM, kRunning, 0, 0.0, 1.0, 1000, 4e6, 0.1, 100, 0, 0.0, 0.0);
  NetworkEstimator::OnIperfReport(5, SOCK_DGRAM, kDisplay, 1, 1.0, 5.0, 1000, 3e6, 0.1, 100, 0, 0.0, 0.0);
  NetworkEstimator::OnIperfReport(5, SOCK_DGRAM, kDisplay, 0, 0.0, 5.0, 1000, 2e6, 0.1, 100, 0, 0.0, 7.5);
  const auto r = Take();
  ASSERT_EQ(4u, r.size());
  EXPECT_EQ(2, r[0].kind);
  EXPECT_DOUBLE_EQ((5.0 + 1) * 1000 / 100 * 2 + 0.5, r[0].delay);
  EXPECT_EQ(1, r[1].kind);
  EXPECT_EQ(2, r[1].direction);
  EXPECT_EQ(0.0, r[1].delay);
  EXPECT_EQ(1, r[2].kind);  // a summary that does not start at 0
  EXPECT_EQ(0.0, r[2].delay);
  EXPECT_EQ(7.5, r[3].delay);
  EXPECT_EQ(2e6, NetworkEstimator::LastSummaryBandwidth());
}

TEST_F(Estimate, TheExportRunsOneEstimate) {
  EXPECT_EQ(-1, QuvMedia_network_estimate("", 5201, 1, &OnReport));
  qortest::IperfServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  ASSERT_EQ(0, QuvMedia_network_estimate("127.0.0.1", server.port(), 1, &OnReport));
  const auto reports = Take();
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(2, reports.back().kind);
}

}  // namespace
