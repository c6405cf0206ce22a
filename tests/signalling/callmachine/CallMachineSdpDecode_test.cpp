// The peer's description read into a call session: the answer to the local
// offer, the peer's own offer, INFO bodies and call-event user data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CallMachineSdpSupport.h"
#include "Utility/common/NestingDepth.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStates.h"
#include "qortest_trace_lines.h"

namespace {

using sdptest::Parse;
using sdptest::SdpMachine;
using vantor::QuvCallStateMachine;
using vantor::Quvcallsession;

// The head ends in CRLF, so a media section can be appended directly. Its c= line supplies the
// address the tests expect wherever a media line brings none of its own.
const char kHead[] =
    "v=0\r\n"
    "o=peer 1 1 IN IP4 10.0.0.9\r\n"
    "s=-\r\n"
    "c=IN IP4 10.0.0.9\r\n"
    "t=0 0\r\n";

// The head without a session-level connection.
const char kBareHead[] =
    "v=0\r\n"
    "o=peer 1 1 IN IP4 10.0.0.9\r\n"
    "s=-\r\n"
    "t=0 0\r\n";

// `lines` must hold complete lines ending in CRLF, and no direction, because a=sendrecv is
// appended last. Audio("0", "") gives "m=audio 4000 RTP/AVP 0" followed by "a=sendrecv".
std::string Audio(const std::string& formats, const std::string& lines, int port = 4000) {
  return "m=audio " + std::to_string(port) + " RTP/AVP " + formats + "\r\n" + lines + "a=sendrecv\r\n";
}

// gtest builds a new fixture, and with it a new machine, for each test. Switches set on the
// machine therefore last until the end of one test and apply to the sessions made after them in
// that test.
class SdpDecode : public ::testing::Test {
 protected:
  // Decodes `text` into a fresh session; `offer` is true when the session
  // made the offer (the text is the answer).
  std::unique_ptr<Quvcallsession> Decode(const std::string& text, bool offer = true, int call_type = 1) {
    auto s = f_.NewSession(call_type);
    // The direction has to be set before the decode: an answer is read by choosing codecs, an
    // offer by listing what the peer has.
    s->isOffer = offer;
    auto sdp = Parse(text);
    // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void and this
    // one returns the session. A failed decode is reported and the test goes on.
    EXPECT_TRUE(f_.machine().DecodeSdpToSession(sdp.get(), s.get()));
    return s;
  }
  SdpMachine f_;
};

// For an answer the decoder stores two numbers: the one the peer uses on the wire and the
// session's own number for the same codec. They differ when the peer maps a codec to another
// payload type.
TEST_F(SdpDecode, AnswerAudioChoices) {
  struct Row {
    std::string media;
    int remote_pt, codec;
  };
  // In the first row 111 wins without an rtpmap although it stands last. In the second the peer's
  // 100 is opus at 48000, which is 124 here. In the third the formats put 100 first but the rtpmap
  // lines put 101 first, and 101 (PCMA, own number 8) is taken. An unknown name leaves both
  // numbers at -1.
  const Row rows[] = {
      {Audio("0 8 111", ""), 111, 111},
      {Audio("100", "a=rtpmap:100 opus/48000\r\n"), 100, 124},
      {Audio("100 101", "a=rtpmap:101 PCMA/8000\r\na=rtpmap:100 opus/48000\r\n"), 101, 8},
      {Audio("100", "a=rtpmap:100 speex/8000\r\n"), -1, -1},
  };
  for (const Row& row : rows) {
    auto s = Decode(kHead + row.media);
    EXPECT_EQ(row.remote_pt, s->m_RemoteRtpAudioPT) << row.media;
    EXPECT_EQ(row.codec, s->m_RtpAudioCodec) << row.media;
    // A codec of -1 means that nothing was agreed, and HaveAudio() has to follow it. The decode
    // itself still succeeds in that case, and the ports below are still filled.
    EXPECT_EQ(row.codec >= 0, s->HaveAudio()) << row.media;
    EXPECT_EQ(4000, s->m_RemoteAudioPort);
    // Without an a=rtcp line the RTCP port is the RTP port plus one: 4000 gives 4001.
    EXPECT_EQ(4001, s->m_RemoteAudioRtcpPort);
  }
}

TEST_F(SdpDecode, SessionLevelConnectionWinsOverTheAudioLine) {
  auto s = Decode(std::string(kHead) + "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 10.9.9.9\r\na=sendrecv\r\n");
  EXPECT_EQ("10.0.0.9", s->m_RemoteAudioIP);
  // The share address is filled as well, although the text has no video line at all.
  EXPECT_EQ("10.0.0.9", s->m_RemoteShareRtcpIP);
  // With no session-level connection the audio line's own c= address is used, and it also becomes
  // the video address.
  auto bare = Decode(std::string(kBareHead) + "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 10.9.9.9\r\na=sendrecv\r\n");
  EXPECT_EQ("10.9.9.9", bare->m_RemoteAudioIP);
  EXPECT_EQ("10.9.9.9", bare->m_RemoteVideoIP);
}

TEST_F(SdpDecode, TwoZeroAddressVideoLinesKeepTheSessionAddress) {
  const std::string text = std::string(kHead) + Audio("0", "") +
                           "m=video 5002 RTP/AVP 96\r\nc=IN IP4 0.0.0.0\r\na=rtpmap:96 H264/90000\r\na=sendrecv\r\n"
                           "m=video 5004 RTP/AVP 96\r\nc=IN IP4 0.0.0.0\r\na=rtpmap:96 H264/90000\r\na=sendrecv\r\n";
  auto s = Decode(text);
  EXPECT_EQ("10.0.0.9", s->m_RemoteVideoIP);
  EXPECT_EQ("10.0.0.9", s->m_RemoteShareIP);
  // While the addresses fall back to the session's, the ports are taken from each stream's own m=
  // line, again with RTCP one above: 5002 and 5003 for the camera, 5004 and 5005 for the share.
  EXPECT_EQ(5002, s->m_RemoteVideoPort);
  EXPECT_EQ(5003, s->m_RemoteVideoRtcpPort);
  EXPECT_EQ(5004, s->m_RemoteSharePort);
  EXPECT_EQ(5005, s->m_RemoteShareRtcpPort);
  EXPECT_EQ(96, s->m_RemoteRtpVideoPT);
  EXPECT_EQ(96, s->m_RemoteRtpSharePT);
  EXPECT_EQ(96, s->m_RtpShareCodec);
}

TEST_F(SdpDecode, AnInactiveOrClosedVideoLineMakesAVoiceCallOnlyInAnAnswer) {
  // Port 0 closes the stream even though the direction still says sendrecv.
  const std::string closed =
      std::string(kHead) + Audio("0", "") + "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=sendrecv\r\n";
  // The reverse case: the port is usable, but the direction is inactive. Either sign alone is
  // enough to turn call type 1 into 0.
  const std::string inactive =
      std::string(kHead) + Audio("0", "") + "m=video 5002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=inactive\r\n";
  EXPECT_EQ(0, Decode(closed)->callType);
  EXPECT_EQ(0, Decode(inactive)->callType);
  // The same closed text read as an offer keeps the call type at 1; the missing video shows in
  // HaveVideo() instead.
  auto offered = Decode(closed, false);
  EXPECT_EQ(1, offered->callType);
  EXPECT_FALSE(offered->HaveVideo());
}

TEST_F(SdpDecode, NackFeedbackRules) {
  struct Row {
    std::string feedback;
    bool nack;
  };
  // The chosen codec is payload 0. Feedback counts for it when given for "*" or for 0 itself, and
  // when "nack" stands alone: "nack pli" is a different kind of feedback, and a line for payload 8
  // concerns another format.
  const Row rows[] = {{"a=rtcp-fb:* nack\r\n", true},
                      {"a=rtcp-fb:0 nack\r\n", true},
                      {"a=rtcp-fb:0 nack pli\r\n", false},
                      {"a=rtcp-fb:8 nack\r\n", false}};
  for (const Row& row : rows) {
    auto s = Decode(kHead + Audio("0", row.feedback));
    EXPECT_EQ(row.nack, s->m_bAudioNack) << row.feedback;
  }
  // The first argument switches audio NACK. It is changed before Decode() makes the next session,
  // because a session works with the switches it was made with. The peer's wildcard feedback then
  // has no effect.
  f_.machine().setCodecNack(0, 2);
  auto off = Decode(kHead + Audio("0", "a=rtcp-fb:* nack\r\n"));
  EXPECT_FALSE(off->m_bAudioNack);
}

// Each answer is measured against the switches, not against what an
// earlier answer left: one without feedback does not keep NACK off.
TEST_F(SdpDecode, ALaterAnswerWithFeedbackTurnsNackOnAgain) {
  // The direction line is left off here so that the second text can insert its video feedback
  // before it.
  const std::string video = "m=video 5002 RTP/AVP 120\r\na=rtpmap:120 VP8/90000\r\n";
  const std::string without = std::string(kHead) + Audio("0", "") + video + "a=sendrecv\r\n";
  const std::string with = std::string(kHead) + Audio("0", "a=rtcp-fb:0 nack\r\n") + video +
                           "a=rtcp-fb:120 nack\r\na=sendrecv\r\n";
  // One session is kept across all the answers, unlike in Decode(), which makes a new one per
  // text. Only so can a value left by an earlier answer show.
  auto s = f_.NewSession(1);
  // The order matters: the answer without feedback comes first and clears both flags, and the next
  // one has to set them again. If the cleared flags were taken as the switches, the second row
  // would stay false.
  const struct {
    const std::string& text;
    bool nack;
  } answers[] = {{without, false}, {with, true}};
  for (const auto& answer : answers) {
    auto sdp = Parse(answer.text);
    ASSERT_TRUE(f_.machine().DecodeSdpToSession(sdp.get(), s.get()));
    EXPECT_EQ(answer.nack, s->m_bAudioNack);
    EXPECT_EQ(answer.nack, s->m_bVideoNack);
  }
  // The switches as the session was made: turned off later, they still hold.
  f_.machine().setCodecNack(0, 0);
  auto again = Parse(with);
  ASSERT_TRUE(f_.machine().DecodeSdpToSession(again.get(), s.get()));
  // The machine's switches are 0 by now, so reading them in place of the session's own copies
  // would make both flags false.
  EXPECT_TRUE(s->m_bAudioNack);
  EXPECT_TRUE(s->m_bVideoNack);
}

TEST_F(SdpDecode, RtcpAttributes) {
  struct Row {
    std::string value;
    int port;
    std::string address;
  };
  // A port alone leaves the address as it was. An address that is given is taken as written, even
  // 0.0.0.0. Ports 0 and 70000 lie outside 1 to 65535 and fall back to 4000 + 1. An overlong
  // address is cut to 63 characters: of 200 sevens, 63 remain.
  const Row rows[] = {{"5001", 5001, "10.0.0.9"},
                      {"5001 IN IP4 10.0.0.7", 5001, "10.0.0.7"},
                      {"9 IN IP4 0.0.0.0", 9, "0.0.0.0"},
                      {"0", 4001, "10.0.0.9"},
                      {"70000", 4001, "10.0.0.9"},
                      {"5001 IN IP4 " + std::string(200, '7'), 5001, std::string(63, '7')}};
  for (const Row& row : rows) {
    auto s = Decode(kHead + Audio("0", "a=rtcp:" + row.value + "\r\n"));
    EXPECT_EQ(row.port, s->m_RemoteAudioRtcpPort) << row.value;
    EXPECT_EQ(row.address, s->m_RemoteAudioRtcpIP) << row.value;
  }
}

TEST_F(SdpDecode, SsrcValues) {
  struct Row {
    std::string lines;
    uint32_t local, remote;
  };
  // "self" marks the local source and "partner" the remote one, whichever line comes first. The
  // number may be written in hexadecimal, so 0x10 is 16. A source with neither mark, such as one
  // with a cname, leaves both values at 0.
  const Row rows[] = {{"a=ssrc:1111 self=1\r\na=ssrc:2222 partner=1\r\n", 1111, 2222},
                      {"a=ssrc:2222 partner=1\r\na=ssrc:1111 self=1\r\n", 1111, 2222},
                      {"a=ssrc:0x10 self=1\r\n", 16, 0},
                      {"a=ssrc:1111 cname=x\r\n", 0, 0}};
  for (const Row& row : rows) {
    auto s = Decode(kHead + Audio("0", row.lines));
    EXPECT_EQ(row.local, s->m_LocalAudioSSRC) << row.lines;
    EXPECT_EQ(row.remote, s->m_RemoteAudioSSRC) << row.lines;
  }
  // Video: the first line's values for the camera, the second's for the share.
  auto s = Decode(std::string(kHead) + Audio("0", "") +
                  "m=video 5002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=ssrc:7 self=1\r\na=sendrecv\r\n"
                  "m=video 5004 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=ssrc:9 partner=1\r\na=rtcp-mux\r\n");
  EXPECT_EQ(7u, s->m_LocalVideoSSRC);
  EXPECT_EQ(9u, s->m_RemoteShareSSRC);
  // The 9 belongs to the second video line and must not spill over into the camera's values.
  EXPECT_EQ(0u, s->m_RemoteVideoSSRC);
  EXPECT_FALSE(s->m_VideoRtcpMux);  // only the first video line's flag counts
}

TEST_F(SdpDecode, AnswerCryptoValues) {
  // SRTP is switched on before the loop makes its sessions and lets them write their offers.
  f_.machine().setSRTP(1, 1);
  struct Row {
    std::string crypto;
    int suite;
    std::string key;
  };
  // The key ends at the first '|', so "KEY|2^20|1:4" gives "KEY" without lifetime and key index.
  // An unknown suite, a missing space between tag and suite, or a bare "inline:" leaves suite 0
  // and an empty key; a key is not stored without a suite it belongs to.
  const Row rows[] = {{"1 AES_CM_128_HMAC_SHA1_80 inline:KEYKEY", 1, "KEYKEY"},
                      {"1 AES_CM_256_HMAC_SHA1_32 inline:KEY|2^20|1:4", 4, "KEY"},
                      {"1 F8_128_HMAC_SHA1_80 inline:KEYKEY", 0, ""},
                      {"1inline:KEYKEY", 0, ""},
                      {"inline:", 0, ""}};
  for (const Row& row : rows) {
    // Decode() does not fit here: the session must have written its own SRTP offer before the
    // RTP/SAVP answer is read against it.
    auto s = f_.NewSession(0);
    f_.Offer(s.get(), 0x01);  // the local SRTP transport
    auto sdp = Parse(std::string(kHead) + "m=audio 4000 RTP/SAVP 0\r\na=crypto:" + row.crypto + "\r\na=sendrecv\r\n");
    f_.machine().DecodeSdpToSession(sdp.get(), s.get());
    EXPECT_EQ(row.suite, s->m_nAudioRemoteCryptoType) << row.crypto;
    EXPECT_EQ(row.key, s->m_sAudioRemoteCryptokey) << row.crypto;
  }
}

TEST_F(SdpDecode, AnswerVideoCodecPreference) {
  // Number 96 is H.264 high by its fmtp (profile 0x64), 97 is H.264 without a stated profile, and
  // the single feedback line belongs to VP8. That lets the checks tell which format was picked.
  const std::string video =
      "m=video 5002 RTP/AVP 96 97 120\r\n"
      "a=rtpmap:96 H264/90000\r\na=rtpmap:97 H264/90000\r\na=rtpmap:120 VP8/90000\r\n"
      "a=fmtp:96 profile-level-id=640028; packetization-mode=1\r\na=rtcp-fb:120 nack\r\na=sendrecv\r\n";
  auto all = Decode(std::string(kHead) + Audio("0", "") + video);
  // VP8 is preferred although the peer lists it last.
  EXPECT_EQ(120, all->m_RtpVideoCodec);
  EXPECT_TRUE(all->m_bVideoNack);
  f_.machine().setCodecEnabled(7, false);  // VP8 off
  auto high = Decode(std::string(kHead) + Audio("0", "") + video);
  // The own number for H.264 high is 97, while the peer carries that profile under 96. The numbers
  // cross, so mixing up the local and the remote one would show here.
  EXPECT_EQ(97, high->m_RtpVideoCodec);
  EXPECT_EQ(96, high->m_RemoteRtpVideoPT);
  // The peer gave NACK for 120 only, so it does not carry over to the H.264 format now in use.
  EXPECT_FALSE(high->m_bVideoNack);
  f_.machine().setCodecEnabled(12, false);  // H.264 high off
  // VP8 is still off from the step above. With the high profile gone too, the call settles on the
  // own baseline number 96 and keeps its video rather than dropping it.
  auto base = Decode(std::string(kHead) + Audio("0", "") + video);
  EXPECT_EQ(96, base->m_RtpVideoCodec);
  EXPECT_TRUE(base->HaveVideo());
}

TEST_F(SdpDecode, AnswerRedTelephoneEventsAndCallId) {
  auto s = Decode(std::string(kHead) +
                  Audio("122 116 101", "a=rtpmap:122 opus/16000\r\na=rtpmap:116 red/8000\r\n"
                                       "a=rtpmap:101 telephone-event/8000\r\na=callid:abc\r\n"));
  EXPECT_EQ(122, s->m_RtpAudioCodec);
  // RED and telephone events are stored beside the chosen audio codec and do not compete with it.
  EXPECT_EQ(116, s->m_RemoteRedPT);
  // No fmtp line says what RED carries here, and the stored text is "122", the number of the opus
  // format.
  EXPECT_EQ("122", s->m_RemoteRedPayload);
  EXPECT_EQ(101, s->m_TelephoneEventPT);
  EXPECT_EQ("abc", s->m_SdpCallid);
}

TEST_F(SdpDecode, OfferCodecOrderHint) {
  struct Row {
    std::string formats;
    int preference;
  };
  // The order of 121 and 122 decides when both are listed: 121 first gives 2, 122 first gives 0.
  // Otherwise 18 before 0 gives 2. The last row has 18 before 0 as well, but its 122 before 121
  // outranks that and gives 0.
  const Row rows[] = {{"121 122 0", 2}, {"122 121", 0}, {"18 0", 2}, {"0 18", 0}, {"18 122 121 0", 0}};
  for (const Row& row : rows) {
    EXPECT_EQ(row.preference, Decode(kHead + Audio(row.formats, ""), false)->m_AudioCodecPreference)
        << row.formats;
  }
}

// A static payload type needs no rtpmap, so the decoder fills in name and clock rate itself. When
// the peer does send the rtpmap, the same format must not enter the list a second time.
TEST_F(SdpDecode, OfferListsStaticPayloadsOnce) {
  auto bare = Decode(kHead + Audio("0", ""), false);
  // Fatal, because the next checks read element 0, which an empty list does not have.
  ASSERT_EQ(1u, bare->m_RemoteCodecList.size());
  EXPECT_EQ("PCMU", bare->m_RemoteCodecList[0].name);
  EXPECT_EQ(8000, bare->m_RemoteCodecList[0].clockRate);
  auto mapped = Decode(kHead + Audio("0", "a=rtpmap:0 PCMU/8000\r\n"), false);
  EXPECT_EQ(1u, mapped->m_RemoteCodecList.size());
  EXPECT_TRUE(mapped->HaveAudio());
}

TEST_F(SdpDecode, OfferRedCryptoAndProfiles) {
  const std::string text =
      std::string(kHead) +
      "m=audio 4000 RTP/SAVP 122 121 116\r\n"
      "a=rtpmap:122 opus/16000\r\na=rtpmap:121 opus/8000\r\na=rtpmap:116 red/8000\r\n"
      "a=fmtp:116 122/121\r\n"
      "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:AAAA\r\na=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:BBBB\r\n"
      "a=callid:peer-call\r\na=caller:peer\r\na=sendrecv\r\n"
      "m=video 5002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
      "a=fmtp:96 profile-level-id=42E01F; packetization-mode=1\r\na=sendrecv\r\n";
  auto s = Decode(text, false);
  EXPECT_EQ(116, s->m_RemoteRedPT);
  // Here the content of RED is taken from its own fmtp line, in the peer's order.
  EXPECT_EQ("122/121", s->m_RemoteRedPayload);
  // An offer's crypto lines are all kept in order, each closed with ';', because the suite is not
  // chosen at this point. For the same reason the crypto type below stays 0; an answer stores the
  // bare key instead.
  EXPECT_EQ("1 AES_CM_128_HMAC_SHA1_80 inline:AAAA;2 AES_CM_128_HMAC_SHA1_32 inline:BBBB;",
            s->m_sAudioRemoteCryptokey);
  EXPECT_EQ(0, s->m_nAudioRemoteCryptoType);
  EXPECT_EQ("RTP/SAVP", s->m_sAudioRemoteTransport);
  EXPECT_EQ("peer-call", s->m_SdpCallid);
  EXPECT_EQ("peer", s->m_SdpCaller);
  const vantor::QuvRemoteCodec& h264 = s->findMatchingCodecbyStr("H264");
  // The first two bytes of profile-level-id are stored apart: 42E01F gives profile 0x42 and
  // compatibility 0xE0.
  EXPECT_EQ(0x42, h264.profileIndication);
  EXPECT_EQ(0xE0, h264.profileCompatibility);
  // The offer path chooses nothing.
  EXPECT_EQ(-1, s->m_RtpAudioCodec);
  EXPECT_EQ(-1, s->m_RtpVideoCodec);
  EXPECT_EQ(-1, s->m_TelephoneEventPT);
  EXPECT_EQ(1, s->callType);
}

// The index counts video lines from 0 and leaves out the audio line before them: VP8 has index 0,
// H264 index 1. It tells which stream a codec was offered for.
TEST_F(SdpDecode, OfferVideoLinesCarryTheirMediaIndex) {
  const std::string text = std::string(kHead) + Audio("0", "") +
                           "m=video 5002 RTP/AVP 120\r\na=rtpmap:120 VP8/90000\r\na=sendrecv\r\n"
                           "m=video 5004 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=sendrecv\r\n";
  auto s = Decode(text, false);
  EXPECT_EQ(0, s->findMatchingCodecbyStrAndIndex("VP8", 0).mediaIndex);
  EXPECT_EQ(96, s->findMatchingCodecbyStrAndIndex("H264", 1).payloadType);
  // A lookup that finds nothing returns an entry with payload type -1, so callers can test the
  // number. H264 exists in this offer, but on the other line.
  EXPECT_EQ(-1, s->findMatchingCodecbyStrAndIndex("H264", 0).payloadType);
}

TEST_F(SdpDecode, TheOwnOfferReadAsThePeersListsEveryCodec) {
  // The codecs have to be enabled before the session is made and writes its offer, or they would
  // be missing from the text.
  for (int type : {3, 9, 11}) f_.machine().setCodecEnabled(type, true);  // PCMA and every OPUS
  auto local = f_.NewSession(1);
  const std::string offer = f_.Offer(local.get());
  // A second session on the same machine reads the text as if it came from the peer, so writer and
  // reader are checked against each other.
  auto s = Decode(offer, false);
  struct Expected {
    const char* name;
    int pt, rate;
  };
  // Order 2 (no Wi-Fi or LAN reported), then the tail.
  const Expected expected[] = {{"opus", 121, 8000},  {"G729", 18, 8000},   {"opus", 122, 16000},
                               {"opus", 124, 48000}, {"PCMU", 0, 8000},    {"PCMA", 8, 8000},
                               {"telephone-event", 106, 8000}, {"VP8", 120, 90000}, {"H264", 96, 90000},
                               {"H264", 97, 90000}};
  // Fatal, since the loop runs over the decoded list and would read past the end of `expected` if
  // that list were longer. RED is not among the entries; its number is checked separately below.
  ASSERT_EQ(sizeof expected / sizeof expected[0], s->m_RemoteCodecList.size()) << offer;
  for (size_t i = 0; i < s->m_RemoteCodecList.size(); ++i) {
    const vantor::QuvRemoteCodec& c = s->m_RemoteCodecList[i];
    EXPECT_EQ(expected[i].name, c.name) << i;
    EXPECT_EQ(expected[i].pt, c.payloadType) << i;
    EXPECT_EQ(expected[i].rate, c.clockRate) << i;
    // The offer writes NACK for every audio and video codec but telephone
    // events and RED.
    EXPECT_EQ(c.payloadType != 106, c.nack) << i;
  }
  // Both H264 entries have the same name and rate, so only the profile tells them apart: 97 is
  // high, 96 baseline.
  EXPECT_EQ(0x64, s->findMatchingCodecbyPT(97).profileIndication);
  EXPECT_EQ(0x42, s->findMatchingCodecbyPT(96).profileIndication);
  EXPECT_EQ(116, s->m_RemoteRedPT);
  EXPECT_EQ("121/122", s->m_RemoteRedPayload);
  // The offer puts 121 before 122, which reads back as order 2, the order it was written in.
  EXPECT_EQ(2, s->m_AudioCodecPreference);
}

TEST_F(SdpDecode, InfoBodies) {
  auto s = f_.NewSession(1);
  struct Row {
    int id;
    std::string cause, body;
    int expected;
  };
  const int info = vantor::CallMsg_ProtoBuf_Info;
  // Negative results mean the message was not handled: -2 for another message type, -3 for a body
  // that does not parse. A cause other than "0" returns 0 before the body is looked at, or "not
  // xml" would give -3 there too. The last row shows that a status counts only inside hold_info.
  const Row rows[] = {
      {vantor::CallMsg_ProtoBuf_BYE, "0", "", -2},
      {info, "1", "not xml", 0},
      {info, "0", "not xml", -3},
      {info, "0",
       "<media_control><vc_primitive><to_encoder><picture_fast_update/></to_encoder></vc_primitive>"
       "</media_control>",
       1},
      {info, "0", "<hold_info><status>Hold</status></hold_info>", 2},
      {info, "0", "<hold_info><status>Unhold</status></hold_info>", 3},
      {info, "0", "<other><status>Hold</status></other>", 0},
  };
  for (const Row& row : rows) {
    vantor::CallMsg msg(row.id);
    msg.m_Cause = row.cause;
    msg.m_QorCustomData = row.body;
    EXPECT_EQ(row.expected, f_.machine().ProcessInfoToSession(msg, s.get())) << row.body;
  }
  vantor::CallMsg msg(info);
  // A null session has a result of its own, -1.
  EXPECT_EQ(-1, f_.machine().ProcessInfoToSession(msg, nullptr));
}

// Reserving up front keeps the largest body, 1,000,000 times three bytes, from being copied again
// and again as it grows. `times` must not be negative; 0 gives an empty text.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  out.reserve(text.size() * times);
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The XML reader recurses once per level: a far end's body nested past the
// bound is refused as a body that does not parse, before it is read, also
// where the nesting hides in markup the reader skips. The deepest honest
// body, a byte order mark and a declaration read as before.
TEST_F(SdpDecode, InfoBodiesNestedPastTheBoundAreRefused) {
  auto s = f_.NewSession(1);
  const int bound = vantor::kMaxNestingDepth;
  // hold_info is the first level, so levels - 1 nested elements reach exactly `levels`: hold(3) is
  // hold_info with two <x> inside it. The status stands before the nest, so a body that is
  // accepted still reads as a hold.
  auto hold = [](int levels) {
    return "<hold_info><status>Hold</status>" + Repeat("<x>", levels - 1) + Repeat("</x>", levels - 1) +
           "</hold_info>";
  };
  // In the declaration row each </a> sits inside a quoted value and closes nothing, so the depth
  // grows by one per repeat. Counting that ended the markup at the first '>' would see balanced
  // tags and let the body through.
  const struct {
    const char* name;
    std::string body;
    // In the lead-byte row \xE0 announces a three-byte character. Taking two bytes along would
    // swallow the "</" behind it and count 40,000 open levels; read byte by byte the elements
    // close and the result is 0, a parsed body without hold information.
    int expected;
  } rows[] = {
      {"at the bound", hold(bound), 2},
      {"past the bound", hold(bound + 1), -3},
      {"40,000 levels", Repeat("<a>", 40000), -3},
      {"1,000,000 levels", Repeat("<a>", 1000000), -3},
      {"behind an unknown markup's quote", "<1 \"" + Repeat("<a>", 40000) + "\">", -3},
      {"behind a declaration's quoted '>'", Repeat("<a><?xml version=\"></a>\"?>", 40000), -3},
      {"behind references", Repeat("<a>&#x</a>x;", 40000), -3},
      // Read byte by byte, a lead byte takes nothing after it along.
      {"closings after UTF-8 lead bytes", "<?xml version=\"1.0\"?>" + Repeat("<a>\xE0</a>", 40000), 0},
      {"with a byte order mark and a declaration",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><hold_info><status>Unhold</status></hold_info>", 3},
  };
  for (const auto& row : rows) {
    vantor::CallMsg msg(vantor::CallMsg_ProtoBuf_Info);
    msg.m_Cause = "0";
    msg.m_QorCustomData = row.body;
    EXPECT_EQ(row.expected, f_.machine().ProcessInfoToSession(msg, s.get())) << row.name;
  }
}

// A far end's INFO body is read as written: references name the characters
// they stand for, so that only a status that reads "Hold" or "Unhold" holds
// or resumes the call. Text that is not UTF-8 is read byte by byte.
TEST_F(SdpDecode, InfoBodiesReadReferencesAsTheCharactersTheyName) {
  auto s = f_.NewSession(1);
  // The optional note goes before the status, so that text misread in the note would upset the
  // reading of the status after it.
  auto hold = [](const std::string& status, const std::string& note = "") {
    return "<hold_info>" + (note.empty() ? "" : "<note>" + note + "</note>") + "<status>" + status +
           "</status></hold_info>";
  };
  // The rows turn on the low byte of a reference: 0x148 cut to eight bits is 0x48, the letter H,
  // and 0x100 becomes 0, which ends a C string. Either cut would turn a status that is not "Hold"
  // into one.
  const struct {
    const char* name;
    std::string body;
    // Result 0 means that the body was parsed but its status is neither word; it is not the -3 of
    // an unreadable body. A lone \xE9 before '<' is not valid UTF-8, which is what sends a row
    // down the byte-by-byte path.
    int expected;
  } rows[] = {
      {"references beside the status", hold("Hold", "&#x9519;&#x8BEF; &#20013;&#25991; ok &#x1F600; &amp; more"), 2},
      {"a reference that spells the status", hold("&#x48;old"), 2},
      // Byte by byte, U+0148 read as 'H' and U+0100 as the end of the text.
      {"a reference past one byte before the rest", hold("&#x148;old"), 0},
      {"a reference past one byte after the status", hold("Hold&#x100;"), 0},
      {"raw UTF-8", hold("Unhold", "caf\xC3\xA9 \xE4\xBE\x8B\xE3\x81\x88"), 3},
      {"a byte order mark and CRLF",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n" + hold("Unhold", "caf&#xE9;") + "\r\n", 3},
      {"CDATA", hold("<![CDATA[Hold]]>", "<![CDATA[&#x148;]]>"), 2},
      {"Latin-1 bytes", hold("Unhold", "caf\xE9"), 3},
      // Byte by byte beside a stray byte, references still as written.
      {"a stray byte, a reference past one byte before the rest", hold("&#x148;old", "caf\xE9"), 0},
      {"a stray byte, a reference past one byte after the status", hold("Hold&#x100;", "caf\xE9"), 0},
      {"a stray byte, a reference that spells the status", hold("&#x48;old", "caf\xE9"), 2},
      {"a stray byte, references beside the status", hold("Unhold", "caf\xE9 &#x9519; &#x1F600;"), 3},
  };
  for (const auto& row : rows) {
    vantor::CallMsg msg(vantor::CallMsg_ProtoBuf_Info);
    msg.m_Cause = "0";
    msg.m_QorCustomData = row.body;
    EXPECT_EQ(row.expected, f_.machine().ProcessInfoToSession(msg, s.get())) << row.name;
  }
}

TEST_F(SdpDecode, CallEventUserDataSetsTheRecordingIdentifiers) {
  QuvCallStateMachine& m = f_.machine();
  // Blanks after a ';' are skipped, and the last pair needs no ';' behind it.
  m.ProcessCallEvtUserData("conf=abc; selfuuid=u1;partneruuid=u2");
  std::string conf, self, partner;
  // A null pointer is accepted for a value the caller does not want.
  m.GetRecordIds(&conf, &self, &partner, nullptr);
  EXPECT_EQ("abc", conf);
  EXPECT_EQ("u1", self);
  EXPECT_EQ("u2", partner);
  m.ProcessCallEvtUserData("selfuuid=u3");
  m.GetRecordIds(&conf, &self, &partner, nullptr);
  // A new text replaces the whole set: identifiers it does not name become empty and do not keep
  // their earlier values.
  EXPECT_EQ("", conf);
  EXPECT_EQ("u3", self);
  EXPECT_EQ("", partner);
  m.ProcessCallEvtUserData("");  // an empty text changes nothing
  m.GetRecordIds(nullptr, &self, nullptr, nullptr);
  EXPECT_EQ("u3", self);
}

TEST_F(SdpDecode, NoSessionIsFalse) {
  // The description is a valid one, so the false result can come only from the missing session.
  auto sdp = Parse(kHead + Audio("0", ""));
  EXPECT_FALSE(f_.machine().DecodeSdpToSession(sdp.get(), nullptr));
}

}  // namespace
