#include "http/FileClient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>

#include "ScriptedHttpPeer.h"
#include "Utility/common/TraceLog.h"
#include "qortest_subprocess.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"

namespace vantor {
namespace {

using qortest::ScriptedHttpPeer;
using Script = ScriptedHttpPeer::Script;
using namespace std::chrono_literals;

constexpr auto kWait = 30s;

void CaptureLine(const char* line) { qortest::TraceLines::Capture(line); }

// Captures trace lines for the test and restores the seams it used.
class FileClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qortest::TraceLines::Take();
    SetTraceLogLevel(kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&CaptureLine);
  }
  void TearDown() override {
    TFILEClient::SetThreadStarterForTest(nullptr);
    TFILEClient::SetClockForTest(nullptr);
    TFILEClient::SetDrainPollsForTest(TFILEClient::kDrainPolls);
    CloseTraceLog();
    SetTraceLogCallback(nullptr);
  }
  static bool AnyLineHas(const std::string& part) {
    for (const auto& line : qortest::TraceLines::Take()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

// Worker starts held back by the test.
struct HeldStarts {
  HeldStarts() {
    TFILEClient::SetThreadStarterForTest([this](std::function<void()> worker) {
      std::lock_guard<std::mutex> guard(lock);
      held.push_back(std::move(worker));
      return true;
    });
  }
  ~HeldStarts() { TFILEClient::SetThreadStarterForTest(nullptr); }
  std::vector<std::function<void()>> Take() {
    std::lock_guard<std::mutex> guard(lock);
    return std::move(held);
  }
  std::mutex lock;
  std::vector<std::function<void()>> held;
};

uint32_t QueueUpload(TFILEClient& client, uint32_t id = 0) {
  EXPECT_EQ(0, client.AsynUploadFile(&id, "", "uuid", "co", "pw", "/tmp/f.bin", "f.bin", "rcv", "", 7, 0, 1, false,
                                     "link", 0, "", "", ""));
  return id;
}

TEST_F(FileClientTest, SignaturesUnderAnInjectedClock) {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 2;
  local.tm_hour = 3;
  local.tm_min = 4;
  local.tm_sec = 5;
  local.tm_isdst = -1;
  const std::time_t at = std::mktime(&local);
  TFILEClient::SetClockForTest([at] { return at; });
  std::string sig, authorization, sig2, authorization2;
  TFILEClient::MakeAccessSig("id", "sec", &sig, &authorization);
  EXPECT_EQ("F9CCADD8D70C36BFC798F30104054868", sig);
  EXPECT_EQ("aWQ6MjAyNDAxMDIwMzA0MDU=", authorization);
  TFILEClient::MakeRestSig("id", "sec", &sig2, &authorization2);
  EXPECT_EQ(sig, sig2);
  EXPECT_EQ(authorization, authorization2);
  std::string stamp;
  TFILEClient::MakeFileSig("id", "sec", &sig, &stamp);
  EXPECT_EQ("500D01047261B1DC7F5CD12495D62B59", sig);
  EXPECT_EQ("20240102030405", stamp);
  // Two calls within one second agree on the real clock too.
  TFILEClient::SetClockForTest(nullptr);
  for (int tries = 0; tries < 5; ++tries) {
    TFILEClient::MakeAccessSig("id", "sec", &sig, &authorization);
    TFILEClient::MakeAccessSig("id", "sec", &sig2, &authorization2);
    if (sig == sig2) break;  // a second boundary fell between the two
  }
  EXPECT_EQ(sig, sig2);
  EXPECT_EQ(authorization, authorization2);
}

TEST_F(FileClientTest, QueueingRecordsAndFailedStarts) {
  auto client = TFILEClient::Create(nullptr);
  TFILEClient::SetThreadStarterForTest([](std::function<void()>) { return false; });
  uint32_t id = 0;
  EXPECT_EQ(kFileErrArgument, client->AsynUploadFile(&id, "", "uuid", "co", "pw", "/tmp/f", "f", "rcv", "", 7, 0, 1,
                                                     false, "link", 0, "", "", ""));
  EXPECT_NE(0u, id);
  EXPECT_FALSE(client->HasTransfer(id));
  EXPECT_EQ(0u, client->MediaThreadInfoMapSize());

  HeldStarts held;
  const uint32_t queued = QueueUpload(*client);
  ASSERT_NE(0u, queued);
  uint32_t same = queued;
  EXPECT_EQ(kFileErrQueued, client->AsynDownloadFile(&same, "http://h/f", "", "f", 0, 1));
  MediaThreadInfo info;
  ASSERT_EQ(0, client->MediaThreadInfoMapFind(queued, &info));
  EXPECT_EQ(1, info.processStatus);
  EXPECT_STREQ("pw", info.media.companyPwd);
  EXPECT_EQ(kFileErrNoRecord, client->StopTransfer(queued + 1000));
  // The argument log never shows the password.
  EXPECT_FALSE(AnyLineHas("companyPwd=pw"));
  for (auto& worker : held.Take()) worker();
  EXPECT_FALSE(client->HasTransfer(queued));
}

TEST_F(FileClientTest, StopAllBeforeTheWorkerStartsErasesTheRecordUnrun) {
  auto client = TFILEClient::Create(nullptr);
  HeldStarts held;
  const uint32_t upload = QueueUpload(*client);
  uint32_t download = 0;
  ASSERT_EQ(0, client->AsynDownloadFile(&download, "http://h/f", "", "f", 0, 1));
  EXPECT_EQ(0, client->StopAllTransfers());
  qortest::TraceLines::Take();
  for (auto& worker : held.Take()) worker();
  EXPECT_FALSE(client->HasTransfer(upload));
  EXPECT_FALSE(client->HasTransfer(download));
  EXPECT_FALSE(AnyLineHas("onAsynUploadFile,ret="));
}

TEST_F(FileClientTest, CloseWaitsBoundedAndLateWorkersRunClean) {
  {
    // Nothing running: Close does not wait (the default bound is ten
    // minutes).
    auto client = TFILEClient::Create(nullptr);
    client->Close();
    EXPECT_EQ(nullptr, g_pTFILEClient.load());
  }
  TFILEClient::SetDrainPollsForTest(50);
  std::vector<std::function<void()>> late;
  {
    HeldStarts held;
    auto client = TFILEClient::Create(nullptr);
    const uint32_t id = QueueUpload(*client);
    client->Close();
    EXPECT_EQ(nullptr, g_pTFILEClient.load());
    EXPECT_FALSE(client->HasTransfer(id));
    late = held.Take();
  }
  // The client's owner is gone; the worker keeps it until it ends.
  qortest::TraceLines::Take();
  ASSERT_EQ(1u, late.size());
  std::thread([&] { late[0](); }).join();
  late.clear();
  EXPECT_TRUE(AnyLineHas("g_pTFILEClient is NULL"));
}

TEST_F(FileClientTest, ReceivedAnswersMapToResults) {
  struct Case {
    Script script;
    int timeout_sec;
    int expected;
  } cases[] = {
      {Script().Write("HTTP/1.1 200 OK\r\nContent-Length:2\r\n\r\n{}").Silent(), 20, 0},
      {Script().Write("HTTP/1.1 404 Not Found\r\nContent-Length:0\r\n\r\n").Silent(), 20, 404},
      {Script().Close(), 20, kFileErrClosed},
      {Script().Silent(), 1, kFileErrTimeout},
      {Script().Write("HTTP/1.1 200 OK\r\nContent-Length:2\r\n").Close(), 20, kFileErrReceive},
  };
  for (auto& c : cases) {
    ScriptedHttpPeer peer;
    peer.Push(c.script);
    Vrq_THttpClient http("127.0.0.1", peer.port(), false);
    ASSERT_TRUE(http.SynHttpSetup(AF_INET, SOCK_STREAM, IPPROTO_TCP, c.timeout_sec, -1, true));
    THttpResponse response;
    EXPECT_EQ(c.expected, TFILEClient::recvResponseData(&http, &response, 7));
    peer.ReleaseSilences();
  }
  EXPECT_EQ(-1, TFILEClient::recvResponseData(nullptr, nullptr, 7));
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST_F(FileClientTest, Socks5ByteForByte) {
  const std::string host = "files.example";
  const std::string connect = Bytes({5, 1, 0, 3, static_cast<int>(host.size())}) + host + Bytes({0x1f, 0x90});
  const std::string bound = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1f, 0x90});
  struct Case {
    const char* name;
    bool authenticate;
    Script script;
    int expected;
    std::string sent;
  } cases[] = {
      {"no authentication", false,
       Script().Read(3).Write(Bytes({5, 0})).Read(connect.size()).Write(bound).Silent(), 0,
       Bytes({5, 1, 0}) + connect},
      {"user and password", true,
       Script().Read(4).Write(Bytes({5, 2})).Read(6).Write(Bytes({1, 0})).Read(connect.size()).Write(bound).Silent(),
       0, Bytes({5, 2, 0, 2, 1, 2}) + "us" + Bytes({1}) + "p" + connect},
      {"method 00 skips the user step", true,
       Script().Read(4).Write(Bytes({5, 0})).Read(connect.size()).Write(bound).Silent(), 0,
       Bytes({5, 2, 0, 2}) + connect},
      {"no acceptable method", false, Script().Read(3).Write(Bytes({5, 0xff})).Silent(), kFileErrSocksMethod,
       Bytes({5, 1, 0})},
      {"user step asked without authentication", false, Script().Read(3).Write(Bytes({5, 2})).Silent(),
       kFileErrSocksMethod, Bytes({5, 1, 0})},
      {"user refused", true, Script().Read(4).Write(Bytes({5, 2})).Read(6).Write(Bytes({1, 1})).Silent(),
       kFileErrSocksAuth, Bytes({5, 2, 0, 2, 1, 2}) + "us" + Bytes({1}) + "p"},
      {"connect refused", false,
       Script().Read(3).Write(Bytes({5, 0})).Read(connect.size()).Write(Bytes({5, 5})).Silent(),
       kFileErrProxyRefused, Bytes({5, 1, 0}) + connect},
      {"closed after the greeting", false, Script().Read(3).Close(), kFileErrClosed, Bytes({5, 1, 0})},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpPeer proxy;
    proxy.Push(c.script);
    auto client = TFILEClient::Create(nullptr);
    TFILEClient::ProxySettings settings;
    settings.host = "127.0.0.1";
    settings.port = proxy.port();
    settings.authType = c.authenticate ? 2 : 0;
    settings.user = "us";
    settings.password = "p";
    client->SetProxyForTest(&settings);
    Vrq_THttpClient http("127.0.0.1", proxy.port(), false);
    ASSERT_TRUE(http.SynHttpSetup(AF_INET, SOCK_STREAM, IPPROTO_TCP, 5, -1, true));
    EXPECT_EQ(c.expected, client->connectSocks5(&http, host.c_str(), 8080));
    proxy.ReleaseSilences();
    ASSERT_TRUE(proxy.WaitDone(0, kWait));
    EXPECT_EQ(c.sent, proxy.Received(0));
  }
}

TEST_F(FileClientTest, ProxyTargetsOutOfRangeSendNothing) {
  auto client = TFILEClient::Create(nullptr);
  ScriptedHttpPeer proxy;
  proxy.Push(Script().Silent());
  TFILEClient::ProxySettings settings;
  settings.host = "127.0.0.1";
  settings.port = proxy.port();
  client->SetProxyForTest(&settings);
  const std::string long_host(256, 'h');
  struct Case {
    const char* host;
    int port;
  } cases[] = {{"h", 0}, {"h", 65536}, {"", 80}, {long_host.c_str(), 80}};
  for (const auto& c : cases) {
    Vrq_THttpClient http("127.0.0.1", proxy.port(), false);
    ASSERT_TRUE(http.SynHttpSetup(AF_INET, SOCK_STREAM, IPPROTO_TCP, 5, -1, true));
    EXPECT_EQ(kFileErrArgument, client->connectSocks5(&http, c.host, c.port)) << c.port;
  }
  EXPECT_EQ(kFileErrArgument, client->connectSocks5(nullptr, "h", 80));
  proxy.ReleaseSilences();
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(proxy.WaitDone(i, kWait));
    EXPECT_EQ("", proxy.Received(i));
  }
}

TEST_F(FileClientTest, HttpConnectTunnels) {
  struct Case {
    bool authenticate;
    std::string reply;
    int expected;
  } cases[] = {
      {false, "http/1.1 200 Connection established\r\n\r\n", 0},
      {true, "HTTP/1.0 200 OK\r\nProxy-agent: test\r\n\r\n", 0},
      {true, "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", kFileErrProxyRefused},
  };
  for (auto& c : cases) {
    ScriptedHttpPeer proxy;
    proxy.Push(Script().ReadUntil("\r\n\r\n").Write(c.reply).Silent());
    auto client = TFILEClient::Create(nullptr);
    TFILEClient::ProxySettings settings;
    settings.host = "127.0.0.1";
    settings.port = proxy.port();
    settings.proxyType = 1;
    settings.authType = c.authenticate ? 2 : 0;
    settings.user = "dTpw";  // Base64 of "u:p", as the service core stores it
    client->SetProxyForTest(&settings);
    Vrq_THttpClient http("127.0.0.1", proxy.port(), false);
    ASSERT_TRUE(http.SynHttpSetup(AF_INET, SOCK_STREAM, IPPROTO_TCP, 5, -1, true));
    qortest::TraceLines::Take();
    EXPECT_EQ(c.expected, client->connectSocks5(&http, "h", 80));
    EXPECT_FALSE(AnyLineHas("dTpw"));
    proxy.ReleaseSilences();
    ASSERT_TRUE(proxy.WaitDone(0, kWait));
    EXPECT_EQ(std::string("CONNECT h:80 HTTP/1.0\r\nProxy-Connection: Keep-Alive\r\n") +
                  (c.authenticate ? "Proxy-Authorization: Basic dTpw\r\n" : "") + "\r\n",
              proxy.Received(0));
  }
}

// A port on 127.0.0.1 that was free a moment ago.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool WaitListening(int port) {
  const auto until = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < until) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (up) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

THttpRequest Get(const char* path) {
  THttpRequest request;
  request.SetMethod(THttpRequest::kGet);
  request.SetUrl(path);
  return request;
}

TEST_F(FileClientTest, RealProxiesCarryTheRequest) {
  if (access("/usr/bin/microsocks", X_OK) != 0 || access("/usr/bin/tinyproxy", X_OK) != 0) {
    GTEST_SKIP() << "microsocks or tinyproxy missing (scripts/install-deps.sh installs them)";
  }
  qortest::TempDir dir;
  const int socks_port = FreePort();
  qortest::Subprocess socks("/usr/bin/microsocks",
                            {"-i", "127.0.0.1", "-p", std::to_string(socks_port), "-u", "us", "-P", "pw"}, {});
  const int http_port = FreePort();
  qortest::WriteFile(dir / "tinyproxy.conf", "Port " + std::to_string(http_port) +
                                                 "\nListen 127.0.0.1\nTimeout 60\nMaxClients 10\n"
                                                 "Allow 127.0.0.1\nBasicAuth u p\nLogLevel Critical\n");
  qortest::Subprocess web("/usr/bin/tinyproxy", {"-d", "-c", dir / "tinyproxy.conf"}, {});
  ASSERT_TRUE(WaitListening(socks_port));
  ASSERT_TRUE(WaitListening(http_port));

  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length:4\r\nConnection:close\r\n\r\npong";
  TFILEClient::ProxySettings through_socks{"127.0.0.1", socks_port, 2, "us", "pw", 0};
  TFILEClient::ProxySettings through_http{"127.0.0.1", http_port, 2, "dTpw", "", 1};
  for (const auto* settings : {&through_socks, &through_http}) {
    ScriptedHttpPeer server;
    server.Push(Script().ReadRequest().Write(answer).Close());
    auto client = TFILEClient::Create(nullptr);
    client->SetProxyForTest(settings);
    THttpResponse response;
    ASSERT_EQ(0, client->RestExchange("127.0.0.1", server.port(), false, Get("/ping"), &response)) << settings->port;
    EXPECT_EQ(200, response.GetStatusCode());
    EXPECT_STREQ("pong", response.GetContentData());
    ASSERT_TRUE(server.WaitDone(0, kWait));
    EXPECT_EQ(0u, server.Received(0).rfind("GET /ping HTTP/1.1\r\n", 0));
  }

  // TLS behind the tunnel is checked against the server's own name.
  qortest::TestCa ca(dir.path());
  ASSERT_TRUE(ca.ok());
  SetHttpClientCaFile(ca.caFile().c_str());
  for (const char* san : {"IP:127.0.0.1", "DNS:elsewhere.example"}) {
    ScriptedHttpPeer::Tls tls;
    ASSERT_TRUE(ca.Issue(std::string("tunnel-") + (san[0] == 'I' ? "ip" : "dns"), san, &tls.cert, &tls.key));
    ScriptedHttpPeer server(tls);
    server.Push(Script().ReadRequest().Write(answer).Close());
    auto client = TFILEClient::Create(nullptr);
    client->SetProxyForTest(&through_socks);
    THttpResponse response;
    const int ret = client->RestExchange("127.0.0.1", server.port(), true, Get("/secure"), &response);
    if (san[0] == 'I') {
      EXPECT_EQ(0, ret);
      EXPECT_STREQ("pong", response.GetContentData());
    } else {
      EXPECT_EQ(kFileErrConnect, ret);
    }
  }
  SetHttpClientCaFile(nullptr);
}

TEST_F(FileClientTest, AnswerMembersIgnoreCaseAndReadNumbers) {
  cJSON* root = cJSON_Parse("{\"StatusCode\":\"000123\",\"num\":500,\"neg\":\"-7\",\"obj\":{},\"t\":\"x\"}");
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(123, AnswerMemberNumber(root, "statusCode"));
  EXPECT_EQ(500, AnswerMemberNumber(root, "NUM"));
  EXPECT_EQ(-7, AnswerMemberNumber(root, "neg"));
  EXPECT_EQ(0, AnswerMemberNumber(root, "obj"));
  EXPECT_EQ(42, AnswerMemberNumber(root, "absent", 42));
  EXPECT_EQ("500", AnswerMemberText(root, "num"));
  EXPECT_EQ("x", AnswerMemberText(root, "T"));
  EXPECT_EQ("", AnswerMemberText(root, "absent"));
  cJSON_Delete(root);

  // A result or an offset that does not fit is refused, never read as 0.
  struct Row {
    const char* json;
    int status;
    bool offset_fits;
    uint64_t offset;
  } rows[] = {
      {R"({"statusCode":4294967296,"offset":-5})", kFileErrJson, false, 0},
      {R"({"statusCode":"4294967296","offset":"-5"})", kFileErrJson, false, 0},
      {R"({"statusCode":1e30,"offset":1e30})", kFileErrJson, false, 0},
      {R"({"statusCode":"99999999999999999999","offset":"99999999999999999999"})", kFileErrJson, false, 0},
      {R"({"statusCode":-1,"offset":0})", -1, true, 0},
      {R"({"statusCode":2147483647,"offset":"18446744073709551615"})", 2147483647, false, 0},
      {R"({"statusCode":"-2147483648","offset":"9223372036854775807"})", -2147483647 - 1, true,
       9223372036854775807u},
      {R"({"statusCode":"000000","offset":"5000"})", 0, true, 5000},
      {R"({"other":1})", 0, true, 42},
      // No number at all is no result either.
      {R"({"statusCode":"abc","offset":"abc"})", kFileErrJson, false, 0},
      {R"({"statusCode":"fail","offset":"fail"})", kFileErrJson, false, 0},
      {R"({"statusCode":"","offset":""})", kFileErrJson, false, 0},
      {R"({"statusCode":"0x1F","offset":"0x1F"})", kFileErrJson, false, 0},
      {R"({"statusCode":"12abc","offset":"12abc"})", kFileErrJson, false, 0},
      {R"({"statusCode":"-","offset":"+"})", kFileErrJson, false, 0},
      {R"({"statusCode":null,"offset":null})", kFileErrJson, false, 0},
      {R"({"statusCode":true,"offset":true})", kFileErrJson, false, 0},
      {R"({"statusCode":false,"offset":false})", kFileErrJson, false, 0},
      {R"({"statusCode":0.5,"offset":0.5})", kFileErrJson, false, 0},
      {R"({"statusCode":-0.5,"offset":0.9})", kFileErrJson, false, 0},
      {R"({"statusCode":{},"offset":{}})", kFileErrJson, false, 0},
      {R"({"statusCode":[],"offset":[]})", kFileErrJson, false, 0},
      // Integers however they are written.
      {R"({"statusCode":" 7 ","offset":"+5"})", 7, true, 5},
      {R"({"statusCode":"-0","offset":5.0})", 0, true, 5},
      {R"({"statusCode":1e3,"offset":"\t12\n"})", 1000, true, 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    cJSON* answer = cJSON_Parse(row.json);
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(row.status, AnswerStatusCode(answer));
    uint64_t offset = 0;
    EXPECT_EQ(row.offset_fits, AnswerMemberOffset(answer, "offset", &offset, 42));
    if (row.offset_fits) {
      EXPECT_EQ(row.offset, offset);
    }
    cJSON_Delete(answer);
  }
}

}  // namespace
}  // namespace vantor
