// Two SDK instances calling each other through the signalling test server's
// bridge: each runs in its own process (tests/peers/call_peer; the media
// engine is one per process), signs in at the server, and carries real RTP
// to the other on 127.0.0.1. The test checks what arrives: the other's
// tone in a virtual speaker, the other's camera pattern in received frames.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "CallFarEnd.h"
#include "CallPeerProcess.h"
#include "P2PRelay.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "login/SendMsg.pb.h"
#include "login/UserAuthResp.pb.h"
#include "qortest_dante_relay.h"
#include "qortest_free_port.h"
#include "qortest_stun_server.h"
#include "qortest_temp_dir.h"
#include "qortest_x_desktop.h"  // last: Xlib's macros

namespace {

using namespace std::chrono_literals;
using qortest::CallPeerProcess;

constexpr int kAliceTone = 440;
constexpr int kBobTone = 1000;
constexpr int kTalking = 10;  // the machine's talk state

std::string LoginAnswer() {
  auth::UserAuthRespInner answer;
  answer.set_authstate(0);
  answer.set_connectorid("c-1");
  return vantor::proto::EncodeDelimited(answer);
}

// A "hear" reply: frames played, mean square, share of the tone.
struct Heard {
  long frames = 0;
  double level = 0;
  double share = 0;
};
Heard ParseHeard(const std::string& reply) {
  Heard h;
  const auto w = CallPeerProcess::Words(reply);
  if (w.size() == 4 && w[0] == "hear") {
    h.frames = std::atol(w[1].c_str());
    h.level = std::atof(w[2].c_str());
    h.share = std::atof(w[3].c_str());
  }
  return h;
}

void AddAttribute(google::protobuf::RepeatedPtrField<MediaAttrInner>* list, const char* name,
                  const std::string& value) {
  MediaAttrInner* a = list->Add();
  a->set_name(name);
  a->set_value(value);
}

std::string AttributeValue(const google::protobuf::RepeatedPtrField<MediaAttrInner>& list, const char* name) {
  for (const MediaAttrInner& a : list) {
    if (a.name() == name) return a.value();
  }
  return "";
}

bool HasAttribute(const google::protobuf::RepeatedPtrField<MediaAttrInner>& list, const char* name) {
  for (const MediaAttrInner& a : list) {
    if (a.name() == name) return true;
  }
  return false;
}

class CallBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    far_.SetBridge(true);
  }
  void TearDown() override {
    if (!HasFailure()) return;
    // What each end said, for the failure's reader.
    for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
      if (peer == nullptr) continue;
      std::string all;
      for (const std::string& l : peer->Lines()) all += "  " + l + "\n";
      ADD_FAILURE() << (peer == alice_.get() ? "alice" : "bob") << " said:\n" << all;
    }
  }

  // Each end's RTP ports, audio, video and share with RTCP beside each, from
  // a fixed even port on (the test's own network has nothing else on them).
  static constexpr int kAliceFirstPort = 20000;
  static constexpr int kBobFirstPort = 20100;

  // Both signed in; nothing called yet. With `bob_reversed` bob's camera
  // shows its bars the other way round.
  void StartPeers(bool bob_reversed = false) {
    const std::string port = std::to_string(server_.port());
    const int alice_first = kAliceFirstPort;
    const int bob_first = kBobFirstPort;
    alice_ = std::make_unique<CallPeerProcess>(
        QOR_CALL_PEER, std::vector<std::string>{port, "3000000001", "alice", std::to_string(kAliceTone),
                                                std::to_string(alice_first)});
    std::vector<std::string> bob_args{port, "3000000002", "bob", std::to_string(kBobTone), std::to_string(bob_first)};
    if (bob_reversed) bob_args.push_back("reversed");
    bob_ = std::make_unique<CallPeerProcess>(QOR_CALL_PEER, bob_args);
    ASSERT_TRUE(alice_->WaitReady()) << alice_->Said();
    ASSERT_TRUE(bob_->WaitReady()) << bob_->Said();
  }

  // Alice calls bob and bob calls alice: the bridge holds the first invite
  // and answers both with the other's offer.
  void Dial(int type) {
    const auto a = CallPeerProcess::Words(alice_->Ask("call " + std::to_string(type) + " bob"));
    ASSERT_EQ(3u, a.size());
    ASSERT_EQ("0", a[1]);
    alice_id_ = a[2];
    ASSERT_TRUE(far_.WaitForEvent(1, 1, CallPeerProcess::kWait));
    const auto b = CallPeerProcess::Words(bob_->Ask("call " + std::to_string(type) + " alice"));
    ASSERT_EQ(3u, b.size());
    ASSERT_EQ("0", b[1]);
    bob_id_ = b[2];
  }
  // Dialled, both answered and talking.
  void Call(int type) {
    ASSERT_NO_FATAL_FAILURE(Dial(type));
    ASSERT_TRUE(alice_->WaitLine("answered " + alice_id_));
    ASSERT_TRUE(bob_->WaitLine("answered " + bob_id_));
    ASSERT_TRUE(Talking(*alice_));
    ASSERT_TRUE(Talking(*bob_));
  }

  static bool Talking(CallPeerProcess& peer) {
    return peer.AskUntil("state", [](const std::string& r) {
      const auto w = CallPeerProcess::Words(r);
      return w.size() >= 2 && w[1] == std::to_string(kTalking);
    });
  }

  // The peer's speaker carries the tone: its last 250 ms are mostly that
  // frequency, and loud.
  static bool Hears(CallPeerProcess& peer, int hz, Heard* last) {
    std::string reply;
    const bool ok = peer.AskUntil(
        "hear " + std::to_string(hz),
        [](const std::string& r) {
          const Heard h = ParseHeard(r);
          return h.level > 1e5 && h.share > 0.8;
        },
        &reply);
    *last = ParseHeard(reply);
    return ok;
  }

  // At least `count` received frames of that size showing the pattern.
  static bool SeesFrames(CallPeerProcess& peer, int count, int width, int height, std::string* last) {
    return peer.AskUntil(
        "frames",
        [&](const std::string& r) {
          const auto w = CallPeerProcess::Words(r);
          return w.size() == 5 && std::atoi(w[1].c_str()) >= count && w[2] == std::to_string(width) &&
                 w[3] == std::to_string(height) && w[4] == "1";
        },
        last);
  }

  // At least `count` pictures at the application's frame callback showing
  // `bars` ("pattern" or "reversed").
  static bool AppSees(CallPeerProcess& peer, const std::string& bars, int count, std::string* last) {
    return peer.AskUntil(
        "app",
        [&](const std::string& r) {
          const auto w = CallPeerProcess::Words(r);
          return w.size() == 4 && std::atoi(w[bars == "pattern" ? 2 : 3].c_str()) >= count;
        },
        last);
  }

  // Bob's speaker has played a second since talk began, and is silent.
  static void ExpectSilence(CallPeerProcess& peer, int hz) {
    std::string reply;
    ASSERT_TRUE(peer.AskUntil(
        "hear " + std::to_string(hz), [](const std::string& r) { return ParseHeard(r).frames >= 16000; }, &reply));
    const Heard h = ParseHeard(reply);
    EXPECT_LT(h.level, 100.0) << reply;
  }

  // --- the P2P path ---

  // coturn answering STUN only, on 127.0.0.1, once it answers a binding
  // request there.
  void StartStun() {
    coturn_ = std::make_unique<qortest::StunServer>(qortest::StunServer::kCoturn);
    ASSERT_TRUE(coturn_->ok()) << coturn_->error();
    stun_port_ = coturn_->port();
  }

  // Each call's P2P re-INVITE is answered with a 200 OK carrying the other
  // end's offer that asks for P2P and names its candidates.
  void AnswerP2PReinvites() {
    std::map<std::string, SessionDesProtocolInner> offers;
    for (const qorpeer::FarEndEvent& e : far_.ReceivedOf(1)) offers.emplace(e.event.callid(), e.event.sdp());
    ASSERT_EQ(2u, offers.size());
    for (const auto& [mine, other] : {std::pair{alice_id_, bob_id_}, std::pair{bob_id_, alice_id_}}) {
      qorpeer::CallScript script;
      script.reinvite_sdp = offers.at(other);
      const std::string audio_port = script.reinvite_sdp.audiomedia().port();
      AddAttribute(script.reinvite_sdp.mutable_audioattributes(), "CallSecondTalk", "P2P");
      AddAttribute(script.reinvite_sdp.mutable_audioattributes(), "remote-candidates",
                   "1 127.0.0.1 " + audio_port);
      if (script.reinvite_sdp.has_videomedia()) {
        AddAttribute(script.reinvite_sdp.mutable_videoattributes(), "remote-candidates",
                     "1 127.0.0.1 " + script.reinvite_sdp.videomedia().port());
      }
      far_.SetScriptFor(mine, script);
    }
  }

  // A "p2p-info" value ("mapped", "selected", "remote", "timer",
  // "keepalives"); the stat under "stat".
  static std::string Info(const std::string& reply, const std::string& name) {
    const auto w = CallPeerProcess::Words(reply);
    if (name == "stat") return w.size() > 1 ? w[1] : "";
    for (const std::string& word : w) {
      if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
    }
    return "";
  }
  // "ip:port,ip:port,..." of streams 1-4.
  static std::vector<std::string> Streams(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
      const size_t end = std::min(list.find(',', start), list.size());
      out.push_back(list.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
  static bool Known(const std::string& address) { return address.rfind("127.0.0.1:", 0) == 0; }
  // Keep-alives sent to one address so far.
  static int KeepAlives(CallPeerProcess& peer, const std::string& address) {
    const std::string list = Info(peer.Ask("p2p info"), "keepalives");
    const size_t at = list.find(address + "=");
    return at == std::string::npos ? 0 : std::atoi(list.c_str() + at + address.size() + 1);
  }

  // The call's local ports as the other end's offer named them:
  // alice's audio and video ports are in her invite.
  std::pair<std::string, std::string> OfferPorts(const std::string& callid) {
    for (const qorpeer::FarEndEvent& e : far_.ReceivedOf(1)) {
      if (e.event.callid() == callid) {
        return {e.event.sdp().audiomedia().port(),
                e.event.sdp().has_videomedia() ? e.event.sdp().videomedia().port() : ""};
      }
    }
    return {};
  }

  // From talk to the P2P switch, with advance_stat driven on both ends on
  // their injected clocks: gathering against coturn, the candidates through
  // the server, checks both ways, the decision and the P2P re-INVITE.
  void DriveToSwitch(bool video) {
    for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) ASSERT_EQ("ok 0", peer->Ask("p2p clock"));
    // Gathering began at talk entry; a pass 3 s later asks again until all
    // are mapped.
    for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
      std::string info;
      ASSERT_TRUE(peer->AskUntil("p2p info", [&](const std::string& r) {
        const auto mapped = Streams(Info(r, "mapped"));
        const bool all = mapped.size() == 4 && Known(mapped[0]) && (!video || Known(mapped[2]));
        if (!all) peer->Ask("p2p tick 3");
        return all;
      }, &info)) << info;
    }
    // Audio RTP's (and video RTP's) mapped address is the socket's own.
    for (const auto& [peer, id] : {std::pair{alice_.get(), alice_id_}, std::pair{bob_.get(), bob_id_}}) {
      const auto mapped = Streams(Info(peer->Ask("p2p info"), "mapped"));
      const auto ports = OfferPorts(id);
      EXPECT_EQ("127.0.0.1:" + ports.first, mapped[0]);
      if (video) {
        EXPECT_EQ("127.0.0.1:" + ports.second, mapped[2]);
      }
    }
    // The candidate messages cross through the server: both are answered
    // 200 and pushed to the other, and each end moves to state 2.
    for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) peer->Ask("p2p tick 0");
    ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return relay_.Relayed().size() >= 2; }, CallPeerProcess::kWait));
    for (const SendMsgInner& m : relay_.Relayed()) {
      EXPECT_NE(0, relay_.ConnectionOf(m.msgreceiver())) << m.msgreceiver() << " " << m.msgdomain();
    }
    for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
      std::string info;
      EXPECT_TRUE(peer->AskUntil("p2p info", [](const std::string& r) {
        return Info(r, "stat") == "2" && Info(r, "remote") == "1";
      }, &info)) << info;
    }
    const auto relayed = relay_.Relayed();
    ASSERT_EQ(2u, relayed.size());
    for (const SendMsgInner& m : relayed) {
      EXPECT_EQ(13u, m.msgtype());
      std::string compact;
      for (char c : m.msgdomain()) {
        if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
      }
      EXPECT_NE(std::string::npos, compact.find("\"callEvent\":1")) << m.msgdomain();
    }
    // Checks every 2 s until both ends confirmed the host pair and switched.
    std::string a, b;
    const auto until = std::chrono::steady_clock::now() + CallPeerProcess::kWait;
    do {
      a = alice_->Ask("p2p tick 2");
      b = bob_->Ask("p2p tick 2");
      if (a == "p2p 4 1" && b == "p2p 4 1") break;
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < until);
    ASSERT_EQ("p2p 4 1", a);  // switched, on the host pair
    ASSERT_EQ("p2p 4 1", b);
  }

  qorpeer::SignalServer server_;
  qorpeer::P2PRelay relay_{&server_, LoginAnswer()};
  qorpeer::CallFarEnd far_{&server_};
  // A desktop of the test's own, for the peers to share; it outlives them.
  std::unique_ptr<qortest::XDesktop> desk_;
  std::unique_ptr<CallPeerProcess> alice_, bob_;
  std::string alice_id_, bob_id_;
  uint16_t stun_port_ = 0;
  std::unique_ptr<qortest::StunServer> coturn_;
};

TEST_F(CallBridgeTest, AudioCallStartsSilentThenCarriesEachEndsToneAndEndsByBye) {
  StartPeers();
  // Keep-alives once a second, so that a few arrive while sending is off.
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) ASSERT_EQ("ok 0", peer->Ask("keepalive 1"));
  ASSERT_NO_FATAL_FAILURE(Call(0));
  // What reaches bob from now on, as his engine received it.
  ASSERT_EQ("ok 0", bob_->Ask("dump"));
  // Talk began with the microphone muted and sending stopped, and sending
  // stays off until the application turns it on: the speakers play
  // silence meanwhile.
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    EXPECT_NE("lines 0", peer->Ask("lines QuvMedia_set_mute_status:&&begins... mute:1"));
    EXPECT_NE("lines 0", peer->Ask("lines QuvMedia_audio_stop_send:107 begins"));
    EXPECT_EQ("lines 0", peer->Ask("lines QuvMedia_audio_start_send:101 begins"));
  }
  ExpectSilence(*bob_, kAliceTone);
  ExpectSilence(*alice_, kBobTone);
  // Alice's negotiated payload type is one of bob's offer, which her
  // answer carried.
  const auto pt = CallPeerProcess::Words(alice_->Ask("pt"));
  ASSERT_EQ(4u, pt.size());
  bool offered = false;
  for (const qorpeer::FarEndEvent& e : far_.ReceivedOf(1)) {
    if (e.event.callid() != bob_id_) continue;
    for (const auto& f : e.event.sdp().audiomedia().formats()) offered |= f.format() == pt[1];
  }
  EXPECT_TRUE(offered) << pt[1];
  // Until then bob got nothing but keep-alives: RTP headers without
  // payload, of that type.
  std::string dumped;
  EXPECT_TRUE(bob_->AskUntil("dumped", [](const std::string& r) {
    const auto w = CallPeerProcess::Words(r);
    return w.size() == 5 && std::atoi(w[1].c_str()) >= 2;
  }, &dumped)) << dumped;
  const auto before = CallPeerProcess::Words(dumped);
  ASSERT_EQ(5u, before.size());
  EXPECT_EQ(pt[1], before[2]) << dumped;
  EXPECT_EQ("0", before[3]) << dumped;
  ExpectSilence(*bob_, kAliceTone);

  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    EXPECT_EQ("ok 0", peer->Ask("mute 0"));
    EXPECT_EQ("ok 0", peer->Ask("send audio"));
  }
  Heard heard;
  EXPECT_TRUE(Hears(*bob_, kAliceTone, &heard)) << heard.level << " " << heard.share;
  EXPECT_TRUE(Hears(*alice_, kBobTone, &heard)) << heard.level << " " << heard.share;
  // Now the packets carry a payload, all of the negotiated type.
  EXPECT_TRUE(bob_->AskUntil("dumped", [](const std::string& r) {
    const auto w = CallPeerProcess::Words(r);
    return w.size() == 5 && std::atoi(w[3].c_str()) >= 50;
  }, &dumped)) << dumped;
  EXPECT_EQ(pt[1], CallPeerProcess::Words(dumped)[4]) << dumped;
  std::string rx;
  EXPECT_TRUE(bob_->AskUntil("rx", [](const std::string& r) {
    const auto w = CallPeerProcess::Words(r);
    return w.size() == 3 && std::atoi(w[1].c_str()) > 0;
  }, &rx)) << rx;

  // Alice hangs up: her release is answered, bob gets the BYE, answers it
  // with 200 OK and reports hang-up reason 0.
  const size_t answers = far_.ReceivedOf(4).size();
  EXPECT_EQ("ok 0", alice_->Ask("hangup"));
  ASSERT_TRUE(bob_->WaitLine("released " + bob_id_));
  EXPECT_EQ("released " + bob_id_ + " 0", bob_->LinesOf("released ").front());
  ASSERT_TRUE(alice_->WaitLine("released " + alice_id_));
  ASSERT_TRUE(far_.WaitForEvent(4, answers + 1, CallPeerProcess::kWait));
  bool bye_answered = false;
  for (const qorpeer::FarEndEvent& e : far_.ReceivedOf(4)) bye_answered |= e.event.callid() == bob_id_;
  EXPECT_TRUE(bye_answered);
  EXPECT_TRUE(bob_->AskUntil("state", [](const std::string& r) { return r.rfind("state -1", 0) == 0; }));
  EXPECT_NE("lines 0", bob_->Ask("lines QuvMedia_delete_channel"));  // the channels went with the call
}

// While the call talks, another socket floods alice's audio port with
// garbage, with RTP that names bob's SSRC and with RTP of made-up SSRCs:
// alice's speaker keeps bob's tone, block after block. The flood runs at a
// fixed 20,000 datagrams a second, 400 times bob's own stream: a sender
// without a pace would measure how the machine shares its cores, not the
// receive path.
TEST_F(CallBridgeTest, TheFarEndsToneGoesOnWhileGarbageAndASpoofedSsrcFloodTheAudioPort) {
  StartPeers();
  ASSERT_NO_FATAL_FAILURE(Call(0));
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    ASSERT_EQ("ok 0", peer->Ask("mute 0"));
    ASSERT_EQ("ok 0", peer->Ask("send audio"));
  }
  Heard heard;
  ASSERT_TRUE(Hears(*alice_, kBobTone, &heard)) << heard.level << " " << heard.share;
  const int port = std::atoi(OfferPorts(alice_id_).first.c_str());
  ASSERT_GT(port, 0);

  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> sent{0};
  std::thread flood([&] {
    uint32_t x = 12345;
    auto next = [&] { return x = x * 1664525u + 1013904223u; };
    unsigned char packet[172];
    auto due = std::chrono::steady_clock::now();
    for (int kind = 0, n = 0; !stop; kind = (kind + 1) % 3) {
      if (++n % 20 == 0) {
        due = std::max(due + 1ms, std::chrono::steady_clock::now());
        std::this_thread::sleep_until(due);
      }
      for (unsigned char& c : packet) c = static_cast<unsigned char>(next() >> 24);
      if (kind > 0) {
        // RTP version 2, PCMU, with bob's SSRC or a made-up one.
        packet[0] = 0x80;
        packet[1] = 0;
        const uint32_t ssrc = kind == 1 ? qorpeer::kBridgeAudioSsrc : next();
        for (int i = 0; i < 4; ++i) packet[8 + i] = static_cast<unsigned char>(ssrc >> (24 - 8 * i));
      }
      const size_t length = kind == 0 ? 20 + next() % 150 : sizeof packet;
      if (sendto(fd, packet, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0) ++sent;
    }
  });
  std::this_thread::sleep_for(3s);
  // The last 2.5 s of alice's speaker, all of it under the flood.
  const auto blocks = CallPeerProcess::Words(alice_->Ask("blocks " + std::to_string(kBobTone) + " 2500"));
  stop = true;
  flood.join();
  close(fd);
  ASSERT_EQ(3u, blocks.size());
  const long total = std::atol(blocks[1].c_str()), tone = std::atol(blocks[2].c_str());
  std::printf("[flood] %llu datagrams at alice's audio port in 3 s; %ld of %ld blocks of 10 ms carry bob's tone\n",
              static_cast<unsigned long long>(sent.load()), tone, total);
  EXPECT_GE(total, 200);
  EXPECT_GE(tone * 10, total * 9);
}

// The same flood from bob's own audio socket, the address and ports alice's
// stream comes from, with bob's SSRC: on plain RTP only the numbers tell
// the forged packets apart, and alice keeps bob's tone.
TEST_F(CallBridgeTest, TheFarEndsToneGoesOnWhileAFloodOfItsOwnSsrcComesFromItsOwnAddress) {
  StartPeers();
  ASSERT_NO_FATAL_FAILURE(Call(0));
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    ASSERT_EQ("ok 0", peer->Ask("mute 0"));
    ASSERT_EQ("ok 0", peer->Ask("send audio"));
  }
  Heard heard;
  ASSERT_TRUE(Hears(*alice_, kBobTone, &heard)) << heard.level << " " << heard.share;
  ASSERT_EQ("ok 0", bob_->Ask("flood on " + std::to_string(qorpeer::kBridgeAudioSsrc)));
  std::this_thread::sleep_for(3s);
  // The last 2.5 s of alice's speaker, all of it under the flood.
  const auto blocks = CallPeerProcess::Words(alice_->Ask("blocks " + std::to_string(kBobTone) + " 2500"));
  const auto flooded = CallPeerProcess::Words(bob_->Ask("flood off"));
  ASSERT_EQ(3u, blocks.size());
  ASSERT_EQ(2u, flooded.size());
  const long total = std::atol(blocks[1].c_str()), tone = std::atol(blocks[2].c_str());
  std::printf("[flood] %s datagrams from bob's audio socket in 3 s; %ld of %ld blocks of 10 ms carry bob's tone\n",
              flooded[1].c_str(), tone, total);
  EXPECT_GT(std::atol(flooded[1].c_str()), 0);
  EXPECT_GE(total, 200);
  EXPECT_GE(tone * 10, total * 9);
}

TEST_F(CallBridgeTest, VideoCallSendsTheCameraAt320x240) {
  StartPeers();
  ASSERT_NO_FATAL_FAILURE(Call(1));
  // Five key-frame requests on entry to the camera channel (the first video
  // channel of the process).
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    EXPECT_EQ("lines 5", peer->Ask("lines QuvMedia_send_key_frame:360 begins... channel:0"));
  }
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    EXPECT_EQ("ok 0", peer->Ask("send video"));
  }
  // The cameras capture 640 x 480 at 30 frames a second; the call's send
  // codec is 320 x 240 at its own rate.
  std::string last;
  EXPECT_TRUE(SeesFrames(*bob_, 10, 320, 240, &last)) << last;
  EXPECT_TRUE(SeesFrames(*alice_, 10, 320, 240, &last)) << last;
  // What reaches bob comes at the rate of alice's send codec, as his
  // engine received it: four seconds of the media clock.
  const auto codec = CallPeerProcess::Words(alice_->Ask("codec video"));
  ASSERT_EQ(6u, codec.size());
  const double fps = std::atof(codec[3].c_str());
  ASSERT_GT(fps, 0);
  ASSERT_EQ("ok 0", bob_->Ask("dump video"));
  std::string rate;
  ASSERT_TRUE(bob_->AskUntil("rate video", [](const std::string& r) {
    const auto w = CallPeerProcess::Words(r);
    return w.size() == 6 && std::atof(w[3].c_str()) >= 4.0;
  }, &rate)) << rate;
  const auto measured = CallPeerProcess::Words(rate);
  std::printf("send codec %.0f frames/s; received %s packets/s, %s frames/s (by arrival %s, %s)\n", fps,
              measured[1].c_str(), measured[2].c_str(), measured[4].c_str(), measured[5].c_str());
  EXPECT_NEAR(fps, std::atof(measured[2].c_str()), fps * 0.1) << rate;
  EXPECT_NEAR(fps, std::atof(measured[1].c_str()), fps * 0.1) << rate;
  EXPECT_EQ("ok 0", bob_->Ask("hangup"));
  ASSERT_TRUE(alice_->WaitLine("released " + alice_id_));
}

// Both applications take the call's pictures at their frame callback: each
// gets the other's camera (bob's bars run the other way round). With key
// frames asked by INFO, a receiver that lost its picture asks the far end,
// and the far end's encoder sends a key frame.
TEST_F(CallBridgeTest, TheFrameCallbackGetsTheFarCameraAndKeyFrameRequestsReachTheFarEncoder) {
  StartPeers(true);
  // The INFOs of the talk entry stay with the server, so that what reaches
  // an encoder later is the receiver's own request.
  far_.SetBridgeInfos(false);
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    EXPECT_EQ("ok 0", peer->Ask("rgba"));
    EXPECT_EQ("ok 0", peer->Ask("keyframes"));
  }
  ASSERT_NO_FATAL_FAILURE(Call(1));
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) EXPECT_EQ("ok 0", peer->Ask("send video"));
  std::string last;
  EXPECT_TRUE(AppSees(*alice_, "reversed", 10, &last)) << last;
  EXPECT_TRUE(AppSees(*bob_, "pattern", 10, &last)) << last;
  // Each entry asked for key frames six times (once, then with each of its
  // five own key frames).
  ASSERT_TRUE(far_.WaitForEvent(11, 12, CallPeerProcess::kWait));
  const std::string keyFrames = "lines QuvMedia_send_key_frame:360 begins... channel:0";
  EXPECT_EQ("lines 5", bob_->Ask(keyFrames));
  far_.SetBridgeInfos(true);
  // Alice's receiving starts over and waits for a key frame: her engine
  // asks through the call, and bob's encoder is told.
  EXPECT_EQ("ok 0", alice_->Ask("rewatch"));
  EXPECT_TRUE(bob_->AskUntil(keyFrames, [](const std::string& r) {
    const auto w = CallPeerProcess::Words(r);
    return w.size() == 2 && std::atoi(w[1].c_str()) > 5;
  }, &last)) << last;
  size_t asked = 0;
  for (const qorpeer::FarEndEvent& e : far_.ReceivedOf(11)) asked += e.event.callid() == alice_id_;
  EXPECT_GT(asked, 6u);
  // Her pictures of bob come back.
  const int before = std::atoi(CallPeerProcess::Words(alice_->Ask("app"))[3].c_str());
  EXPECT_TRUE(AppSees(*alice_, "reversed", before + 10, &last)) << last;
  EXPECT_EQ("ok 0", alice_->Ask("hangup"));
  ASSERT_TRUE(bob_->WaitLine("released " + bob_id_));
}

// Without the frame callback, talk entry draws the far end's pictures into
// the remote window: each window shows the other's camera.
TEST_F(CallBridgeTest, TheRemoteWindowShowsTheFarCamera) {
  StartPeers(true);
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) EXPECT_EQ("ok 0", peer->Ask("view"));
  ASSERT_NO_FATAL_FAILURE(Call(1));
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) EXPECT_EQ("ok 0", peer->Ask("send video"));
  std::string last;
  EXPECT_TRUE(alice_->AskUntil("window", [](const std::string& r) { return r.find(" reversed") != std::string::npos; },
                               &last))
      << last;
  EXPECT_TRUE(bob_->AskUntil("window", [](const std::string& r) { return r.find(" pattern") != std::string::npos; },
                             &last))
      << last;
  EXPECT_EQ("ok 0", bob_->Ask("hangup"));
  ASSERT_TRUE(alice_->WaitLine("released " + alice_id_));
}

// A video call protected on both ends, audio and video each with their own
// keys: with the bridge's SSRCs (both ends send audio with one SSRC) and
// without (each end its own); video goes without SSRCs from the bridge, so
// both ends send it with SSRC 0.
class CallBridgeSrtpTest : public CallBridgeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CallBridgeSrtpTest, BothEndsStillCarryTheToneAndTheFramesAndNoKeyIsWritten) {
  far_.SetBridgeSsrcs(GetParam());
  StartPeers();
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) EXPECT_EQ("ok 0", peer->Ask("srtp"));
  ASSERT_NO_FATAL_FAILURE(Call(1));
  // Both offers went out protected, with a key per medium.
  std::vector<std::string> keys;
  auto key_of = [&](const google::protobuf::RepeatedPtrField<MediaAttrInner>& attributes) {
    const std::string crypto = AttributeValue(attributes, "crypto");
    const size_t at = crypto.find("inline:");
    ASSERT_NE(std::string::npos, at) << crypto;
    keys.push_back(crypto.substr(at + 7));
  };
  for (const qorpeer::FarEndEvent& e : far_.ReceivedOf(1)) {
    EXPECT_EQ("RTP/SAVP", e.event.sdp().audiomedia().transport());
    ASSERT_TRUE(e.event.sdp().has_videomedia());
    EXPECT_EQ("RTP/SAVP", e.event.sdp().videomedia().transport());
    ASSERT_NO_FATAL_FAILURE(key_of(e.event.sdp().audioattributes()));
    ASSERT_NO_FATAL_FAILURE(key_of(e.event.sdp().videoattributes()));
  }
  ASSERT_EQ(4u, keys.size());
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    EXPECT_NE("lines 0", peer->Ask("lines QuvMedia_enable_srtp_send_video"));
    EXPECT_EQ("ok 0", peer->Ask("mute 0"));
    EXPECT_EQ("ok 0", peer->Ask("send audio"));
    EXPECT_EQ("ok 0", peer->Ask("send video"));
  }
  Heard heard;
  EXPECT_TRUE(Hears(*bob_, kAliceTone, &heard)) << heard.level << " " << heard.share;
  EXPECT_TRUE(Hears(*alice_, kBobTone, &heard)) << heard.level << " " << heard.share;
  std::string last;
  EXPECT_TRUE(SeesFrames(*bob_, 10, 320, 240, &last)) << last;
  EXPECT_TRUE(SeesFrames(*alice_, 10, 320, 240, &last)) << last;
  // Every packet arrived protected, and under the key its receiver holds:
  // none failed authentication (7), none came in the clear (21: too short
  // for a tag).
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    EXPECT_EQ("lines 0", peer->Ask("lines srtp_unprotect() failed (7)"));
    EXPECT_EQ("lines 0", peer->Ask("lines srtp_unprotect() failed (21)"));
  }
  // No key in any file either process wrote (SDK log, "Conference" log,
  // traces).
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    for (const std::string& key : keys) {
      const auto w = CallPeerProcess::Words(peer->Ask("find " + key));
      ASSERT_EQ(3u, w.size());
      EXPECT_EQ("0", w[1]) << key;
      EXPECT_NE("0", w[2]);  // the logs were there to be read
    }
  }
  EXPECT_EQ("ok 0", alice_->Ask("hangup"));
  ASSERT_TRUE(bob_->WaitLine("released " + bob_id_));
}

INSTANTIATE_TEST_SUITE_P(Ssrcs, CallBridgeSrtpTest, ::testing::Values(false, true), [](const ::testing::TestParamInfo<bool>& p) {
  return p.param ? "SharedAudioSsrc" : "OwnSsrcs";
});

// Two ends on the P2P path: the candidate messages cross through the
// server, both ends confirm the host pair, each sends its P2P re-INVITE and
// reaches state 4; keep-alive indications go to the winning candidates at
// most once per 9 s of the object's clock.
TEST_F(CallBridgeTest, P2PCandidatesCrossBothEndsConfirmSwitchAndKeepAlive) {
  ASSERT_NO_FATAL_FAILURE(StartStun());
  StartPeers();
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    ASSERT_EQ("ok 0", peer->Ask("nat " + std::to_string(stun_port_)));
  }
  ASSERT_NO_FATAL_FAILURE(Call(0));
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    EXPECT_EQ("ok 0", peer->Ask("mute 0"));
    EXPECT_EQ("ok 0", peer->Ask("send audio"));
  }
  AnswerP2PReinvites();
  ASSERT_NO_FATAL_FAILURE(DriveToSwitch(false));

  // Each end's P2P re-INVITE carries the machine's P2P offer.
  ASSERT_TRUE(far_.WaitForEvent(1, 4, CallPeerProcess::kWait));
  for (const std::string& id : {alice_id_, bob_id_}) {
    int reinvites = 0;
    for (const qorpeer::FarEndEvent& e : far_.ReceivedOf(1)) {
      if (e.event.callid() != id || AttributeValue(e.event.sdp().audioattributes(), "CallSecondTalk") != "P2P") {
        continue;
      }
      ++reinvites;
      EXPECT_TRUE(HasAttribute(e.event.sdp().audioattributes(), "candidate") ||
                  HasAttribute(e.event.sdp().audioattributes(), "remote-candidates"));
    }
    EXPECT_EQ(1, reinvites) << id;
  }
  // Both selected the other's host audio address.
  const std::string alice_audio = "127.0.0.1:" + OfferPorts(alice_id_).first;
  const std::string bob_audio = "127.0.0.1:" + OfferPorts(bob_id_).first;
  EXPECT_EQ(bob_audio, Streams(Info(alice_->Ask("p2p info"), "selected"))[0]);
  EXPECT_EQ(alice_audio, Streams(Info(bob_->Ask("p2p info"), "selected"))[0]);

  // Keep-alives: one pass per 9 s, 28 bytes each, to the winner.
  const int before = KeepAlives(*alice_, bob_audio);
  EXPECT_EQ("p2p 4 1", alice_->Ask("p2p tick 9"));
  const int after = KeepAlives(*alice_, bob_audio);
  EXPECT_EQ(before + 1, after);
  alice_->Ask("p2p tick 8");
  EXPECT_EQ(after, KeepAlives(*alice_, bob_audio));
  alice_->Ask("p2p tick 1");
  EXPECT_EQ(after + 1, KeepAlives(*alice_, bob_audio));

  EXPECT_EQ("ok 0", alice_->Ask("hangup"));
  ASSERT_TRUE(bob_->WaitLine("released " + bob_id_));
}

// A candidate message the server refuses ends the path search: state 5,
// and no message is sent again.
TEST_F(CallBridgeTest, ARefusedCandidateMessageStopsThePathSearch) {
  ASSERT_NO_FATAL_FAILURE(StartStun());
  StartPeers();
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    ASSERT_EQ("ok 0", peer->Ask("nat " + std::to_string(stun_port_)));
  }
  ASSERT_NO_FATAL_FAILURE(Call(0));
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    EXPECT_EQ("ok 0", peer->Ask("mute 0"));
    EXPECT_EQ("ok 0", peer->Ask("send audio"));
    ASSERT_EQ("ok 0", peer->Ask("p2p clock"));
  }
  // Refused from the start: the candidate message may leave as soon as the
  // mapped address is known, before the test would get a word in.
  relay_.SetRefusal(403);
  std::string info;
  ASSERT_TRUE(alice_->AskUntil("p2p info", [&](const std::string& r) {
    const bool mapped = Known(Streams(Info(r, "mapped"))[0]);
    if (!mapped) alice_->Ask("p2p tick 3");
    return mapped;
  }, &info)) << info;
  auto sent = [&] {
    size_t n = 0;
    for (const MsgLiteInner& m : server_.Received()) n += m.prototype() == 1129;
    return n;
  };
  alice_->Ask("p2p tick 0");
  EXPECT_TRUE(alice_->AskUntil("p2p info", [](const std::string& r) { return Info(r, "stat") == "5"; }, &info))
      << info;
  const size_t messages = sent();
  EXPECT_EQ(1u, messages);
  for (int step : {2, 3, 9}) EXPECT_EQ("p2p 5 -1", alice_->Ask("p2p tick " + std::to_string(step)));
  EXPECT_EQ(messages, sent());
  EXPECT_TRUE(relay_.Relayed().empty());
  EXPECT_EQ("ok 0", alice_->Ask("hangup"));
  ASSERT_TRUE(bob_->WaitLine("released " + bob_id_));
}

// A video call after the switch: each P2P re-INVITE is answered with a
// 200 OK asking for P2P; each end acknowledges, leaves sub-state 5 for 0,
// reports its audio and video destinations with P2P flag 1 and still hears
// and sees the other. A reconnect
// notice then moves one end's media back to the SDP address (flag 0) and
// restarts its path search with a new timer.
TEST_F(CallBridgeTest, AfterTheP2PSwitchSoundKeepsArrivingAndAReconnectMovesItBack) {
  ASSERT_NO_FATAL_FAILURE(StartStun());
  StartPeers();
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    ASSERT_EQ("ok 0", peer->Ask("nat " + std::to_string(stun_port_)));
  }
  ASSERT_NO_FATAL_FAILURE(Call(1));
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    EXPECT_EQ("ok 0", peer->Ask("mute 0"));
    EXPECT_EQ("ok 0", peer->Ask("send audio"));
    EXPECT_EQ("ok 0", peer->Ask("send video"));
  }
  Heard heard;
  ASSERT_TRUE(Hears(*bob_, kAliceTone, &heard));
  AnswerP2PReinvites();
  const size_t acks = far_.ReceivedOf(6).size();
  ASSERT_NO_FATAL_FAILURE(DriveToSwitch(true));

  // Both answers acknowledged; sub-state back to 0, the P2P state cleared.
  ASSERT_TRUE(far_.WaitForEvent(6, acks + 2, CallPeerProcess::kWait));
  const std::string alice_audio = OfferPorts(alice_id_).first;
  const std::string bob_audio = OfferPorts(bob_id_).first;
  for (const auto& [peer, id, far_id] :
       {std::tuple{alice_.get(), alice_id_, bob_id_}, std::tuple{bob_.get(), bob_id_, alice_id_}}) {
    EXPECT_TRUE(peer->AskUntil("state", [](const std::string& r) { return r == "state 10 0 4 0"; })) << id;
    const auto far_ports = OfferPorts(far_id);
    EXPECT_TRUE(peer->WaitLine("dest " + id + " 0 127.0.0.1 " + far_ports.first + " 1"));
    EXPECT_TRUE(peer->WaitLine("dest " + id + " 1 127.0.0.1 " + far_ports.second + " 1"));
  }
  // The sound keeps arriving on the P2P path, at both ends.
  const long before_bob = ParseHeard(bob_->Ask("hear 440")).frames;
  EXPECT_TRUE(bob_->AskUntil("hear " + std::to_string(kAliceTone), [&](const std::string& r) {
    const Heard h = ParseHeard(r);
    return h.frames > before_bob + 24000 && h.level > 1e5 && h.share > 0.8;
  }));
  EXPECT_TRUE(Hears(*alice_, kBobTone, &heard));
  // And the frames.
  std::string frames1 = bob_->Ask("frames"), last;
  EXPECT_TRUE(bob_->AskUntil("frames", [&](const std::string& r) {
    const auto w = CallPeerProcess::Words(r);
    return w.size() == 5 && std::atoi(w[1].c_str()) > std::atoi(CallPeerProcess::Words(frames1)[1].c_str()) + 10 &&
           w[2] == "320" && w[3] == "240" && w[4] == "1";
  }, &last)) << frames1 << " / " << last;
  std::string rx1, rx2;
  rx1 = alice_->Ask("rx");
  EXPECT_TRUE(alice_->AskUntil("rx", [&](const std::string& r) {
    return std::atol(CallPeerProcess::Words(r)[1].c_str()) > std::atol(CallPeerProcess::Words(rx1)[1].c_str()) + 50;
  }, &rx2)) << rx1 << " / " << rx2;

  // A reconnect notice for alice's call: back to the SDP address, flag 0,
  // and a new search with a new timer.
  const std::string timer_before = Info(alice_->Ask("p2p info"), "timer");
  ASSERT_TRUE(relay_.PushTo("alice", "bob", "{\"callEvent\":3,\"callid\":\"" + alice_id_ + "\"}"));
  EXPECT_TRUE(alice_->WaitLine("dest " + alice_id_ + " 0 127.0.0.1 " + bob_audio + " 0"));
  EXPECT_TRUE(alice_->WaitLine("dest " + alice_id_ + " 1 127.0.0.1 " + OfferPorts(bob_id_).second + " 0"));
  std::string info;
  EXPECT_TRUE(alice_->AskUntil("p2p info", [&](const std::string& r) {
    return Info(r, "timer") != timer_before && Info(r, "stat") == "1";
  }, &info)) << info;
  EXPECT_TRUE(Hears(*alice_, kBobTone, &heard));

  EXPECT_EQ("ok 0", alice_->Ask("hangup"));
  ASSERT_TRUE(bob_->WaitLine("released " + bob_id_));
}

// Alice's SDK has the SOCKS5 proxy set (type 0): her call's audio and video
// leave through UDP associations at dante, each datagram behind the 10-byte
// header naming bob's address. Dante relays them: bob hears her tone and
// sees her camera, and dante's log shows the datagrams going from her ports
// through her associations to his.
TEST_F(CallBridgeTest, TheProxyCarriesOneEndsAudioAndVideoThroughTheRelay) {
  qortest::DanteRelay dante;
  ASSERT_TRUE(dante.running()) << dante.output();
  StartPeers();
  ASSERT_EQ("ok 0", alice_->Ask("proxy " + std::to_string(dante.port())));
  ASSERT_NO_FATAL_FAILURE(Call(1));
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    EXPECT_EQ("ok 0", peer->Ask("mute 0"));
    EXPECT_EQ("ok 0", peer->Ask("send audio"));
    EXPECT_EQ("ok 0", peer->Ask("send video"));
  }
  Heard heard;
  EXPECT_TRUE(Hears(*bob_, kAliceTone, &heard)) << heard.level << " " << heard.share;
  std::string last;
  EXPECT_TRUE(SeesFrames(*bob_, 10, 320, 240, &last)) << last;

  const auto via = CallPeerProcess::Words(alice_->Ask("via"));
  ASSERT_EQ(3u, via.size());
  auto port_of = [](const std::string& address) {
    return address.rfind("127.0.0.1:", 0) == 0 ? address.substr(10) : std::string();
  };
  const std::string audio_relay = port_of(via[1]), video_relay = port_of(via[2]);
  ASSERT_FALSE(audio_relay.empty()) << via[1];
  ASSERT_FALSE(video_relay.empty()) << via[2];
  const auto alice_ports = OfferPorts(alice_id_), bob_ports = OfferPorts(bob_id_);
  EXPECT_TRUE(qorpeer::SignalServer::WaitFor([&] {
    return dante.Relayed(alice_ports.first, audio_relay, bob_ports.first, 12) >= 50 &&
           dante.Relayed(alice_ports.second, video_relay, bob_ports.second, 12) >= 10;
  }, CallPeerProcess::kWait)) << dante.output().substr(0, 4000);
  // Bob's media reach her directly.
  EXPECT_TRUE(Hears(*alice_, kBobTone, &heard)) << heard.level << " " << heard.share;
  EXPECT_EQ("ok 0", alice_->Ask("hangup"));
  ASSERT_TRUE(bob_->WaitLine("released " + bob_id_));
}

// A proxy that refuses the UDP association ends alice's call on entering
// talk with 171512, before it is reported answered; bob, who answered, is
// released by her BYE.
TEST_F(CallBridgeTest, AProxyThatRefusesTheAssociationEndsTheCallWith171512) {
  qortest::DanteRelay dante(true);
  ASSERT_TRUE(dante.running()) << dante.output();
  StartPeers();
  ASSERT_EQ("ok 0", alice_->Ask("proxy " + std::to_string(dante.port())));
  ASSERT_NO_FATAL_FAILURE(Dial(0));
  ASSERT_TRUE(alice_->WaitLine("released " + alice_id_));
  EXPECT_EQ("released " + alice_id_ + " 171512", alice_->LinesOf("released ").front());
  EXPECT_TRUE(alice_->LinesOf("answered ").empty());
  EXPECT_TRUE(alice_->AskUntil("state", [](const std::string& r) { return r.rfind("state -1", 0) == 0; }));
  EXPECT_TRUE(dante.Logs("block(1): udp/udpassociate")) << dante.output();
  ASSERT_TRUE(bob_->WaitLine("answered " + bob_id_));
  ASSERT_TRUE(bob_->WaitLine("released " + bob_id_));
  EXPECT_EQ("released " + bob_id_ + " 0", bob_->LinesOf("released ").front());
  ASSERT_TRUE(far_.WaitForEvent(7, 1, CallPeerProcess::kWait));
  std::vector<std::string> byes;
  for (const qorpeer::FarEndEvent& e : far_.ReceivedOf(7)) byes.push_back(e.event.callid());
  EXPECT_EQ(std::vector<std::string>{alice_id_}, byes);
}

// A call of type 3 has the desktop share as its only video: no audio is set
// up or started, the share channel sends the captured screen at its size to
// the far end's video m-line, and the call is still reported answered.
TEST_F(CallBridgeTest, ADesktopShareCallSendsTheScreenAtItsSizeWithoutAudio) {
  constexpr int kWidth = 800, kHeight = 600;
  desk_ = std::make_unique<qortest::XDesktop>("800x600x24", std::vector<std::array<int, 4>>{});
  ASSERT_TRUE(desk_->ok());
  desk_->Make(0, 0, kWidth / 2, kHeight, 0xFF0000, "left half");  // red on the left, black on the right
  StartPeers();  // they share this desktop (DISPLAY)
  // The engine's audio operations.
  static const char* const kAudioOperations[] = {
      "QuvMedia_audio_start_receive", "QuvMedia_audio_stop_send",       "QuvMedia_audio_start_send",
      "QuvMedia_audio_start_record",  "QuvMedia_audio_start_playout",   "QuvMedia_audio_set_send_destination",
      "QuvMedia_audio_set_ssrc",      "QuvMedia_set_send_codec_audio",  "QuvMedia_set_receive_playloadType_audio",
      "QuvMedia_set_mute_status",     "QuvMedia_set_local_receiver:",   "QuvMedia_set_dtmf_cb",
      "QuvMedia_set_VAD_status",      "QuvMedia_set_voe_cb"};
  ASSERT_NO_FATAL_FAILURE(Call(3));  // both answered
  for (CallPeerProcess* peer : {alice_.get(), bob_.get()}) {
    for (const char* op : kAudioOperations) EXPECT_EQ("lines 0", peer->Ask(std::string("lines ") + op)) << op;
  }
  const auto channels = CallPeerProcess::Words(alice_->Ask("channels"));
  ASSERT_EQ(4u, channels.size());
  EXPECT_EQ("-1", channels[1]);  // no audio channel
  const std::string share = channels[3];
  ASSERT_NE("-1", share);
  // The share channel's send codec: the screen's size, screen-sharing mode,
  // 5 frames a second as the call handed it to the engine.
  const auto codec = CallPeerProcess::Words(alice_->Ask("codec share"));
  ASSERT_EQ(6u, codec.size());
  EXPECT_EQ(std::to_string(kWidth), codec[1]);
  EXPECT_EQ(std::to_string(kHeight), codec[2]);
  EXPECT_EQ("1", codec[4]);
  EXPECT_NE("lines 0", alice_->Ask("trace set,plType=" + codec[5] + ",&&,width=" + std::to_string(kWidth) +
                                   " ,height=" + std::to_string(kHeight) + ",maxfps=5,"));
  // It sends to bob's video m-line.
  const std::string bob_video = OfferPorts(bob_id_).second;
  ASSERT_FALSE(bob_video.empty());
  EXPECT_NE("lines 0", alice_->Ask("lines QuvMedia_video_set_send_destination&&begins... channel:" + share +
                                   ", rtp:127.0.0.1:" + bob_video + ","));

  // Alice shares her screen and turns video sending on; bob receives the
  // screen at its size, red on the left and black on the right.
  ASSERT_EQ("ok 0", bob_->Ask("watch share"));
  ASSERT_EQ("ok 0", bob_->Ask("dump share"));  // the machine's dump type 2
  EXPECT_EQ("ok 0", alice_->Ask("share 1"));
  EXPECT_NE("lines 0", alice_->Ask("lines QuvMedia_start_desktop_capture&&begins...&&, fps:5"));
  EXPECT_EQ("ok 0", alice_->Ask("send video"));
  std::string frames;
  EXPECT_TRUE(bob_->AskUntil("frames", [&](const std::string& r) {
    const auto w = CallPeerProcess::Words(r);
    return w.size() == 5 && std::atoi(w[1].c_str()) >= 3 && w[2] == std::to_string(kWidth) &&
           w[3] == std::to_string(kHeight);
  }, &frames)) << frames;
  const auto left = CallPeerProcess::Words(bob_->Ask("pixel 25 50"));
  const auto right = CallPeerProcess::Words(bob_->Ask("pixel 75 50"));
  ASSERT_EQ(4u, left.size());
  ASSERT_EQ(4u, right.size());
  EXPECT_GT(std::atoi(left[3].c_str()), 200);   // red: high V
  EXPECT_LT(std::atoi(left[2].c_str()), 128);   // and low U
  EXPECT_LT(std::atoi(right[1].c_str()), 40);   // black
  // Bob's dump of the share channel holds the screen's video packets, of
  // alice's share payload type.
  const auto dumped = CallPeerProcess::Words(bob_->Ask("dumped share"));
  ASSERT_EQ(5u, dumped.size());
  EXPECT_GE(std::atoi(dumped[3].c_str()), 3);
  EXPECT_EQ(codec[5], dumped[4]);
  EXPECT_EQ("ok 0", alice_->Ask("share 0"));
  EXPECT_EQ("ok 0", alice_->Ask("hangup"));
  ASSERT_TRUE(bob_->WaitLine("released " + bob_id_));
}

}  // namespace
