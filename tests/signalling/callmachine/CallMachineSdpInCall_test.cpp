// The offers and answers a talking call renegotiates with: switch of the
// call media, hold, the P2P path and the second video stream, built on
// sessions the tests fill, and the P2P offer queued to the call-event thread.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "CallMachineSdpSupport.h"
#include "CallMachineTestSupport.h"

namespace {

using sdptest::SdpMachine;
using vantor::Quvcallsession;
using vantor::SdpSession;

// The text from the first m= line on.
std::string MediaPart(const std::string& text) {
  // Cutting off the session head lets the tests compare the media lines as exact text without
  // depending on what the head contains.
  const size_t at = text.find("m=audio");
  return at == std::string::npos ? "" : text.substr(at);
}

// The lines of the media section that starts with `m_line`.
std::string Section(const std::string& text, const std::string& m_line) {
  // `m_line` may be just the start of the line; the first match counts, so "m=video" finds the
  // first video section and a port has to be added to reach a later one.
  const size_t at = text.find(m_line);
  // A missing section gives an empty text, in which every search fails. Tests that expect a line
  // to be absent therefore need another check that the section exists.
  if (at == std::string::npos) return "";
  const size_t end = text.find("\r\nm=", at);
  // The + 2 keeps the CRLF before the next m= line, so that Has() also finds the last line of the
  // section.
  return text.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at);
}

// The CRLF fixes the end of the line but not its start. "m=video 5000 RTP/AVP" thus matches only
// an m= line without any format, and "a=label:1" does not match "a=label:10".
bool Has(const std::string& text, const std::string& line) { return text.find(line + "\r\n") != std::string::npos; }

// The short helpers below run one builder each on an empty description and return its encoded
// text, so the tests compare what would go to the peer. The session is kept between calls, and a
// builder may change it.
class SdpInCall : public ::testing::Test {
 protected:
  // A talking offerer's session: PCMU 0, telephone-event 106, H.264 96.
  std::unique_ptr<Quvcallsession> Talking(int video_codec = 96, int call_type = 1) {
    // The session copies the machine's NACK switches when it is made, so a test has to set them
    // before it calls Talking().
    auto s = f_.NewSession(call_type);
    s->m_RtpAudioCodec = 0;
    s->m_RemoteRtpAudioPT = 0;
    s->m_TelephoneEventPT = 106;
    // A negative codec leaves the session without video, and the builders then write no video
    // line. Otherwise the own and the peer's number start out equal; a test that must tell them
    // apart changes one.
    if (video_codec >= 0) {
      s->SetRtpVideoCodec(video_codec);
      s->SetRemoteRtpVideoPT(video_codec);
    }
    return s;
  }
  template <typename Build>
  std::string Text(Build build) {
    // The builder runs to its end before the text is encoded, so the lambdas can capture their
    // arguments by reference.
    SdpSession sdp;
    build(&sdp);
    return sdp.encode();
  }
  std::string Switch(Quvcallsession* s, int want) {
    return Text([&](SdpSession* sdp) { f_.machine().BuilderTalkingSwitchCallMediaSdpRequest(sdp, want, s); });
  }
  std::string SwitchAnswer(Quvcallsession* s, int with) {
    return Text([&](SdpSession* sdp) { f_.machine().BuilderTalkingSwitchCallMediaSdpResponse(sdp, with, s); });
  }
  std::string Hold(Quvcallsession* s, int type) {
    return Text([&](SdpSession* sdp) { f_.machine().BuilderTalkingHoldSdpRequest(sdp, type, s); });
  }
  std::string HoldAnswer(Quvcallsession* s) {
    return Text([&](SdpSession* sdp) { f_.machine().BuilderTalkingHoldSdpResponse(sdp, s); });
  }
  std::string P2P(Quvcallsession* s) {
    return Text([&](SdpSession* sdp) { f_.machine().BuilderTalkingP2PSdpRequest(sdp, s); });
  }
  std::string P2PAnswer(Quvcallsession* s) {
    return Text([&](SdpSession* sdp) { f_.machine().BuilderTalkingP2PSdpResponse(sdp, s); });
  }
  std::string Double(Quvcallsession* s) {
    return Text([&](SdpSession* sdp) { f_.machine().BuilderTalkingDoubleCurrenSdpRequest(sdp, s); });
  }
  std::string DoubleAnswer(Quvcallsession* s) {
    return Text([&](SdpSession* sdp) { f_.machine().BuilderTalkingDoubleCurrenSdpResponse(sdp, s); });
  }
  static void GiveP2P(Quvcallsession* s, bool remote_audio = true) {
    s->m_pP2P = std::make_unique<vantor::QuvcallP2P>();
    auto* p = s->m_pP2P.get();
    p->m_localIp = "192.168.1.20";
    p->m_audioPort = 7078;
    p->m_videoPort = 9078;
    // Slots 1 and 2 hold the audio RTP and RTCP addresses, 3 and 4 those for video. m_mapped has
    // the own side as seen from outside, m_selected the peer's.
    p->m_mapped[1] = {"198.51.100.7", 40000};
    p->m_mapped[2] = {"198.51.100.7", 45555};  // rport still follows the RTP port
    p->m_mapped[3] = {"198.51.100.7", 41000};
    p->m_mapped[4] = {"198.51.100.7", 41001};
    // Without this pair the session looks as it does before the peer's audio addresses are chosen,
    // while video is complete.
    if (remote_audio) {
      p->m_selected[1] = {"203.0.113.9", 30000};
      p->m_selected[2] = {"203.0.113.9", 30001};
    }
    p->m_selected[3] = {"203.0.113.9", 31000};
    p->m_selected[4] = {"203.0.113.9", 31001};
  }
  SdpMachine f_;
};

TEST_F(SdpInCall, SwitchOfferOfTheWorkedExample) {
  // With NACK off no a=rtcp-fb line appears in the exact text below. The call comes before
  // Talking(), or the session would keep the earlier switches.
  f_.machine().setCodecNack(0, 0);
  auto s = Talking();
  EXPECT_EQ("m=audio 7078 RTP/AVP 0 106\r\n"
            "a=rtpmap:0 PCMU/8000\r\n"
            "a=rtpmap:106 telephone-event/8000\r\n"
            "a=sendrecv\r\n"
            "a=CallSecondTalk:Audio2Video\r\n"
            "m=video 9078 RTP/AVP 96\r\n"
            "a=rtpmap:96 H264/90000\r\n"
            "a=sendrecv\r\n"
            "a=fmtp:96 profile-level-id=428014\r\n",
            MediaPart(Switch(s.get(), 1)));
}

TEST_F(SdpInCall, SwitchOffersAndAnswers) {
  auto s = Talking();
  // Switching to audio does not remove the video section: it stays with port 0 and a=inactive and
  // still names its format.
  const std::string audio_only = Switch(s.get(), 0);
  EXPECT_TRUE(Has(audio_only, "a=CallSecondTalk:Video2Audio"));
  const std::string video = Section(audio_only, "m=video");
  EXPECT_EQ(0u, video.find("m=video 0 RTP/AVP 96\r\n")) << video;
  EXPECT_TRUE(Has(video, "a=inactive"));

  // The switch offer does not declare the high profile number 97, so the m= line ends after the
  // transport while the port stays open. The answer, checked at the end, does write 97.
  auto high = Talking(97);
  const std::string no_formats = Section(Switch(high.get(), 1), "m=video");
  EXPECT_EQ(0u, no_formats.find("m=video 9078 RTP/AVP\r\na=sendrecv\r\n")) << no_formats;

  // The callee outside a conference writes the peer's number; the fmtp
  // keeps the own one.
  auto callee = Talking();
  callee->isOffer = false;
  // Number 100 differs from the own 96, so the checks can tell which of the two a line uses: m=,
  // rtpmap and rtcp-fb carry 100, the fmtp carries 96.
  callee->m_RemoteRtpVideoPT = 100;
  const std::string peer = Switch(callee.get(), 1);
  EXPECT_TRUE(Has(peer, "m=video 9078 RTP/AVP 100"));
  EXPECT_TRUE(Has(peer, "a=rtpmap:100 H264/90000"));
  EXPECT_TRUE(Has(peer, "a=fmtp:96 profile-level-id=428014"));
  EXPECT_TRUE(Has(peer, "a=rtcp-fb:100 nack"));

  auto vp8 = Talking(120);
  const std::string vp8_offer = Section(Switch(vp8.get(), 1), "m=video");
  EXPECT_TRUE(Has(vp8_offer, "a=rtpmap:120 VP8/90000"));
  EXPECT_EQ(std::string::npos, vp8_offer.find("fmtp"));

  // The answer always declares the call's codec, never an fmtp.
  const std::string answer = SwitchAnswer(vp8.get(), 0);
  EXPECT_TRUE(Has(answer, "m=video 0 RTP/AVP 120"));
  EXPECT_TRUE(Has(answer, "a=rtpmap:120 VP8/90000"));
  EXPECT_TRUE(Has(answer, "a=inactive"));
  // The answer names 97 where the switch offer left the format list empty.
  EXPECT_TRUE(Has(SwitchAnswer(high.get(), 1), "m=video 9078 RTP/AVP 97"));
}

TEST_F(SdpInCall, HoldOffersAndAnswers) {
  auto s = Talking();
  // Types 2 and 3 give the same text, with both streams sendonly. Type 1 makes the video inactive,
  // and type 0 resumes with sendrecv.
  EXPECT_EQ(Hold(s.get(), 2), Hold(s.get(), 3));
  const std::string held = Hold(s.get(), 2);
  EXPECT_TRUE(Has(Section(held, "m=audio"), "a=sendonly"));
  EXPECT_TRUE(Has(Section(held, "m=video"), "a=sendonly"));
  EXPECT_TRUE(Has(held, "a=CallSecondTalk:Hold"));
  EXPECT_TRUE(Has(Section(Hold(s.get(), 1), "m=video"), "a=inactive"));
  const std::string resumed = Hold(s.get(), 0);
  EXPECT_TRUE(Has(resumed, "a=CallSecondTalk:UnHold"));
  EXPECT_TRUE(Has(Section(resumed, "m=video"), "a=sendrecv"));

  struct Row {
    int peer;
    const char* direction;
    const char* kind;
  };
  // The answer mirrors the peer's state: 1 is answered with inactive, 2 and 3 with recvonly, 0
  // with sendrecv. Each state but 0 is marked Hold.
  for (const Row& row : {Row{1, "a=inactive", "Hold"}, Row{3, "a=recvonly", "Hold"}, Row{2, "a=recvonly", "Hold"},
                         Row{0, "a=sendrecv", "UnHold"}}) {
    // One field steers both streams: the video direction in the answer follows the audio state.
    s->m_AudioInactive = row.peer;
    const std::string answer = HoldAnswer(s.get());
    EXPECT_TRUE(Has(Section(answer, "m=audio"), row.direction)) << row.peer;
    EXPECT_TRUE(Has(Section(answer, "m=video"), row.direction)) << row.peer;
    EXPECT_TRUE(Has(answer, std::string("a=CallSecondTalk:") + row.kind)) << row.peer;
  }

  // Without a video codec the hold offer has no video section at all, not one with port 0.
  auto audio = Talking(-1);
  EXPECT_EQ("", Section(Hold(audio.get(), 2), "m=video"));
}

TEST_F(SdpInCall, SrtpOnlyInHoldAndTheKindOnlyInAudio) {
  auto s = Talking();
  // The number picks the suite name written later: 1 gives AES_CM_128_HMAC_SHA1_80, 3 gives
  // AES_CM_256_HMAC_SHA1_80. Audio and video get different keys, so a swap would show.
  s->SetAudioLocalSrtp("RTP/SAVP", 1, "AUDIOKEY");
  s->SetVideoLocalSrtp("RTP/SAVP", 3, "VIDEOKEY");
  const std::string held = Hold(s.get(), 2);
  EXPECT_TRUE(Has(held, "m=audio 7078 RTP/SAVP 0 106"));
  EXPECT_TRUE(Has(held, "m=video 9078 RTP/SAVP 96"));
  // In a hold offer the crypto line stands before the CallSecondTalk line; the P2P offer has them
  // the other way round.
  EXPECT_NE(std::string::npos,
            held.find("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:AUDIOKEY\r\na=CallSecondTalk:Hold\r\n"));
  EXPECT_TRUE(Has(Section(held, "m=video"), "a=crypto:1 AES_CM_256_HMAC_SHA1_80 inline:VIDEOKEY"));

  // The session still has its keys, yet the switch offer goes out as plain RTP/AVP without a
  // crypto line.
  const std::string switched = Switch(s.get(), 1);
  EXPECT_EQ(std::string::npos, switched.find("SAVP"));
  EXPECT_EQ(std::string::npos, switched.find("crypto"));

  for (const std::string& text : {held, switched, P2P(s.get()), HoldAnswer(s.get())}) {
    EXPECT_EQ(std::string::npos, Section(text, "m=video").find("CallSecondTalk"));
    // This check also proves that the audio section was found, so the one above does not pass
    // merely because the text is empty.
    EXPECT_NE(std::string::npos, Section(text, "m=audio").find("CallSecondTalk"));
  }
}

TEST_F(SdpInCall, PeerToPeerCandidates) {
  f_.machine().setCodecNack(0, 0);
  auto s = Talking(-1);
  // The mapped RTCP port 45555 does not follow 40000, so the text shows that it is taken from its
  // slot. The rport is computed instead: 7078 + 1 gives 7079.
  GiveP2P(s.get());
  EXPECT_EQ("m=audio 7078 RTP/AVP 0 106\r\n"
            "a=rtpmap:0 PCMU/8000\r\n"
            "a=rtpmap:106 telephone-event/8000\r\n"
            "a=sendrecv\r\n"
            "a=candidate:2 1 UDP 2 198.51.100.7 40000 typ srflx raddr 192.168.1.20 rport 7078\r\n"
            "a=candidate:2 2 UDP 2 198.51.100.7 45555 typ srflx raddr 192.168.1.20 rport 7079\r\n"
            "a=remote-candidates:1 203.0.113.9 30000 2 203.0.113.9 30001\r\n"
            "a=CallSecondTalk:P2P\r\n",
            MediaPart(P2P(s.get())));

  // A session without P2P data still gets a valid offer: the candidate lines drop out and the kind
  // line stays.
  auto none = Talking(-1);
  EXPECT_EQ("m=audio 7078 RTP/AVP 0 106\r\n"
            "a=rtpmap:0 PCMU/8000\r\n"
            "a=rtpmap:106 telephone-event/8000\r\n"
            "a=sendrecv\r\n"
            "a=CallSecondTalk:P2P\r\n",
            MediaPart(P2P(none.get())));

  // Before the checks chose the peer's audio pair the answer leaves out
  // only the audio remote-candidates.
  auto early = Talking();
  // The peer's video pair is set while its audio pair is missing, so the two sections must be
  // judged separately.
  GiveP2P(early.get(), false);
  const std::string answer = P2PAnswer(early.get());
  EXPECT_NE(std::string::npos, Section(answer, "m=audio").find("a=candidate:2 1 UDP"));
  EXPECT_EQ(std::string::npos, Section(answer, "m=audio").find("remote-candidates"));
  EXPECT_TRUE(Has(Section(answer, "m=video"), "a=remote-candidates:1 203.0.113.9 31000 2 203.0.113.9 31001"));
  EXPECT_TRUE(Has(Section(answer, "m=video"), "a=candidate:2 2 UDP 2 198.51.100.7 41001 typ srflx raddr "
                                              "192.168.1.20 rport 9079"));

  early->SetAudioLocalSrtp("RTP/SAVP", 1, "AUDIOKEY");
  EXPECT_NE(std::string::npos,
            P2P(early.get()).find("a=CallSecondTalk:P2P\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:AUDIOKEY\r\n"));
}

TEST_F(SdpInCall, SecondStream) {
  f_.machine().setCodecNack(0, 0);
  struct Row {
    int type;
    bool offer_slides, offer_labels, answer_main_content;
  };
  // Types 6 and 8 offer the slides stream. Type 7 does not offer it but answers with it, and type
  // 1 does neither.
  for (const Row& row : {Row{6, true, true, true}, Row{8, true, true, true}, Row{7, false, false, true},
                         Row{1, false, false, false}}) {
    auto s = Talking(96, row.type);
    const std::string offer = Double(s.get());
    // The port tells the two video sections apart: 9078 is the main stream, 5000 the slides.
    const std::string main = Section(offer, "m=video 9078");
    EXPECT_EQ(row.offer_slides, Has(offer, "m=video 5000 RTP/AVP 96")) << row.type;
    EXPECT_EQ(row.offer_labels, Has(main, "a=content:main")) << row.type;
    EXPECT_EQ(row.offer_labels, Has(main, "a=label:1")) << row.type;
    EXPECT_TRUE(Has(main, "a=fmtp:96 profile-level-id=42C01F; packetization-mode=1")) << row.type;
    if (row.offer_slides) {
      EXPECT_TRUE(Has(Section(offer, "m=video 5000"), "a=label:3"));
    }

    const std::string answer = DoubleAnswer(s.get());
    const std::string answer_main = Section(answer, "m=video 9078");
    EXPECT_EQ(row.answer_main_content, Has(answer_main, "a=content:main")) << row.type;
    EXPECT_EQ(std::string::npos, answer_main.find("a=label")) << row.type;
    EXPECT_TRUE(Has(answer_main, "a=fmtp:96 profile-level-id=42C01F; packetization-mode=1")) << row.type;
    // Kept apart from offer_slides because type 7 differs: its offer has no slides, its answer
    // does.
    const bool answer_slides = row.type != 1;
    const std::string slides = Section(answer, "m=video 5000 RTP/AVP 96");
    EXPECT_EQ(answer_slides, !slides.empty()) << row.type;
    if (answer_slides) {
      EXPECT_TRUE(Has(slides, "a=content:slides"));
      EXPECT_TRUE(Has(slides, "a=rtpmap:96 H264/90000"));
      // Talking() does not set the share number, so the 96 found here was stored while the texts
      // were built.
      EXPECT_EQ(96, s->m_RemoteRtpSharePT);
    }
  }

  // H.264 off: the offer's slides declare nothing, the answer's still 96.
  f_.machine().setCodecEnabled(4, false);
  auto vp8 = Talking(120, 6);
  const std::string offer = Double(vp8.get());
  // The CRLF that Has() adds makes this match only if no format follows RTP/AVP.
  EXPECT_TRUE(Has(offer, "m=video 5000 RTP/AVP")) << offer;
  // Changed after the offer was built, since these values are meant for the answer: share port 0
  // gives "m=video 0", and state 2 makes the main video sendonly.
  vp8->m_TalkSharePort = 0;
  vp8->m_TalkVideoInactive = 2;
  const std::string answer = DoubleAnswer(vp8.get());
  EXPECT_TRUE(Has(answer, "m=video 0 RTP/AVP 96")) << answer;
  EXPECT_EQ(std::string::npos, Section(answer, "m=video 9078").find("fmtp"));
  EXPECT_TRUE(Has(Section(answer, "m=video 9078"), "a=sendonly"));

  // Type 6 alone does not bring slides: without a video codec neither text has a video line, main
  // or slides.
  auto audio = Talking(-1, 6);
  EXPECT_EQ(std::string::npos, Double(audio.get()).find("m=video"));
  EXPECT_EQ(std::string::npos, DoubleAnswer(audio.get()).find("m=video"));
}

// The builders that read the NACK switches read the session's copies: a
// change of the machine's switches during the call changes none of them.
TEST_F(SdpInCall, NackSwitchesChangedDuringTheCallKeepTheSessionsCopies) {
  // Each row names one builder, the section to look in and the feedback line that depends on the
  // switches. Audio and video lines are mixed, so both copies are covered.
  struct Row {
    const char* builder;
    std::function<std::string(Quvcallsession*)> build;
    const char* section;
    const char* line;
  };
  const Row rows[] = {
      {"switch offer", [this](Quvcallsession* s) { return Switch(s, 1); }, "m=video", "a=rtcp-fb:96 nack"},
      {"switch answer", [this](Quvcallsession* s) { return SwitchAnswer(s, 1); }, "m=audio",
       "a=rtcp-fb:0 nack"},
      {"hold answer", [this](Quvcallsession* s) { return HoldAnswer(s); }, "m=audio", "a=rtcp-fb:0 nack"},
      {"P2P answer", [this](Quvcallsession* s) { return P2PAnswer(s); }, "m=audio", "a=rtcp-fb:0 nack"},
      {"second stream offer", [this](Quvcallsession* s) { return Double(s); }, "m=video 5000",
       "a=rtcp-fb:96 nack"},
      {"second stream answer", [this](Quvcallsession* s) { return DoubleAnswer(s); }, "m=audio",
       "a=rtcp-fb:0 nack"},
  };
  // The first pass makes the session with NACK on and then turns it off, the second does the
  // reverse. A builder that read the machine's switches would give the opposite result in both.
  for (const bool at_start : {true, false}) {
    f_.machine().setCodecNack(at_start ? 1 : 0, at_start ? 2 : 0);
    auto s = Talking(96, 6);
    // The switches are flipped after the session has copied them and before any text is built.
    f_.machine().setCodecNack(at_start ? 0 : 1, at_start ? 0 : 2);
    for (const Row& row : rows) {
      const std::string section = Section(row.build(s.get()), row.section);
      // The pass that expects the line also proves that the section exists, so in the other pass
      // its absence is not just an empty section.
      EXPECT_EQ(at_start, Has(section, row.line)) << row.builder << ", switches on at the start: " << at_start << "\n"
                                                  << section;
    }
  }
}

TEST(SdpInCallQueue, ThePeerToPeerOfferIsBuiltOnTheCallEventThread) {
  callmachinetest::ShareMachine machine;
  machine.Init();
  machine.MakeCall("p2p-1", 1, "bob", 0, "", "", false, 3);
  // The session is created on another thread, so the test waits for it before queueing work that
  // looks it up.
  ASSERT_TRUE(callmachinetest::WaitFor([&] { return machine.FindSession("p2p-1") != nullptr; }));
  // The callback writes these variables on the call-event thread while the test reads them here,
  // so both sides take the lock.
  std::mutex lock;
  std::thread::id built_on;
  std::string text;
  // A start value of -1 keeps a callback that did not run from looking like a valid sub-state.
  int sub_state = -1;
  machine.QueueTalkingP2PSdpRequest("p2p-1", [&](Quvcallsession* s, SdpSession* sdp) {
    std::lock_guard<std::mutex> guard(lock);
    built_on = std::this_thread::get_id();
    sub_state = s->TalkSubStat;
    // The text is written last and under the same lock, so once it is not empty the thread id and
    // the sub-state are set as well.
    text = sdp->encode();
  });
  // No session has this id, so a call of its callback counts as a failure.
  machine.QueueTalkingP2PSdpRequest("gone", [&](Quvcallsession*, SdpSession*) { ADD_FAILURE(); });
  ASSERT_TRUE(callmachinetest::WaitFor([&] {
    std::lock_guard<std::mutex> guard(lock);
    return !text.empty();
  }));
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_NE(std::this_thread::get_id(), built_on);
  // The sub-state is already 5 when the callback receives the session, so it is set before the
  // callback runs.
  EXPECT_EQ(5, sub_state);
  EXPECT_TRUE(Has(text, "a=CallSecondTalk:P2P"));
}

}  // namespace
