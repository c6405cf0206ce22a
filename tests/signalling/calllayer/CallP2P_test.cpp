// The P2P object's procedure on an injected clock: candidate JSON, received
// candidates, the matching of responses to its own requests, check answers,
// and two objects driven by advance_stat to a decision and keep-alives.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "call/QuvcallP2P.h"

namespace {

using namespace vantor;

struct Sent {
  int stream;
  std::string bytes;
  std::string ip;
  uint16_t port;
};

// One end: the object, what it sent, and a clock the test moves.
struct End {
  explicit End(bool offer, const std::string& ip, int audio_port) {
    P2PHooks hooks;
    hooks.sendStun = [this](int stream, const char* data, int length, const std::string& to, uint16_t port) {
      Sent one{stream, std::string(data, static_cast<size_t>(length)), to, port};
      {
        std::lock_guard<std::mutex> guard(sent_lock);
        sent.push_back(one);
      }
      if (deliver) deliver(stream, one);
    };
    hooks.sendMessage = [this](uint32_t, const std::string& json, const std::string& receiver) {
      messages.push_back(json);
      receivers.push_back(receiver);
      return message_result;
    };
    hooks.nextClientNo = [this] { return ++client_no; };
    hooks.sendP2PReinvite = [this] { ++reinvites; };
    hooks.alterUdpSendP2P = [this](bool on) { alters += on ? 1 : 0; };
    hooks.now = [this] { return clock; };
    p2p = std::make_unique<QuvcallP2P>(hooks);
    view.isOffer = offer;
    view.caller = offer ? "alice" : "bob";
    view.called = offer ? "bob" : "alice";
    view.sdpCallid = offer ? "far-call" : "near-call";
    view.audioPort = audio_port;
    view.videoPort = audio_port + 2000;
    view.audioChannel = 1;
    view.videoChannel = 2;
    view.localIp = ip;
    view.stunHost = "127.0.0.9";
    view.stunPort = 3478;
  }
  std::vector<Sent> TakeSent() {
    std::lock_guard<std::mutex> guard(sent_lock);
    std::vector<Sent> out;
    out.swap(sent);
    return out;
  }

  std::unique_ptr<QuvcallP2P> p2p;
  P2PCallView view;
  std::mutex sent_lock;
  std::vector<Sent> sent;
  std::vector<std::string> messages, receivers;
  std::function<void(int, const Sent&)> deliver;
  int message_result = 0;
  uint32_t client_no = 0;
  int reinvites = 0, alters = 0;
  int64_t clock = 1000;
};

// A success response to `request` with the mapped address, as the STUN
// server would send it.
std::string MappedResponse(const std::string& request, uint32_t addr, uint16_t port, bool forge_id = false) {
  StunRecord in;
  EXPECT_TRUE(stunParseMessage_P2P(request.data(), static_cast<unsigned int>(request.size()), &in));
  StunRecord out;
  std::memset(&out, 0, sizeof out);
  out.type = kStunBindingSuccess;
  out.magicCookie = kStunMagicCookie;
  std::memcpy(out.transactionId, in.transactionId, 12);
  if (forge_id) out.transactionId[5] ^= 0xFF;
  out.hasMappedAddress = true;
  out.mappedAddress.family = 1;
  out.mappedAddress.addr = addr;
  out.mappedAddress.port = port;
  char buffer[256];
  const unsigned int n = stunWriteMessage(&out, buffer, sizeof buffer, nullptr);
  return std::string(buffer, n);
}

void Respond(End& end, const Sent& request, uint16_t mapped_port, const std::string& from = "127.0.0.9",
             uint16_t from_port = 3478, bool forge_id = false, uint32_t mapped_addr = 0x7F000001) {
  const std::string response = MappedResponse(request.bytes, mapped_addr, mapped_port, forge_id);
  end.p2p->processReceiveStun(0, response.data(), static_cast<int>(response.size()), from.c_str(), from_port,
                              request.stream % 2 == 0, request.stream >= 3);
}

TEST(CallP2P, GatheringCountsOnlyAnswersToItsOwnRequests) {
  End end(true, "127.0.0.1", 7078);
  end.view.hasVideo = true;
  end.p2p->init(&end.view);
  // A response before gathering stores nothing.
  End other(true, "127.0.0.1", 1);
  other.p2p->init(&other.view);
  other.p2p->start_gather_candidate();
  Respond(end, other.TakeSent()[0], 40000);
  EXPECT_FALSE(end.p2p->m_mapped[1].known());

  end.p2p->start_gather_candidate();
  EXPECT_EQ(QuvcallP2P::kGathering, end.p2p->stat());
  std::vector<Sent> sent = end.TakeSent();
  ASSERT_EQ(4u, sent.size());
  for (const Sent& s : sent) {
    EXPECT_EQ(20u, s.bytes.size());
    EXPECT_EQ("127.0.0.9", s.ip);
    EXPECT_EQ(3478, s.port);
  }
  // Forged: another transaction id, or another source.
  Respond(end, sent[0], 40000, "127.0.0.9", 3478, true);
  Respond(end, sent[0], 40000, "127.0.0.8", 3478);
  Respond(end, sent[0], 40000, "127.0.0.9", 3479);
  EXPECT_FALSE(end.p2p->m_mapped[1].known());
  Respond(end, sent[0], 40000);
  Respond(end, sent[3], 40003);
  EXPECT_EQ("127.0.0.1", end.p2p->m_mapped[1].ip);
  EXPECT_EQ(40000, end.p2p->m_mapped[1].port);
  EXPECT_EQ(40003, end.p2p->m_mapped[4].port);

  // Within 3 s nothing; then only the unknown sockets ask, with a new id.
  end.clock += 2;
  end.p2p->start_gather_candidate();
  EXPECT_TRUE(end.TakeSent().empty());
  end.clock += 1;
  end.p2p->start_gather_candidate();
  const std::vector<Sent> again = end.TakeSent();
  ASSERT_EQ(2u, again.size());
  EXPECT_EQ(2, again[0].stream);
  EXPECT_EQ(3, again[1].stream);
  EXPECT_NE(sent[1].bytes.substr(8), again[0].bytes.substr(8));

  // In state 2 a response stores nothing.
  end.p2p->set_stat(QuvcallP2P::kCandidatesSent);
  Respond(end, again[0], 40001);
  EXPECT_FALSE(end.p2p->m_mapped[2].known());
}

TEST(CallP2P, CandidateJsonAndReceivedCandidates) {
  End audio(true, "10.0.0.1", 7078);
  audio.p2p->init(&audio.view);
  audio.p2p->m_mapped[1] = {"1.2.3.4", 50000};
  audio.p2p->set_stat(QuvcallP2P::kGathering);
  EXPECT_EQ(0, audio.p2p->send_local_candidate());
  ASSERT_EQ(1u, audio.messages.size());
  EXPECT_EQ("bob", audio.receivers[0]);
  cJSON* root = cJSON_Parse(audio.messages[0].c_str());
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(1, cJSON_GetObjectItem(root, "callEvent")->valueint);
  EXPECT_STREQ("far-call", cJSON_GetObjectItem(root, "callid")->valuestring);
  cJSON* list = cJSON_GetObjectItem(root, "candidates");
  ASSERT_EQ(2, cJSON_GetArraySize(list));
  EXPECT_EQ(7078, cJSON_GetObjectItem(cJSON_GetArrayItem(list, 0), "port")->valueint);
  EXPECT_STREQ("1.2.3.4", cJSON_GetObjectItem(cJSON_GetArrayItem(list, 1), "ip")->valuestring);
  cJSON_Delete(root);
  // Outside state 1 nothing goes.
  EXPECT_EQ(0, audio.p2p->send_local_candidate());
  EXPECT_EQ(1u, audio.messages.size());

  End video(false, "10.0.0.2", 7078);
  video.view.hasVideo = true;
  video.view.audioRtcpFb = true;
  video.view.videoRtcpFb = true;
  video.p2p->init(&video.view);
  const std::string json = video.p2p->CandidateJson(2);
  root = cJSON_Parse(json.c_str());
  list = cJSON_GetObjectItem(root, "candidates");
  ASSERT_EQ(8, cJSON_GetArraySize(list));
  const int expect[8][3] = {{1, 1, 7078}, {1, 2, 7079}, {1, 3, 9078}, {1, 4, 9079},
                            {2, 1, 0},    {2, 2, 0},    {2, 3, 0},    {2, 4, 0}};
  for (int i = 0; i < 8; ++i) {
    cJSON* e = cJSON_GetArrayItem(list, i);
    EXPECT_EQ(expect[i][0], cJSON_GetObjectItem(e, "network")->valueint) << i;
    EXPECT_EQ(expect[i][1], cJSON_GetObjectItem(e, "type")->valueint) << i;
    EXPECT_EQ(expect[i][2], cJSON_GetObjectItem(e, "port")->valueint) << i;
  }
  cJSON_Delete(root);
  const std::string reconnect = video.p2p->CandidateJson(3);
  root = cJSON_Parse(reconnect.c_str());
  EXPECT_EQ(3, cJSON_GetObjectItem(root, "callEvent")->valueint);
  EXPECT_EQ(nullptr, cJSON_GetObjectItem(root, "candidates"));
  cJSON_Delete(root);

  // Received: five of network 1 keep four; network 3 or none skipped;
  // upper-case names found.
  End far(true, "10.0.0.3", 7078);
  far.p2p->received_remote_candidate(
      "{\"CANDIDATES\":[{\"NETWORK\":1,\"TYPE\":1,\"PORT\":1001,\"IP\":\"10.9.0.1\"},"
      "{\"network\":3,\"type\":1,\"port\":1,\"ip\":\"x\"},{\"type\":1,\"port\":2,\"ip\":\"y\"},"
      "{\"network\":1,\"type\":2,\"port\":1002,\"ip\":\"10.9.0.2\"},{\"network\":1,\"type\":3,\"port\":1003,\"ip\":\"10.9.0.3\"},"
      "{\"network\":1,\"type\":4,\"port\":1004,\"ip\":\"10.9.0.4\"},{\"network\":1,\"type\":1,\"port\":1005,\"ip\":\"10.9.0.5\"},"
      "{\"network\":2,\"type\":1,\"port\":2001,\"ip\":\"5.5.5.5\"}]}");
  EXPECT_TRUE(far.p2p->m_remoteReceived);
  EXPECT_EQ(1001, far.p2p->m_remoteCandidates[0][0].port);
  EXPECT_EQ(1004, far.p2p->m_remoteCandidates[0][3].port);
  EXPECT_EQ(2001, far.p2p->m_remoteCandidates[1][0].port);
  far.p2p->m_remoteCandidates[0][1].responseConfirmed = true;
  far.p2p->m_remoteCandidates[0][3].requestReceived = true;
  far.p2p->received_remote_candidate(
      "{\"candidates\":[{\"network\":1,\"type\":1,\"port\":3001,\"ip\":\"10.8.0.1\"},"
      "{\"network\":1,\"type\":2,\"port\":3002,\"ip\":7}]}");
  EXPECT_EQ(3001, far.p2p->m_remoteCandidates[0][0].port);
  EXPECT_EQ(3002, far.p2p->m_remoteCandidates[0][1].port);
  EXPECT_STREQ("10.9.0.2", far.p2p->m_remoteCandidates[0][1].ip);  // a numeric ip keeps the old one
  EXPECT_EQ(1003, far.p2p->m_remoteCandidates[0][2].port);
  EXPECT_TRUE(far.p2p->m_remoteCandidates[0][1].responseConfirmed);
  EXPECT_TRUE(far.p2p->m_remoteCandidates[0][3].requestReceived);
  // A port that does not fit 16 bits names no port, rather than the one its
  // low bits would.
  far.p2p->received_remote_candidate(
      "{\"candidates\":[{\"network\":1,\"type\":1,\"port\":70000,\"ip\":\"10.8.0.1\"},"
      "{\"network\":1,\"type\":2,\"port\":-5,\"ip\":\"10.8.0.2\"},"
      "{\"network\":1,\"type\":3,\"port\":1e30,\"ip\":\"10.8.0.3\"},"
      "{\"network\":1,\"type\":4,\"port\":65535,\"ip\":\"10.8.0.4\"}]}");
  EXPECT_EQ(0, far.p2p->m_remoteCandidates[0][0].port);
  EXPECT_EQ(0, far.p2p->m_remoteCandidates[0][1].port);
  EXPECT_EQ(0, far.p2p->m_remoteCandidates[0][2].port);
  EXPECT_EQ(65535, far.p2p->m_remoteCandidates[0][3].port);
  far.p2p->received_remote_candidate("not json");
  far.p2p->received_remote_candidate(nullptr);
}

TEST(CallP2P, RefusedOrFailedCandidateMessagesStop) {
  End refused(true, "10.0.0.1", 7078);
  refused.p2p->init(&refused.view);
  refused.message_result = 171130;
  refused.p2p->set_stat(QuvcallP2P::kGathering);
  EXPECT_EQ(171130, refused.p2p->send_local_candidate());
  EXPECT_EQ(QuvcallP2P::kStopped, refused.p2p->stat());

  End failed(true, "10.0.0.1", 7078);
  failed.p2p->init(&failed.view);
  failed.p2p->set_stat(QuvcallP2P::kGathering);
  EXPECT_EQ(0, failed.p2p->send_local_candidate());
  failed.p2p->onSend_local_candidate(500);
  EXPECT_EQ(QuvcallP2P::kStopped, failed.p2p->stat());
  failed.p2p->advance_stat();
  EXPECT_EQ(1u, failed.messages.size());
  EXPECT_TRUE(failed.TakeSent().empty());
}

// Two ends on loopback addresses, their STUN datagrams handed to each other
// in memory; advance_stat driven on both with the 2, 3 and 9 s intervals.
TEST(CallP2P, TwoEndsConfirmTheHostPairSwitchAndKeepAlive) {
  End a(true, "127.0.0.1", 7078);
  End b(false, "127.0.0.2", 8078);
  a.p2p->init(&a.view);
  b.p2p->init(&b.view);
  std::map<std::string, End*> by_ip = {{"127.0.0.1", &a}, {"127.0.0.2", &b}};
  auto wire = [&](End& from) {
    from.deliver = [&, self = &from](int stream, const Sent& s) {
      if (s.ip == "127.0.0.9") {  // the STUN server answers with the host address
        const uint32_t own = self->view.localIp == "127.0.0.1" ? 0x7F000001u : 0x7F000002u;
        Respond(*self, s, static_cast<uint16_t>(self->view.audioPort + stream - 1), "127.0.0.9", 3478, false, own);
        return;
      }
      auto it = by_ip.find(s.ip);
      if (it == by_ip.end()) return;
      const uint16_t source_port = static_cast<uint16_t>(self->view.audioPort + stream - 1);
      it->second->p2p->processReceiveStun(0, s.bytes.data(), static_cast<int>(s.bytes.size()),
                                          self->view.localIp.c_str(), source_port, stream == 2, false);
    };
  };
  wire(a);
  wire(b);
  a.p2p->start_gather_candidate();
  b.p2p->start_gather_candidate();
  ASSERT_TRUE(a.p2p->m_mapped[1].known());
  ASSERT_TRUE(b.p2p->m_mapped[1].known());
  // Candidates cross through the signalling server.
  a.p2p->advance_stat();
  b.p2p->advance_stat();
  ASSERT_EQ(1u, a.messages.size());
  ASSERT_EQ(1u, b.messages.size());
  b.p2p->received_remote_candidate(a.messages[0].c_str());
  a.p2p->received_remote_candidate(b.messages[0].c_str());
  a.p2p->onSend_local_candidate(200);
  b.p2p->onSend_local_candidate(200);
  EXPECT_EQ(QuvcallP2P::kCandidatesSent, a.p2p->stat());

  for (int step = 0; step < 6 && (a.p2p->stat() != QuvcallP2P::kSwitched || b.p2p->stat() != QuvcallP2P::kSwitched);
       ++step) {
    a.clock += 2;
    b.clock += 2;
    a.p2p->advance_stat();
    b.p2p->advance_stat();
  }
  EXPECT_EQ(QuvcallP2P::kSwitched, a.p2p->stat());
  EXPECT_EQ(QuvcallP2P::kSwitched, b.p2p->stat());
  EXPECT_EQ(1, a.p2p->m_SucceedType);
  EXPECT_EQ(1, a.reinvites);  // the offerer re-INVITEs
  EXPECT_EQ(1, b.alters);     // the answerer moves its media at once
  EXPECT_EQ("127.0.0.2", a.p2p->m_selected[1].ip);
  EXPECT_EQ(8078, a.p2p->m_selected[1].port);
  EXPECT_EQ("127.0.0.1", b.p2p->m_selected[1].ip);

  // Keep-alives: 28-byte indications to the winning candidate, at most one
  // pass per 9 s.
  a.TakeSent();
  a.clock += 9;
  a.p2p->advance_stat();
  std::vector<Sent> keep = a.TakeSent();
  ASSERT_FALSE(keep.empty());
  for (const Sent& s : keep) {
    EXPECT_EQ(28u, s.bytes.size());
    EXPECT_EQ("127.0.0.2", s.ip);
  }
  a.clock += 8;
  a.p2p->advance_stat();
  EXPECT_TRUE(a.TakeSent().empty());
  a.clock += 1;
  a.p2p->advance_stat();
  EXPECT_EQ(keep.size(), a.TakeSent().size());
}

TEST(CallP2P, ChecksAnsweredOnlyInStatesTwoToFourAndNotToThemselves) {
  End end(false, "127.0.0.1", 7078);
  end.p2p->init(&end.view);
  end.p2p->received_remote_candidate("{\"candidates\":[{\"network\":2,\"type\":1,\"port\":6000,\"ip\":\"8.8.8.8\"}]}");
  StunRecord check;
  stunMakeBindingRequest(&check, nullptr, false, false, 0);
  check.hasResponseAddress = true;
  check.responseAddress = {0, 1, 6000, 0x08080808};
  check.hasPriority = true;
  check.priority = 2;
  char buffer[256];
  const unsigned int n = stunWriteMessage(&check, buffer, sizeof buffer, nullptr);
  auto deliver = [&](const char* source, uint16_t port) {
    end.p2p->processReceiveStun(0, buffer, static_cast<int>(n), source, port, false, false);
  };
  deliver("9.9.9.9", 5000);
  EXPECT_TRUE(end.TakeSent().empty());  // state 0
  end.p2p->set_stat(QuvcallP2P::kCandidatesSent);
  deliver("8.8.8.8", 6000);  // names itself
  EXPECT_TRUE(end.TakeSent().empty());
  deliver("9.9.9.9", 5000);
  const std::vector<Sent> answer = end.TakeSent();
  ASSERT_EQ(1u, answer.size());
  EXPECT_EQ("8.8.8.8", answer[0].ip);  // to the candidate, not the source
  EXPECT_EQ(6000, answer[0].port);
  EXPECT_EQ(60u, answer[0].bytes.size());
  EXPECT_TRUE(end.p2p->m_remoteCandidates[1][0].requestReceived);
  end.p2p->set_stat(QuvcallP2P::kStopped);
  deliver("9.9.9.9", 5000);
  EXPECT_TRUE(end.TakeSent().empty());
}


// Three threads on one object, as the machine's, the engine's receiving and
// the signalling service's threads reach it: checks keep arriving while the
// call stops and restarts the object.
TEST(CallP2P, ChecksArrivingWhileTheCallStops) {
  End end(false, "127.0.0.1", 7078);
  end.p2p->init(&end.view);
  std::atomic<bool> stop{false};
  std::atomic<int> answers{0};
  end.deliver = [&](int, const Sent&) { ++answers; };
  StunRecord check;
  stunMakeBindingRequest(&check, nullptr, false, false, 0);
  check.hasResponseAddress = true;
  check.responseAddress = {0, 1, 6000, 0x08080808};
  check.hasPriority = true;
  check.priority = 1;
  char buffer[256];
  const unsigned int n = stunWriteMessage(&check, buffer, sizeof buffer, nullptr);
  std::thread receiving([&] {
    while (!stop) end.p2p->processReceiveStun(0, buffer, static_cast<int>(n), "9.9.9.9", 5000, false, false);
  });
  std::thread signalling([&] {
    while (!stop) {
      end.p2p->received_remote_candidate("{\"candidates\":[{\"network\":1,\"type\":1,\"port\":6000,\"ip\":\"8.8.8.8\"}]}");
      end.p2p->onSend_local_candidate(200);
    }
  });
  for (int i = 0; i < 300; ++i) {
    end.p2p->set_stat(QuvcallP2P::kCandidatesSent);
    end.p2p->advance_stat();
    end.p2p->set_stat(QuvcallP2P::kStopped);
    end.p2p->uninit();
    end.p2p->init(&end.view);
  }
  stop = true;
  receiving.join();
  signalling.join();
  EXPECT_EQ(QuvcallP2P::kIdle, end.p2p->stat());
}

}  // namespace
