// STUN datagrams as a STUN server, the far end or anyone who reaches the
// call's media sockets may send them: arbitrary bytes through the parser,
// the parsed record back through the writer into buffers of every size that
// matters, and into a P2P object while it gathers and while it checks. The
// same bytes as a candidate message and as a host:port text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "call/QuvcallP2P.h"
#include "call/stun/StunMessage.h"
#include "QuietDecoders.h"

namespace {

void Feed(vantor::QuvcallP2P* p2p, const uint8_t* data, size_t size, const char* from, uint16_t port) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const int length = static_cast<int>(size);
  p2p->processReceiveStun(0, bytes, length, from, port, false, false);
  p2p->processReceiveStun(1, bytes, length, from, port, true, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  vantor::StunRecord record;
  if (vantor::stunParseMessage_P2P(bytes, static_cast<unsigned int>(size), &record)) {
    vantor::StunText password{};
    std::memcpy(password.value, "secret", 6);
    password.sizeValue = 6;
    for (unsigned int room : {0u, 19u, 20u, 28u, 64u, 548u, 1500u, 4096u}) {
      std::vector<char> out(room + 1, 0);
      const vantor::StunText* passwords[] = {nullptr, &password};
      for (const vantor::StunText* pw : passwords) {
        const unsigned int n = vantor::stunWriteMessage(&record, out.data(), room, pw);
        if (n > room) __builtin_trap();
        vantor::StunRecord again;
        if (n > 0) vantor::stunParseMessage_P2P(out.data(), n, &again);
      }
    }
  }

  vantor::P2PHooks hooks;
  int64_t clock = 1000;
  hooks.now = [&clock] { return clock; };
  hooks.sendStun = [](int, const char*, int, const std::string&, uint16_t) {};
  hooks.sendMessage = [](uint32_t, const std::string&, const std::string&) { return 0; };
  vantor::QuvcallP2P p2p(hooks);
  vantor::P2PCallView view;
  view.hasVideo = true;
  view.audioPort = 7078;
  view.videoPort = 9078;
  view.localIp = "127.0.0.1";
  view.stunHost = "127.0.0.9";
  view.stunPort = 3478;
  view.sdpCallid = "far";
  p2p.init(&view);
  p2p.start_gather_candidate();
  Feed(&p2p, data, size, "127.0.0.9", 3478);
  p2p.received_remote_candidate(
      "{\"candidates\":[{\"network\":1,\"type\":1,\"port\":6000,\"ip\":\"127.0.0.5\"},"
      "{\"network\":2,\"type\":2,\"port\":6001,\"ip\":\"127.0.0.5\"}]}");
  for (uint32_t stat : {vantor::QuvcallP2P::kCandidatesSent, vantor::QuvcallP2P::kChecking,
                        vantor::QuvcallP2P::kSwitched}) {
    p2p.set_stat(stat);
    p2p.start_connectivity();
    Feed(&p2p, data, size, "127.0.0.5", 6000);
    Feed(&p2p, data, size, "127.0.0.6", 7000);
    clock += 9;
    p2p.advance_stat();
  }

  const std::string text(bytes, size);
  p2p.received_remote_candidate(text.c_str());
  uint32_t addr = 0;
  uint16_t port = 0;
  vantor::stunParseHostPort(text.c_str(), &addr, &port, 3478);
  return 0;
}
