// Each SDP record read from its text and written back, or the code it
// throws; copies that stay apart from their source; the media description's
// transport rules.
#include "call/sdp/SdpRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "call/sdp/SdpMedia.h"
#include "call/sdp/SdpStrings.h"

namespace {

using namespace vantor;

template <class T>
std::string Written(const T& record) {
  std::ostringstream out;
  record.write(out);
  return out.str();
}

// The code a reader throws, or -1 when it reads.
int CodeOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const SdpExceptions& e) {
    return e.code;
  }
  return -1;
}

TEST(SdpConnectionTest, ReadsAndWritesConnectionTexts) {
  const SdpConnection six("IN IP6 ff15::101/5/2");
  ASSERT_TRUE(six.multicast);
  EXPECT_EQ(2, six.addrType);
  EXPECT_EQ("ff15::101", six.multicast->address);
  EXPECT_EQ(5, six.multicast->ttl);
  EXPECT_EQ(2, six.multicast->numberOfAddresses);

  EXPECT_EQ("c=IN IP4 224.2.1.1/127\r\n", Written(SdpConnection("IN IP4 224.2.1.1/127")));
  EXPECT_EQ("c=IN IP4 10.0.0.5\r\n", Written(SdpConnection("IN IP4 10.0.0.5")));

  const SdpConnection blank("IN IP4  10.0.0.1");
  EXPECT_EQ("", blank.address);
  EXPECT_EQ(1, blank.netType);

  EXPECT_EQ(0, CodeOf([] { SdpConnection("in IP4 10.0.0.1"); }));
  EXPECT_EQ(1, CodeOf([] { SdpConnection("IN IPX 10.0.0.1"); }));

  // Too few fields: the types stay 0 and write as empty words.
  const SdpConnection shortText("IN IP4");
  EXPECT_EQ(0, shortText.netType);
  EXPECT_EQ(0, shortText.addrType);
  EXPECT_EQ("c=  \r\n", Written(shortText));

  // A TTL outside 0..255 is not kept: the multicast part has TTL 0.
  EXPECT_EQ("c=IN IP4 224.2.1.1/0/3\r\n", Written(SdpConnection("IN IP4 224.2.1.1/300/3")));

  SdpConnection zero("IN IP4 224.2.1.1/127/3");
  zero.setZeroAddress();
  EXPECT_TRUE(zero.isZeroAddress());
  EXPECT_EQ("c=IN IP4 0.0.0.0/127/3\r\n", zero.toString());

  // Assignment drops the target's multicast part when the source has none.
  SdpConnection target("IN IP4 224.2.1.1/127");
  target = SdpConnection("IN IP4 10.0.0.9");
  EXPECT_EQ("c=IN IP4 10.0.0.9\r\n", Written(target));
}

TEST(SdpAttributesTest, FlagsEntriesAndRtpMaps) {
  struct Case {
    std::string text;
    std::string written;  // the whole set's lines after reading `text` alone
  };
  const std::vector<Case> cases = {
      {"ice-lite", ""},
      {"", ""},
      {"sendonly", "a=sendonly\r\n"},
      {"name:", "a=name:\r\n"},
      {"x:a:b", "a=x:a:b\r\n"},
      {"sendonly:1", "a=sendonly:1\r\n"},
      {"candidate:1 1 UDP 2 10.0.0.1 5000 typ host", "a=candidate:1 1 UDP 2 10.0.0.1 5000 typ host\r\n"},
      {"rtpmap:111 opus/48000/2", "a=rtpmap:111 opus/48000/2\r\n"},
      {"rtpmap:97 VP8", "a=rtpmap:97 VP8/-1\r\n"},
      {"rtpmap:0 PCMU/8000 extra", "a=rtpmap:0 PCMU/8000\r\n"},
  };
  for (const Case& c : cases) {
    MediaAttributes set;
    set.parseAttribute(c.text);
    EXPECT_EQ(c.written, Written(set)) << c.text;
  }

  MediaAttributes opus;
  opus.parseAttribute("rtpmap:111 opus/48000/2");
  ASSERT_EQ(1u, opus.rtpMaps.size());
  EXPECT_EQ(111, opus.rtpMaps[0]->payloadType);
  EXPECT_STREQ("opus", opus.rtpMaps[0]->encodingName);
  EXPECT_EQ(48000, opus.rtpMaps[0]->clockRate);
  EXPECT_EQ(2, opus.rtpMaps[0]->channels);
  // A failing rtpmap leaves the set as it was.
  EXPECT_EQ(2, CodeOf([&] { opus.parseAttribute("rtpmap:96"); }));
  EXPECT_EQ(1u, opus.rtpMaps.size());

  MediaAttributes both;
  for (const char* text : {"sendonly", "recvonly", "rtpmap:96 H264/90000", "rtpmap:96 H264/90000"}) {
    both.parseAttribute(text);
  }
  EXPECT_EQ("a=rtpmap:96 H264/90000\r\na=rtpmap:96 H264/90000\r\na=recvonly\r\n", Written(both));

  MediaAttributes audio;
  for (const char* text : {"rtpmap:0 PCMU/8000", "rtpmap:101 telephone-event/8000", "sendrecv", "rtcp-mux",
                           "fmtp:101 0-15", "end-of-candidates"}) {
    audio.parseAttribute(text);
  }
  EXPECT_EQ(
      "a=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\na=sendrecv\r\na=rtcp-mux\r\n"
      "a=fmtp:101 0-15\r\na=end-of-candidates\r\n",
      Written(audio));
  std::ostringstream fmtp;
  audio.writeFormatParameters(fmtp, 10);  // a prefix test
  EXPECT_EQ("a=fmtp:101 0-15\r\n", fmtp.str());

  // Copies are deep.
  MediaAttributes copy(audio);
  audio.clearAttributes();
  audio.clearRtpMaps();
  const std::string copied = Written(copy);
  EXPECT_EQ(6, std::count(copied.begin(), copied.end(), '\n'));

  EXPECT_TRUE(SdpAttributes::isExtensionName("X-foo"));
  EXPECT_FALSE(SdpAttributes::isExtensionName("X"));
}

TEST(SdpAttributesTest, LongNamesAndValuesAreCutTo255) {
  SdpAttributes set;
  const std::string name(300, 'n');
  const std::string value(600, 'v');
  set.parseAttribute(name + ":" + value);
  ASSERT_EQ(1u, set.entries.size());
  EXPECT_EQ(std::string(255, 'n'), set.entries[0]->getName());
  EXPECT_EQ(std::string(255, 'v'), set.entries[0]->getValue());
  MediaAttributes maps;
  maps.parseAttribute("rtpmap:96 " + std::string(400, 'e') + "/90000");
  EXPECT_EQ(std::string(255, 'e'), maps.rtpMaps[0]->getEncodingName());
}

TEST(SdpBandwidthKeyTimeTest, ReadWriteOrCode) {
  EXPECT_EQ(3, CodeOf([] { SdpBandwidth("X-YZ:100"); }));
  EXPECT_EQ(2, CodeOf([] { SdpBandwidth("AS"); }));
  EXPECT_EQ(0, SdpBandwidth("AS:abc").value);
  const SdpBandwidth ct("CT:256:9");
  EXPECT_EQ(1, ct.type);
  EXPECT_EQ(256, ct.value);
  EXPECT_EQ("b=TIAS:64000\r\n", Written(SdpBandwidth("TIAS:64000")));
  SdpBandwidth odd;
  odd.type = 7;
  EXPECT_EQ("b=:64\r\n", Written(odd));

  EXPECT_EQ("k=prompt\r\n", Written(SdpEncryptionKey("prompt")));
  EXPECT_EQ("k=prompt\r\n", Written(SdpEncryptionKey("prompt:ignored")));
  EXPECT_EQ(5, CodeOf([] { SdpEncryptionKey("uri"); }));
  EXPECT_EQ(5, CodeOf([] { SdpEncryptionKey("clear:a:b"); }));
  EXPECT_EQ(5, CodeOf([] { SdpEncryptionKey("secret:x"); }));
  EXPECT_EQ("http://x:1/y", SdpEncryptionKey("uri:http://x:1/y").key);
  EXPECT_EQ("k=base64:QUJD\r\n", Written(SdpEncryptionKey("base64:QUJD")));
  EXPECT_EQ("", Written(SdpEncryptionKey()));

  const std::vector<std::string> lines = {"t=0 0", "r=604800 3600 0 90000", "r=7d 1h 0"};
  EXPECT_EQ("t=0 0\r\nr=604800 3600 0 90000\r\nr=7d 1h 0\r\n", Written(SdpTime(lines)));
  EXPECT_EQ(2, CodeOf([] { SdpTime(std::vector<std::string>{"t=1 2 3"}); }));
  EXPECT_EQ(2, CodeOf([] { SdpTime(std::vector<std::string>{"t=1"}); }));
  EXPECT_EQ(2, CodeOf([] { SdpTime(std::vector<std::string>{"t=1 0", "r=7d"}); }));
  EXPECT_EQ("t=3208988800 2208988800\r\n", Written(SdpTime(1000000000, 0)));
}

int64_t BillenniumClock() { return 1000000000; }

TEST(SdpBandwidthKeyTimeTest, DefaultTimeStartsNowInNtpSeconds) {
  setSdpCalendarClock(&BillenniumClock);
  const SdpTime time;
  setSdpCalendarClock(nullptr);
  EXPECT_EQ("t=3208988800 0\r\n", Written(time));
}

TEST(SdpMediaTest, ReadsWritesOrThrows) {
  const SdpMedia video(std::vector<std::string>{"m=video 5004/2 RTP/AVP 96 97"});
  EXPECT_EQ(2, video.mediaType);
  EXPECT_EQ(5004, video.port);
  EXPECT_EQ(2, video.portCount);
  EXPECT_EQ((std::vector<int32_t>{96, 97}), video.formatNumbers);
  EXPECT_EQ("m=video 5004/2 RTP/AVP 96 97\r\n", Written(video));

  const SdpMedia bfcp(std::vector<std::string>{"m=application 9 UDP/BFCP *"});
  EXPECT_EQ(0, bfcp.mediaType);
  EXPECT_EQ(6, bfcp.transport);
  EXPECT_EQ(nullptr, bfcp.getFormatNumbers());
  EXPECT_EQ("m=application 9 UDP/BFCP *\r\n", Written(bfcp));

  const SdpMedia unknown(std::vector<std::string>{"m=audio 5000 RTP/XYZ 0"});
  EXPECT_EQ(0, unknown.transport);
  EXPECT_EQ("m=audio 5000  0\r\n", Written(unknown));

  const SdpMedia ports(std::vector<std::string>{"m=audio 5000/2/1 RTP/AVP 0"});
  EXPECT_EQ(5000, ports.port);
  EXPECT_EQ(0, ports.portCount);

  using Lines = std::vector<std::string>;
  const std::vector<std::pair<Lines, int>> failures = {
      {{"m=audio 5000 RTP/AVP"}, 2},
      {{"m=audio 5000"}, 2},
      {{"m=audio 5000 RTP/AVP 0", "a=rtpmap:0"}, 6},
      {{"m=audio 5000 RTP/AVP 0", "b=X-YZ:1"}, 6},
      {{"m=audio 5000 RTP/AVP 0", "c=ON IP4 1.2.3.4"}, 6},
      {{"m=audio 5000 RTP/AVP 0", "z=0 0"}, 4},
      {{"m=audio 5000 RTP/AVP 0", ""}, 4},
  };
  for (const auto& [lines, code] : failures) {
    EXPECT_EQ(code, CodeOf([&] { SdpMedia m(lines); })) << lines.back();
  }

  const SdpMedia keyed(Lines{"m=audio 5000 RTP/AVP 0", "k=prompt", "c=IN IP4 1.1.1.1", "c=IN IP4 2.2.2.2",
                             "b=AS:1", "b=AS:2", "i=info", "\r"});
  EXPECT_FALSE(keyed.key);
  EXPECT_EQ("m=audio 5000 RTP/AVP 0\r\ni=info\r\nc=IN IP4 2.2.2.2\r\nb=AS:2\r\n", Written(keyed));

  // A 16-digit format word reads its first 15 digits.
  SdpMedia formats;
  formats.addFormat("1234567890123456");
  EXPECT_EQ(2147483647, formats.formatNumbers[0]);
}

TEST(SdpMediaTest, TransportRulesAndTypeNames) {
  SdpMedia media;
  EXPECT_EQ("m=audio -1 RTP/AVP\r\n", Written(media));
  media.setTransportByName("UDP");
  media.setPort(5001);
  media.setTransport(1);
  EXPECT_EQ(4, media.transport);
  media.setPort(5000);
  media.setTransport(1);
  EXPECT_EQ(1, media.transport);
  media.setPort(80);
  for (int code : {4, 6}) {
    media.setTransport(code);
    EXPECT_EQ(1, media.transport) << code;
  }
  media.setPort(5000);
  for (int code : {2, 3, 5, 9}) {
    media.setTransport(code);
    EXPECT_EQ(1, media.transport) << code;
  }
  media.setTransport(6);
  EXPECT_EQ(6, media.transport);
  media.setTransportByName("UDP/BFCP");
  EXPECT_EQ(1, media.transport);
  media.setTransportByName("RTP/SAVPF");
  EXPECT_EQ(3, media.transport);
  media.setTransportByName("video");
  EXPECT_EQ(1, media.transport);

  SdpMedia typed;
  typed.setMediaType(2);
  EXPECT_EQ(1, typed.mediaType);
  EXPECT_EQ("m=video -1 RTP/AVP\r\n", Written(typed));

  // Assignment frees what the source does not have.
  SdpMedia full(std::vector<std::string>{"m=audio 5000 RTP/AVP 0", "c=IN IP4 1.1.1.1", "a=sendrecv"});
  full = SdpMedia();
  EXPECT_FALSE(full.connection);
  EXPECT_FALSE(full.attributes);
  EXPECT_EQ(nullptr, full.getFormats());
}

}  // namespace
