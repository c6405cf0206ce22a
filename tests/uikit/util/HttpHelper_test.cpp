#include "util/HttpHelper.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "HttpTestServer.h"
#include "RawHttpCapture.h"
#include "qortest_temp_dir.h"

namespace {

using qortest::Answer;
using qortest::HttpTestServer;

TEST(HttpHelper, PostSendsJsonHeadersAndAppendsTheDecodedAnswer) {
  HttpTestServer server;
  Answer answer;
  answer.body = R"({"result":"ok","items":[1,2,3]})";
  answer.gzip = true;
  server.SetAnswer("/api", answer);

  HttpHelper http;
  std::string response = "before:";
  long status = -1;
  ASSERT_EQ(http.PostWithAuth(server.BaseUrl() + "/api", R"({"q":1})", response, "Bearer abc", status), 0);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(response, "before:" + answer.body);
  auto request = server.Requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, R"({"q":1})");
  EXPECT_EQ(request.Header("AuthorizationV2"), "Bearer abc");
}

TEST(HttpHelper, HeaderLinesAsSent) {
  for (const std::string auth : {"Bearer abc", ""}) {
    qortest::RawHttpCapture capture;
    HttpHelper http;
    std::string response;
    long status = 0;
    ASSERT_EQ(http.PostWithAuth(capture.Url("/api"), "{}", response, auth, status), 0);
    const std::string raw = capture.Raw();
    for (const std::string line : {"\r\nContent-Type:application/json;\r\n", "\r\nAccept:application/json\r\n",
                                   "\r\nAccept-Encoding:gzip,deflate,sdch\r\n"}) {
      EXPECT_NE(raw.find(line), std::string::npos) << line << raw;
    }
    EXPECT_NE(raw.find("\r\nAuthorizationV2:" + auth + "\r\n"), std::string::npos) << raw;
  }
}

TEST(HttpHelper, ErrorStatusIsNoFailure) {
  HttpTestServer server;
  Answer empty;
  empty.body = "{}";
  server.SetAnswer("/empty", empty);
  HttpHelper http;
  struct Case {
    const char* path;
    long status;
  } cases[] = {{"/empty", 200}, {"/missing", 404}};
  for (const Case& c : cases) {
    std::string response = "x";
    long status = -1;
    EXPECT_EQ(http.Get(server.BaseUrl() + c.path, response, status), 0) << c.path;
    EXPECT_EQ(status, c.status) << c.path;
    EXPECT_EQ(response, "x{}") << c.path;
  }
}

TEST(HttpHelper, SilentServersTimeOutAndLeaveTheStatus) {
  HttpTestServer server;
  Answer slow;
  slow.delay = std::chrono::milliseconds(2000);
  server.SetAnswer("/slow", slow);
  HttpHelper http;
  http.SetTimeoutsMs(300, 300);
  std::string response;
  long status = -7;
  EXPECT_EQ(http.PostWithAuth(server.BaseUrl() + "/slow", "{}", response, "k", status), CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(http.Get(server.BaseUrl() + "/slow", response, status), CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(status, -7);
}

TEST(HttpHelper, GetGivesUpAfterItsThreeSeconds) {
  HttpTestServer server;
  Answer slow;
  slow.delay = std::chrono::milliseconds(5000);
  server.SetAnswer("/slow", slow);
  HttpHelper http;  // real time-outs
  std::string response;
  long status = -7;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(http.Get(server.BaseUrl() + "/slow", response, status), CURLE_OPERATION_TIMEDOUT);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(2900));
  EXPECT_LT(took, std::chrono::milliseconds(4900));
  EXPECT_EQ(status, -7);
}

TEST(HttpHelper, TlsVerifiesTheServer) {
  qortest::TempDir dir;
  ASSERT_TRUE(HttpTestServer::MakeSelfSignedCertificate(dir / "cert.pem", dir / "key.pem"));
  HttpTestServer server(dir / "cert.pem", dir / "key.pem");
  Answer ok;
  ok.body = R"({"tls":true})";
  server.SetAnswer("/secure", ok);

  HttpHelper untrusting;
  std::string response;
  long status = -1;
  EXPECT_EQ(untrusting.Get(server.BaseUrl() + "/secure", response, status), CURLE_PEER_FAILED_VERIFICATION);

  HttpHelper trusting;
  trusting.SetCaFile(dir / "cert.pem");
  ASSERT_EQ(trusting.PostWithAuth(server.BaseUrl() + "/secure", "{}", response, "k", status), 0);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(response, ok.body);
}

}  // namespace

namespace {

TEST(HttpHelper, VerboseTraceOnlyOnRequestAndWithoutSecrets) {
  HttpTestServer server;
  server.SetAnswer("/api", Answer{200, "{}"});
  std::string response;
  long status = 0;

  testing::internal::CaptureStderr();
  HttpHelper quiet;
  quiet.PostWithAuth(server.BaseUrl() + "/api", "{}", response, "TOP-SECRET", status);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  setenv("QOR_HTTP_VERBOSE", "1", 1);
  HttpHelper verbose;
  unsetenv("QOR_HTTP_VERBOSE");
  testing::internal::CaptureStderr();
  verbose.PostWithAuth(server.BaseUrl() + "/api", "{}", response, "TOP-SECRET", status);
  const std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("> POST /api"), std::string::npos) << trace;
  EXPECT_NE(trace.find("AuthorizationV2: ***"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("TOP-SECRET"), std::string::npos) << trace;
}

}  // namespace
