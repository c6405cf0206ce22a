// SRTP protect and unprotect (suite 1, AES-128 with an 80-bit tag) of
// 200-byte and 1,200-byte RTP packets through VoeEncrySrtp, next to a
// memcpy of the same packets (the baseline): the ratio is what SRTP costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "VoeEncrySrtp.h"

namespace {

using quvmedia::VoeEncrySrtp;

const char* kKey = "S2V5TWFya2VyWFlaMTIzNDU2Nzg5MGFiY2RlZmdo";

// A minimal RTP packet, every byte not set below being 0x5A. 0x80 is RTP version 2 with no
// padding, extension or CSRCs, and the sequence number is big-endian: 0x0102 gives b[2] = 1 and
// b[3] = 2. Size must be at least 12 to hold the fixed header.
std::vector<uint8_t> Rtp(uint16_t seq, size_t size) {
  std::vector<uint8_t> b(size, 0x5A);
  b[0] = 0x80;
  b[1] = 0;
  b[2] = static_cast<uint8_t>(seq >> 8);
  b[3] = static_cast<uint8_t>(seq);
  b[8] = 0x12;
  b[9] = 0x34;
  return b;
}

void ProtectUnprotect(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  VoeEncrySrtp sender(1), receiver(2);
  sender.InitSrtp(0);
  receiver.InitSrtp(0);
  // The SSRC has to be the one Rtp() writes: bytes 8 to 11 are 12 34 5A 5A, the last two being
  // filler.
  if (sender.EnableSRTPSend(0, 1, kKey, 0x12340000u | 0x5A5A) != 0 || receiver.EnableSRTPReceive(0, 1, kKey) != 0) {
    state.SkipWithError("no SRTP");
    return;
  }
  std::vector<uint8_t> sealed(size + vantor_rtc::kEncryptionOverhead), plain(size + vantor_rtc::kEncryptionOverhead);
  uint16_t seq = 0;
  for (auto _ : state) {
    // Each iteration takes the next sequence number, because an SRTP receiver rejects a replayed
    // one. Building the packet is timed here and in Memcpy alike, so it weighs on both sides of
    // the ratio.
    const std::vector<uint8_t> packet = Rtp(++seq, size);
    int n = 0, m = 0;
    sender.encrypt(0, packet.data(), sealed.data(), static_cast<int>(size), &n);
    receiver.decrypt(0, sealed.data(), plain.data(), n, &m);
    // The 80-bit tag adds 10 bytes, so a 200-byte packet goes to decrypt as 210 and has to come
    // back as 200.
    if (m != static_cast<int>(size)) state.SkipWithError("unprotect failed");
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetItemsProcessed(state.iterations());
  sender.ShutdownSrtp(0);
  receiver.ShutdownSrtp(0);
}

// The same packets made and copied twice (where SRTP copies into and out
// of its buffers).
void Memcpy(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> a(size + 16), b(size + 16);
  uint16_t seq = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> packet = Rtp(++seq, size);
    std::memcpy(a.data(), packet.data(), size);
    benchmark::ClobberMemory();
    std::memcpy(b.data(), a.data(), size);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// Memcpy is registered first so that its times are in baseline_ when the ProtectUnprotect runs are
// reported.
BENCHMARK(Memcpy)->Arg(200)->Arg(1200);
BENCHMARK(ProtectUnprotect)->Arg(200)->Arg(1200);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      // The text after the slash pairs the two benchmarks: "Memcpy/200" and "ProtectUnprotect/200"
      // both give "200".
      const std::string size = name.substr(name.find('/') + 1);
      if (name.rfind("Memcpy", 0) == 0) {
        baseline_[size] = r.GetAdjustedRealTime();
      } else if (baseline_.count(size) != 0) {
        lines_.push_back(size + " bytes: " + std::to_string(r.GetAdjustedRealTime() / baseline_[size]));
      }
    }
  }
  // Ratios are held back until all runs are done, so they follow the result table instead of
  // breaking it up.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("SRTP protect + unprotect per packet as a multiple of the memcpy of the same packet:\n");
    for (const std::string& l : lines_) std::printf("  %s\n", l.c_str());
  }

 private:
  std::map<std::string, double> baseline_;
  std::vector<std::string> lines_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
