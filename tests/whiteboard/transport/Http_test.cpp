// The whiteboard's HTTP client: the head it writes, the answers it parses
// and its reads against a peer that writes scripted bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HttpClient.h"
#include "HttpMessage.h"
#include "RawHttpCapture.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Cuts the text by the reported length, not at a zero byte. The check is EXPECT because ASSERT
// cannot be used in a function that returns a value.
std::string Full(const tavla::HttpRequest& r) {
  std::vector<char> buffer(10240);
  int length = 0;
  EXPECT_EQ(0, r.Serialize(buffer.data(), buffer.size(), &length));
  return std::string(buffer.data(), length);
}

std::string Short(const tavla::HttpRequest& r) {
  std::vector<char> buffer(10240);
  int length = 0;
  EXPECT_EQ(0, r.SerializeText(buffer.data(), buffer.size(), &length));
  return std::string(buffer.data(), length);
}

// Sets both method and URI because Serialize refuses a request lacking either one, with -1 or -2.
tavla::HttpRequest Get(const char* uri = "http://files.example/x") {
  tavla::HttpRequest r;
  r.SetMethod(tavla::kHttpGet);
  r.SetUri(uri);
  return r;
}

TEST(HttpHead, LinesAndTheirOrder) {
  tavla::HttpRequest plain = Get();
  const std::string head = Full(plain);
  // Index 0 pins the request line to the very start with Date directly after it; a presence check
  // would miss a line slipped in between.
  EXPECT_EQ(0u, head.find("GET http://files.example/x HTTP/1.1\r\nDate:"));
  EXPECT_THAT(head, HasSubstr("Connection:close\r\n"));
  EXPECT_THAT(head, HasSubstr("Content-Type:text/plain\r\nContent-Length:0\r\n\r\n"));
  EXPECT_THAT(Short(plain), Not(HasSubstr("Content-Type")));
  EXPECT_THAT(Short(plain), HasSubstr("Content-Length:0\r\n\r\n"));
  EXPECT_THAT(Short(plain), Not(HasSubstr("Connection")));

  tavla::HttpRequest kept = Get();
  kept.SetConnection("keep-alive");
  EXPECT_THAT(Full(kept), HasSubstr("Connection:keep-alive\r\n"));
  EXPECT_THAT(Full(kept), Not(HasSubstr("Connection:close")));

  tavla::HttpRequest marker = Get();
  marker.SetMethod(tavla::kHttpPost);
  // This body text is a marker: the head announces the given 1000 bytes, yet the output ends with
  // the blank line.
  marker.SetData("trestclient(nodataonlylenth)", 1000);
  const std::string markerHead = Full(marker);
  EXPECT_THAT(markerHead, HasSubstr("Content-Length:1000\r\n\r\n"));
  EXPECT_EQ(markerHead.size(), markerHead.find("\r\n\r\n") + 4) << "no body bytes";

  tavla::HttpRequest extra = Get();
  extra.AddHeader("Zeta", "2");
  extra.AddHeader("Alpha", "1");
  // Added headers come out sorted by name, not in call order, and with a space after the colon
  // that the built-in lines lack.
  EXPECT_THAT(Full(extra), HasSubstr("Alpha: 1\r\nZeta: 2\r\n"));

  tavla::HttpRequest trimmed = Get();
  trimmed.SetHost(" \t files.example:80 \t\r\n");
  EXPECT_EQ("files.example:80", *trimmed.host);

  tavla::HttpRequest all = Get();
  all.SetMethod(tavla::kHttpPut);
  all.SetAccept("a");
  all.SetAuthorization("b");
  all.SetHost("c");
  all.SetAgent("d");
  all.SetRange("e");
  all.SetContentRange("f");
  all.SetAcceptRanges("g");
  all.SetWobParams("h");
  all.SetConnection("i");
  all.SetDisposition("j");
  all.AddHeader("k", "x");
  all.SetContentType("l");
  // A length of -1 has the text measured: "body!" is announced as Content-Length:5.
  all.SetData("body!", -1);
  const std::string text = Full(all);
  const char* order[] = {"PUT ",         "Date:",          "Accept:a",    "Authorization:b",        "Host:c",
                         "Agent:d",      "Range:e",        "Content-Range:f", "Accept-Ranges:g",   "Wob-Params:h",
                         "Connection:i", "Content-Disposition:j", "k: x",  "Content-Type:l",         "Content-Length:5",
                         "\r\n\r\nbody!"};
  // The search resumes one past the previous match, so a piece that stands too early is not found.
  // ASSERT ends the test there, since npos + 1 would wrap to 0 and restart the search at the top.
  size_t at = 0;
  for (const char* piece : order) {
    const size_t found = text.find(piece, at);
    ASSERT_NE(std::string::npos, found) << piece;
    at = found + 1;
  }

  // The buffer is too small in all three calls, so the codes also show the order of the checks:
  // method, then URI, then room.
  tavla::HttpRequest none;
  char small[8];
  int length = 0;
  EXPECT_EQ(-1, none.Serialize(small, sizeof small, &length));
  none.SetMethod(tavla::kHttpGet);
  EXPECT_EQ(-2, none.Serialize(small, sizeof small, &length));
  none.SetUri("/x");
  EXPECT_EQ(-3, none.Serialize(small, sizeof small, &length)) << "the head does not fit";
}

TEST(HttpParse, AnswersTable) {
  const std::string longHead = "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(1024, 'p') + "\r\n\r\n";
  struct Case {
    const char* name;
    // A std::string, so that an answer can hold a zero byte: the case built with length 24 is a
    // 19-byte head, then "ab", the zero and "cd".
    std::string answer;
    int result;
    int status;
    std::string body;
  } const cases[] = {
      {"unknown status", "HTTP/1.1 429 Too Many\r\nContent-Length:0\r\n\r\n", -3, -1, ""},
      {"partial content", "HTTP/1.1 206 Partial\r\nContent-Length:3\r\n\r\nabc", 0, 206, "abc"},
      {"head over 1024 bytes", longHead, -6, -1, ""},
      {"no end of head", "HTTP/1.1 200 OK\r\nContent-Length:3\r\n", -5, -1, ""},
      {"length in small letters", "HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\nbodyEXTRA", 0, 200, "body"},
      {"no length: up to the first zero", std::string("HTTP/1.1 200 OK\r\n\r\nab\0cd", 24), 0, 200, "ab"},
      {"length beyond the bytes", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 0, 200, "abc"},
  };
  // A failed parse leaves the status at -1, even where the status line said 200. A body shorter
  // than announced is no failure: 10 announced and 3 present gives 0 and "abc".
  for (const Case& c : cases) {
    tavla::HttpResponse r;
    EXPECT_EQ(c.result, r.Parse(c.answer.data(), c.answer.size())) << c.name;
    EXPECT_EQ(c.status, r.GetStatusCode()) << c.name;
    EXPECT_EQ(c.body, r.GetContentData()) << c.name;
  }
  // Names match in other letter case and with an underscore for the hyphen, and blanks around a
  // value are dropped.
  tavla::HttpResponse headers;
  const std::string answer =
      "HTTP/1.1 200 OK\r\nCONNECTION:  close \r\nwob_params: w=1\r\nContent-Range: bytes 0-1/2\r\n\r\n";
  ASSERT_EQ(0, headers.Parse(answer.data(), answer.size()));
  EXPECT_EQ("close", *headers.connection);
  EXPECT_EQ("w=1", *headers.wobParams);
  EXPECT_EQ("bytes 0-1/2", *headers.contentRange);
  // Counts the codes from 0 to 999 that have a text; adding or removing one in that range means
  // changing the 43.
  EXPECT_EQ(43, [] {
    int known = 0;
    for (int s = 0; s < 1000; ++s) known += tavla::HttpStatusText(s) != nullptr;
    return known;
  }());
}

// The timings are reached through a shared reference, so they are saved and put back to keep one
// test's short wait out of the next.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { saved = tavla::CurrentHttpTimings(); }
  void TearDown() override { tavla::CurrentHttpTimings() = saved; }

  // Answers 1000 when the connect fails and 1001 when the send fails, so neither is mistaken for
  // the receive results, which are 0 or negative in these tests.
  static int Exchange(qortest::RawHttpCapture& peer, tavla::HttpResponse& response) {
    tavla::HttpClient client("127.0.0.1", peer.port());
    if (!client.SynHttpSetup()) return 1000;
    const std::string request = Full(Get("/x"));
    if (client.sendHttpRequestData(request.data(), request.size()) != 0) return 1001;
    return client.recvHttpResponse(response);
  }
  tavla::HttpTimings saved;
};

TEST_F(HttpClientTest, WholeAnswers) {
  using Mode = qortest::RawHttpCapture::Mode;
  {
    qortest::RawHttpCapture peer({Mode::kAnswer, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"});
    tavla::HttpResponse r;
    EXPECT_EQ(0, Exchange(peer, r));
    EXPECT_EQ("{}", r.GetContentData());
    EXPECT_EQ(0u, peer.Raw().find("GET /x HTTP/1.1\r\n"));
  }
  {
    // The answer is well formed and complete; its size alone makes the receive fail, with -22
    // instead of a shortened body.
    qortest::RawHttpCapture peer(
        {Mode::kAnswer, "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + std::string(20000, 'b')});
    tavla::HttpResponse r;
    EXPECT_EQ(-22, Exchange(peer, r));
  }
  {
    qortest::RawHttpCapture peer({Mode::kCloseEarly, ""});
    tavla::HttpResponse r;
    EXPECT_EQ(-21, Exchange(peer, r));
  }
  {
    qortest::RawHttpCapture peer({Mode::kAnswer, "HTTP/1.1 200 OK\r\nServer: raw\r\n\r\nuntil-close"});
    tavla::HttpResponse r;
    EXPECT_EQ(0, Exchange(peer, r));
    EXPECT_EQ("until-close", r.GetContentData());
  }
  {
    // Shortens the wait so the silent peer costs 200 ms. Running out of time gives -20, distinct
    // from the -21 of a peer that closes without answering.
    tavla::CurrentHttpTimings().recvTimeOut = std::chrono::milliseconds(200);
    qortest::RawHttpCapture peer({Mode::kSilent, ""});
    tavla::HttpResponse r;
    EXPECT_EQ(-20, Exchange(peer, r));
    EXPECT_EQ(-1, r.GetStatusCode());
  }
}

TEST_F(HttpClientTest, HeadsAndBodiesStreamedByTheCaller) {
  using Mode = qortest::RawHttpCapture::Mode;
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n";
  {
    qortest::RawHttpCapture peer({Mode::kAnswer, head + "abcdef", true});
    tavla::HttpClient client("127.0.0.1", peer.port());
    ASSERT_TRUE(client.SynHttpSetup());
    char buffer[256];
    // The head read must stop right after the blank line although body bytes follow at once; had
    // it taken some of them, the read of 6 below could not return "abcdef".
    ASSERT_EQ(static_cast<int>(head.size()), client.recvHttpResponseDataHead(buffer, sizeof buffer));
    EXPECT_EQ(head, std::string(buffer, head.size()));
    EXPECT_EQ(6, client.recvHttpResponseData(buffer, 6));
    EXPECT_EQ("abcdef", std::string(buffer, 6));
  }
  {
    qortest::RawHttpCapture peer({Mode::kAnswer, head + "abc", true});
    tavla::HttpClient client("127.0.0.1", peer.port());
    ASSERT_TRUE(client.SynHttpSetup());
    char small[8];
    EXPECT_EQ(-1, client.recvHttpResponseDataHead(small, sizeof small));
    char buffer[16];
    EXPECT_EQ(0, client.recvHttpResponseData(buffer, 6)) << "the peer closed early";
  }
}

TEST_F(HttpClientTest, AHostWithOnlyAnIpv6AddressIsNotReached) {
  tavla::HttpClient client("::1", 80);
  EXPECT_FALSE(client.SynHttpSetup());
  EXPECT_FALSE(client.lastStatus().empty());
  // Sending after a failed setup is answered with -1, so a caller that missed the failure still
  // gets an error.
  EXPECT_EQ(-1, client.sendHttpRequestData("x", 1));
}

}  // namespace
