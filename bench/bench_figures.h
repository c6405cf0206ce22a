// Latency and throughput figures the signalling benchmarks print: the
// median and 99th percentile of single round trips, and messages per second
// with a window of requests in flight. Each figure is measured in the same
// run as its baseline and printed beside it.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ProtobufCoder.h"

namespace benchfig {

using Clock = std::chrono::steady_clock;

struct Latency {
  double median_us = 0;
  double p99_us = 0;
};

// Runs `one` (a whole round trip) `count` times.
template <class Fn>
Latency MeasureLatency(int count, Fn one) {
  std::vector<double> us;
  us.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    one();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  Latency l;
  l.median_us = us[us.size() / 2];
  l.p99_us = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  return l;
}

// Counts completions and lets a sender keep `window` in flight.
class Window {
 public:
  void Done() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      ++done_;
    }
    cond_.notify_all();
  }
  // Blocks until fewer than `window` of the `sent` are outstanding.
  void Admit(long sent, long window) {
    std::unique_lock<std::mutex> lock(lock_);
    cond_.wait(lock, [&] { return sent - done_ < window; });
  }
  void WaitAll(long n) {
    std::unique_lock<std::mutex> lock(lock_);
    cond_.wait(lock, [&] { return done_ >= n; });
  }
  long done() {
    std::lock_guard<std::mutex> lock(lock_);
    return done_;
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(lock_);
    done_ = 0;
  }

 private:
  std::mutex lock_;
  std::condition_variable cond_;
  long done_ = 0;
};

// Messages per second for `count` sends with at most `window` outstanding.
template <class Send>
double MeasureThroughput(Window& done, long count, long window, Send send) {
  done.Reset();
  const auto start = Clock::now();
  for (long i = 0; i < count; ++i) {
    done.Admit(i, window);
    send();
  }
  done.WaitAll(count);
  return count / std::chrono::duration<double>(Clock::now() - start).count();
}

inline void PrintLatency(const char* name, const Latency& l, const Latency& base) {
  std::printf("%-44s median %8.1f us  p99 %8.1f us   baseline median %7.1f us  p99 %7.1f us   median ratio %.2fx\n",
              name, l.median_us, l.p99_us, base.median_us, base.p99_us, l.median_us / base.median_us);
}

inline void PrintThroughput(const char* name, double rate, double base) {
  std::printf("%-44s %10.0f /s   baseline %10.0f /s   ratio %.2fx\n", name, rate, base, rate / base);
}

// Rounds of a figure and its baseline measured alternately, so that a change
// of machine load between them falls on both sides of the ratio; the median
// of each side and the median of the per-round ratios.
struct Alternated {
  double rate = 0;
  double base = 0;
  double ratio = 0;
};

template <class Figure, class Baseline>
Alternated MeasureAlternately(int rounds, Figure figure, Baseline baseline) {
  std::vector<double> rates, bases, ratios;
  for (int i = 0; i < rounds; ++i) {
    rates.push_back(figure());
    bases.push_back(baseline());
    ratios.push_back(rates.back() / bases.back());
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {median(rates), median(bases), median(ratios)};
}

inline void PrintAlternated(const char* name, const Alternated& a, int rounds) {
  std::printf("%-44s %10.0f /s   baseline %10.0f /s   median ratio of %d alternated rounds %.2fx\n", name, a.rate,
              a.base, rounds, a.ratio);
}

// Two connected TCP sockets on 127.0.0.1, both without Nagle's delay.
inline void ConnectedLoopbackPair(int* client, int* server) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  *client = socket(AF_INET, SOCK_STREAM, 0);
  connect(*client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  *server = accept(listener, nullptr, nullptr);
  close(listener);
  const int one = 1;
  setsockopt(*client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(*server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Sends back whatever arrives until the peer closes, then closes.
inline void EchoUntilClosed(int server) {
  char buf[65536];
  for (ssize_t n; (n = recv(server, buf, sizeof buf, 0)) > 0;) {
    for (ssize_t sent = 0; sent < n;) {
      const ssize_t w = send(server, buf + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
      if (w <= 0) break;
      sent += w;
    }
  }
  close(server);
}

// A plain loopback TCP echo of whole frames: the baseline of request round
// trips. A reader thread counts the echoed frames into `echoed`.
class PlainEcho {
 public:
  PlainEcho() {
    int server = -1;
    ConnectedLoopbackPair(&client_, &server);
    echo_ = std::thread([server] { EchoUntilClosed(server); });
    reader_ = std::thread([this] {
      std::string buffer;
      char chunk[65536];
      for (ssize_t n; (n = recv(client_, chunk, sizeof chunk, 0)) > 0;) {
        buffer.append(chunk, static_cast<size_t>(n));
        vantor::CutFrames(&buffer, [this](std::string&&) { echoed.Done(); }, nullptr);
      }
    });
  }
  ~PlainEcho() {
    shutdown(client_, SHUT_RDWR);
    echo_.join();
    reader_.join();
    close(client_);
  }
  void Send(const std::string& frame) {
    for (size_t sent = 0; sent < frame.size();) {
      const ssize_t n = send(client_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  Latency MeasureLatency(const std::string& frame, int count) {
    echoed.Reset();
    long done = 0;
    return benchfig::MeasureLatency(count, [&] {
      Send(frame);
      echoed.WaitAll(++done);
    });
  }
  double MeasureThroughput(const std::string& frame, long count, long window) {
    return benchfig::MeasureThroughput(echoed, count, window, [&] { Send(frame); });
  }

  Window echoed;

 private:
  int client_ = -1;
  std::thread echo_;
  std::thread reader_;
};

// A plain socket client of a server: writes frames, and counts the frames it
// reads on a thread of its own once CountInto is called.
class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~RawClient() {
    shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    close(fd_);
  }
  void Send(const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  void CountInto(Window* done) {
    reader_ = std::thread([this, done] {
      std::string buffer;
      char chunk[65536];
      for (ssize_t n; (n = recv(fd_, chunk, sizeof chunk, 0)) > 0;) {
        buffer.append(chunk, static_cast<size_t>(n));
        vantor::CutFrames(&buffer, [done](std::string&&) { done->Done(); }, nullptr);
      }
    });
  }

 private:
  int fd_ = -1;
  std::thread reader_;
};

// Throughput of a plain socket client sending `frame` through a server that
// answers each frame once: the server's own share of a round trip.
inline double PlainClientThroughput(uint16_t port, const std::string& frame, long count, long window) {
  Window answered;
  RawClient client(port);
  client.CountInto(&answered);
  client.Send(frame);
  answered.WaitAll(1);
  return MeasureThroughput(answered, count, window, [&] { client.Send(frame); });
}

}  // namespace benchfig
