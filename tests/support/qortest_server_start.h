#pragma once
// What every fixture that starts a server (coturn, stund, nginx, dante,
// Xvfb, the project's peer programs) shares: one bounded wait for its
// readiness, scaled for slow machines by QOR_TEST_SLOWDOWN (a factor, 1 by
// default), and the server's last output lines to fail with.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace qortest {

// A start takes well under a second on an idle machine, and tens of
// seconds under a sanitizer on a machine many times over-committed: the
// limit only ends a test whose server hung.
constexpr std::chrono::seconds kStartSeconds{120};

inline double Slowdown() {
  const char* text = std::getenv("QOR_TEST_SLOWDOWN");
  const double factor = text != nullptr ? std::atof(text) : 1.0;
  return factor >= 1.0 ? factor : 1.0;
}

// How long a server may take to be ready: `base` scaled by the slowdown.
inline std::chrono::milliseconds StartLimit(std::chrono::milliseconds base = kStartSeconds) {
  return std::chrono::milliseconds(static_cast<int64_t>(static_cast<double>(base.count()) * Slowdown()));
}

// Polls `done` every few milliseconds; false once `limit` has passed.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

enum class Started { kReady, kFailed, kTimedOut };

// Waits until `ready`, or until `failed` (the server ended or said why it
// cannot serve), or the start limit.
inline Started WaitStarted(const std::function<bool()>& ready, const std::function<bool()>& failed,
                           std::chrono::milliseconds limit = StartLimit()) {
  Started how = Started::kTimedOut;
  WaitUntil(
      [&] {
        if (ready()) {
          how = Started::kReady;
        } else if (failed()) {
          how = Started::kFailed;
        }
        return how != Started::kTimedOut;
      },
      limit);
  return how;
}

// The last `count` lines of a server's output, for a failure message.
inline std::string LastLines(const std::string& text, size_t count = 12) {
  size_t at = text.size();
  if (at > 0 && text[at - 1] == '\n') --at;
  for (size_t n = 0; n < count && at > 0; ++n) {
    const size_t newline = text.rfind('\n', at - 1);
    at = newline == std::string::npos ? 0 : newline;
  }
  return text.substr(at == 0 ? 0 : at + 1);
}

// "<what> did not start within N s" or "<what> failed to start", then the
// server's last lines.
inline std::string StartFailure(const std::string& what, Started how, const std::string& output) {
  const std::string head =
      how == Started::kTimedOut
          ? what + " did not start within " + std::to_string(StartLimit().count() / 1000) + " s"
          : what + " failed to start";
  return head + (output.empty() ? std::string(" (no output)") : ":\n" + LastLines(output));
}

// Whether a bind failure (a port taken) is in the output: a start on
// another port can succeed.
inline bool SaysPortTaken(const std::string& output) {
  return output.find("Address already in use") != std::string::npos ||
         output.find("errno=98") != std::string::npos || output.find("is in use") != std::string::npos;
}

// Whether process `pid` itself holds a TCP socket listening on `port`: a
// connection's success could come from whatever else took the port.
inline bool ListensOn(pid_t pid, uint16_t port) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::set<std::string> sockets;
  std::ifstream table(proc + "/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream in(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    const size_t colon = local.find(':');
    if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
    if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) sockets.insert("socket:[" + inode + "]");
  }
  if (sockets.empty()) return false;
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", error)) {
    if (sockets.count(std::filesystem::read_symlink(fd.path(), error).string()) != 0) return true;
  }
  return false;
}

}  // namespace qortest
