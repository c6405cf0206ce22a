// The network check against probe servers, the upload of its results and
// the probe-server lookup of the estimate, on the file client's own HTTP.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/select.h>

#include <atomic>

#include "cloud_fixture.h"
#include "http/HttpClient.h"

namespace cloudtest {
namespace {

using qortest::CloudAnswer;
using qortest::ProbeEchoServer;

const char* const kIpSpeed = "/2015-03-26/Corp/company/Upload/IpSpeed";

// Runs the check through the core's file client. Starting it just queues the work; the result
// arrives later in the captured reports, where Check finds it by its id.
class NetCheckTest : public CloudCoreTest {
 protected:
  NetStat Check(int port, int count = 5, int timeout_ms = 200) {
    uint32_t id = 0;
    EXPECT_EQ(0, core_->fileClient()->AsynCheckNetStat(&id, 1, "1.2.3.4", "127.0.0.1", port, 1, count, timeout_ms, 20));
    EXPECT_NE(0u, id);
    // Stays zeroed if the wait runs out, so the caller gets a defined value beside the failure
    // already noted.
    NetStat found{};
    EXPECT_TRUE(WaitFor([&] {
      // The reports are added by another thread, so the list is read under its lock.
      std::lock_guard<std::mutex> guard(Captured::Get().lock);
      for (const auto& s : Captured::Get().net) {
        if (s.id == id) {
          found = s;
          return true;
        }
      }
      return false;
    }));
    return found;
  }
};

// Each wait of the check names the select bound, the probe's socket and
// the highest descriptor plus one.
TEST_F(NetCheckTest, TheWaitLineNamesTheProbesSocket) {
  std::atomic<int> probe{-1};
  vantor::Vrq_THttpClient::SetSocketCreatedHookForTest([&](int fd) { probe = fd; });
  ProbeEchoServer echo(ProbeEchoServer::Mode::kEcho);
  // Empties the trace collected so far, so the search below sees just the lines of this check.
  qortest::TraceLines::Take();
  const NetStat s = Check(echo.port(), 2);
  vantor::Vrq_THttpClient::SetSocketCreatedHookForTest(nullptr);
  ASSERT_GE(probe.load(), 0);
  // A probe on descriptor 12 must log maxfdp=13 and m_socket=12. The comma at the end keeps 12
  // from matching 120.
  EXPECT_TRUE(AnyLineHas("onAsynCheckNetStat,msgId=" + std::to_string(s.id) + ",FD_SETSIZE=" +
                         std::to_string(FD_SETSIZE) + ",maxfdp=" + std::to_string(probe + 1) +
                         ",m_socket=" + std::to_string(probe) + ","));
}

TEST_F(NetCheckTest, EchoesGiveRepliesAndSilenceGivesLoss) {
  // Both modes must give the same result: no loss and delays in order.
  for (auto mode : {ProbeEchoServer::Mode::kEcho, ProbeEchoServer::Mode::kSplit}) {
    ProbeEchoServer echo(mode);
    const NetStat s = Check(echo.port());
    EXPECT_EQ(0, s.reason);
    EXPECT_FLOAT_EQ(0.0f, s.loss);
    EXPECT_GE(s.minimum, 0);
    EXPECT_LE(s.minimum, s.average);
    EXPECT_LE(s.average, s.maximum);
  }
  {
    ProbeEchoServer silent(ProbeEchoServer::Mode::kSilent);
    const auto start = std::chrono::steady_clock::now();
    const NetStat s = Check(silent.port());
    // Five probes that each wait 200 ms take about 1000 ms; 50 ms are allowed for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 950ms);
    // The loss is a fraction, so 1 means that no probe was answered. The delays are then -1, which
    // sets them apart from a measured 0.
    EXPECT_FLOAT_EQ(1.0f, s.loss);
    EXPECT_EQ(-1, s.average);
    EXPECT_EQ(-1, s.minimum);
    EXPECT_EQ(-1, s.maximum);
  }
  {
    ProbeEchoServer closing(ProbeEchoServer::Mode::kClose);
    const NetStat s = Check(closing.port());
    // A server that accepts and then closes is not an error of the check; it shows up as full
    // loss.
    EXPECT_EQ(0, s.reason);
    EXPECT_FLOAT_EQ(1.0f, s.loss);
  }
  {
    // Echoes whose stamps give no delay that fits count as replies with no
    // delay.
    ProbeEchoServer forged(ProbeEchoServer::Mode::kForged);
    const NetStat s = Check(forged.port(), 4);
    EXPECT_EQ(0, s.reason);
    EXPECT_FLOAT_EQ(0.0f, s.loss);
    // The average is 0 because replies were counted, but the other two stay at -1 because no delay
    // was ever taken over.
    EXPECT_EQ(0, s.average);
    EXPECT_EQ(-1, s.minimum);
    EXPECT_EQ(-1, s.maximum);
  }
  int dead_port;
  {
    ProbeEchoServer gone;
    // The server is destroyed at the end of this block, so the port it had is no longer served.
    dead_port = gone.port();
  }
  const NetStat s = Check(dead_port);
  // The failed connect arrives in the report, while the starting call itself still returned 0. The
  // loss stays 0 because no probe was sent.
  EXPECT_EQ(vantor::kFileErrConnect, s.reason);
  EXPECT_FLOAT_EQ(0.0f, s.loss);
  EXPECT_EQ(-1, s.average);
  EXPECT_EQ(-1, s.minimum);
  EXPECT_EQ(-1, s.maximum);
  uint32_t id = 0;
  // An empty host, and below it a count of 0, are refused by the starting call itself.
  EXPECT_EQ(vantor::kFileErrArgument, core_->fileClient()->AsynCheckNetStat(&id, 1, "", "", 1, 1, 5, 200, 20));
  EXPECT_EQ(vantor::kFileErrArgument, core_->fileClient()->AsynCheckNetStat(&id, 1, "", "h", 1, 1, 0, 200, 20));
}

TEST_F(NetCheckTest, ResultUploadsSendTheFileAndJudgeTheAnswer) {
  qortest::TempDir dir;
  std::string bytes;
  // Multiplying by 7 and cutting to a byte runs through all 256 values, null bytes included, so an
  // upload that treated the file as text would be noticed.
  for (int i = 0; i < 25000; ++i) bytes += static_cast<char>(i * 7);
  qortest::WriteFile(dir / "speed.gz", bytes);
  qortest::WriteFile(dir / "empty.gz", "");
  auto* client = core_->fileClient();
  EXPECT_EQ(0, client->synUpdateCheckNetResultPath((dir / "speed.gz").c_str(), "company", "unused"));
  auto upload = cloud_.RequestsTo(kIpSpeed).back();
  EXPECT_EQ(std::to_string(bytes.size()), upload.Header("Content-Length"));
  EXPECT_EQ(bytes, upload.body);
  EXPECT_EQ("application/octet-stream", upload.Header("Content-Type"));
  // Looks at the raw head, where the missing space after the colon can be seen.
  EXPECT_NE(std::string::npos, upload.head.find("\r\nContent-Length:25000\r\n"));

  // An empty file is still uploaded, with a length of 0, and is not an error.
  EXPECT_EQ(0, client->synUpdateCheckNetResultPath((dir / "empty.gz").c_str(), "company", "unused"));
  EXPECT_NE(std::string::npos, cloud_.RequestsTo(kIpSpeed).back().head.find("\r\nContent-Length:0\r\n"));

  // A readable answer gives its own statusCode as the result. The HTTP status is judged before the
  // body: the last answer says 0 inside but came with 500.
  struct Case {
    CloudAnswer answer;
    int expected;
  } cases[] = {{CloudAnswer::Json(R"({"statusCode":"7"})"), 7},
               {CloudAnswer::Json("not json"), vantor::kFileErrJson},
               {CloudAnswer::Json(R"({"statusCode":"0"})", 500), vantor::kFileErrStatus}};
  for (auto& c : cases) {
    cloud_.Script(kIpSpeed, c.answer);
    EXPECT_EQ(c.expected, client->synUpdateCheckNetResultPath((dir / "speed.gz").c_str(), "company", ""));
  }
  EXPECT_EQ(vantor::kFileErrOpen, client->synUpdateCheckNetResultPath((dir / "none.gz").c_str(), "company", ""));
  // The same upload from memory.
  EXPECT_EQ(0, client->synUpdateCheckNetResult("abc", 3, "company", nullptr));
  EXPECT_EQ("abc", cloud_.RequestsTo(kIpSpeed).back().body);
}

TEST_F(NetCheckTest, TheEstimateNeverUsesTheProxyAndHidesItsSignature) {
  const char* path = "/Lumaroom/AppKey/app-9/AccessSystem/MediaNetProbeServer";
  cloud_.SetAnswer(path, CloudAnswer::Json(R"({"ip":"10.0.0.9","port":7000,"ssrc":9})"));
  // A proxy that nothing serves.
  int dead_port;
  {
    ProbeEchoServer gone;
    dead_port = gone.port();
  }
  // If the estimate went through this proxy, both calls below would fail to connect.
  core_->parlix_set_network_proxy("127.0.0.1", dead_port, 0, "", "", 0);
  qortest::TraceLines::Take();
  std::string answer;
  ASSERT_EQ(0, core_->fileClient()->syncEstimateNetwork("127.0.0.1", cloud_.port(), "app-9", "tok-1", "alice", 1, 0,
                                                        &answer));
  EXPECT_EQ(R"({"ip":"10.0.0.9","port":7000,"ssrc":9})", answer);
  // The changed arguments select the other operation, which also carries the ssrc 9 in its body.
  ASSERT_EQ(0, core_->fileClient()->syncEstimateNetwork("127.0.0.1", cloud_.port(), "app-9", "tok-1", "alice", 0, 9,
                                                        &answer));
  const auto requests = cloud_.RequestsTo(path);
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ(R"({"operate":"1"})", requests[0].body);
  EXPECT_EQ(R"({"operate":"2", "ssrc":"9"})", requests[1].body);
  EXPECT_TRUE(requests[0].signed_ok);
  // Searches for the signature that the server really received, so the check holds whatever its
  // value was.
  for (const auto& line : qortest::TraceLines::Take()) {
    EXPECT_EQ(std::string::npos, line.find(requests[0].query.at("sig"))) << line;
  }
}

}  // namespace
}  // namespace cloudtest
