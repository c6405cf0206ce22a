// The device report, error descriptions and the generic signed REST call,
// against the cloud platform test server.
#include <cjson/cJSON.h>

#include <regex>

#include "QorClient/QorClient.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "cloud_fixture.h"

namespace cloudtest {
namespace {

using qortest::CloudAnswer;
using qortest::CloudRequest;

const char* const kDevice = "/Stat/UserDeviceDetail";
const char* const kDescribe = "/2015-03-26/Corp/company/IM/GetErrorDescribe";

// Lists the members in the order they were sent, which a map would lose. Text that does not parse
// gives an empty list, since cJSON's loop and delete accept null, and a member that is no string
// gets a marker that no expected value equals.
std::vector<std::pair<std::string, std::string>> Members(const std::string& json) {
  std::vector<std::pair<std::string, std::string>> out;
  cJSON* root = cJSON_Parse(json.c_str());
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, root) {
    out.emplace_back(item->string, cJSON_IsString(item) ? item->valuestring : "<not a string>");
  }
  cJSON_Delete(root);
  return out;
}

// Starts calls on the file client and hands back what was reported for them. Each helper waits for
// the report with its own id, so reports of other calls in the same list do not disturb it.
class RestCallsTest : public CloudCoreTest {
 protected:
  // The login identity the device report names.
  void Identify() {
    // The device report turns this number into its softVersion: 5002002 is sent as 5.2.2r.
    core_->serviceManager()->setSdkVersion(5002002);
    // Supplies the login data from a fixed string, with the same user id 7 that is registered
    // below.
    core_->setBalanceFetcher([](const std::string&, uint64_t, const std::string&, std::string* out) {
      *out = R"({"statusCode":"0","data":{"userId":"7","connectors":[{"addr":"127.0.0.1:1"}]}})";
      return 0;
    });
    uint32_t serial = 0;
    // These values come back in the device report: imei-1 as deviceNo, 2 as deviceType, and app-9
    // with alice joined to app-9#alice.
    core_->parlix_set_reg_info(&serial, 7, "alice", "Alice", "tok-1", "app-9", 2, "imei-1", 5, 0, 1, "", "", "", "",
                               "", "", 0);
    // The access answer named no file server.
    core_->fileClient()->SetFileServerAddress("127.0.0.1", cloud_.port());
  }
  // The pointer to member picks the list to search, so one helper serves each kind of report that
  // has an id.
  template <typename T>
  T WaitOne(std::vector<T> Captured::*list, uint32_t id) {
    T found{};
    EXPECT_TRUE(WaitFor([&] {
      // The lock is taken anew for each try, which lets the reporting thread add its entry in
      // between.
      std::lock_guard<std::mutex> guard(Captured::Get().lock);
      for (const auto& entry : Captured::Get().*list) {
        if (entry.id == id) {
          found = entry;
          return true;
        }
      }
      return false;
    })) << "no report for " << id;
    return found;
  }
  int Report(const char* token = "dev-TOKEN-77", const char* agent = nullptr) {
    uint32_t id = 0;
    const int queued = core_->fileClient()->AsynUploadUserDeviceDetail(&id, "company", "company-key", agent, nullptr,
                                                                      nullptr, nullptr, token, 12, -34);
    // A call that was refused at the start produces no report, so waiting for one would just run
    // out.
    if (queued != 0) return queued;
    return WaitOne(&Captured::device, id).reason;
  }
  // Port 0 stands for the plain test server's port; the TLS and the refused-connection tests pass
  // their own.
  Answer Rest(int method, const char* path, const char* body, bool tls = false, int port = 0) {
    uint32_t id = 0;
    const int queued = core_->fileClient()->AsynRestCommonFunction(&id, method, tls, "127.0.0.1",
                                                                   port != 0 ? port : cloud_.port(), "rid", "rtok",
                                                                   path, body);
    // Puts an immediate refusal into the form of a report, so callers read the reason in the same
    // place either way.
    if (queued != 0) return {0, queued, ""};
    return WaitOne(&Captured::rest, id);
  }
};

TEST_F(RestCallsTest, DeviceReport) {
  Identify();
  // Success of a device report is 200, not 0. With a null token and no other optional text, the
  // body must hold just the six members below.
  EXPECT_EQ(200, Report(nullptr));
  const auto required = cloud_.RequestsTo(kDevice).back();
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ((Pairs{{"deviceNo", "imei-1"},
                   {"deviceType", "2"},
                   {"userAcc", "app-9#alice"},
                   {"softVersion", "5.2.2r"},
                   {"latitude", "12"},
                   {"longitude", "-34"}}),
            Members(required.body));
  // The body is sent in cJSON's formatted layout, with line breaks and tabs.
  EXPECT_NE(std::string::npos, required.body.find("\n\t\"deviceNo\":\t\"imei-1\""));
  EXPECT_EQ("POST", required.method);

  uint32_t id = 0;
  ASSERT_EQ(0, core_->fileClient()->AsynUploadUserDeviceDetail(&id, "company", "company-key", "agent", "mac", "imsi",
                                                              "phone", "dev-TOKEN-77", 1, 2));
  WaitOne(&Captured::device, id);
  const auto all = Members(cloud_.RequestsTo(kDevice).back().body);
  std::vector<std::string> names;
  for (const auto& member : all) names.push_back(member.first);
  // The optional members go between softVersion and latitude, so the coordinates stay last.
  EXPECT_EQ((std::vector<std::string>{"deviceNo", "deviceType", "userAcc", "softVersion", "deviceAgent", "macAddr",
                                      "imsi", "phoneNum", "deviceToken", "latitude", "longitude"}),
            names);

  // A statusCode in the answer becomes the reason. One of 2^32 does not fit 32 bits and counts as
  // unreadable JSON, and an HTTP status of 500 wins over the 0 in its body.
  struct Case {
    CloudAnswer answer;
    int expected;
  } cases[] = {{CloudAnswer::Json(R"({"statusCode":"112233"})"), 112233},
               {CloudAnswer::Json(R"({"statusCode":"4294967296"})"), vantor::kFileErrJson},
               {CloudAnswer::Json("no json"), vantor::kFileErrJson},
               {CloudAnswer::Json(R"({"statusCode":"0"})", 500), vantor::kFileErrStatus}};
  for (auto& c : cases) {
    cloud_.Script(kDevice, c.answer);
    EXPECT_EQ(c.expected, Report());
  }
  // Refused at once, with nothing started and nothing logged.
  qortest::TraceLines::Take();
  // The empty key is the one missing argument here; the other texts are filled.
  EXPECT_EQ(vantor::kFileErrArgument,
            core_->fileClient()->AsynUploadUserDeviceDetail(&id, "company", "", "a", "m", "i", "p", "t", 0, 0));
  // No entry was left behind for the refused call, so no work is pending under its id.
  EXPECT_EQ(0u, core_->fileClient()->MediaThreadInfoMapSize());
  EXPECT_FALSE(AnyLineHas("AsynUploadUserDeviceDetail"));
  for (const auto& line : qortest::TraceLines::Take()) EXPECT_EQ(std::string::npos, line.find("dev-TOKEN-77"));
}

TEST_F(RestCallsTest, DeviceTokenNeverReachesATraceLine) {
  Identify();
  qortest::TraceLines::Take();
  EXPECT_EQ(200, Report("dev-TOKEN-77", "agent"));
  bool logged = false;
  for (const auto& line : qortest::TraceLines::Take()) {
    EXPECT_EQ(std::string::npos, line.find("dev-TOKEN-77")) << line;
    // Notes whether the report logged anything at all. Without this, a run with an empty trace
    // would pass the token check for the wrong reason.
    logged = logged || line.find("onAsynUploadUserDeviceDetail") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST_F(RestCallsTest, ErrorDescriptions) {
  // Each matching entry gives one report, and entries for other codes are passed over. A describe
  // text of 560117 is taken as the reason and leaves the text empty. An answer without a result
  // still reports once, while a bad status or text that is no JSON reports nothing. The first
  // number of an expected entry is a filler, as the id is compared separately.
  struct Case {
    const char* name;
    CloudAnswer answer;
    std::vector<Describe> expected;
  } cases[] = {
      {"one entry", CloudAnswer::Json(R"({"statusCode":"000000","result":[{"code":"171250","describe":"abc"}]})"),
       {{0, 0, 171250, "abc"}}},
      {"560117", CloudAnswer::Json(R"({"statusCode":"000000","result":[{"code":"171250","describe":"560117"}]})"),
       {{0, 560117, 171250, ""}}},
      {"two matching, one other",
       CloudAnswer::Json(R"({"statusCode":"0","result":[{"code":"171250","describe":"a"},)"
                         R"({"code":"1","describe":"x"},{"code":"171250","describe":"b"}]})"),
       {{0, 0, 171250, "a"}, {0, 0, 171250, "b"}}},
      {"no result", CloudAnswer::Json(R"({"statusCode":"000000"})"), {{0, 0, 171250, ""}}},
      {"status 404", CloudAnswer::Json("{}", 404), {}},
      {"not JSON", CloudAnswer::Json("<x>"), {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports of the row before must go, since the count below has to be that of this row alone.
    Captured::Get().Clear();
    cloud_.Script(kDescribe, c.answer);
    uint32_t id = 0;
    ASSERT_EQ(0, core_->fileClient()->AsynGetErrorDescribe(&id, 171250, "company", nullptr));
    // Waits for the end of the work and not for a report, because two of the rows produce none.
    // Once the map is empty, the number of reports is final.
    ASSERT_TRUE(WaitFor([&] { return core_->fileClient()->MediaThreadInfoMapSize() == 0; }));
    EXPECT_EQ("{ \"errorCode\":[171250]}", cloud_.RequestsTo(kDescribe).back().body);
    std::lock_guard<std::mutex> guard(Captured::Get().lock);
    const auto& got = Captured::Get().describe;
    // Stops here on a different count, before the loop indexes the expected list by the reported
    // one.
    ASSERT_EQ(c.expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(id, got[i].id);
      EXPECT_EQ(c.expected[i].reason, got[i].reason);
      EXPECT_EQ(c.expected[i].code, got[i].code);
      EXPECT_EQ(c.expected[i].text, got[i].text);
    }
  }
  // A refused connection reports nothing.
  Captured::Get().Clear();
  // Nothing is expected to listen on port 1, so the connection is refused.
  core_->fileClient()->SetFileServerAddress("127.0.0.1", 1);
  uint32_t id = 0;
  ASSERT_EQ(0, core_->fileClient()->AsynGetErrorDescribe(&id, 171250, "company", nullptr));
  ASSERT_TRUE(WaitFor([&] { return core_->fileClient()->MediaThreadInfoMapSize() == 0; }));
  std::lock_guard<std::mutex> guard(Captured::Get().lock);
  EXPECT_TRUE(Captured::Get().describe.empty());
}

TEST_F(RestCallsTest, GenericCall) {
  // The server needs the id and its token to verify the signature of the calls below.
  cloud_.AddSecret("rid", "rtok");
  Answer echo = Rest(0, "/api/items", "{\"k\":1}");
  EXPECT_EQ(0, echo.reason);
  CloudRequest r = cloud_.RequestsTo("/api/items").back();
  EXPECT_EQ("GET", r.method);
  // The request line carries the full URL, and the signature is 32 upper-case hex digits in the
  // query.
  EXPECT_TRUE(std::regex_match(r.target, std::regex("http://127\\.0\\.0\\.1:[0-9]+/api/items\\?sig=[0-9A-F]{32}")))
      << r.target;
  EXPECT_TRUE(r.signed_ok);
  // A GET carries its body as well.
  EXPECT_EQ("{\"k\":1}", r.body);
  EXPECT_EQ("127.0.0.1:" + std::to_string(cloud_.port()), r.Header("Host"));
  // The echo's body comes back as it is.
  EXPECT_NE(std::string::npos, echo.body.find("\"method\":\"GET\""));
  // The method numbers are positions in this list: 1 is PUT, 2 is DELETE and 3 is POST. Number 0,
  // GET, was tried above.
  const char* methods[] = {"GET", "PUT", "DELETE", "POST"};
  for (int m = 1; m <= 3; ++m) {
    Rest(m, "/api/m", "{}");
    EXPECT_EQ(methods[m], cloud_.RequestsTo("/api/m").back().method);
  }
  // The reason comes from statusCode, and the body is handed over unchanged even when that code is
  // a refusal. If 2^32 were cut to 32 bits it would become 0 and look like success, so it is
  // expected as kFileErrJson. Without a complete answer of good status, the body stays empty.
  struct Case {
    const char* name;
    CloudAnswer answer;
    int reason;
    bool body_back;
  } cases[] = {
      {"statusCode 7", CloudAnswer::Json(R"({"statusCode":"7","x":[1]})"), 7, true},
      {"statusCode 0", CloudAnswer::Json(R"({"statusCode":0})"), 0, true},
      // A refusal beyond 32 bits is still one.
      {"statusCode 2^32", CloudAnswer::Json(R"({"statusCode":4294967296})"), vantor::kFileErrJson, true},
      {"statusCode text 2^32", CloudAnswer::Json(R"({"statusCode":"4294967296"})"), vantor::kFileErrJson, true},
      {"statusCode 1e30", CloudAnswer::Json(R"({"statusCode":1e30})"), vantor::kFileErrJson, true},
      {"statusCode -1", CloudAnswer::Json(R"({"statusCode":-1})"), -1, true},
      {"no body", CloudAnswer::Json(""), vantor::kFileErrNoBody, false},
      {"over 10240 bytes", CloudAnswer::Json(std::string(11000, ' ') + "{}"), vantor::kFileErrReceive, false},
      {"status 500", CloudAnswer::Json("{}", 500), vantor::kFileErrStatus, false},
      {"closed", CloudAnswer::Of(CloudAnswer::Kind::kClose), vantor::kFileErrClosed, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    cloud_.Script("/api/case", c.answer);
    const Answer a = Rest(3, "/api/case", "{}");
    EXPECT_EQ(c.reason, a.reason);
    EXPECT_EQ(c.body_back ? c.answer.body : std::string(), a.body);
  }
  // Shortens the wait to one second for the silent server below.
  vantor::TFILEClient::SetDefaultTimeOutForTest(1);
  cloud_.Script("/api/slow", CloudAnswer::Of(CloudAnswer::Kind::kSilent));
  const Answer slow = Rest(3, "/api/slow", "{}");
  EXPECT_EQ(vantor::kFileErrTimeout, slow.reason);
  EXPECT_EQ("", slow.body);
  // A refused connection still reports.
  EXPECT_EQ(vantor::kFileErrConnect, Rest(3, "/api/x", "{}", false, 1).reason);
  // Missing texts are refused at once.
  uint32_t id = 0;
  auto* client = core_->fileClient();
  // Each of the five calls leaves out one text: host, id, token, path and body in turn.
  EXPECT_EQ(vantor::kFileErrArgument, client->AsynRestCommonFunction(&id, 0, false, "", 1, "i", "t", "/u", "{}"));
  EXPECT_EQ(vantor::kFileErrArgument, client->AsynRestCommonFunction(&id, 0, false, "h", 1, "", "t", "/u", "{}"));
  EXPECT_EQ(vantor::kFileErrArgument, client->AsynRestCommonFunction(&id, 0, false, "h", 1, "i", "", "/u", "{}"));
  EXPECT_EQ(vantor::kFileErrArgument, client->AsynRestCommonFunction(&id, 0, false, "h", 1, "i", "t", "", "{}"));
  EXPECT_EQ(vantor::kFileErrArgument, client->AsynRestCommonFunction(&id, 0, false, "h", 1, "i", "t", "/u", ""));
}

TEST_F(RestCallsTest, GenericCallOverTlsChecksTheCertificate) {
  qortest::CloudServer secure(TlsOptions("rest"));
  secure.AddSecret("rid", "rtok");
  // The server's certificate comes from the test CA, which the client accepts while this file is
  // set.
  vantor::SetHttpClientCaFile(Ca().caFile().c_str());
  const Answer a = Rest(3, "/api/tls", "{}", true, secure.port());
  EXPECT_EQ(0, a.reason);
  EXPECT_TRUE(secure.RequestsTo("/api/tls").back().signed_ok);
  vantor::SetHttpClientCaFile(nullptr);
  // The same call to the same server fails once the CA file is taken away, so it was the
  // certificate that decided. The failure is reported as a connect error.
  EXPECT_EQ(vantor::kFileErrConnect, Rest(3, "/api/tls", "{}", true, secure.port()).reason);
}

// The application's side: the flat layer's callbacks.
std::mutex g_appLock;
// Each entry holds a letter for the callback that ran, then the id, the reason and the body.
std::vector<std::tuple<char, uint32_t, int, std::string>> g_app;  // guarded by g_appLock
// A and B do the same under different letters, so a report sent to the other call's callback shows
// up.
void AppRestA(uint32_t id, int reason, const char* body) {
  std::lock_guard<std::mutex> guard(g_appLock);
  g_app.emplace_back('A', id, reason, body);
}
void AppRestB(uint32_t id, int reason, const char* body) {
  std::lock_guard<std::mutex> guard(g_appLock);
  g_app.emplace_back('B', id, reason, body);
}
void AppDevice(uint32_t id, int reason) {
  std::lock_guard<std::mutex> guard(g_appLock);
  // The device callback has no body; the empty string fills its place in the tuple.
  g_app.emplace_back('D', id, reason, "");
}

}  // namespace
}  // namespace cloudtest

// Declared by the SDK's interface; the test calls it as the application does.
extern "C" int RestCommonFunction(uint32_t* fileId, int32_t method, bool https, const char* host, int32_t port,
                                  const char* id, const char* token, const char* path, const char* body,
                                  vantor::RestCommonFunctionCallback callback);

namespace cloudtest {
namespace {

TEST(RestCallsThroughTheInterface, CallbacksGetTheirOwnAnswersWith200) {
  qortest::CloudServer cloud(CloudOptions());
  cloud.AddSecret("rid", "rtok");
  // This answer has no statusCode and counts as success, while the one for /b carries its own code
  // 7.
  cloud.SetAnswer("/a", CloudAnswer::Json(R"({"who":"a"})"));
  cloud.SetAnswer("/b", CloudAnswer::Json(R"({"statusCode":"7","who":"b"})"));
  // Removes the waiting time from unInitialize for this test; the usual value is put back at the
  // end.
  vantor::SetUnInitializeWaitForTest(0);
  // The table is zeroed, so the device callback is the one entry that is set.
  vantor::QorGeneralCallbacks table{};
  table.onReportDevice = &AppDevice;
  ASSERT_EQ(0, servicecoreInitialize(&table));
  vantor::FlatLayerCore()->fileClient()->SetFileServerAddress("127.0.0.1", cloud.port());
  {
    std::lock_guard<std::mutex> guard(g_appLock);
    // The list is global, so entries from an earlier run in the same process have to go before
    // counting.
    g_app.clear();
  }
  uint32_t a = 0, b = 0, d = 0;
  ASSERT_EQ(0, RestCommonFunction(&a, 3, false, "127.0.0.1", cloud.port(), "rid", "rtok", "/a", "{}", &AppRestA));
  ASSERT_EQ(0, RestCommonFunction(&b, 3, false, "127.0.0.1", cloud.port(), "rid", "rtok", "/b", "{}", &AppRestB));
  ASSERT_EQ(0, reportDeviceInfo(&d, "company", "company-key", "agent", "", "", "", "", 0, 0));
  EXPECT_NE(a, b);
  // One report is due from each of the three calls, so the count of 3 ends the wait.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> guard(g_appLock);
    return g_app.size() == 3;
  }));
  std::lock_guard<std::mutex> guard(g_appLock);
  // The calls may finish in any order, so each entry is judged by its letter and not by its
  // position.
  for (const auto& [who, id, reason, body] : g_app) {
    if (who == 'A') {
      EXPECT_EQ(a, id);
      // The flat interface reports success as 200, where the file client's own report in
      // GenericCall gives 0.
      EXPECT_EQ(200, reason);
      EXPECT_EQ(R"({"who":"a"})", body);
    } else if (who == 'B') {
      EXPECT_EQ(b, id);
      // A refusal code goes through to the application unchanged, together with the body that held
      // it.
      EXPECT_EQ(7, reason);
      EXPECT_EQ(R"({"statusCode":"7","who":"b"})", body);
    } else {
      EXPECT_EQ(d, id);
      EXPECT_EQ(200, reason);
    }
  }
  unInitialize();
  vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
}

}  // namespace
}  // namespace cloudtest
