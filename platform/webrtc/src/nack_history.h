// What a sending channel keeps for its far end's NACKs (RFC 4585): the
// packets it sent lately, and when it resent any. Within
// kNackResendWindowMs at most `budget` packets go again, however many
// NACKs name them. Used under the channel's lock; the resends go out without it
// (SendResends).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "rtp_rtcp.h"

namespace vantor_rtc {

// Marks the numbers one NACK names in `named`, a bit per sequence number,
// made at the first NACK of a datagram: each number once, however often
// the datagram names it.
inline void MarkNacked(const std::vector<uint16_t>& nacked, std::vector<uint8_t>* named) {
  if (named->empty()) named->assign(65536 / 8, 0);
  for (uint16_t seq : nacked) (*named)[seq >> 3] = static_cast<uint8_t>((*named)[seq >> 3] | (1u << (seq & 7)));
}

class NackHistory {
 public:
  // A packet sent (RTP, at least 4 bytes), kept among the `most` newest.
  void Keep(const uint8_t* packet, size_t length, size_t most) {
    const uint16_t seq = static_cast<uint16_t>((packet[2] << 8) | packet[3]);
    packets_.emplace_back(seq, std::vector<uint8_t>(packet, packet + length));
    while (packets_.size() > most) packets_.pop_front();
  }
  // The packets go; the resends of the window still count.
  void Clear() { packets_.clear(); }
  // The kept packets whose numbers `named` (MarkNacked's) holds, each once,
  // as many as the resends of the last kNackResendWindowMs leave of
  // `budget`, the newest first; they are counted as resent at `nowMs`.
  // Returned in the order they were sent.
  std::vector<std::vector<uint8_t>> Resends(const std::vector<uint8_t>& named, size_t budget, int64_t nowMs) {
    while (!resentMs_.empty() && nowMs - resentMs_.front() >= kNackResendWindowMs) resentMs_.pop_front();
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> left = named;
    for (auto sent = packets_.rbegin(); sent != packets_.rend() && resentMs_.size() < budget; ++sent) {
      uint8_t& byte = left[sent->first >> 3];
      const uint8_t bit = static_cast<uint8_t>(1u << (sent->first & 7));
      if ((byte & bit) == 0) continue;
      byte = static_cast<uint8_t>(byte & ~bit);
      out.push_back(sent->second);
      resentMs_.push_back(nowMs);
    }
    std::reverse(out.begin(), out.end());
    return out;
  }

 private:
  std::deque<std::pair<uint16_t, std::vector<uint8_t>>> packets_;  // the oldest first
  std::deque<int64_t> resentMs_;  // when each resend of the last kNackResendWindowMs went
};

// Sends `resends` with `guard` (the channel's lock) released and
// `sendLock` held for one packet at a time, so that the channel's other
// threads go on meanwhile; then, under `guard` again, calls
// `sent(packet, wireLength)` for each that went out. `send(packet)` runs
// with `sendLock` held and returns the bytes that went out, or -1.
template <class Send, class Sent>
void SendResends(std::unique_lock<std::mutex>* guard, std::mutex* sendLock,
                 const std::vector<std::vector<uint8_t>>& resends, Send send, Sent sent) {
  guard->unlock();
  std::vector<int> wire(resends.size(), -1);
  for (size_t i = 0; i < resends.size(); ++i) {
    std::lock_guard<std::mutex> sending(*sendLock);
    wire[i] = send(resends[i]);
  }
  guard->lock();
  for (size_t i = 0; i < resends.size(); ++i) {
    if (wire[i] >= 0) sent(resends[i], wire[i]);
  }
}

}  // namespace vantor_rtc
