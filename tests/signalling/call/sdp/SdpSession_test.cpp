// The session description as the call code builds, writes and reads it.
#include "call/sdp/SdpSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "call/sdp/SdpStrings.h"

namespace {

using namespace vantor;

int64_t BillenniumClock() { return 1000000000; }

// Descriptions made at a fixed calendar time.
class SdpSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { setSdpCalendarClock(&BillenniumClock); }
  void TearDown() override { setSdpCalendarClock(nullptr); }
};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
    lines.push_back(text.substr(from, end - from));
  }
  EXPECT_EQ(text.size(), from) << "text not ending in CRLF";
  return lines;
}

// What the call code builds for an audio and video offer.
std::unique_ptr<SdpSession> Offer() {
  auto sdp = std::make_unique<SdpSession>();
  sdp->setOriginUser("alice");
  sdp->setSessionVersion(0);
  sdp->setOriginAddress("10.0.0.5");
  sdp->setSessionName("call");
  sdp->setConnection(SdpConnection("IN IP4 10.0.0.5"));
  SdpMedia audio;
  audio.setPort(5000);
  audio.setTransport(SdpMedia::kRtpAvp);
  for (const char* f : {"111", "0", "101"}) audio.addFormat(f);
  MediaAttributes audioAttributes;
  for (const char* a : {"rtpmap:111 opus/48000/2", "rtpmap:0 PCMU/8000", "rtpmap:101 telephone-event/8000",
                        "sendrecv", "rtcp-mux", "fmtp:111 minptime=10;useinbandfec=1", "fmtp:101 0-15"}) {
    audioAttributes.parseAttribute(a);
  }
  audio.setAttributes(audioAttributes);
  sdp->addMedia(audio);
  SdpMedia video;
  video.setMediaTypeByName("video");
  video.setPort(5002);
  for (const char* f : {"96", "97"}) video.addFormat(f);
  MediaAttributes videoAttributes;
  for (const char* a : {"rtpmap:96 H264/90000", "rtpmap:97 VP8/90000", "sendonly", "rtcp-mux",
                        "fmtp:96 profile-level-id=42e01f;packetization-mode=1"}) {
    videoAttributes.parseAttribute(a);
  }
  video.setAttributes(videoAttributes);
  video.bandwidth = std::make_unique<SdpBandwidth>("AS:512");
  sdp->addMedia(video);
  return sdp;
}

TEST_F(SdpSessionTest, WriterFollowsTheValidFlagAndRfcOrder) {
  SdpSession sdp;
  EXPECT_EQ("", sdp.encode());
  sdp.setSessionVersion(0);
  EXPECT_EQ((std::vector<std::string>{"v=0", "o=- 3208988800 0 IN IP4 0.0.0.0", "s=-", "t=3208988800 0"}),
            LinesOf(sdp.encode()));
  EXPECT_STREQ(sdp.encode().c_str(), sdp.text);

  sdp.setSessionId(2147483648u);
  sdp.setSessionVersion(4294967295u);
  sdp.version = -1;
  sdp.netType = 0;
  sdp.sessionName.clear();
  sdp.timeZones = {{"2882844526", "-1h"}, {"2898848070", "0"}};
  sdp.emails = {"a@example.org"};
  sdp.phones = {"+1 555"};
  sdp.key = std::make_unique<SdpEncryptionKey>("prompt");
  sdp.attributes = std::make_unique<SdpAttributes>();
  sdp.attributes->parseAttribute("tool:qor");
  sdp.setBandwidth(SdpBandwidth("CT:128"));
  sdp.uri = "http://example.org/s";
  EXPECT_EQ((std::vector<std::string>{"v=-1", "o=- 2147483648 4294967295  IP4 0.0.0.0", "s=", "u=http://example.org/s",
                                      "e=a@example.org", "p=+1 555", "b=CT:128", "t=3208988800 0",
                                      "z=2882844526 -1h 2898848070 0", "k=prompt", "a=tool:qor"}),
            LinesOf(sdp.encode()));

  sdp.clearTimes();
  EXPECT_EQ("", sdp.encode());
  sdp.addTime(SdpTime());
  EXPECT_FALSE(sdp.encode().empty());
}

TEST_F(SdpSessionTest, CopiesStayApart) {
  SdpSession sdp;
  sdp.setSessionVersion(0);
  SdpMedia audio;
  audio.addFormat("0");
  sdp.addMedia(audio);
  audio.addFormat("8");
  audio.setPort(4000);
  EXPECT_NE(std::string::npos, sdp.encode().find("m=audio -1 RTP/AVP 0\r\n"));

  auto withConnection = Offer();
  const auto without = std::make_unique<SdpSession>();
  *withConnection = *without;
  EXPECT_FALSE(withConnection->connection);
  EXPECT_TRUE(withConnection->media.empty());
  EXPECT_EQ("", withConnection->encode());

  const auto offer = Offer();
  const auto copy = std::make_unique<SdpSession>(*offer);
  offer->media[0]->setPort(6000);
  EXPECT_EQ(5000, copy->media[0]->port);
}

TEST_F(SdpSessionTest, TextIsCutToItsBuffer) {
  SdpSession sdp;
  sdp.setSessionVersion(0);
  for (int i = 0; i < 400; ++i) sdp.emails.push_back("someone" + std::to_string(i) + "@example.org");
  std::string full;
  {
    // The same lines without the cut, for comparison.
    std::string lines = "v=0\r\no=- 3208988800 0 IN IP4 0.0.0.0\r\ns=-\r\n";
    for (const std::string& e : sdp.emails) lines += "e=" + e + "\r\n";
    full = lines + "t=3208988800 0\r\n";
  }
  ASSERT_GT(full.size(), 6143u);
  const std::string text = sdp.encode();
  EXPECT_EQ(full.substr(0, 6143), text);
  EXPECT_EQ(6143u, std::strlen(sdp.text));
}

TEST_F(SdpSessionTest, OfferRoundTripsThroughText) {
  const auto offer = Offer();
  const std::string text = offer->encode();
  EXPECT_EQ(
      "v=0\r\no=alice 3208988800 0 IN IP4 10.0.0.5\r\ns=call\r\nc=IN IP4 10.0.0.5\r\nt=3208988800 0\r\n"
      "m=audio 5000 RTP/AVP 111 0 101\r\na=rtpmap:111 opus/48000/2\r\na=rtpmap:0 PCMU/8000\r\n"
      "a=rtpmap:101 telephone-event/8000\r\na=sendrecv\r\na=rtcp-mux\r\na=fmtp:111 minptime=10;useinbandfec=1\r\n"
      "a=fmtp:101 0-15\r\n"
      "m=video 5002 RTP/AVP 96 97\r\nb=AS:512\r\na=rtpmap:96 H264/90000\r\na=rtpmap:97 VP8/90000\r\na=sendonly\r\n"
      "a=rtcp-mux\r\na=fmtp:96 profile-level-id=42e01f;packetization-mode=1\r\n",
      text);
  auto read = std::make_unique<SdpSession>();
  ASSERT_TRUE(read->decode(text));
  EXPECT_EQ(text, read->encode());
  // Ids of 2^31 and more read back as written.
  offer->setSessionId(4000000000u);
  ASSERT_TRUE(read->decode(offer->encode()));
  EXPECT_EQ(4000000000u, read->sessionId);
}

TEST_F(SdpSessionTest, ReaderEdgeCases) {
  auto sdp = std::make_unique<SdpSession>();
  sdp->setSessionVersion(0);
  EXPECT_FALSE(sdp->decode("v=0\r\ns=x\r\n"));
  EXPECT_FALSE(sdp->valid);

  EXPECT_FALSE(sdp->decode("v=1\ns=x\nt=0 0\n"));
  EXPECT_TRUE(sdp->decode("v=0\ns=lf\nt=0 0\n"));
  EXPECT_EQ("lf", sdp->sessionName);
  EXPECT_TRUE(sdp->decode("v=0\r\ns=crlf\nt=0 0"));
  EXPECT_EQ("crlf", sdp->sessionName);
  // CR alone ends no line: one line, refused.
  sdp->setSessionVersion(0);
  EXPECT_FALSE(sdp->decode("v=0\rs=x\rt=0 0\r"));
  EXPECT_FALSE(sdp->valid);
  // A single CR before the first line's LF is accepted.
  EXPECT_TRUE(SdpSession().decode("v=0\r\r\ns=x\nt=0 0\n"));
}

TEST_F(SdpSessionTest, ReaderOriginLines) {
  struct Case {
    std::string line;
    std::string user, address;
    uint32_t id;
    int32_t netType, addrType;
  };
  const std::vector<Case> cases = {
      {"o=bob 7 8 IN IP6 ::1", "bob", "::1", 7, 1, 2},
      {"o=bob 7 8 XX IP6 ::1", "bob", "0.0.0.0", 7, 5, 5},
      {"o=bob 7 8 IN IP9 ::1", "bob", "0.0.0.0", 7, 1, 5},
      {"o=bob 7 8 IN IP4", "-", "0.0.0.0", 3208988800u, 5, 5},
      {"o=bob  7 8 IN IP4 1.2.3.4", "bob", "0.0.0.0", 0, 5, 5},  // tokens shift by one
  };
  for (const Case& c : cases) {
    auto sdp = std::make_unique<SdpSession>();
    sdp->netType = 5;
    sdp->addrType = 5;
    ASSERT_TRUE(sdp->decode("v=0\n" + c.line + "\nt=0 0\n")) << c.line;
    EXPECT_EQ(c.user, sdp->originUser) << c.line;
    EXPECT_EQ(c.id, sdp->sessionId) << c.line;
    EXPECT_EQ(c.netType, sdp->netType) << c.line;
    EXPECT_EQ(c.addrType, sdp->addrType) << c.line;
    EXPECT_EQ(c.address, sdp->originAddress) << c.line;
  }
}

TEST_F(SdpSessionTest, ReaderSessionLevelLines) {
  auto sdp = std::make_unique<SdpSession>();
  const std::string text =
      "v=0\ne=a@x\np=1\ns=x\ne=b@x\nt=1 0\nr=7d 1h 0\nr=1d 1h 0\nt=2 0\nz=10 -1h 20\nb=AS:1\nb=CT:2\nb=bad\n"
      "k=base64:QQ==\nk=junk\nX=upper\nv=0\na=tool:x\nm=audio 1 RTP/AVP 0\na=sendonly\nm=video 2 RTP/AVP 96\n"
      "y=unknown\nm=audio 3 RTP/AVP 8\n";
  ASSERT_TRUE(sdp->decode(text));
  EXPECT_EQ((std::vector<std::string>{"a@x", "b@x"}), sdp->emails);
  ASSERT_EQ(2u, sdp->times.size());
  EXPECT_EQ(2u, sdp->times[0].repeatTimes.size());
  ASSERT_EQ(2u, sdp->timeZones.size());
  EXPECT_EQ("20", sdp->timeZones[1].adjustmentTime);
  EXPECT_EQ("0", sdp->timeZones[1].offset);
  EXPECT_EQ(1, sdp->bandwidth->type);
  EXPECT_EQ(2, sdp->bandwidth->value);
  EXPECT_EQ(2, sdp->key->method);
  ASSERT_TRUE(sdp->attributes);
  EXPECT_EQ(1u, sdp->attributes->entries.size());
  EXPECT_FALSE(sdp->attributes->isSendOnly());
  // The video block fails with code 4 and is skipped.
  ASSERT_EQ(2u, sdp->media.size());
  EXPECT_TRUE(sdp->media[0]->attributes->isSendOnly());
  EXPECT_EQ(3, sdp->media[1]->port);

  // Reading again doubles e=, p=, z= and m= but not t=.
  ASSERT_TRUE(sdp->decode(text));
  EXPECT_EQ(4u, sdp->emails.size());
  EXPECT_EQ(2u, sdp->phones.size());
  EXPECT_EQ(4u, sdp->timeZones.size());
  EXPECT_EQ(4u, sdp->media.size());
  EXPECT_EQ(2u, sdp->times.size());
}

TEST_F(SdpSessionTest, ReaderStopsAtBadConnectionsAndFailingMedia) {
  for (const char* bad : {"c=ON IP4 1.2.3.4", "c=IN IPX 1.2.3.4"}) {
    auto sdp = std::make_unique<SdpSession>();
    EXPECT_FALSE(sdp->decode(std::string("v=0\ns=before\n") + bad + "\ni=after\n")) << bad;
    EXPECT_EQ("before", sdp->sessionName);
    EXPECT_EQ("", sdp->information);
    EXPECT_FALSE(sdp->valid);
  }
  auto sdp = std::make_unique<SdpSession>();
  EXPECT_FALSE(sdp->decode("v=0\ns=x\nm=audio 1 RTP/AVP 0\nb=X-YZ:1\nm=video 2 RTP/AVP 96\n"));
  EXPECT_TRUE(sdp->media.empty());
  // A bad t= block is skipped.
  EXPECT_TRUE(sdp->decode("v=0\ns=x\nt=1\nt=2 0\n"));
  ASSERT_EQ(1u, sdp->times.size());
  EXPECT_EQ("2", sdp->times[0].startTime);
}

TEST_F(SdpSessionTest, DefaultFamily) {
  auto sdp = std::make_unique<SdpSession>();
  EXPECT_FALSE(sdp->isDefault());
  sdp->setMode(1);
  EXPECT_EQ(1, sdp->getMode());
  EXPECT_TRUE(sdp->isDefault());
  EXPECT_TRUE(sdp->isValid(1));
  EXPECT_TRUE(sdp->isComplete());
  EXPECT_TRUE(sdp->isZeroConnectionAddress());
  EXPECT_EQ(
      "v=0\r\no=- 3208988800 3208988800 IN IP4 0.0.0.0\r\ns=-\r\nc=IN IP4 0.0.0.0\r\nb=AS:64\r\nt=3208988800 0\r\n"
      "m=audio -1 RTP/AVP\r\n",
      sdp->encode());
  sdp->reset();
  EXPECT_EQ("", sdp->encode());
  EXPECT_FALSE(sdp->connection);
  EXPECT_EQ(1u, sdp->times.size());
  EXPECT_FALSE(sdp->isZeroConnectionAddress());
}

}  // namespace
