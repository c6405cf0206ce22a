// The headless launcher's pipe under load, with the kit stand-in behind it:
// replies per second for 10,000 "config" messages on one connection and
// spread over 50 clients at once, each beside a bare Unix-socket server in
// this process answering every message with a reply of the same size (the
// floor of the socket traffic); and the console redaction of a 1 MB message
// with many token keys, beside a plain copy of the same bytes.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <utility>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "PipeFrames.h"
#include "qortest_subprocess.h"
#include "qortest_temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kConfig = "{\"type\":\"config\",\"data\":\"{\\\"langue\\\":\\\"0\\\"}\"}\f";

int Connect(const std::string& path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Sends `count` config messages on its own thread and counts the form feeds
// of the replies; returns once every reply came.
bool Exchange(int fd, int count) {
  std::thread writer([fd, count] {
    std::string batch;
    for (int i = 0; i < count; ++i) batch += kConfig;
    for (size_t sent = 0; sent < batch.size();) {
      const ssize_t n = send(fd, batch.data() + sent, batch.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  });
  int replies = 0;
  char buffer[65536];
  while (replies < count) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) replies += buffer[i] == '\f';
  }
  writer.join();
  return replies == count;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The baseline server: a thread per connection answers each form feed with
// `reply`; nothing else.
class BareServer {
 public:
  BareServer(const std::string& path, std::string reply) : reply_(std::move(reply)) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 64) != 0)
      return;
    acceptor_ = std::thread([this] {
      for (;;) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        connections_.emplace_back([this, fd] { Serve(fd); });
      }
    });
  }
  ~BareServer() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& t : connections_) t.join();
  }

 private:
  void Serve(int fd) {
    char buffer[65536];
    std::string out;
    for (;;) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      out.clear();
      for (ssize_t i = 0; i < n; ++i)
        if (buffer[i] == '\f') out += reply_;
      for (size_t sent = 0; sent < out.size();) {
        const ssize_t m = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (m <= 0) break;
        sent += static_cast<size_t>(m);
      }
    }
    close(fd);
  }

  std::string reply_;
  int listener_ = -1;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

// Replies per second for `count` messages on one connection, then spread
// over `clients` connections at once; false in `ok` when replies were
// missing.
struct Rates {
  double one = 0, many = 0;
  bool ok = true;
};

Rates Measure(const std::string& path, int count, int clients_count) {
  Rates rates;
  const int one = Connect(path);
  if (one < 0) {
    rates.ok = false;
    return rates;
  }
  auto start = Clock::now();
  rates.ok = Exchange(one, count);
  rates.one = count / Seconds(Clock::now() - start);
  close(one);

  std::vector<int> fds;
  for (int i = 0; i < clients_count; ++i) fds.push_back(Connect(path));
  start = Clock::now();
  std::vector<std::thread> clients;
  std::vector<char> ok(static_cast<size_t>(clients_count), 0);
  for (int i = 0; i < clients_count; ++i) {
    clients.emplace_back([&, i] { ok[static_cast<size_t>(i)] = Exchange(fds[static_cast<size_t>(i)], count / clients_count); });
  }
  for (auto& t : clients) t.join();
  rates.many = count / Seconds(Clock::now() - start);
  for (int fd : fds) close(fd);
  for (char c : ok) rates.ok = rates.ok && c;
  return rates;
}

}  // namespace

int main() {
  qortest::TempDir dir;
  const std::string socket_path = dir / "bench.sock";
  qortest::Subprocess launcher(QOR_LIVEQOR_PROGRAM, {"-p", socket_path},
                               {{"LD_LIBRARY_PATH", QOR_STANDIN_KIT_DIR}, {"XDG_RUNTIME_DIR", dir.path()},
                                {"XDG_DATA_HOME", dir.path()}, {"TMPDIR", dir.path()}});
  constexpr int kMessages = 10000;
  constexpr int kClients = 50;

  // The first message goes through the main thread's hand-over, as every
  // message does until a classroom opens.
  const int probe = Connect(socket_path);
  if (probe < 0) {
    std::fprintf(stderr, "the launcher does not serve %s\n", socket_path.c_str());
    return 1;
  }
  // The launcher's reply to "config", which the bare server gives back.
  std::string reply;
  send(probe, kConfig.data(), kConfig.size(), MSG_NOSIGNAL);
  for (char c; reply.empty() || reply.back() != '\f';) {
    if (recv(probe, &c, 1, 0) != 1) break;
    reply += c;
  }
  close(probe);
  const Rates pipe = Measure(socket_path, kMessages, kClients);
  Rates bare;
  {
    BareServer server(dir / "bare.sock", reply);
    bare = Measure(dir / "bare.sock", kMessages, kClients);
  }
  std::printf("pipe, one connection:  %d config replies: %.0f replies/s%s; bare socket server %.0f/s: %.3f x\n",
              kMessages, pipe.one, pipe.ok ? "" : " (replies missing)", bare.one, pipe.one / bare.one);
  std::printf("pipe, %d clients:      %d config replies: %.0f replies/s; bare socket server %.0f/s: %.3f x%s\n",
              kClients, kMessages, pipe.many, bare.many, pipe.many / bare.many, bare.ok ? "" : " (bare replies missing)");

  // Redaction of 1 MB with a token key every 100 bytes or so.
  std::string message;
  while (message.size() < (1u << 20)) message += "{\"zudAppToken\":\"secret-token-value\",\"pad\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"},";
  constexpr int kRounds = 20;
  size_t sink = 0;
  auto start = Clock::now();
  for (int i = 0; i < kRounds; ++i) sink += liveqor::RedactClassToken(message).size();
  const double redact_us = Seconds(Clock::now() - start) * 1e6 / kRounds;
  start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    std::string copy(message);
    sink += copy.size();
  }
  const double copy_us = Seconds(Clock::now() - start) * 1e6 / kRounds;
  std::printf("redaction of %zu bytes: %.0f us; plain copy: %.0f us (%.1fx)  [%zu]\n", message.size(), redact_us,
              copy_us, redact_us / copy_us, sink % 10);
  kill(launcher.pid(), SIGTERM);
  launcher.Wait(std::chrono::seconds(5));
  return pipe.ok ? 0 : 1;
}
