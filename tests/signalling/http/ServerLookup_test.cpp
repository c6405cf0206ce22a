// The access-system lookup of the login, the older company lookup and their
// body cipher, against the cloud platform test server.
#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <thread>
#include <regex>
#include <set>

#include "../CategoryLines.h"
#include "DripPeer.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "base/MsgLite.pb.h"
#include "cloud_fixture.h"
#include "http/HttpClient.h"
#include "login/UserAuth.pb.h"
#include "login/UserAuthResp.pb.h"
#include "QorClient/QorClient.h"

namespace cloudtest {
namespace {

// An access server that drips its answer (one that would take minutes at
// this pace) one byte per second of the clock it drives.
class DripAccessServer : public qortest::DripPeer {
 public:
  DripAccessServer()
      : DripPeer(Take::kRequestHead, "",
                 "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n" +
                     std::string(400, ' ')) {}
  bool WaitDone() { return DripPeer::WaitDone(kWait); }
};

using qortest::CloudAnswer;
using qortest::CloudRequest;

const char* const kAppServer = "/Lumaroom/AppKey/app-9/AccessSystem/AppServer";
const char* const kOldLookup = "/2016-08-15/Corp/company/GetServerBalance";

std::string AccessJson(int port, const char* status = "\"000000\"") {
  return std::string("{\"statusCode\":") + status + ",\"data\":{\"userId\":\"4242\",\"connectors\":[{\"addr\":\"127.0.0.1:" +
         std::to_string(port) + "\"}]}}";
}

bool HasConnector(const vantor::ServiceCore& core, int port) {
  for (const auto& record : core.ProxyAddrListSnapshot()) {
    if (record.type == vantor::kServerConnector && record.port == port) return true;
  }
  return false;
}

class ServerLookupTest : public CloudCoreTest {
 protected:
  int Lookup(const char* user = "alice", const char* real_name = "Alice", bool encrypt = false) {
    return core_->fileClient()->synGetServerBalance("127.0.0.1", cloud_.port(), "app-9", "tok-1", 77, user, real_name,
                                                    2, encrypt);
  }
};

TEST_F(ServerLookupTest, LoginFindsItsConnectorThroughTheAccessSystemOverTls) {
  qorpeer::SignalServer signal;
  ASSERT_TRUE(signal.Start());
  auth::UserAuthRespInner ok;
  ok.set_authstate(0);
  qorpeer::AnswerRule rule;
  rule.payload = vantor::proto::EncodeDelimited(ok);
  signal.SetRule(20, rule);
  qortest::CloudServer access(TlsOptions("access"));
  access.AddSecret("app-9", "tok-1");
  access.SetConnectors({"127.0.0.1:" + std::to_string(signal.port())});
  vantor::SetHttpClientCaFile(Ca().caFile().c_str());
  core_->parlix_core_set_accessServer("127.0.0.1", access.port(), 1);
  vantor::g_bConnected = true;
  uint32_t serial = 0;
  ASSERT_EQ(0, core_->parlix_set_reg_info(&serial, 77, "alice", "Alice", "tok-1", "app-9", 2, "imei-1", 5, 0, 1, "",
                                          "", "", "", "", "", 0));
  const auto requests = access.Requests();
  ASSERT_EQ(1u, requests.size());
  const CloudRequest& r = requests[0];
  EXPECT_EQ("POST", r.method);
  EXPECT_TRUE(std::regex_match(r.target, std::regex("/Lumaroom/AppKey/app-9/AccessSystem/AppServer\\?sig=[0-9A-F]{32}")))
      << r.target;
  EXPECT_TRUE(r.signed_ok);
  EXPECT_EQ("vantor v1.0.0.0", r.Header("wob-version"));
  EXPECT_EQ("application/json;charset=UTF-8", r.Header("Content-Type"));
  EXPECT_EQ("127.0.0.1:" + std::to_string(access.port()), r.Header("Host"));
  EXPECT_FALSE(r.Has("wob-random"));
  EXPECT_EQ(
      "{\"ssoId\": 77, \"userName\":\"alice\",\"ctls\":0,\"ftls\":0,\"ltls\":0, \"device\": 2, \"realName\" : \"Alice\"}",
      r.body);
  // The service core connects to the connector of the answer.
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& m : signal.Received()) {
      if (m.prototype() == 20) return true;
    }
    return false;
  }));
  for (const auto& m : signal.Received()) {
    if (m.prototype() != 20) continue;
    auth::UserAuthInner body;
    ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(m.protodata(), &body));
    EXPECT_EQ("alice", body.username());
  }
  vantor::g_bConnected = false;
  signal.Stop();
}

TEST_F(ServerLookupTest, AnAccessServerThatDripsItsAnswerEndsTheSignInAtTheTimeOut) {
  DripAccessServer drip;
  ASSERT_NE(0, drip.port());
  constexpr int kTimeOutSec = 3;
  struct Restore {
    ~Restore() {
      vantor::Vrq_THttpClient::SetClockForTest(nullptr);
      vantor::Vrq_THttpClient::SetSocketCreatedHookForTest(nullptr);
      vantor::TFILEClient::SetDefaultTimeOutForTest(0);
    }
  } restore;
  vantor::TFILEClient::SetDefaultTimeOutForTest(kTimeOutSec);
  vantor::Vrq_THttpClient::SetSocketCreatedHookForTest([&drip](int fd) { drip.SetClientSocket(fd); });
  vantor::Vrq_THttpClient::SetClockForTest([&drip] { return drip.Now(); });
  core_->parlix_core_set_accessServer("127.0.0.1", drip.port(), 0);
  uint32_t serial = 0;
  const int ret = core_->parlix_set_reg_info(&serial, 77, "alice", "Alice", "tok-1", "app-9", 2, "imei-1", 5, 0, 1, "",
                                             "", "", "", "", "", 0);
  const uint64_t gave_up = drip.Seen();
  vantor::Vrq_THttpClient::SetClockForTest(nullptr);
  EXPECT_EQ(vantor::kFileErrTimeout, ret);
  ASSERT_TRUE(drip.WaitDone());
  // On the injected clock: not before the time-out, and within one second
  // after it, though every second brought a byte.
  EXPECT_GE(gave_up, DripAccessServer::kStartMs + kTimeOutSec * 1000);
  EXPECT_LE(gave_up, DripAccessServer::kStartMs + (kTimeOutSec + 1) * 1000);
}

TEST_F(ServerLookupTest, AnswersOfTheAccessSystem) {
  struct Case {
    const char* name;
    CloudAnswer answer;
    int expected;
    bool handed_on;
  } cases[] = {
      {"success", CloudAnswer::Json(AccessJson(4001)), 0, true},
      {"refused", CloudAnswer::Json(AccessJson(4002, "\"112233\"")), 112233, false},
      {"no statusCode", CloudAnswer::Json(R"({"data":{"userId":"5","connectors":[{"addr":"127.0.0.1:4003"}]}})"), 0,
       true},
      {"not JSON", CloudAnswer::Json("<html>"), vantor::kFileErrJson, false},
      {"no body", CloudAnswer::Json(""), vantor::kFileErrNoBody, false},
      {"status 503", CloudAnswer::Json(AccessJson(4006), 503), vantor::kFileErrStatus, false},
  };
  int port = 4001;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    core_->ProxyAddrListClear();
    cloud_.Script(kAppServer, c.answer);
    EXPECT_EQ(c.expected, Lookup());
    EXPECT_EQ(c.handed_on, HasConnector(*core_, port++));
  }
  // An encrypted answer is read after decryption; a bad key index is
  // refused. Every step goes to the "Login" logger too.
  CloudAnswer encrypted = CloudAnswer::Json(AccessJson(4100));
  encrypted.encrypt_key = 4;
  cloud_.Script(kAppServer, encrypted);
  core_->ProxyAddrListClear();
  {
    qortest::CategoryLines login("Login");
    EXPECT_EQ(0, Lookup());
    EXPECT_TRUE(HasConnector(*core_, 4100));
    EXPECT_TRUE(login.Has("request=POST /Lumaroom/AppKey/app-9/AccessSystem/AppServer?sig="));
    EXPECT_TRUE(login.Has("wob-random=4,ContentData()="));
    EXPECT_TRUE(login.Has("ret=0,ContentData()=" + AccessJson(4100)));
  }
  CloudAnswer bad_index = CloudAnswer::Json(AccessJson(4101));
  bad_index.wob_random = "10";
  cloud_.Script(kAppServer, bad_index);
  {
    qortest::CategoryLines login("Login");
    EXPECT_EQ(vantor::kFileErrKey, Lookup());
    EXPECT_TRUE(login.Has("keyindex=10"));
  }
  // An index beyond 32 bits is no key 0, though the body is key 0's.
  CloudAnswer wide_index = CloudAnswer::Json(AccessJson(4102));
  wide_index.encrypt_key = 0;
  wide_index.wob_random = "4294967296";
  cloud_.Script(kAppServer, wide_index);
  {
    qortest::CategoryLines login("Login");
    EXPECT_EQ(vantor::kFileErrKey, Lookup());
    EXPECT_TRUE(login.Has("keyindex=4294967296"));
    EXPECT_FALSE(HasConnector(*core_, 4102));
  }
  // Nothing is asked for without a user.
  const size_t before = cloud_.Requests().size();
  EXPECT_EQ(vantor::kFileErrArgument, Lookup(""));
  EXPECT_EQ(before, cloud_.Requests().size());
  // A silent access system ends the lookup after the client's time-out.
  vantor::TFILEClient::SetDefaultTimeOutForTest(1);
  cloud_.Script(kAppServer, CloudAnswer::Of(CloudAnswer::Kind::kSilent));
  EXPECT_EQ(vantor::kFileErrTimeout, Lookup());
}

TEST_F(ServerLookupTest, BodiesCarryTheirTextsAsJson) {
  cloud_.SetConnectors({"127.0.0.1:4500"});
  const std::string name = "Al \"the\" \\ Bo";
  EXPECT_EQ(0, Lookup("alice", name.c_str()));
  cJSON* root = cJSON_Parse(cloud_.Requests().back().body.c_str());
  ASSERT_NE(nullptr, root);
  EXPECT_STREQ(name.c_str(), cJSON_GetObjectItem(root, "realName")->valuestring);
  EXPECT_EQ(nullptr, cJSON_GetObjectItem(root, "srcExtIp"));
  cJSON_Delete(root);
  core_->parlix_core_setSrcExtIp("203.0.113.200");
  EXPECT_EQ(0, Lookup());
  EXPECT_EQ(
      "{\"ssoId\": 77, \"userName\":\"alice\",\"ctls\":0,\"ftls\":0,\"ltls\":0, \"device\": 2, \"realName\" : "
      "\"Alice\",\"srcExtIp\":\"203.0.113.200\"}",
      cloud_.Requests().back().body);
  // The request log shows neither the signature nor the authorisation.
  const std::string sig = cloud_.Requests().back().query.at("sig");
  const std::string authorization = cloud_.Requests().back().Header("Authorization");
  for (const auto& line : qortest::TraceLines::Take()) {
    EXPECT_EQ(std::string::npos, line.find(sig)) << line;
    EXPECT_EQ(std::string::npos, line.find(authorization)) << line;
  }
}

TEST_F(ServerLookupTest, EncryptedBodiesUseKeysOneToNine) {
  cloud_.SetConnectors({"127.0.0.1:4200"});
  cloud_.SetAnswer(kOldLookup, CloudAnswer::Json(AccessJson(4201)));
  // The key draw reseeds from the clock's seconds: a clock that moves on
  // each look lets a fast machine see more than one key.
  auto seconds = std::make_shared<std::atomic<int64_t>>(1700000000);
  core_->setClockForTest([seconds] { return seconds->fetch_add(1); });
  std::set<std::string> indexes;
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(0, Lookup("alice", "Alice", true));
    uint32_t id = 0;
    ASSERT_EQ(0, core_->fileClient()->AsynGetServerBalance(&id, "127.0.0.1", cloud_.port(), "company", "company-key",
                                                           "app-9", "alice", true));
    ASSERT_TRUE(cloud_.WaitForRequests(static_cast<size_t>(2 * i + 2), kWait));
  }
  ASSERT_TRUE(WaitFor([&] { return core_->fileClient()->MediaThreadInfoMapSize() == 0; }));
  for (const auto& r : cloud_.Requests()) {
    const std::string random = r.Header("wob-random");
    EXPECT_TRUE(random.size() == 1 && random[0] >= '1' && random[0] <= '9') << random;
    EXPECT_TRUE(r.decrypted);
    EXPECT_TRUE(r.signed_ok);
    cJSON* plain = cJSON_Parse(r.plain.c_str());
    EXPECT_NE(nullptr, plain);
    cJSON_Delete(plain);
    indexes.insert(random);
  }
  EXPECT_GT(indexes.size(), 1u);
  // Without usable keys the body goes plain.
  vantor::TFILEClient::SetServerBalanceKeys(std::vector<std::string>(10, ""));
  qortest::TraceLines::Take();
  EXPECT_EQ(0, Lookup("alice", "Alice", true));
  EXPECT_FALSE(cloud_.Requests().back().Has("wob-random"));
  EXPECT_EQ('{', cloud_.Requests().back().body[0]);
  EXPECT_TRUE(AnyLineHas("parlix_core_encrypt_base64 err, not Encrypt."));
}

TEST_F(ServerLookupTest, OlderLookupMarksItsPendingFieldAndHandsTheAnswerOn) {
  setPrivateCloud("company", "company-key");
  CloudAnswer slow = CloudAnswer::Json(AccessJson(4300));
  slow.delay = 300ms;
  cloud_.Script(kOldLookup, slow);
  qortest::TraceLines::Take();
  ASSERT_EQ(0, core_->parlix_core_refresh_server_json("app-9", "alice"));
  const uint32_t pending = core_->serverJsonPending();
  EXPECT_NE(0u, pending);
  // A second refresh while one runs starts nothing.
  EXPECT_EQ(0, core_->parlix_core_refresh_server_json("app-9", "alice"));
  ASSERT_TRUE(WaitFor([&] { return core_->serverJsonPending() == 0; }));
  ASSERT_EQ(1u, cloud_.RequestsTo(kOldLookup).size());
  const CloudRequest r = cloud_.RequestsTo(kOldLookup)[0];
  EXPECT_TRUE(r.signed_ok);
  EXPECT_TRUE(std::regex_match(
      r.target, std::regex("http://127\\.0\\.0\\.1:[0-9]+/2016-08-15/Corp/company/GetServerBalance\\?sig=[0-9A-F]{32}")));
  EXPECT_EQ("{ \"appId\":\"app-9\",\"userName\":\"alice\",\"ctls\":0,\"ftls\":0,\"ltls\":0}", r.plain);
  EXPECT_TRUE(HasConnector(*core_, 4300));
  EXPECT_TRUE(AnyLineHas("parlix_core_process_ondownload_serverJson,type=1"));
  // No report of any kind.
  std::lock_guard<std::mutex> guard(Captured::Get().lock);
  EXPECT_TRUE(Captured::Get().rest.empty());
  EXPECT_TRUE(Captured::Get().describe.empty());
}

}  // namespace
}  // namespace cloudtest
