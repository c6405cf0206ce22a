// Pings of probe servers, their speed-result file and its upload, and the
// network estimate, against probe, signalling and HTTP peers on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CloudServer.h"
#include "QorClient/CoreCallbackHandlers.h"
#include "QorClient/QorClient.h"
#include "Quvprotobuf/MessageFraming.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "SignalServer.h"
#include "Utility/common/Base64.h"
#include "Utility/common/Md5.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgLite.pb.h"
#include "call/QuvCallStateMachine.h"
#include "http/FileClient.h"
#include "login/IpSpeedResult.pb.h"
#include "login/UserAuthResp.pb.h"
#include "qortest_temp_dir.h"
#include "servicecore/ServiceCore.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qorpeer::AnswerRule;
using qorpeer::SignalServer;
using vantor::ServiceCore;

// Upper limit for one wait. A test that calls WaitFor several times can spend this long on each
// call.
constexpr auto kWait = 30s;  // ends early on success; loaded machines are slow

// The probe servers of the network checks.
using ProbeServer = qortest::ProbeEchoServer;

// Inflates a gzip stream in steps of 4096 bytes. Input that never reaches the end of a stream,
// whether cut short or not gzip at all, gives the marker text instead of partial output, so a
// comparison fails with a readable reason.
std::string Gunzip(const std::string& bytes) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer. With plain MAX_WBITS
  // it would expect the zlib wrapper and reject an uploaded body.
  inflateInit2(&stream, 16 + MAX_WBITS);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[4096];
  int rc = Z_OK;
  // Ends on any code but Z_OK. Truncated input ends it as well, because inflate then reports
  // Z_BUF_ERROR when it can make no progress.
  while (rc == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    rc = inflate(&stream, Z_NO_FLUSH);
    // avail_out is the room still free, so the difference is what this pass produced. The last
    // pass is usually shorter than the buffer.
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return rc == Z_STREAM_END ? out : "<not gzip>";
}

// Keeps empty pieces and pushes whatever follows the last separator, so "a\n" gives "a" and "",
// and an empty text gives one empty piece. The line counts in the tests below allow for that extra
// piece.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    out.push_back(text.substr(start, at - start));
  }
  out.push_back(text.substr(start));
  return out;
}

// Guards g_lines, which CaptureLine fills while a test may be running on another thread.
std::mutex g_lock;
std::vector<std::string> g_lines;
// Counts registrations that ended in 200. It is atomic because tests poll it while the callback
// raises it, and SetUp puts it back to 0.
std::atomic<int> g_logins{0};

// Passes the registration state on to the core. The core gets the reason by pointer and may change
// it, so the success check looks at r after the call and not at the parameter.
void OnRegistration(ServiceCore* core, uint32_t serial, int reason, int state, const char* text) {
  int r = reason, auto_reconnect = -1;
  core->parlix_core_process_auth_state(serial, &r, state, text, &auto_reconnect);
  if (r == 200) ++g_logins;
}

// Trace callback. A null line is stored as an empty one, since a std::string must not be built
// from a null pointer.
void CaptureLine(const char* line) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_lines.emplace_back(line != nullptr ? line : "");
}

// Builds a server file with one connector, and with the file server and the LVS both at file_port,
// so that one HTTP peer plays both.
std::string ServerXml(int connector_port, int file_port) {
  auto server = [](int port) {
    return "<server><host>127.0.0.1</host><port>" + std::to_string(port) + "</port></server>";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServerAddr version=\"3\">\n<Connector>" +
         server(connector_port) + "</Connector>\n<FileServer>" + server(file_port) + "</FileServer>\n<LVS>" +
         server(file_port) + "</LVS>\n</ServerAddr>\n";
}

// Connects a core to a signalling peer and an HTTP peer on loopback. The login, the probe results
// and the uploads then travel over real sockets, and the tests read them back from what the peers
// received.
class NetworkProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This counter and the vantor globals outlive a single test, so each one starts from the same
    // values here.
    g_logins = 0;
    vantor::g_bConnected = true;
    vantor::g_bAuthState = false;
    vantor::g_NetworkType = vantor::kNetLan;
    vantor::g_reloginSerial = 0;
    setPrivateCloud("company", "company-key");
    ASSERT_TRUE(signal_.Start());
    auth::UserAuthRespInner answer;
    answer.set_authstate(0);
    AnswerRule rule;
    rule.payload = vantor::proto::EncodeDelimited(answer);
    // Standing answer to message 20, the one a login waits for. A test that needs a richer answer
    // queues its own rule before LogIn().
    signal_.SetRule(20, rule);
    vantor::CoreCallbackTable table{};
    table.slot[vantor::kSlotRegistrationState] = vantor::ToCoreSlot(&OnRegistration);
    table.slot[vantor::kSlotCheckNetworkStat] = vantor::ToCoreSlot(&vantor::check_network_stat);
    core_ = vantor::parlix_core_new(&table, 0, 0, 0);
    xml_ = dir_ / "server.xml";
    // The file names the ports of the running peers, so signal_ has to be started before this
    // point.
    qortest::WriteFile(xml_, ServerXml(signal_.port(), http_.port()));
    ASSERT_EQ(0, core_->parlix_core_set_ServerArr(xml_.c_str(), 5002002, 0));
    core_->fileClient()->SetFileServerAddress("127.0.0.1", http_.port());
  }

  // Shuts the core down and deletes it while the peers still exist, then stops the signalling
  // peer. The trace callback is removed here too, because a test that stops at a failed assertion
  // does not reach its own removal.
  void TearDown() override {
    core_->parlix_core_uninit();
    delete core_;
    signal_.Stop();
    vantor::g_bConnected = false;
    vantor::g_bAuthState = false;
    SetTraceLogCallback(nullptr);
  }

  // Signs in as "alice" with application "app-9" and returns once the login is complete on both
  // sides. These two names come back later as fields of the speed file and in request paths.
  void LogIn(const char* token = "tok-1") {
    uint32_t serial = 0;
    ASSERT_EQ(0, core_->parlix_set_reg_info(&serial, 1, "alice", "Alice", token, "app-9", 2, "imei", 5, 0, 1, "", "",
                                            "", "", "", "", 0));
    ASSERT_TRUE(SignalServer::WaitFor([] { return g_logins > 0; }, kWait));
    // The login callback may run before the core records the progress.
    ASSERT_TRUE(SignalServer::WaitFor([&] { return core_->loginProgress() == 2; }, kWait));
  }

  // Replaces the whole address list with loopback connectors, one for each port. The signalling
  // server's entry goes with it, so tests call this after LogIn().
  void UseProbes(const std::vector<int>& ports) {
    core_->ProxyAddrListClear();
    for (int port : ports) {
      vantor::ServiceCoreProxyAddr record;
      record.type = vantor::kServerConnector;
      std::snprintf(record.host, sizeof record.host, "127.0.0.1");
      record.port = port;
      core_->ProxyAddrListAppend(record);
    }
  }

  // Decodes the speed results received so far. It starts afresh on each call, so it can be polled.
  // A message that fails to decode records a test failure but still counts as an entry.
  std::vector<IpSpeedResultInner> SpeedResults() const {
    std::vector<IpSpeedResultInner> out;
    for (const auto& m : signal_.Received()) {
      if (m.prototype() != 5) continue;
      IpSpeedResultInner result;
      EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(m.protodata(), &result));
      out.push_back(result);
    }
    return out;
  }

  // Picks the speed-file uploads out of all HTTP requests. The path contains the company name
  // given to setPrivateCloud, so a test that changes that name would find nothing here.
  std::vector<qortest::CloudRequest> Uploads() const {
    std::vector<qortest::CloudRequest> out;
    for (const auto& r : http_.Requests()) {
      if (r.path == "/2015-03-26/Corp/company/Upload/IpSpeed") out.push_back(r);
    }
    return out;
  }

  // The core holds the addresses of these peers. It is a raw pointer deleted in TearDown, before
  // any of these members is destroyed.
  SignalServer signal_;
  qortest::CloudServer http_;
  qortest::TempDir dir_;
  std::string xml_;
  ServiceCore* core_ = nullptr;
};

// Probes an explicitly named host twice, once with an answering server and once with a silent one.
// The last three arguments of the call are the number of probes, the reply timeout and the sending
// interval.
TEST_F(NetworkProbeTest, ListedServerIsReportedToTheSignallingServerOnly) {
  LogIn();
  ProbeServer echo;
  ProbeServer silent(ProbeServer::Mode::kSilent);
  ASSERT_EQ(0, core_->parlix_core_ping_server(2, 0, "1.2.3.4", "127.0.0.1", echo.port(), 1, 3, 200, 10));
  ASSERT_EQ(0, core_->parlix_core_ping_server(2, 0, "1.2.3.4", "127.0.0.1", silent.port(), 1, 2, 100, 10));
  ASSERT_TRUE(SignalServer::WaitFor([&] { return SpeedResults().size() == 2; }, kWait));
  auto results = SpeedResults();
  // The two probe runs may finish in either order, so the results are sorted by port before they
  // are checked.
  if (results[0].port() != static_cast<uint32_t>(echo.port())) std::swap(results[0], results[1]);
  // The echoing server answered every probe.
  EXPECT_EQ("127.0.0.1", results[0].host());
  EXPECT_EQ(static_cast<uint32_t>(echo.port()), results[0].port());
  EXPECT_EQ(0u, results[0].lost());
  EXPECT_EQ(5u, results[0].networktype());
  EXPECT_TRUE(results[0].has_averagedelay());
  // Real delays depend on the machine, so only their order can be checked.
  EXPECT_LE(results[0].mindelay(), results[0].maxdelay());
  // The silent one lost everything and measured no delay.
  EXPECT_EQ(100u, results[1].lost());
  // The delay fields are left out rather than sent as 0, so a dead server cannot look like an
  // extremely fast one.
  EXPECT_FALSE(results[1].has_averagedelay());
  EXPECT_FALSE(results[1].has_mindelay());
  EXPECT_FALSE(fs::exists(core_->speedFilePath()));
  EXPECT_TRUE(Uploads().empty());
  // Bad arguments start nothing.
  EXPECT_EQ(171250, core_->parlix_core_ping_server(2, 0, "", "", echo.port(), 1, 3, 200, 10));
  // Here the host is valid and only the number of probes is zero, which is refused with the same
  // code.
  EXPECT_EQ(171250, core_->parlix_core_ping_server(2, 0, "", "127.0.0.1", echo.port(), 1, 0, 200, 10));
}

// The speed-test policy arrives inside the login answer, and the core starts the probes by itself.
// The test never calls parlix_core_ping_server.
TEST_F(NetworkProbeTest, LoginAnswerSpeedTestPolicyProbesItsServers) {
  ProbeServer echo;
  auth::UserAuthRespInner answer;
  answer.set_authstate(0);
  auto* policy = answer.mutable_ipspeedtestpolicy();
  policy->set_count(2);
  policy->set_sendintervals(10);
  policy->set_timeout(200);
  policy->set_clientip("5.6.7.8");
  auth::ServerAddr* addr = policy->add_serveraddr();
  addr->set_ip("127.0.0.1");
  addr->set_port(echo.port());
  policy->add_serveraddr();  // no host: not probed
  AnswerRule rule;
  rule.payload = vantor::proto::EncodeDelimited(answer);
  // Has to be queued before LogIn(), since the policy travels in the answer to that login.
  signal_.QueueRule(20, rule);
  LogIn();
  // Absent upload policy means each result goes to the server.
  ASSERT_TRUE(SignalServer::WaitFor([&] { return SpeedResults().size() == 1; }, kWait));
  EXPECT_EQ(static_cast<uint32_t>(echo.port()), SpeedResults()[0].port());
  // The policy asks for 2 probes and the server accepts 1 connection, so both probes share it.
  EXPECT_EQ(1, echo.accepted());
  // Results sent as messages do not enter the counters that belong to the speed file.
  EXPECT_EQ(0, core_->pingExpected());
}

// Runs two rounds over two servers. The round on 4G only writes to the speed file; the round on
// Wi-Fi adds to it and sends it. The upload must therefore hold 2 x 2 = 4 lines.
TEST_F(NetworkProbeTest, OwnServersFillTheSpeedFileWhichIsUploadedGzipped) {
  LogIn();
  vantor::g_NetworkSubtype = 3;
  // Written with six decimals as fields 4 and 5 of each line, so 1.5 appears as "1.500000".
  setGeographical(1.5f, 2.5f);
  http_.SetAnswer("/2015-03-26/Corp/company/Upload/IpSpeed",
                  qortest::CloudAnswer::Json(R"({"statusCode":"000000"})"));
  ProbeServer echo;
  int dead_port = 0;
  {
    // Nothing listens there any more.
    ProbeServer gone;
    // The port is read while the server still holds it. When the scope ends it is closed, which
    // leaves a loopback port that refuses connections.
    dead_port = gone.port();
  }
  UseProbes({echo.port(), dead_port});
  vantor::g_NetworkType = vantor::kNet4G;
  // A roomy reply time: on a loaded machine the echo must not count as lost.
  // Results on 4G are kept for later.
  ASSERT_EQ(0, core_->parlix_core_ping_server(1, 1, "1.2.3.4", "", 0, 1, 2, 5000, 10));
  // The expected count is already set when the call returns, with one result for each listed
  // connector. The unreachable one counts too, so the received count below also reaches 2.
  EXPECT_EQ(2, core_->pingExpected());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return core_->pingReceived() == 2; }, kWait));
  EXPECT_TRUE(Uploads().empty());
  ASSERT_TRUE(fs::exists(core_->speedFilePath()));

  // The network type decides between keeping and sending. The two lines of the 4G round are still
  // in the file at this point.
  vantor::g_NetworkType = vantor::kNetWifi;
  ASSERT_EQ(0, core_->parlix_core_ping_server(1, 1, "1.2.3.4", "", 0, 1, 2, 5000, 10));
  ASSERT_TRUE(http_.WaitForRequests(1, kWait));
  // The arrival of the request only shows that the upload has begun. The counter going back to 0
  // marks that its answer was handled, and the checks for deleted files below depend on that.
  ASSERT_TRUE(SignalServer::WaitFor([&] { return core_->pingReceived() == 0; }, kWait));
  const auto uploads = Uploads();
  ASSERT_EQ(1u, uploads.size());
  EXPECT_EQ("POST", uploads[0].method);
  EXPECT_EQ("application/octet-stream", uploads[0].Header("Content-Type"));
  const std::string text = Gunzip(uploads[0].body);
  auto lines = Split(text, '\n');
  // The text ends with a line feed, so Split leaves one empty piece at the end. It is checked and
  // dropped before the lines are counted.
  ASSERT_EQ("", lines.back());
  lines.pop_back();
  ASSERT_EQ(4u, lines.size()) << text;
  int from_echo = 0;
  for (const auto& line : lines) {
    // Lines end in CRLF. Split took the line feed, and the carriage return must go before the
    // fields are compared.
    ASSERT_EQ('\r', line.back());
    const auto f = Split(line.substr(0, line.size() - 1), ',');
    ASSERT_EQ(15u, f.size()) << line;
    EXPECT_EQ("app-9", f[0]);
    EXPECT_EQ("alice", f[1]);
    EXPECT_EQ("1.2.3.4", f[3]);
    EXPECT_EQ("1.500000", f[4]);
    EXPECT_EQ("2.500000", f[5]);
    EXPECT_EQ("3", f[7]);
    EXPECT_EQ("127.0.0.1", f[8]);
    // Lines of one round may come in either order, so the port in field 9 tells which server a
    // line is about.
    if (f[9] == std::to_string(echo.port())) {
      ++from_echo;
      EXPECT_EQ("0.000000", f[10]);
    } else {
      // A server that cannot be reached has no delays.
      EXPECT_EQ("-1", f[12]);
    }
  }
  EXPECT_EQ(2, from_echo);
  EXPECT_EQ("2", Split(lines[0], ',')[6]);
  EXPECT_EQ("1", Split(lines[3], ',')[6]);
  // Sent: the file and its ".gz" are gone, the counters start again.
  EXPECT_FALSE(fs::exists(core_->speedFilePath()));
  EXPECT_FALSE(fs::exists(core_->speedFilePath() + ".gz"));
  EXPECT_EQ(0, core_->pingExpected());
}

// Holds back the answer to the first upload so that a second round starts in the middle of it. The
// second round's result must neither join the first upload nor vanish when the sent file is
// removed.
TEST_F(NetworkProbeTest, ProbesBegunWhileTheSpeedFileIsSentAreSentNext) {
  LogIn();
  const std::string path = "/2015-03-26/Corp/company/Upload/IpSpeed";
  auto held = qortest::CloudAnswer::Json(R"({"statusCode":"000000"})");
  // The peer takes the request but keeps its answer back until ReleaseHold is called with this
  // name.
  held.hold = "first";
  http_.SetAnswer(path, held);
  ProbeServer echo;
  UseProbes({echo.port()});
  vantor::g_NetworkType = vantor::kNetWifi;
  ASSERT_EQ(0, core_->parlix_core_ping_server(1, 1, "1.2.3.4", "", 0, 1, 1, 5000, 10));
  // The first upload must have reached the peer before the answer is replaced below, or it would
  // get the plain answer and nothing would be held.
  ASSERT_TRUE(http_.WaitForRequests(1, kWait));
  // The first upload waits on its answer while a second round begins.
  http_.SetAnswer(path, qortest::CloudAnswer::Json(R"({"statusCode":"000000"})"));
  // A different client address marks the second round, so each upload can be matched to its round.
  ASSERT_EQ(0, core_->parlix_core_ping_server(1, 1, "5.6.7.8", "", 0, 1, 1, 5000, 10));
  http_.ReleaseHold("first");
  // Sent twice, nothing left to send.
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] { return core_->pingExpected() == 0 && core_->pingReceived() == 0; }, kWait));
  const auto uploads = Uploads();
  ASSERT_EQ(2u, uploads.size());
  for (size_t i = 0; i < uploads.size(); ++i) {
    const auto lines = Split(Gunzip(uploads[i].body), '\n');
    // One data line and the empty piece after its line feed. The second upload therefore does not
    // repeat the first one's line.
    ASSERT_EQ(2u, lines.size()) << i;
    EXPECT_EQ(i == 0 ? "1.2.3.4" : "5.6.7.8", Split(lines[0], ',')[3]);
  }
  EXPECT_FALSE(fs::exists(core_->speedFilePath()));
}

// Does nothing. Tests only compare its address to see that the report callback is handed on
// unchanged.
void NoReport(int, int, int, double, double, int64_t, double, double, unsigned, unsigned, double, double) {}

TEST_F(NetworkProbeTest, EstimateAsksTheAccessSystemAndEndsTheProbe) {
  const std::string path = "/Lumaroom/AppKey/app-9/AccessSystem/MediaNetProbeServer";
  ASSERT_EQ(0, core_->parlix_core_set_accessServer("127.0.0.1", http_.port(), 0));
  // The check installed below writes to these locals by reference. It is taken out again before
  // the test ends.
  std::vector<std::vector<std::string>> checks;
  std::vector<vantor::ServiceCore::NetworkTestResult> results;
  // Records its arguments and returns 17, a value easy to recognise when startEstimateNetwork
  // passes it back.
  core_->setMediaNetworkCheck([&](const std::string& ip, int port, int seconds, int kbps, uint32_t ssrc,
                                  vantor::ServiceCore::NetworkTestResult result) {
    checks.push_back({ip, std::to_string(port), std::to_string(seconds), std::to_string(kbps), std::to_string(ssrc)});
    results.push_back(result);
    return 17;
  });
  // No SSRC in the answer: nothing starts, and the next call may.
  http_.SetAnswer(path, qortest::CloudAnswer::Json(R"({"ip":"10.0.0.9","port":7000,"ssrc":0})"));
  EXPECT_EQ(5, core_->startEstimateNetwork("app-9", "tok-e", "alice", 0.0, &NoReport));
  EXPECT_TRUE(checks.empty());
  http_.SetAnswer(path, qortest::CloudAnswer::Json(R"({"ip":"10.0.0.9","port":7000,"ssrc":1234})"));
  EXPECT_EQ(17, core_->startEstimateNetwork("app-9", "tok-e", "alice", 0.0, &NoReport));
  ASSERT_EQ(1u, checks.size());
  // Address, port and SSRC come from the JSON answer. The 5 seconds and 4000 kbps are not in it;
  // the core supplies them.
  EXPECT_EQ((std::vector<std::string>{"10.0.0.9", "7000", "5", "4000", "1234"}), checks[0]);
  EXPECT_EQ((std::vector<vantor::ServiceCore::NetworkTestResult>{&NoReport}), results);
  EXPECT_EQ(1234u, core_->estimateSsrc());

  const auto requests = http_.Requests();
  // The attempt without an SSRC sent one request, to ask, and had nothing to end. The second
  // attempt sent two: operate 1 to ask and operate 2 to end SSRC 1234.
  ASSERT_EQ(3u, requests.size());
  EXPECT_EQ(R"({"operate":"1"})", requests[1].body);
  EXPECT_EQ(R"({"operate":"2", "ssrc":"1234"})", requests[2].body);
  EXPECT_EQ("vantor v1.0.0.0", requests[1].Header("wob-version"));
  // The signature covers application id, token and the stamp that the
  // authorisation carries.
  const std::string auth = requests[1].Header("Authorization");
  // The buffer is one byte larger than the computed size and is then cut to the length that
  // Base64Decode returns.
  std::string plain(static_cast<size_t>(Base64DecodedSize(auth.c_str())) + 1, '\0');
  plain.resize(static_cast<size_t>(Base64Decode(reinterpret_cast<unsigned char*>(&plain[0]), auth.c_str())));
  ASSERT_EQ(0u, plain.find("app-9:"));
  // Skips the 6 characters of "app-9:".
  const std::string stamp = plain.substr(6);
  EXPECT_EQ(14u, stamp.size());
  // The stamp depends on the clock, so the test takes it from the request and computes the
  // signature again from it.
  EXPECT_EQ(Md5HexDigest("app-9tok-e" + stamp, true), requests[1].query.at("sig"));

  // An access system that refuses gives 5.
  http_.SetAnswer(path, qortest::CloudAnswer::Json("", 500));
  // The same code as for a missing SSRC, so a caller cannot tell the two apart.
  EXPECT_EQ(5, core_->startEstimateNetwork("app-9", "tok-e", "alice", 0.0, &NoReport));
  // Without a media layer the check is not handled.
  core_->setMediaNetworkCheck(nullptr);
  http_.SetAnswer(path, qortest::CloudAnswer::Json(R"({"ip":"10.0.0.9","port":7000,"ssrc":99})"));
  // The answer carries a usable SSRC, so this code comes from the missing check and not from the
  // access system.
  EXPECT_EQ(-171005, core_->startEstimateNetwork("app-9", "tok-e", "alice", 0.0, &NoReport));
}

// Gives the token, the company key and the proxy password values that share one marker, runs the
// functions that handle them, and then searches each captured trace line for that marker.
TEST_F(NetworkProbeTest, NoCredentialOfTheseFunctionsReachesATraceLine) {
  const std::string marker = "MARKER-sweep-9d2";
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // Captured lines are global, so those of an earlier run are dropped first.
    g_lines.clear();
  }
  SetTraceLogLevel(vantor::kTraceDebug);
  OpenTraceLog();
  SetTraceLogCallback(&CaptureLine);
  const std::string token = marker + "-token";
  const std::string company_key = marker + "-company";
  const std::string proxy_password = marker + "-proxy";
  // Set again, now with tracing open, so that the lines this call writes are captured too. SetUp
  // had already set a key without the marker.
  setPrivateCloud("company", company_key.c_str());
  LogIn(token.c_str());
  setNetworkProxy("127.0.0.1", 1080, 1, "user", proxy_password.c_str(), 0);
  // The proxy can be set through the free function and through the core. Both receive the
  // password, so both are run.
  core_->parlix_set_network_proxy("127.0.0.1", 1080, 1, "user", proxy_password.c_str(), 0);
  // The estimate signs with the token.
  ASSERT_EQ(0, core_->parlix_core_set_accessServer("127.0.0.1", http_.port(), 0));
  http_.SetAnswer("/Lumaroom/AppKey/app-9/AccessSystem/MediaNetProbeServer",
                  qortest::CloudAnswer::Json(R"({"ip":"10.0.0.9","port":7000,"ssrc":3})"));
  // The return value does not matter here; the call is made for the trace lines it causes.
  core_->startEstimateNetwork("app-9", token.c_str(), "alice", 0.0, nullptr);
  // The speed upload and the server-file download send the company key.
  http_.SetAnswer("/2015-03-26/Corp/company/Upload/IpSpeed", qortest::CloudAnswer::Json(R"({"statusCode":"0"})"));
  // On 4G the results would stay in the file and the company key would not be sent.
  vantor::g_NetworkType = vantor::kNetWifi;
  ProbeServer echo;
  UseProbes({echo.port()});
  ASSERT_EQ(0, core_->parlix_core_ping_server(1, 1, "", "", 0, 4, 1, 200, 10));
  ASSERT_TRUE(SignalServer::WaitFor([&] { return !Uploads().empty(); }, kWait));
  // Reports a started download without fetching anything, so the URL below is never contacted.
  core_->fileClient()->SetConfigDownloadTransport([](uint32_t, const std::string&, const std::string&) { return 0; });
  ServiceCore::ServerFileRecord record{99, "http://127.0.0.1/x.xml", 0};
  core_->parlix_core_download_serverfile(99, record.url.c_str(), record);
  // The relogin carries the simple-login token only when one was given.
  uint32_t relogin = 0;
  // The first login already raised g_logins to 1, so the wait below looks for more than 1.
  core_->serviceManager()->AsynRelogin(&relogin, 1);
  ASSERT_TRUE(SignalServer::WaitFor([] { return g_logins > 1; }, kWait));
  // The callback is removed before the lock is taken. CaptureLine locks the same mutex, which is
  // not recursive.
  SetTraceLogCallback(nullptr);
  CloseTraceLog();
  std::lock_guard<std::mutex> guard(g_lock);
  // With nothing captured the search below would pass without having looked at a single line.
  ASSERT_FALSE(g_lines.empty());
  for (const auto& line : g_lines) EXPECT_EQ(std::string::npos, line.find(marker)) << line;
}

}  // namespace
