#pragma once
// Helpers of the launcher process tests: a controlling-program client on the
// pipe socket, polling, and the environment every launcher runs in.

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qortest_subprocess.h"
#include "qortest_temp_dir.h"

namespace launchertest {

using namespace std::chrono_literals;

// How long a test waits for something that should happen, and how long it
// watches for something that should not.
constexpr auto kPatience = std::chrono::milliseconds(60000);  // only a failing test waits this long
constexpr auto kQuietSpell = std::chrono::milliseconds(250);

inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

inline std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The controlling program's end of the pipe.
class PipeClient {
 public:
  PipeClient() = default;
  PipeClient(const PipeClient&) = delete;
  PipeClient& operator=(const PipeClient&) = delete;
  ~PipeClient() { Close(); }

  // Retries until the server listens.
  bool Connect(const std::string& path) {
    return WaitUntil([&] {
      Close();
      fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
      return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    });
  }
  bool Send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // The next reply without its form feed; empty when none came in time.
  std::string NextReply(std::chrono::milliseconds limit = kPatience) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::size_t end = buffer_.find('\f');
      if (end != std::string::npos) {
        std::string reply = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return reply;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char chunk[4096];
      const ssize_t n = recv(fd_, chunk, sizeof(chunk), 0);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // The code of the next reply, or -1.
  long NextCode(std::chrono::milliseconds limit = kPatience) {
    static const std::regex code(R"("data" : (-?\d+))");
    std::smatch match;
    const std::string reply = NextReply(limit);
    return std::regex_search(reply, match, code) ? std::stol(match[1]) : -1;
  }
  // Whether the server closed the connection within the limit.
  bool ClosedByServer(std::chrono::milliseconds limit = kPatience) {
    pollfd p{fd_, POLLIN, 0};
    char chunk[256];
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (poll(&p, 1, 50) > 0) {
        const ssize_t n = recv(fd_, chunk, sizeof(chunk), 0);
        if (n <= 0) return true;
        buffer_.append(chunk, static_cast<std::size_t>(n));
      }
    }
    return false;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    buffer_.clear();
  }

 private:
  int fd_ = -1;
  std::string buffer_;
};

// A temporary world for launcher processes: runtime, data and temporary
// folders, a named-object namespace, and the kit stand-in's files.
class LauncherWorld {
 public:
  LauncherWorld() {
    mkdir((dir_ / "rt").c_str(), 0700);
    mkdir((dir_ / "tmp").c_str(), 0700);
  }

  std::string Runtime() const { return dir_ / "rt"; }
  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string KitLog() const { return qortest::ReadFile(dir_ / "kit.log"); }
  // Kit-log lines of one process, without the pid.
  std::vector<std::string> KitCalls(pid_t pid) const {
    std::vector<std::string> calls;
    std::istringstream in(KitLog());
    const std::string prefix = std::to_string(pid) + " ";
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(prefix, 0) == 0) calls.push_back(line.substr(prefix.size()));
    }
    return calls;
  }
  bool WaitForKitCall(pid_t pid, const std::string& call) const {
    return WaitUntil([&] {
      for (const std::string& c : KitCalls(pid)) {
        if (c == call) return true;
      }
      return false;
    });
  }
  void Release() const { qortest::WriteFile(dir_ / "release", ""); }

  // The environment of a launcher; with the stand-in, the kit that the
  // launcher finds by name is the stand-in.
  std::map<std::string, std::string> Env(bool standin, std::map<std::string, std::string> extra) const {
    std::map<std::string, std::string> env{
        {"XDG_RUNTIME_DIR", dir_ / "rt"},
        {"XDG_DATA_HOME", dir_ / "xdg"},
        {"TMPDIR", dir_ / "tmp"},
        {"QOR_OBJECT_NAMESPACE", Namespace()},
        {"LD_LIBRARY_PATH", standin ? QOR_STANDIN_KIT_DIR : ""},
        {"QOR_STANDIN_LOG", dir_ / "kit.log"},
        {"QOR_STANDIN_RELEASE", dir_ / "release"},
    };
    for (auto& [key, value] : extra) env[key] = value;
    return env;
  }
  std::string Namespace() const { return "qortest-launch-" + std::to_string(getpid()) + "-" + dir_.path().substr(dir_.path().size() - 6); }

 private:
  qortest::TempDir dir_;
};

}  // namespace launchertest
