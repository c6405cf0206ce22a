// The local answer to a peer's offer: the worked conference answer byte for
// byte, the codec, RED, SRTP and video choices, and the refusals.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "CallMachineSdpSupport.h"

namespace {

using sdptest::Parse;
using sdptest::SdpMachine;
using vantor::Quvcallsession;

// Holds only the session-level lines, so a test appends its own m= sections to get a whole offer.
// Each line ends in CRLF as SDP requires.
const char kHead[] =
    "v=0\r\n"
    "o=peer 1 1 IN IP4 10.0.0.9\r\n"
    "s=-\r\n"
    "c=IN IP4 10.0.0.9\r\n"
    "t=0 0\r\n";

// Both media list a format the expected answer passes over: audio starts with 122 but the answer
// takes 18, and of two H264 entries that differ only in profile-level-id, 96 comes first but 97 is
// taken. A builder that just copied the first entry would fail here.
const char kWorkedOffer[] =
    "m=audio 4000 RTP/AVP 122 0 18 101\r\n"
    "a=rtpmap:122 opus/16000\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:18 G729/8000\r\n"
    "a=rtpmap:101 telephone-event/8000\r\na=sendrecv\r\n"
    "m=video 5002 RTP/AVP 96 97\r\n"
    "a=rtpmap:96 H264/90000\r\na=rtpmap:97 H264/90000\r\n"
    "a=fmtp:96 profile-level-id=42E01F; packetization-mode=1\r\n"
    "a=fmtp:97 profile-level-id=64001F; packetization-mode=1\r\n"
    "a=rtcp-fb:96 nack\r\na=rtcp-fb:97 nack\r\na=sendrecv\r\n";

// Adding the CRLF pins the end of the line, so "m=audio 7078 RTP/AVP 0" does not match "m=audio
// 7078 RTP/AVP 0 116". The start is not pinned: a match may begin in the middle of a line.
bool HasLine(const std::string& text, const std::string& line) {
  return text.find(line + "\r\n") != std::string::npos;
}

class SdpAnswer : public ::testing::Test {
 protected:
  // A callee session holding the peer's offer.
  std::unique_ptr<Quvcallsession> Offered(const std::string& media, int call_type = 1,
                                          const std::string& conf = "") {
    auto s = f_.NewSession(call_type);
    // The role is set before decoding, so the session is already the answering side when the
    // peer's offer is read into it.
    s->isOffer = false;
    s->confId = conf;
    // The parsed offer goes out of scope on return, so a later Answer has only what decoding left
    // in the session.
    auto sdp = Parse(kHead + media);
    f_.machine().DecodeSdpToSession(sdp.get(), s.get());
    return s;
  }
  // The answer's text, or "refused" when the builder fails.
  std::string Answer(Quvcallsession* s, int flags = 0x11) {
    // A new model for each call lets a test ask the same session for its answer twice without the
    // second text piling onto the first. The tests pass 0x01 for audio alone; the default 0x11
    // covers audio and video.
    auto sdp = std::make_unique<vantor::SdpSession>();
    if (!f_.machine().BuilderSdpResponse(sdp.get(), flags, s)) return "refused";
    return sdp->encode();
  }
  // gtest builds a new fixture for each test, so switches set on the machine don't leak into other
  // tests. Within one test they stay set, which is why they are changed before the session they
  // are meant for is made.
  SdpMachine f_;
};

// Comparing whole text pins the order of the attributes too: in audio the direction follows the
// rtpmap lines, in video it stands before fmtp and rtcp-fb. The s= value is asked from the
// machine, so a new media version does not break the test.
TEST_F(SdpAnswer, TheWorkedConferenceAnswerByteForByte) {
  auto s = Offered(kWorkedOffer, 1, "nconf777");
  const std::string expected =
      "v=0\r\n"
      "o=1001 3208988800 0 IN IP4 10.0.0.2\r\n"
      "s=" + f_.machine().mediaVersion() + "\r\n"
      "c=IN IP4 10.0.0.2\r\n"
      "t=3208988800 0\r\n"
      "m=audio 7078 RTP/AVP 18 101\r\n"
      "a=rtpmap:18 G729/8000\r\n"
      "a=rtpmap:101 telephone-event/8000\r\n"
      "a=sendrecv\r\n"
      "a=callid:call-1\r\n"
      "m=video 9078 RTP/AVP 97\r\n"
      "a=rtpmap:97 H264/90000\r\n"
      "a=sendrecv\r\n"
      "a=fmtp:97 profile-level-id=64001F; packetization-mode=1\r\n"
      "a=rtcp-fb:97 nack\r\n";
  EXPECT_EQ(expected, Answer(s.get()));
  // Building the answer also records the choice in the session, as the peer's number and the own
  // codec number. The two agree here; other tests use offers where they differ, such as 126
  // against 97.
  EXPECT_EQ(18, s->m_RemoteRtpAudioPT);
  EXPECT_EQ(18, s->m_RtpAudioCodec);
  EXPECT_EQ(101, s->m_TelephoneEventPT);
  EXPECT_EQ(97, s->m_RemoteRtpVideoPT);
  EXPECT_EQ(97, s->m_RtpVideoCodec);
  EXPECT_TRUE(s->m_bVideoNack);
}

// NACK in an answer follows the session's copies of the switches, not what
// an earlier exchange negotiated: the peer answered our offer without NACK,
// then offers it in a re-INVITE.
TEST_F(SdpAnswer, NackFollowsTheSessionsSwitchesNotAnEarlierAnswer) {
  // Has to come before NewSession, because a session copies the switches when it is made.
  f_.machine().setCodecNack(1, 2);
  auto s = f_.NewSession(1);
  const std::string audio = "m=audio 4000 RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\n"
                            "a=rtpmap:101 telephone-event/8000\r\n";
  const std::string video = "m=video 5002 RTP/AVP 120\r\na=rtpmap:120 VP8/90000\r\n";
  auto answer = Parse(kHead + audio + "a=sendrecv\r\n" + video + "a=sendrecv\r\n");
  f_.machine().DecodeSdpToSession(answer.get(), s.get());
  // Both flags must be down at this point, otherwise the true values checked at the end could be
  // leftovers of the first exchange.
  ASSERT_FALSE(s->m_bAudioNack);
  ASSERT_FALSE(s->m_bVideoNack);
  // The same session now changes from offering to answering side, as happens when the peer sends a
  // re-INVITE within a call.
  s->isOffer = false;
  auto reinvite = Parse(kHead + audio + "a=rtcp-fb:0 nack\r\na=sendrecv\r\n" + video +
                        "a=rtcp-fb:120 nack\r\na=sendrecv\r\n");
  f_.machine().DecodeSdpToSession(reinvite.get(), s.get());
  const std::string text = Answer(s.get());
  EXPECT_TRUE(HasLine(text, "a=rtcp-fb:0 nack")) << text;
  EXPECT_TRUE(HasLine(text, "a=rtcp-fb:120 nack")) << text;
  EXPECT_TRUE(s->m_bAudioNack);
  EXPECT_TRUE(s->m_bVideoNack);

  // With the switches off when the session was made, no NACK whatever the
  // peer offers.
  f_.machine().setCodecNack(0, 0);
  auto off = f_.NewSession(1);
  off->isOffer = false;
  f_.machine().DecodeSdpToSession(reinvite.get(), off.get());
  EXPECT_EQ(std::string::npos, Answer(off.get()).find("nack"));
}

TEST_F(SdpAnswer, AudioChoices) {
  const std::string opus =
      "m=audio 4000 RTP/AVP 111 112\r\na=rtpmap:111 opus/48000\r\na=rtpmap:112 opus/16000\r\na=sendrecv\r\n";
  f_.machine().setCodecEnabled(9, true);  // OPUS 48000 beside 16000
  f_.machine().SetNetworkType(1);
  auto wide = Offered(opus);
  // The line carries the peer's number while the session keeps the own one: opus/48000 is 111 on
  // the wire and 124 in the session, opus/16000 is 112 and 122.
  EXPECT_TRUE(HasLine(Answer(wide.get(), 0x01), "m=audio 7078 RTP/AVP 111"));
  EXPECT_EQ(124, wide->m_RtpAudioCodec);
  EXPECT_TRUE(HasLine(Answer(wide.get(), 0x01), "a=rtpmap:111 OPUS/48000"));
  // The offer stays the same and still lists 48000 first, so the move from 111 to 112 comes from
  // the policy alone.
  f_.machine().setCodecEnabledPolicy(2);
  auto narrow = Offered(opus);
  EXPECT_TRUE(HasLine(Answer(narrow.get(), 0x01), "m=audio 7078 RTP/AVP 112"));
  EXPECT_EQ(122, narrow->m_RtpAudioCodec);

  f_.machine().setCodecEnabled(3, true);  // PCMA
  // Payload 8 has no rtpmap line here; it is a static number, so it must be recognised as PCMA
  // without one.
  auto pcma = Offered("m=audio 4000 RTP/AVP 8 97\r\na=rtpmap:97 iLBC/8000\r\na=sendrecv\r\n");
  pcma->m_HasAudioPT97 = true;
  EXPECT_TRUE(HasLine(Answer(pcma.get(), 0x01), "m=audio 7078 RTP/AVP 8"));

  auto none = Offered("m=audio 4000 RTP/AVP 9\r\na=rtpmap:9 G722/8000\r\na=sendrecv\r\n");
  EXPECT_EQ("refused", Answer(none.get(), 0x01));
}

TEST_F(SdpAnswer, RedNeedsTheChosenPayloadAsAWholeListEntry) {
  const std::string head = "m=audio 4000 RTP/AVP 0 116\r\na=rtpmap:116 red/8000\r\n";
  // The chosen payload is 0, and the character 0 occurs inside both 120 and 100. A plain substring
  // search would wrongly accept RED; only splitting the list at the slashes tells this offer from
  // "0/8" below.
  auto no_red = Offered(head + "a=fmtp:116 120/100\r\na=sendrecv\r\n");
  const std::string without = Answer(no_red.get(), 0x01);
  EXPECT_TRUE(HasLine(without, "m=audio 7078 RTP/AVP 0")) << without;
  EXPECT_EQ(std::string::npos, without.find("red"));
  auto red = Offered(head + "a=fmtp:116 0/8\r\na=sendrecv\r\n");
  const std::string with = Answer(red.get(), 0x01);
  EXPECT_TRUE(HasLine(with, "m=audio 7078 RTP/AVP 0 116")) << with;
  EXPECT_TRUE(HasLine(with, "a=rtpmap:116 red/8000"));
  // The peer's list was "0/8", but the answer names just the chosen payload, and the session keeps
  // that same text.
  EXPECT_TRUE(HasLine(with, "a=fmtp:116 0"));
  EXPECT_EQ(116, red->m_LocalRedPT);
  EXPECT_EQ("0", red->m_LocalRedPayload);
}

TEST_F(SdpAnswer, ConferencesWriteTheOwnVideoNumber) {
  const std::string offer = std::string("m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n") +
                            "m=video 5002 RTP/AVP 126\r\na=rtpmap:126 H264/90000\r\n"
                            "a=fmtp:126 profile-level-id=64001F; packetization-mode=1\r\n"
                            "a=rtcp-fb:126 nack\r\na=sendrecv\r\n";
  // The first row has a conference id and expects the own number 97 in every video line; the
  // second has none and expects the peer's 126. The session holds 126 as remote and 97 as own in
  // both.
  for (const auto& row : {std::make_pair(std::string("nconf1"), 97), std::make_pair(std::string(), 126)}) {
    auto s = Offered(offer, 1, row.first);
    const std::string answer = Answer(s.get());
    const std::string pt = std::to_string(row.second);
    EXPECT_TRUE(HasLine(answer, "m=video 9078 RTP/AVP " + pt)) << answer;
    EXPECT_TRUE(HasLine(answer, "a=rtpmap:" + pt + " H264/90000")) << answer;
    EXPECT_NE(std::string::npos, answer.find("a=fmtp:" + pt + " profile-level-id=6400")) << answer;
    EXPECT_TRUE(HasLine(answer, "a=rtcp-fb:" + pt + " nack")) << answer;
    EXPECT_EQ(126, s->m_RemoteRtpVideoPT);
    EXPECT_EQ(97, s->m_RtpVideoCodec);
  }
}

TEST_F(SdpAnswer, CryptoNegotiation) {
  struct Row {
    int machine_suite;
    std::string crypto;
    std::string line_suite;
    int suite;
    std::string peer_key;
    size_t local_key_length;
  };
  // Row one skips the peer's first suite and takes the second with its key BBBB. Row two takes
  // suite 3 although the machine is set to 1, as nothing else is offered. Row three drops the
  // lifetime and MKI after the first bar, leaving KEY. Key lengths are base64: 16 + 14 bytes of
  // key and salt give 40 characters, 32 + 14 give 64 with padding.
  const Row rows[] = {
      {1, "a=crypto:1 AES_CM_128_HMAC_SHA1_32 inline:AAAA\r\na=crypto:2 AES_CM_128_HMAC_SHA1_80 inline:BBBB\r\n",
       "AES_CM_128_HMAC_SHA1_80", 1, "BBBB", 40},
      {1, "a=crypto:1 AES_CM_256_HMAC_SHA1_80 inline:CCCC\r\n", "AES_CM_256_HMAC_SHA1_80", 3, "CCCC", 64},
      {1, "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:KEY|2^20|1:4\r\n", "AES_CM_128_HMAC_SHA1_80", 1, "KEY", 40},
  };
  for (const Row& row : rows) {
    f_.machine().setSRTP(1, row.machine_suite);
    auto s = Offered("m=audio 4000 RTP/SAVP 0\r\n" + row.crypto + "a=sendrecv\r\n");
    const std::string answer = Answer(s.get(), 0x01);
    EXPECT_TRUE(HasLine(answer, "m=audio 7078 RTP/SAVP 0")) << answer;
    const std::regex line("a=crypto:1 " + row.line_suite + " inline:([A-Za-z0-9+/=]+)\r\n");
    std::smatch m;
    // Must stop the test on a mismatch, since the captured key is read right after. The key's text
    // is not fixed by the table, so it is checked by length and against the session's copy.
    ASSERT_TRUE(std::regex_search(answer, m, line)) << answer;
    EXPECT_EQ(row.local_key_length, m[1].length());
    EXPECT_EQ(m[1].str(), s->m_sAudioLocalCryptokey);
    EXPECT_EQ(row.suite, s->m_nAudioLocalCryptoType);
    EXPECT_EQ(row.suite, s->m_nAudioRemoteCryptoType);
    EXPECT_EQ(row.peer_key, s->m_sAudioRemoteCryptokey);
  }
  // Without SRTP on the own side the medium stays plain.
  f_.machine().setSRTP(0, 0);
  auto plain = Offered("m=audio 4000 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:K\r\na=sendrecv\r\n");
  const std::string answer = Answer(plain.get(), 0x01);
  EXPECT_TRUE(HasLine(answer, "m=audio 7078 RTP/AVP 0"));
  EXPECT_EQ(std::string::npos, answer.find("crypto"));
}

TEST_F(SdpAnswer, AnAudioOnlyAnswerRepeatsThePeersFirstVideoFormat) {
  const std::string audio = "m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n";
  // Flag 0x01 asks for audio alone, yet the answer still has a video section, and the session
  // still reports video afterwards.
  auto known = Offered(audio + "m=video 5002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=sendrecv\r\n");
  const std::string answer = Answer(known.get(), 0x01);
  EXPECT_TRUE(HasLine(answer, "m=video 9078 RTP/AVP 96")) << answer;
  EXPECT_TRUE(HasLine(answer, "a=rtpmap:96 H264/90000"));
  EXPECT_TRUE(known->HaveVideo());
  // The m= line lists 100 but the only rtpmap describes 101, so the repeated format has neither
  // name nor clock rate and is written as "/0".
  auto unknown = Offered(audio + "m=video 5002 RTP/AVP 100\r\na=rtpmap:101 VP9/90000\r\na=sendrecv\r\n");
  const std::string bare = Answer(unknown.get(), 0x01);
  EXPECT_TRUE(HasLine(bare, "m=video 9078 RTP/AVP 100")) << bare;
  EXPECT_TRUE(HasLine(bare, "a=rtpmap:100 /0")) << bare;
}

TEST_F(SdpAnswer, NeitherMediumIsRefusedWithTheModelUntouched) {
  // No offer is decoded into this session, so it has neither medium to answer. The builder is
  // called directly because Answer would hide the model, which must stay empty on failure.
  auto s = f_.NewSession(1);
  s->isOffer = false;
  auto sdp = std::make_unique<vantor::SdpSession>();
  EXPECT_FALSE(f_.machine().BuilderSdpResponse(sdp.get(), 0x11, s.get()));
  EXPECT_EQ("", sdp->encode());
  EXPECT_TRUE(sdp->media.empty());
}

TEST_F(SdpAnswer, TheSecondStreamOfADoubleCall) {
  const std::string offer = std::string("m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n") +
                            "m=video 5002 RTP/AVP 120\r\na=rtpmap:120 VP8/90000\r\na=sendrecv\r\n"
                            "m=video 5004 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=sendrecv\r\n";
  // Call type 7 makes the second video section a stream of its own, with its own port, content
  // attribute and codec field: VP8 as 120 for main, H264 as 96 for slides.
  auto s = Offered(offer, 7);
  const std::string answer = Answer(s.get());
  EXPECT_TRUE(HasLine(answer, "m=video 9078 RTP/AVP 120")) << answer;
  EXPECT_TRUE(HasLine(answer, "a=content:main"));
  EXPECT_TRUE(HasLine(answer, "m=video 5000 RTP/AVP 96")) << answer;
  EXPECT_TRUE(HasLine(answer, "a=content:slides"));
  EXPECT_EQ(std::string::npos, answer.find("a=label"));
  EXPECT_EQ(96, s->m_RtpShareCodec);
  // A second stream without a common codec refuses the answer.
  auto refused = Offered(std::string("m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n") +
                             "m=video 5002 RTP/AVP 120\r\na=rtpmap:120 VP8/90000\r\na=sendrecv\r\n"
                             "m=video 5004 RTP/AVP 99\r\na=rtpmap:99 VP9/90000\r\na=sendrecv\r\n",
                         7);
  // Audio and first video are the same as in the offer answered above, so only the VP9 section can
  // cause the refusal, and it fails the whole answer rather than just that stream.
  EXPECT_EQ("refused", Answer(refused.get()));
}

}  // namespace
