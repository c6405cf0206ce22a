// The local offer as SDP text: the worked video call byte for byte and the
// variants the policy, the switches, the call type and SRTP give.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CallMachineSdpSupport.h"

namespace {

using sdptest::SdpMachine;

// Builds offers through SdpMachine, cuts the text into lines and compares them with the exact SDP
// that each setting should give. Lines splits at CRLF and marks an unterminated tail, so such a
// line can't equal an expected one. Tests change the machine first and then take a session,
// because NewSession copies the codec switches as they stand. Building an offer also writes to the
// session, so the RED number, keys and transport are checked there too.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find("\r\n", from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from) + "<no CRLF>");
      break;
    }
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

// The whole line has to be equal, so an expected "a=fmtp:116 " with its closing blank isn't met by
// "a=fmtp:116 122".
bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text)) {
    if (l == line) return true;
  }
  return false;
}

// Finds the m= line of one kind by position, counting from 0: with two video media, which = 1
// gives the second. The counter moves on matching lines alone, since && skips it for the others.
// An empty result means there is no such line.
std::string MediaLine(const std::string& text, const std::string& kind, int which = 0) {
  int seen = 0;
  for (const std::string& l : Lines(text)) {
    if (l.rfind("m=" + kind + " ", 0) == 0 && seen++ == which) return l;
  }
  return "";
}

TEST(CallMachineSdpOffer, TheWorkedVideoCallOfferByteForByte) {
  SdpMachine f;
  auto s = f.NewSession(1);
  const std::string version = f.machine().mediaVersion();
  // The o= and t= numbers come from the fixed clock: 1000000000 seconds plus the 2208988800
  // between 1900 and 1970 give 3208988800. In 42C01F the three bytes are 66, 192 and 31, the
  // machine's profile, compatibility and level.
  const std::string expected =
      "v=0\r\n"
      "o=1001 3208988800 0 IN IP4 10.0.0.2\r\n"
      "s=" + version + "\r\n"
      "c=IN IP4 10.0.0.2\r\n"
      "t=3208988800 0\r\n"
      "m=audio 7078 RTP/AVP 18 122 0 116 106\r\n"
      "a=rtpmap:18 G729/8000\r\n"
      "a=rtpmap:122 opus/16000\r\n"
      "a=rtpmap:0 PCMU/8000\r\n"
      "a=rtpmap:116 red/8000\r\n"
      "a=rtpmap:106 telephone-event/8000\r\n"
      "a=sendrecv\r\n"
      "a=rtcp-fb:18 nack\r\n"
      "a=rtcp-fb:122 nack\r\n"
      "a=rtcp-fb:0 nack\r\n"
      "a=fmtp:116 122\r\n"
      "a=callid:call-1\r\n"
      "a=caller:1001\r\n"
      "m=video 9078 RTP/AVP 120 96 97\r\n"
      "a=rtpmap:120 VP8/90000\r\n"
      "a=rtpmap:96 H264/90000\r\n"
      "a=rtpmap:97 H264/90000\r\n"
      "a=sendrecv\r\n"
      "a=rtcp-fb:120 nack\r\n"
      "a=fmtp:96 profile-level-id=42C01F; packetization-mode=1\r\n"
      "a=rtcp-fb:96 nack\r\n"
      "a=fmtp:97 profile-level-id=64001F; packetization-mode=1\r\n"
      "a=rtcp-fb:97 nack\r\n";
  EXPECT_EQ(expected, f.Offer(s.get()));
  EXPECT_EQ(116, s->m_LocalRedPT);
  EXPECT_EQ("122", s->m_LocalRedPayload);
  EXPECT_TRUE(s->m_sAudioLocalCryptokey.empty());
}

TEST(CallMachineSdpOffer, PolicyAndSwitchesChooseTheAudioOrderAndRedList) {
  struct Row {
    int policy;
    std::vector<int> on, off;
    std::string audio_line, red_line;
  };
  // Policy 1 puts both OPUS numbers first, policy 2 puts 121 ahead of 18 and 122. The RED value
  // lists them in the order of the audio line, 122/121 or 121/122, while 124 is left out of it.
  const Row rows[] = {
      // OPUS 16000 (10) and 8000 (11) on.
      {1, {11}, {}, "m=audio 7078 RTP/AVP 122 121 0 18 116 106", "a=fmtp:116 122/121"},
      {2, {11}, {}, "m=audio 7078 RTP/AVP 121 18 122 0 116 106", "a=fmtp:116 121/122"},
      // OPUS 48000 as the only OPUS: the RED value ends in its blank.
      {0, {9}, {10}, "m=audio 7078 RTP/AVP 18 124 0 116 106", "a=fmtp:116 "},
      // Every audio switch off.
      {0, {}, {1, 2, 10}, "m=audio 7078 RTP/AVP 116 106", "a=fmtp:116 "},
  };
  for (const Row& row : rows) {
    SdpMachine f;
    f.machine().setCodecEnabledPolicy(row.policy);
    for (int type : row.on) f.machine().setCodecEnabled(type, true);
    for (int type : row.off) f.machine().setCodecEnabled(type, false);
    auto s = f.NewSession(0);
    const std::string offer = f.Offer(s.get(), 0x01);
    EXPECT_EQ(row.audio_line, MediaLine(offer, "audio")) << row.policy << "\n" << offer;
    EXPECT_TRUE(HasLine(offer, row.red_line)) << offer;
    EXPECT_TRUE(HasLine(offer, "a=callid:call-1")) << offer;
    EXPECT_TRUE(HasLine(offer, "a=caller:1001")) << offer;
    EXPECT_EQ("", MediaLine(offer, "video"));
  }
}

TEST(CallMachineSdpOffer, WithoutRedOnlyTelephoneEventsRemain) {
  SdpMachine f;
  for (int type : {1, 2, 10}) f.machine().setCodecEnabled(type, false);
  auto s = f.NewSession(0);
  // NewSession fills RED from the machine, so it's cleared afterwards. The same switches with RED
  // on gave 116 106 in the table above; now 116 goes, its fmtp line with it, and m_LocalRedPT
  // reads -1.
  s->m_bAudioRed = false;
  const std::string offer = f.Offer(s.get(), 0x01);
  EXPECT_EQ("m=audio 7078 RTP/AVP 106", MediaLine(offer, "audio"));
  EXPECT_EQ(std::string::npos, offer.find("fmtp"));
  EXPECT_EQ(-1, s->m_LocalRedPT);
}

TEST(CallMachineSdpOffer, ThePeersTelephoneEventNumberIsOffered) {
  SdpMachine f;
  auto s = f.NewSession(0);
  // The peer's 101 takes the place of the usual 106, in the m= line and in the rtpmap alike.
  s->m_RemoteCodecList.push_back({"telephone-event", 8000, 101, false, 0, 0, 0});
  const std::string offer = f.Offer(s.get(), 0x01);
  EXPECT_EQ("m=audio 7078 RTP/AVP 18 122 0 116 101", MediaLine(offer, "audio"));
  EXPECT_TRUE(HasLine(offer, "a=rtpmap:101 telephone-event/8000"));
}

TEST(CallMachineSdpOffer, CallType7AddsTheSlidesStream) {
  SdpMachine f;
  auto s = f.NewSession(7);
  const std::string offer = f.Offer(s.get());
  const std::vector<std::string> lines = Lines(offer);
  // If the line is missing, video is the end of the list, tail is empty and the comparison below
  // fails. Taking everything up to the end also catches lines that follow the slides stream.
  const auto video = std::find(lines.begin(), lines.end(), "m=video 9078 RTP/AVP 120 96 97");
  const std::vector<std::string> tail(video, lines.end());
  const std::vector<std::string> expected = {
      "m=video 9078 RTP/AVP 120 96 97",
      "a=rtpmap:120 VP8/90000",
      "a=rtpmap:96 H264/90000",
      "a=rtpmap:97 H264/90000",
      "a=sendrecv",
      "a=content:main",
      "a=label:1",
      "a=rtcp-fb:120 nack",
      "a=fmtp:96 profile-level-id=42C01F; packetization-mode=1",
      "a=rtcp-fb:96 nack",
      "a=fmtp:97 profile-level-id=64001F; packetization-mode=1",
      "a=rtcp-fb:97 nack",
      "m=video 5000 RTP/AVP 96 120 97",
      "a=rtpmap:96 H264/90000",
      "a=rtpmap:120 VP8/90000",
      "a=rtpmap:97 H264/90000",
      "a=sendrecv",
      "a=content:slides",
      "a=label:3",
      "a=fmtp:96 profile-level-id=42C01F; packetization-mode=1",
      "a=rtcp-fb:96 nack",
      "a=rtcp-fb:120 nack",
      "a=fmtp:97 profile-level-id=64001F; packetization-mode=1",
      "a=rtcp-fb:97 nack",
  };
  EXPECT_EQ(expected, tail) << offer;
}

TEST(CallMachineSdpOffer, SrtpGivesSavpAndAFreshKeyPerMedium) {
  SdpMachine f;
  f.machine().setSRTP(1, 2);
  auto s = f.NewSession(7);
  const std::string offer = f.Offer(s.get());
  // A find result of 0 means the line starts with this text. A missing line comes back empty,
  // gives npos and fails too.
  EXPECT_EQ(0u, MediaLine(offer, "audio").find("m=audio 7078 RTP/SAVP "));
  EXPECT_EQ(0u, MediaLine(offer, "video", 0).find("m=video 9078 RTP/SAVP "));
  EXPECT_EQ(0u, MediaLine(offer, "video", 1).find("m=video 5000 RTP/SAVP "));
  // The key has 16 bytes and its salt 14, and 30 bytes in base64 make 40 characters without
  // padding.
  const std::regex crypto("a=crypto:1 AES_CM_128_HMAC_SHA1_32 inline:([A-Za-z0-9+/=]{40})");
  std::vector<std::string> keys;
  for (const std::string& line : Lines(offer)) {
    std::smatch m;
    if (std::regex_match(line, m, crypto)) keys.push_back(m[1]);
  }
  ASSERT_EQ(2u, keys.size()) << offer;  // the slides carry none
  EXPECT_NE(keys[0], keys[1]);
  // Audio comes first in the text, so keys[0] is its key; the session keeps the same values that
  // it offers.
  EXPECT_EQ(keys[0], s->m_sAudioLocalCryptokey);
  EXPECT_EQ(keys[1], s->m_sVideoLocalCryptokey);
  EXPECT_EQ(2, s->m_nAudioLocalCryptoType);
  EXPECT_EQ("RTP/SAVP", s->m_sVideoLocalTransport);
  // The third medium's lines end without a crypto line.
  EXPECT_EQ("a=rtcp-fb:97 nack", Lines(offer).back());
  // Every offer draws new keys.
  const std::string first = s->m_sAudioLocalCryptokey;
  f.Offer(s.get());
  EXPECT_NE(first, s->m_sAudioLocalCryptokey);
}

TEST(CallMachineSdpOffer, VideoFlagWithoutVideoCodecsGivesAnEmptyVideoLine) {
  SdpMachine f;
  // Types 4, 7 and 12 are the video codecs that a fresh machine has on. Without them the m= line
  // ends after the transport, with no blank, and no rtpmap or feedback lines appear.
  for (int type : {4, 7, 12}) f.machine().setCodecEnabled(type, false);
  auto s = f.NewSession(1);
  const std::string offer = f.Offer(s.get());
  EXPECT_EQ("m=video 9078 RTP/AVP", MediaLine(offer, "video"));
  EXPECT_EQ("a=sendrecv", Lines(offer).back());
}

TEST(CallMachineSdpOffer, LongCallIdsAreCutAtTheModelsLimit) {
  SdpMachine f;
  // Texts of 400 and 300 characters are both cut to 255. HasLine compares whole lines, so 254 or
  // 256 would fail.
  auto s = f.NewSession(0, std::string(400, 'c'));
  s->caller = std::string(300, 'u');
  const std::string offer = f.Offer(s.get(), 0x01);
  EXPECT_TRUE(HasLine(offer, "a=callid:" + std::string(255, 'c')));
  EXPECT_TRUE(HasLine(offer, "a=caller:" + std::string(255, 'u')));
}

}  // namespace
