/*
 * Checks how requests are turned into text and how answers are parsed, without any network. The
 * encode tests fill a request through its setters and compare the text exactly, since header order
 * and the missing space after the colon are part of the format. The decode tests feed whole
 * answers as bytes and look at the return code together with the fields, because a refused answer
 * must leave the fields as they were. The last test decodes randomly damaged answers to exercise
 * the bounds.
 */
#include "http/HttpMessage.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "http/HttpCodes.h"

namespace vantor {
namespace {

std::string Encoded(const THttpRequest& request) {
  std::string out;
  EXPECT_EQ(request.Encode(&out), 0);
  return out;
}

// The request without its Date line, which holds the current time.
std::string WithoutDate(const std::string& text) {
  const size_t at = text.find("Date:");
  if (at == std::string::npos) return text;
  // Cuts from the name to just behind the line's own CRLF, so the neighbouring headers join up
  // without a gap.
  return text.substr(0, at) + text.substr(text.find("\r\n", at) + 2);
}

TEST(HttpRequestEncode, MethodAndUrlAloneGiveTheFixedHead) {
  THttpRequest request;
  request.SetMethod(THttpRequest::kGet);
  request.SetUrl("/a");
  const std::string text = Encoded(request);
  // The match holds iterators into the text, which is why the text is a named variable that
  // outlives it.
  std::smatch match;
  // The whole text has to match, so an additional header or a changed order fails as well.
  // Connection, type and length appear although they were not set.
  ASSERT_TRUE(std::regex_match(text, match,
                               std::regex("GET /a HTTP/1\\.1\r\nDate:([^\r]*)\r\nConnection:close\r\n"
                                          "Content-Type:text/plain\r\nContent-Length:0\r\n\r\n")))
      << text;
  // asctime's layout without its newline, the day padded with a space.
  EXPECT_TRUE(std::regex_match(match[1].str(), std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                                                          "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                          "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}")))
      << match[1];
}

// The setters run in another order than the headers come out, which shows that the order is fixed
// by the encoder.
TEST(HttpRequestEncode, HeadersInTheirOrderWithoutSpaceAfterTheColon) {
  THttpRequest request;
  request.SetMethod(THttpRequest::kPost);
  request.SetUrl("  /p?sig=1  ");
  request.SetConnection("keep-alive");
  request.SetContentType("application/json");
  request.SetRandom("3");
  request.SetVersion("vantor v1.0.0.0");
  request.SetParams("e30=");
  request.SetAcceptRanges("bytes");
  request.SetContentRange("bytes 0-1/2");
  request.SetRange("bytes=1-");
  request.SetServer("srv");
  request.SetAgent("agent");
  request.SetHost(" h:80 ");
  request.SetAuthorization("YTpi");
  request.SetWWWAuthenticate("w");
  request.SetAccept("application/json");
  // This value and the next two are set but do not appear in the expected text: the request
  // encoder leaves these headers out.
  request.SetUserAgent("never");
  request.SetXUpCallingLineID("never");
  request.SetTransferEncoding("chunked");
  request.SetContentData("{}", 2);
  EXPECT_EQ(WithoutDate(Encoded(request)),
            "POST /p?sig=1 HTTP/1.1\r\n"
            "Accept:application/json\r\nWWW-Authenticate:w\r\nAuthorization:YTpi\r\nHost:h:80\r\nAgent:agent\r\n"
            "Server:srv\r\nRange:bytes=1-\r\nContent-Range:bytes 0-1/2\r\nAccept-Ranges:bytes\r\n"
            "wob_params:e30=\r\nwob-version:vantor v1.0.0.0\r\nwob-random:3\r\nConnection:keep-alive\r\n"
            "Content-Type:application/json\r\nContent-Length:2\r\n\r\n{}");
}

TEST(HttpRequestEncode, BodiesByLengthAndTheMarker) {
  // With length -1 the body ends at its first null byte, so 3 of the 7 bytes are sent; with 7 the
  // null byte goes along. The marker text, in either case of letters, sends the given length in
  // the head but no body bytes.
  struct Case {
    const char* data;
    int64_t length;
    std::string tail;
  } cases[] = {
      {"abc\0def", -1, "Content-Length:3\r\n\r\nabc"},
      {"abc\0def", 7, std::string("Content-Length:7\r\n\r\nabc\0def", 27)},
      {"abc", 0, "Content-Length:0\r\n\r\n"},
      {"TRestClient(NoDataOnlyLenth)", 4194304, "Content-Length:4194304\r\n\r\n"},
      {"trestclient(nodataonlylenth)", 64, "Content-Length:64\r\n\r\n"},
  };
  for (const Case& c : cases) {
    THttpRequest request;
    request.SetMethod(THttpRequest::kPut);
    request.SetUrl("/u");
    request.SetContentData(c.data, c.length);
    const std::string text = Encoded(request);
    // Guards the subtraction below, which would wrap around if the text were shorter than the
    // expected tail.
    ASSERT_GE(text.size(), c.tail.size());
    EXPECT_EQ(text.substr(text.size() - c.tail.size()), c.tail) << c.length;
  }
}

TEST(HttpRequestEncode, MissingPartsAndSmallBuffers) {
  THttpRequest request;
  std::string out;
  // Neither part is set yet, and the method is the one reported: it is checked before the URL.
  EXPECT_EQ(request.Encode(&out), kHttpEncodeNoMethod);
  request.SetMethod(7);
  EXPECT_EQ(request.Encode(&out), kHttpEncodeNoMethod);
  request.SetMethod(THttpRequest::kDelete);
  EXPECT_EQ(request.Encode(&out), kHttpEncodeNoUrl);
  request.SetUrl("/d");
  char small[16];
  // A value no successful call gives, to show that a failed encode leaves the length alone.
  int length = -1;
  EXPECT_EQ(request.Encode(small, sizeof small, &length), kHttpEncodeNoRoom);
  EXPECT_EQ(length, -1);
  char room[512];
  ASSERT_EQ(request.Encode(room, sizeof room, &length), 0);
  EXPECT_EQ(std::string(room, static_cast<size_t>(length)).rfind("DELETE /d HTTP/1.1\r\n", 0), 0u);
  // A null byte follows the text and is not counted in the length, so the buffer needs one byte
  // more than the text.
  EXPECT_EQ(room[length], '\0');
}

TEST(HttpMessageFields, SettersTrimAndNullClears) {
  THttpMessage message;
  // -1 stands for a length that was not set, as opposed to an empty body of 0.
  EXPECT_EQ(message.GetContentLength(), -1);
  message.SetRange(" \t bytes=0- \r\n");
  EXPECT_STREQ(message.GetRange(), "bytes=0-");
  // A value of blanks becomes an empty string and still counts as set; null, further down, removes
  // the field.
  message.SetConnection("   ");
  EXPECT_STREQ(message.GetConnection(), "");
  message.SetRange(nullptr);
  EXPECT_EQ(message.GetRange(), nullptr);
  // Control characters at the ends are trimmed like spaces, while the space inside stays.
  EXPECT_EQ(TrimSpaces("\x01 x y\x1f"), "x y");
}

TEST(HttpStatusTable, PlatformRows) {
  EXPECT_STREQ(GetHttpStatusText(408), "Request Timeout");
  // The table has its own texts for some codes: in standard HTTP 501 is Not Implemented.
  EXPECT_STREQ(GetHttpStatusText(501), "Billing Failed");
  EXPECT_STREQ(GetHttpStatusText(511), "Illegal User Status");
  EXPECT_STREQ(GetHttpStatusText(512), "Exceed Max Downloads Limit");
  EXPECT_STREQ(GetHttpStatusText(513), "Exceed Max Billing Money this Period");
  EXPECT_STREQ(GetHttpStatusText(416), "Requested Range Not Satisfiable");
  int rows = 0;
  // Adds 1 for each code that has a text, so a row added or lost anywhere below 1000 changes the
  // sum.
  for (int code = 0; code < 1000; ++code) rows += GetHttpStatusText(code) != nullptr;
  EXPECT_EQ(rows, 43);
  for (int absent : {306, 308, 418, 429, 506, 510, 514}) EXPECT_EQ(GetHttpStatusText(absent), nullptr) << absent;
}

TEST(HttpResponseDecode, Table) {
  // Builds a head of exactly the given size, blank line included. For 1024 that takes 23 bytes of
  // start, 997 of padding and 4 of line ends.
  auto head_of = [](size_t total) {
    const std::string start = "HTTP/1.1 200 OK\r\nX-Pad:";
    return start + std::string(total - start.size() - 4, 'p') + "\r\n\r\n";
  };
  const std::string big_head = head_of(1025);
  ASSERT_EQ(big_head.size(), 1025u);
  const std::string fit_head = head_of(1024);
  ASSERT_EQ(fit_head.size(), 1024u);
  // Bytes beyond Content-Length are dropped, and a body shorter than announced is accepted as it
  // is. A status without a row in the table, such as 429, refuses the answer. A head of 1024 bytes
  // passes and one of 1025 does not.
  struct Case {
    std::string text;
    int ret;
    int status;
    std::string body;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length:5\r\n\r\nhelloEXTRA", 0, 200, "hello"},
      {"HTTP/1.1 511 Illegal User Status\r\n\r\n", 0, 511, ""},
      {"HTTP/1.1 429 Too Many Requests\r\n\r\n", kHttpDecodeUnknownStatus, 0, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length:5\r\n", kHttpDecodeNoBlankLine, 0, ""},
      {big_head, kHttpDecodeBadHeaders, 0, ""},
      {fit_head, 0, 200, ""},
      {std::string("HTTP/1.1 200 OK\r\n\r\nab\0cd", 25), 0, 200, "ab"},
      {"HTTP/1.1 206 Partial Content\r\ncontent-length: 10\r\n\r\nabc", 0, 206, "abc"},
      {"garbage", kHttpDecodeUnknownStatus, 0, ""},
  };
  for (const Case& c : cases) {
    THttpResponse response;
    EXPECT_EQ(response.Decode(c.text.data(), c.text.size()), c.ret) << c.text.substr(0, 40);
    EXPECT_EQ(response.GetStatusCode(), c.status);
    // No content and empty content count as the same here.
    EXPECT_EQ(std::string(response.GetContentData() ? response.GetContentData() : ""), c.body);
  }
  THttpResponse none;
  EXPECT_EQ(none.Decode(nullptr, 0), kHttpDecodeNoData);
}

TEST(HttpResponseDecode, HeaderValuesAndEarlierFieldsStay) {
  // Header names are matched in any case of letters, and blanks around a value are trimmed.
  const std::string text =
      "HTTP/1.1 200 OK\r\nwob-version: 2\r\nCONNECTION:   \r\nContent-Range: bytes 0-1/2 \r\n"
      "Transfer-Encoding:chunked\r\nUser-Agent:ua\r\nAgent:a\r\nwob-random:7\r\nwob_params:p\r\nHost:ignored\r\n\r\n";
  THttpResponse response;
  ASSERT_EQ(response.Decode(text.data(), text.size()), 0);
  EXPECT_STREQ(response.GetVersion(), "2");
  EXPECT_STREQ(response.GetConnection(), "");
  EXPECT_STREQ(response.GetContentRange(), "bytes 0-1/2");
  EXPECT_STREQ(response.GetTransferEncoding(), "chunked");
  EXPECT_STREQ(response.GetUserAgent(), "ua");
  EXPECT_STREQ(response.GetAgent(), "a");
  EXPECT_STREQ(response.GetRandom(), "7");
  EXPECT_STREQ(response.GetParams(), "p");
  const std::string refused = "HTTP/1.1 429 x\r\nwob-version:3\r\n\r\n";
  EXPECT_EQ(response.Decode(refused.data(), refused.size()), kHttpDecodeUnknownStatus);
  // The status and version of the first answer are still there: the refused one, which carried
  // version 3, changed nothing.
  EXPECT_EQ(response.GetStatusCode(), 200);
  EXPECT_STREQ(response.GetVersion(), "2");
}

TEST(HttpResponseDecode, HostileBytesNeverReadPastTheirEnd) {
  // The fixed seed gives the same damaged texts in each run, so a failure can be repeated.
  std::mt19937 random(1234);
  // The seeds start from the awkward lengths: one too large for 64 bits, one negative, one absent,
  // and a negative status.
  const std::string seeds[] = {"HTTP/1.1 200 OK\r\nContent-Length:99999999999999999999\r\n\r\nxy",
                               "HTTP/1.1 200 OK\r\nContent-Length:-5\r\n\r\nxy", "HTTP/1.1 200 OK\r\n\r\n",
                               "HTTP/1.1 -200 OK\r\n\r\n"};
  for (const std::string& seed : seeds) {
    for (int round = 0; round < 2000; ++round) {
      std::string text = seed;
      const int edits = 1 + static_cast<int>(random() % 4);
      // Erasing can use up the text, and the modulo by its size below must not see a zero.
      for (int e = 0; e < edits && !text.empty(); ++e) {
        const size_t at = random() % text.size();
        switch (random() % 3) {
          case 0: text[at] = static_cast<char>(random()); break;
          case 1: text.erase(at, 1 + random() % 3); break;
          default: text.insert(at, std::string(1 + random() % 3, static_cast<char>(random()))); break;
        }
      }
      // A copy exactly as long as the text: a reader past its end trips
      // the sanitizer build.
      std::unique_ptr<char[]> exact(new char[text.size() ? text.size() : 1]);
      std::copy(text.begin(), text.end(), exact.get());
      THttpResponse response;
      const int ret = response.Decode(exact.get(), text.size());
      if (ret == 0) {
        // A huge announced length must not survive: whatever is accepted is no longer than the
        // input itself.
        EXPECT_LE(response.GetContentLength(), static_cast<int64_t>(text.size()));
      }
    }
  }
}

}  // namespace
}  // namespace vantor
