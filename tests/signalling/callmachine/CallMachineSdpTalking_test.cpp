// The peer's SDP while a call talks, read into the session: audio
// direction, renegotiation kind, codecs, SSRCs, labels, RTCP, directions,
// and the answerer's candidate and codec bookkeeping.
#include <gtest/gtest.h>

#include <string>

#include "CallMachineSdpSupport.h"

namespace {

using sdptest::Parse;
using sdptest::SdpMachine;
using vantor::Quvcallsession;

// Feeds the peer's media lines through DecodeTalkingSdpToSession and checks what the session holds
// afterwards. Session gives an offerer or, with false, an answerer, since the two keep different
// fields. Read puts kHead, the session-level lines, in front of a test's media lines, parses the
// text and decodes it. Some tests set session fields beforehand to show what decoding uses or
// leaves alone, and some read twice to show that a later description replaces the values of an
// earlier one.
const char kHead[] =
    "v=0\r\n"
    "o=peer 1 1 IN IP4 10.0.0.9\r\n"
    "s=-\r\n"
    "c=IN IP4 10.0.0.9\r\n"
    "t=0 0\r\n";

class SdpTalking : public ::testing::Test {
 protected:
  std::unique_ptr<Quvcallsession> Session(bool offerer = true) {
    auto s = f_.NewSession(1);
    s->isOffer = offerer;
    return s;
  }
  void Read(Quvcallsession* s, const std::string& media) {
    auto sdp = Parse(kHead + media);
    EXPECT_TRUE(f_.machine().DecodeTalkingSdpToSession(sdp.get(), s));
  }
  // Googletest builds the fixture anew for every test, so a codec switched off in one doesn't
  // reach another. Sessions point to this machine and, being locals of the test body, end before
  // it.
  SdpMachine f_;
};

TEST_F(SdpTalking, AudioDirections) {
  struct Row {
    std::string audio;
    int inactive;
  };
  // Port 0 gives 1 even with a=sendrecv, just as sendonly and inactive do; recvonly is told apart
  // by 3.
  const Row rows[] = {{"m=audio 4000 RTP/AVP 0\r\na=sendonly\r\n", 1},
                      {"m=audio 0 RTP/AVP 0\r\na=sendrecv\r\n", 1},
                      {"m=audio 4000 RTP/AVP 0\r\na=inactive\r\n", 1},
                      {"m=audio 4000 RTP/AVP 0\r\na=recvonly\r\n", 3},
                      {"m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n", 0}};
  for (const Row& row : rows) {
    auto s = Session();
    Read(s.get(), row.audio);
    EXPECT_EQ(row.inactive, s->m_AudioInactive) << row.audio;
  }
}

TEST_F(SdpTalking, RenegotiationKindsAreJoined) {
  auto s = Session();
  Read(s.get(), "m=audio 4000 RTP/AVP 0\r\na=CallSecondTalk:Hold\r\na=CallSecondTalk:P2P\r\na=sendrecv\r\n");
  EXPECT_EQ("Hold;P2P", s->m_CallSecondTalkType);
  // A description without the attribute clears the value left by the last one.
  Read(s.get(), "m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n");
  EXPECT_EQ("", s->m_CallSecondTalkType);
}

TEST_F(SdpTalking, VideoCodecsAndIdentities) {
  const std::string audio = "m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n";
  auto both = Session();
  Read(both.get(), audio +
                       "m=video 5002 RTP/AVP 96 120\r\na=rtpmap:96 H264/90000\r\na=rtpmap:120 VP8/90000\r\n"
                       "a=sendrecv\r\n");
  // VP8 is taken although the peer lists H264 first.
  EXPECT_EQ(120, both->m_RtpVideoCodec);

  f_.machine().setCodecEnabled(7, false);  // VP8 off
  auto high = Session();
  high->m_RemoteAudioSSRC = 77;
  Read(high.get(), audio +
                       "m=video 5002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                       "a=fmtp:96 profile-level-id=640028; packetization-mode=1\r\n"
                       "a=ssrc:1111 self=1\r\na=label:3\r\na=rtcp:9 IN IP4 0.0.0.0\r\na=sendrecv\r\n"
                       "m=video 5004 RTP/AVP 98\r\na=rtpmap:98 H264/90000\r\na=label:0x10\r\na=inactive\r\n");
  // The codec fields hold this side's numbers: 640028 goes with the 64 profile that is offered as
  // 97, although the peer calls it 96 and its level byte is 0x28 instead of 0x1F. The share line
  // has no fmtp and gets 96, with the peer's 98 kept apart.
  EXPECT_EQ(97, high->m_RtpVideoCodec);
  EXPECT_EQ(96, high->m_RtpShareCodec);
  EXPECT_EQ(98, high->m_RemoteRtpSharePT);
  EXPECT_EQ(1111u, high->m_LocalVideoSSRC);
  EXPECT_EQ(0u, high->m_RemoteVideoSSRC);
  EXPECT_EQ(3, high->m_RemoteVideoLabel);
  EXPECT_EQ(16, high->m_RemoteShareLabel);
  EXPECT_EQ(9, high->m_RemoteVideoRtcpPort);
  EXPECT_EQ("0.0.0.0", high->m_RemoteVideoRtcpIP);
  EXPECT_EQ(5004, high->m_RemoteSharePort);
  // This is 1 in spite of the line's a=inactive, which shows in m_TalkShareInactive instead.
  EXPECT_EQ(1, high->m_ShareActive);
  EXPECT_EQ(5002, high->m_TalkVideoPort);
  EXPECT_EQ(0, high->m_TalkVideoInactive);
  EXPECT_EQ(5004, high->m_TalkSharePort);
  EXPECT_EQ(1, high->m_TalkShareInactive);
}

TEST_F(SdpTalking, NoVideoLines) {
  auto s = Session();
  Read(s.get(), "m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n");
  EXPECT_EQ(0, s->m_ShareActive);
  EXPECT_EQ(0, s->m_TalkVideoPort);
  EXPECT_EQ(0, s->m_TalkSharePort);
  EXPECT_EQ(1, s->callType);  // the invite carried a description
}

TEST_F(SdpTalking, VideoCryptoKeyEndsWithItsOwnValue) {
  auto s = Session();
  // No offer is built here that would set the transport, so the test sets it. Of the two crypto
  // lines the first one counts, with 1 for its SHA1_80 suite.
  s->m_sVideoLocalTransport = "RTP/SAVP";
  Read(s.get(), "m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n"
                "m=video 5002 RTP/SAVP 96\r\na=rtpmap:96 H264/90000\r\n"
                "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:FIRST\r\na=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:SECOND\r\n"
                "a=sendrecv\r\n");
  EXPECT_EQ("FIRST", s->m_sVideoRemoteCryptokey);
  EXPECT_EQ(1, s->m_nVideoRemoteCryptoType);
}

TEST_F(SdpTalking, TheAnswererCountsCandidatesAndListsLaterVideoLines) {
  auto s = Session(false);
  s->m_RemoteVideoPort = 1234;
  Read(s.get(), "m=audio 4000 RTP/AVP 0\r\na=candidate:1 1 UDP 1 10.0.0.9 4000 typ host\r\na=sendrecv\r\n"
                "m=video 5002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                "a=remote-candidates:1 10.0.0.9 5002\r\na=sendrecv\r\n"
                "m=video 5004 RTP/AVP 120\r\na=rtpmap:120 VP8/90000\r\na=rtcp-fb:120 nack\r\na=sendrecv\r\n");
  // Candidates on audio and video give 3, and one on video alone gives 2 further down, so the
  // value isn't a plain count of lines.
  EXPECT_EQ(3, s->m_P2PState);
  EXPECT_EQ(1234, s->m_RemoteVideoPort);  // the answerer leaves it
  EXPECT_EQ(5004, s->m_RemoteSharePort);
  // The list holds the codec of the second video line, with index 1; H264 from the first line
  // isn't in it.
  ASSERT_EQ(1u, s->m_RemoteCodecList.size());
  EXPECT_EQ("VP8", s->m_RemoteCodecList[0].name);
  EXPECT_EQ(1, s->m_RemoteCodecList[0].mediaIndex);
  EXPECT_TRUE(s->m_RemoteCodecList[0].nack);
  EXPECT_EQ(1, s->m_VideoActive);
  auto video_only = Session(false);
  Read(video_only.get(), "m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n"
                         "m=video 5002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=candidate:x\r\na=sendrecv\r\n");
  EXPECT_EQ(2, video_only->m_P2PState);
}

// A re-INVITE's answer with video feedback turns NACK on for a session
// whose first answer had none.
TEST_F(SdpTalking, AReinviteAnswerWithFeedbackTurnsVideoNackOn) {
  auto s = Session();
  s->m_bVideoNack = false;  // as the first answer, without feedback, left it
  Read(s.get(), "m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n"
                "m=video 5002 RTP/AVP 120\r\na=rtpmap:120 VP8/90000\r\na=rtcp-fb:120 nack\r\na=sendrecv\r\n");
  EXPECT_TRUE(s->m_bVideoNack);
  // NACK follows the latest answer, so one without feedback turns it off again.
  Read(s.get(), "m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n"
                "m=video 5002 RTP/AVP 120\r\na=rtpmap:120 VP8/90000\r\na=sendrecv\r\n");
  EXPECT_FALSE(s->m_bVideoNack);
}

TEST_F(SdpTalking, NoSessionIsFalse) {
  // The conversion to std::string is needed because two character arrays can't be added.
  auto sdp = Parse(std::string(kHead) + "m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n");
  EXPECT_FALSE(f_.machine().DecodeTalkingSdpToSession(sdp.get(), nullptr));
}

}  // namespace
