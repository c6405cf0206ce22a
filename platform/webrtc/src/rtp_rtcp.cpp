#include "rtp_rtcp.h"

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vantor_rtc {
namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Get32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
void Append32(std::vector<uint8_t>* v, uint32_t x) {
  uint8_t b[4];
  Put32(b, x);
  v->insert(v->end(), b, b + 4);
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool ParseRtpHeader(const uint8_t* data, size_t length, int audioLevelId, RtpHeader* out) {
  if (data == nullptr || out == nullptr || length < 12 || (data[0] >> 6) != 2) return false;
  RtpHeader h;
  const bool padding = (data[0] & 0x20) != 0;
  const bool extension = (data[0] & 0x10) != 0;
  const size_t csrcs = data[0] & 0x0F;
  h.marker = (data[1] & 0x80) != 0;
  h.payloadType = data[1] & 0x7F;
  h.sequenceNumber = Get16(data + 2);
  h.timestamp = Get32(data + 4);
  h.ssrc = Get32(data + 8);
  size_t pos = 12 + 4 * csrcs;
  if (pos > length) return false;
  if (extension) {
    if (pos + 4 > length) return false;
    const uint16_t profile = Get16(data + pos);
    const size_t words = Get16(data + pos + 2);
    const size_t body = pos + 4;
    if (body + 4 * words > length) return false;
    if (profile == 0xBEDE) {
      // One-byte elements: id and length-1 in one byte, 0 bytes pad.
      size_t i = body;
      const size_t end = body + 4 * words;
      while (i < end) {
        const uint8_t id = data[i] >> 4;
        const size_t len = (data[i] & 0x0F) + 1u;
        if (data[i] == 0) {
          ++i;
          continue;
        }
        if (id == 15 || i + 1 + len > end) break;
        if (audioLevelId > 0 && id == audioLevelId && len >= 1) {
          h.voiceActivity = (data[i + 1] & 0x80) != 0;
          h.audioLevel = data[i + 1] & 0x7F;
        }
        i += 1 + len;
      }
    }
    pos = body + 4 * words;
  }
  size_t pad = 0;
  if (padding) {
    if (length == pos) return false;
    pad = data[length - 1];
    if (pad == 0 || pos + pad > length) return false;
  }
  h.headerLength = pos;
  h.payloadLength = length - pos - pad;
  *out = h;
  return true;
}

size_t WriteRtpHeader(uint8_t* out, bool marker, uint8_t payloadType, uint16_t seq, uint32_t timestamp,
                      uint32_t ssrc, int audioLevelId, int audioLevel, bool voiceActivity) {
  const bool ext = audioLevelId >= 1 && audioLevelId <= 14;
  out[0] = static_cast<uint8_t>(0x80 | (ext ? 0x10 : 0));
  out[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | (payloadType & 0x7F));
  Put16(out + 2, seq);
  Put32(out + 4, timestamp);
  Put32(out + 8, ssrc);
  if (!ext) return 12;
  Put16(out + 12, 0xBEDE);
  Put16(out + 14, 1);
  out[16] = static_cast<uint8_t>(audioLevelId << 4);
  out[17] = static_cast<uint8_t>((voiceActivity ? 0x80 : 0) | (audioLevel & 0x7F));
  out[18] = out[19] = 0;
  return 20;
}

bool LooksLikeRtcpPacket(const uint8_t* data, size_t length) {
  return length >= 8 && (data[0] >> 6) == 2 && data[1] >= 192 && data[1] <= 223;
}

bool ParseRtcp(const uint8_t* data, size_t length, std::vector<RtcpPacket>* out) {
  if (out == nullptr) return false;
  out->clear();
  size_t pos = 0;
  std::vector<RtcpPacket> packets;
  std::vector<uint8_t> named;  // a bit per sequence number, while one NACK is read
  while (pos < length) {
    if (length - pos < 4 || (data[pos] >> 6) != 2) return false;
    const size_t size = (static_cast<size_t>(Get16(data + pos + 2)) + 1) * 4;
    if (size > length - pos) return false;
    const uint8_t* p = data + pos;
    RtcpPacket r;
    r.type = p[1];
    r.count = p[0] & 0x1F;
    if (size >= 8) r.senderSsrc = Get32(p + 4);
    if (r.type == 200 && size >= 28) r.ntpMid = (Get32(p + 8) << 16) | (Get32(p + 12) >> 16);
    if (r.type == 200 || r.type == 201) {
      for (size_t b = 0, at = r.type == 200 ? 28 : 8; b < r.count && at + 24 <= size; ++b, at += 24) {
        ReportBlock block;
        block.sourceSsrc = Get32(p + at);
        block.fractionLost = p[at + 4];
        // 24-bit signed.
        const uint32_t lost = (uint32_t{p[at + 5]} << 16) | (uint32_t{p[at + 6]} << 8) | p[at + 7];
        block.cumulativeLost = (lost & 0x800000u) != 0 ? static_cast<int32_t>(lost | 0xFF000000u)
                                                       : static_cast<int32_t>(lost);
        block.extendedHighestSeq = Get32(p + at + 8);
        block.jitter = Get32(p + at + 12);
        block.lastSr = Get32(p + at + 16);
        block.delaySinceLastSr = Get32(p + at + 20);
        r.blocks.push_back(block);
      }
    }
    if ((r.type == 205 || r.type == 206) && size >= 12) {
      r.mediaSsrc = Get32(p + 8);
      if (r.type == 206 && r.count == 4) {
        for (size_t f = 12; f + 8 <= size; f += 8) r.firSsrcs.push_back(Get32(p + f));
      }
      if (r.type == 205 && r.count == 1) {
        // A number named again adds nothing: a datagram of repeats names
        // no more than its distinct numbers.
        if (named.empty()) named.assign(65536 / 8, 0);
        auto name = [&](uint16_t seq) {
          ++r.namings;
          uint8_t& byte = named[seq >> 3];
          const uint8_t bit = static_cast<uint8_t>(1u << (seq & 7));
          if ((byte & bit) != 0) return;
          byte |= bit;
          r.nacked.push_back(seq);
        };
        for (size_t f = 12; f + 4 <= size; f += 4) {
          const uint16_t pid = Get16(p + f);
          const uint16_t blp = Get16(p + f + 2);
          name(pid);
          for (int b = 0; b < 16; ++b) {
            if (blp & (1u << b)) name(static_cast<uint16_t>(pid + b + 1));
          }
        }
        for (uint16_t seq : r.nacked) named[seq >> 3] = 0;
      }
    }
    packets.push_back(std::move(r));
    pos += size;
  }
  out->swap(packets);
  return !out->empty();
}

void ReceiveStatistician::OnPacket(int64_t unwrapped, uint32_t timestamp, int64_t arrivalMs, int clockRate) {
  if (!started_) {
    started_ = true;
    base_ = unwrapped;
    highest_ = unwrapped - 1;
    expectedPrior_ = 0;
  }
  ++received_;
  if (unwrapped > highest_) highest_ = unwrapped;
  if (clockRate <= 0) return;
  const int64_t arrival = arrivalMs * clockRate / 1000;
  const int64_t transit = arrival - static_cast<int64_t>(timestamp);
  if (haveTransit_) {
    // Timestamps wrap at 32 bits: the difference is taken in that space.
    const int64_t d = static_cast<int32_t>(static_cast<uint32_t>(transit - lastTransit_));
    jitter_ += (static_cast<double>(d < 0 ? -d : d) - jitter_) / 16.0;
  }
  haveTransit_ = true;
  lastTransit_ = transit;
}

int32_t ReceiveStatistician::cumulativeLost() const {
  if (!started_) return 0;
  const int64_t expected = highest_ - base_ + 1;
  const int64_t lost = expected - static_cast<int64_t>(received_);
  // The field holds 24 signed bits.
  return static_cast<int32_t>(std::max<int64_t>(-0x800000, std::min<int64_t>(0x7FFFFF, lost)));
}

void ReceiveStatistician::FillBlock(ReportBlock* block) {
  if (!started_) return;
  const int64_t expected = highest_ - base_ + 1;
  const int64_t expectedInterval = expected - expectedPrior_;
  const int64_t receivedInterval = static_cast<int64_t>(received_ - receivedPrior_);
  expectedPrior_ = expected;
  receivedPrior_ = received_;
  const int64_t lostInterval = expectedInterval - receivedInterval;
  lastFraction_ = expectedInterval <= 0 || lostInterval <= 0
                      ? 0
                      : static_cast<uint8_t>(std::min<int64_t>(255, (lostInterval << 8) / expectedInterval));
  block->fractionLost = lastFraction_;
  block->cumulativeLost = cumulativeLost();
  block->extendedHighestSeq = static_cast<uint32_t>(highest_);
  block->jitter = jitter();
}

int64_t RoundTripMs(const ReportBlock& block, uint64_t ntpNow) {
  if (block.lastSr == 0) return -1;
  const auto nowMid = static_cast<uint32_t>(ntpNow >> 16);
  const uint32_t rtt = nowMid - block.lastSr - block.delaySinceLastSr;
  if (static_cast<int32_t>(rtt) < 0) return 0;
  return static_cast<int64_t>(rtt) * 1000 / 65536;
}

uint64_t NtpNow() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  const uint64_t seconds = static_cast<uint64_t>(tv.tv_sec) + 2208988800ull;
  const uint64_t fraction = (static_cast<uint64_t>(tv.tv_usec) << 32) / 1000000ull;
  return (seconds << 32) | fraction;
}

std::vector<uint8_t> BuildReport(bool sender, uint32_t ssrc, uint64_t ntp, uint32_t rtpTimestamp,
                                 uint32_t packetsSent, uint32_t octetsSent, const ReportBlock* block,
                                 const std::string& cname) {
  std::vector<uint8_t> v;
  const int blocks = block != nullptr ? 1 : 0;
  const size_t words = (sender ? 6 : 1) + 6 * blocks;
  v.push_back(static_cast<uint8_t>(0x80 | blocks));
  v.push_back(sender ? 200 : 201);
  v.push_back(static_cast<uint8_t>(words >> 8));
  v.push_back(static_cast<uint8_t>(words));
  Append32(&v, ssrc);
  if (sender) {
    Append32(&v, static_cast<uint32_t>(ntp >> 32));
    Append32(&v, static_cast<uint32_t>(ntp));
    Append32(&v, rtpTimestamp);
    Append32(&v, packetsSent);
    Append32(&v, octetsSent);
  }
  if (block != nullptr) {
    Append32(&v, block->sourceSsrc);
    Append32(&v, (static_cast<uint32_t>(block->fractionLost) << 24) |
                     (static_cast<uint32_t>(block->cumulativeLost) & 0xFFFFFF));
    Append32(&v, block->extendedHighestSeq);
    Append32(&v, block->jitter);
    Append32(&v, block->lastSr);
    Append32(&v, block->delaySinceLastSr);
  }
  // SDES with one CNAME item, padded to a word.
  const size_t textLength = cname.size() < 255 ? cname.size() : 255;
  const size_t chunk = 4 + 2 + textLength + 1;
  const size_t padded = (chunk + 3) / 4 * 4;
  v.push_back(0x81);
  v.push_back(202);
  v.push_back(static_cast<uint8_t>((padded / 4) >> 8));
  v.push_back(static_cast<uint8_t>(padded / 4));
  Append32(&v, ssrc);
  v.push_back(1);
  v.push_back(static_cast<uint8_t>(textLength));
  v.insert(v.end(), cname.begin(), cname.begin() + static_cast<long>(textLength));
  v.resize(v.size() + (padded - chunk) + 1, 0);
  return v;
}

std::vector<uint8_t> BuildNack(uint32_t senderSsrc, uint32_t mediaSsrc, const std::vector<uint16_t>& lost) {
  // Each FCI names one packet and a bitmask of the 16 after it.
  std::vector<std::pair<uint16_t, uint16_t>> fci;
  for (uint16_t seq : lost) {
    if (!fci.empty()) {
      const uint16_t delta = static_cast<uint16_t>(seq - fci.back().first);
      if (delta >= 1 && delta <= 16) {
        fci.back().second = static_cast<uint16_t>(fci.back().second | (1u << (delta - 1)));
        continue;
      }
    }
    fci.emplace_back(seq, 0);
  }
  std::vector<uint8_t> v;
  const size_t words = 2 + fci.size();
  v.push_back(0x81);
  v.push_back(205);
  v.push_back(static_cast<uint8_t>(words >> 8));
  v.push_back(static_cast<uint8_t>(words));
  Append32(&v, senderSsrc);
  Append32(&v, mediaSsrc);
  for (const auto& f : fci) Append32(&v, (static_cast<uint32_t>(f.first) << 16) | f.second);
  return v;
}

std::vector<uint8_t> BuildPli(uint32_t senderSsrc, uint32_t mediaSsrc) {
  std::vector<uint8_t> v = {0x81, 206, 0, 2};
  Append32(&v, senderSsrc);
  Append32(&v, mediaSsrc);
  return v;
}

std::vector<uint8_t> BuildFir(uint32_t senderSsrc, uint32_t mediaSsrc, uint8_t sequence) {
  std::vector<uint8_t> v = {0x84, 206, 0, 4};
  Append32(&v, senderSsrc);
  Append32(&v, 0);
  Append32(&v, mediaSsrc);
  Append32(&v, static_cast<uint32_t>(sequence) << 24);
  return v;
}

RtpDump::~RtpDump() { Stop(); }

bool RtpDump::Start(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ != nullptr) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  std::fputs("#!rtpplay1.0 0.0.0.0/0\n", file_);
  timeval tv{};
  gettimeofday(&tv, nullptr);
  uint8_t header[16] = {};
  Put32(header, static_cast<uint32_t>(tv.tv_sec));
  Put32(header + 4, static_cast<uint32_t>(tv.tv_usec));
  std::fwrite(header, 1, sizeof(header), file_);
  std::fflush(file_);
  startMs_ = NowMs();
  return true;
}

void RtpDump::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool RtpDump::IsActive() {
  std::lock_guard<std::mutex> guard(lock_);
  return file_ != nullptr;
}

void RtpDump::Dump(const uint8_t* data, size_t length, bool rtcp) {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ == nullptr || length > 0xFFFF - 8) return;
  uint8_t header[8];
  Put16(header, static_cast<uint16_t>(length + 8));
  Put16(header + 2, rtcp ? 0 : static_cast<uint16_t>(length));
  Put32(header + 4, static_cast<uint32_t>(NowMs() - startMs_));
  std::fwrite(header, 1, sizeof(header), file_);
  std::fwrite(data, 1, length, file_);
  std::fflush(file_);
}

}  // namespace vantor_rtc
