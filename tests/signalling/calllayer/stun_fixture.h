// What the gathering tests on the media engine's real sockets share (stund
// and coturn come from qortest_stun_server.h): the engine's STUN callback
// handing answers to the P2P object under test, and the gathering itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "call/QuvcallP2P.h"

namespace qortest {

// The engine's receiving threads reach the object under this lock, so the
// test never frees an object a callback still uses.
class StunTarget {
 public:
  static void Set(vantor::QuvcallP2P* p2p) {
    std::lock_guard<std::mutex> guard(lock());
    target() = p2p;
  }
  // The engine's STUN callback.
  static void Packet(int channel, const unsigned char* packet, int length, const char* address, int port,
                     int is_rtcp, int is_video) {
    std::lock_guard<std::mutex> guard(lock());
    if (vantor::QuvcallP2P* p2p = target()) {
      p2p->processReceiveStun(channel, reinterpret_cast<const char*>(packet), length, address,
                              static_cast<uint16_t>(port), is_rtcp != 0, is_video != 0);
    }
  }

 private:
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static vantor::QuvcallP2P*& target() {
    static vantor::QuvcallP2P* p = nullptr;
    return p;
  }
};

// Gathers with `p2p` until its streams 1 to `streams` are mapped (false
// after a minute). A request lost on the way is asked again, as the
// object does every 3 s of its clock, which `clock` holds.
inline bool GatherUntilMapped(vantor::QuvcallP2P& p2p, int64_t& clock, int streams) {
  using namespace std::chrono_literals;
  StunTarget::Set(&p2p);
  const auto until = std::chrono::steady_clock::now() + 60s;
  bool mapped = false;
  while (!mapped && std::chrono::steady_clock::now() <= until) {
    mapped = true;
    for (int stream = 1; stream <= streams; ++stream) mapped = mapped && p2p.m_mapped[stream].known();
    if (mapped) break;
    clock += 3;
    p2p.start_gather_candidate();
    std::this_thread::sleep_for(50ms);
  }
  StunTarget::Set(nullptr);
  return mapped;
}

}  // namespace qortest
