// The headless launcher's pipe under load, with the kit stand-in behind it:
// replies per second for 10,000 "config" messages on one connection and
// spread over 50 clients at once; and the console redaction of a 1 MB
// message with many token keys, beside a plain copy of the same bytes.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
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
  const int one = Connect(socket_path);
  if (one < 0) {
    std::fprintf(stderr, "the launcher does not serve %s\n", socket_path.c_str());
    return 1;
  }
  auto start = Clock::now();
  const bool ok_one = Exchange(one, kMessages);
  const double one_s = Seconds(Clock::now() - start);
  close(one);

  std::vector<int> fds;
  for (int i = 0; i < kClients; ++i) fds.push_back(Connect(socket_path));
  start = Clock::now();
  std::vector<std::thread> clients;
  std::vector<char> ok(kClients, 0);
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] { ok[i] = Exchange(fds[i], kMessages / kClients); });
  }
  for (auto& t : clients) t.join();
  const double many_s = Seconds(Clock::now() - start);
  for (int fd : fds) close(fd);
  bool ok_many = true;
  for (char c : ok) ok_many = ok_many && c;

  std::printf("pipe, one connection:  %d config replies in %.3f s: %.0f replies/s%s\n", kMessages, one_s,
              kMessages / one_s, ok_one ? "" : " (replies missing)");
  std::printf("pipe, %d clients:      %d config replies in %.3f s: %.0f replies/s%s\n", kClients, kMessages,
              many_s, kMessages / many_s, ok_many ? "" : " (replies missing)");

  // Redaction of 1 MB with a token key every 100 bytes or so.
  std::string message;
  while (message.size() < (1u << 20)) message += "{\"zudAppToken\":\"secret-token-value\",\"pad\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"},";
  constexpr int kRounds = 20;
  size_t sink = 0;
  start = Clock::now();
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
  return ok_one && ok_many ? 0 : 1;
}
