/*
 * Runs a loopback TCP listener whose single thread polls the listener, a wake pipe and the
 * accepted connections. Received bytes are cut into frames, which are recorded for tests and, when
 * a core is set, passed to it with the connection's link. The core answers through that link,
 * possibly from other threads. mutex_ guards the connection list and the records, and is released
 * before the core is called. Start must succeed before frames can flow; Stop joins the thread
 * before closing the descriptors.
 */
#include "RoomServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "RoomCore.h"
#include "protocodec/FrameCutter.h"

namespace qorpeer {

// One accepted connection as the room core sees it. Writes of different
// threads (answers, delayed answers, keep-alive echoes) never interleave.
class RoomServer::Link : public RoomPeer {
 public:
  Link(int fd, int index) : fd_(fd), index_(index) {}
  bool Write(const std::string& bytes, bool split = false) {
    std::lock_guard<std::mutex> hold(write_);
    if (fd_ < 0) return false;
    // A split write sends one byte per call, so a 9-byte frame takes nine sends and the receiver
    // has to assemble it from pieces.
    const size_t step = split ? 1 : bytes.size();
    for (size_t at = 0; at < bytes.size();) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
      // SIGPIPE that would end the process. A short send is continued from `at`.
      const ssize_t n = send(fd_, bytes.data() + at, std::min(step, bytes.size() - at), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  // Called before the descriptor is closed: no write reaches a reused one.
  void Detach() {
    std::lock_guard<std::mutex> hold(write_);
    fd_ = -1;
  }
  bool Answer(uint32_t, int32_t, const std::string& frame, uint32_t) override { return Write(frame); }
  // False reports that nothing was written.
  bool Fail(uint32_t, int32_t, uint32_t) override { return false; }
  bool Notify(int32_t, const std::string& frame) override { return Write(frame); }
  bool Raw(uint32_t, int32_t, const std::string& bytes) override { return Write(bytes); }
  // Starts at 1, because 0 stands for a played member in the core's records.
  int id() const override { return index_ + 1; }

 private:
  std::mutex write_;
  int fd_;
  const int index_;
};

RoomServer::~RoomServer() { Stop(); }

bool RoomServer::Start() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return false;
  const int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still zero, so bind picks a free one; getsockname writes it back into addr
  // for port_ below.
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 64) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  port_ = ntohs(addr.sin_port);
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void RoomServer::Stop() {
  // The exchange lets one caller through; a repeated call, such as the destructor's after an
  // explicit Stop, returns here.
  if (!running_.exchange(false)) return;
  Notify();
  // The thread uses the descriptors closed below, so it must have ended first.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> hold(mutex_);
  for (Conn& c : conns_) {
    c.link->Detach();
    close(c.fd);
  }
  conns_.clear();
  close(listen_fd_);
  close(wake_pipe_[0]);
  close(wake_pipe_[1]);
  listen_fd_ = wake_pipe_[0] = wake_pipe_[1] = -1;
}

void RoomServer::Notify() {
  // Wakes the poll in Run. The pipe is non-blocking, so a full one cannot stall the caller, and
  // the bytes already in it wake the thread anyway.
  if (wake_pipe_[1] >= 0) (void)!write(wake_pipe_[1], "w", 1);
}

void RoomServer::Run() {
  std::vector<pollfd> fds;
  std::vector<int> conn_fds;
  while (running_) {
    fds.clear();
    conn_fds.clear();
    // Slots 0 and 1 are fixed for the listener and the pipe; connections start at slot 2, where
    // the read loop below begins.
    fds.push_back({listen_fd_, POLLIN, 0});
    fds.push_back({wake_pipe_[0], POLLIN, 0});
    {
      std::lock_guard<std::mutex> hold(mutex_);
      // While reading is stopped the connections are left out of the poll set, so their data stays
      // in the socket, yet new connections are still accepted.
      if (!stop_reading_)
        for (const Conn& c : conns_) conn_fds.push_back(c.fd);
    }
    for (int fd : conn_fds) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), 1000) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) {
      char drain[64];
      // Reads until the non-blocking pipe is empty, so several wake-ups collapse into one round.
      while (read(wake_pipe_[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & POLLIN) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> hold(mutex_);
        const int index = static_cast<int>(accepted_++);
        conns_.push_back({fd, index, {}, std::make_shared<Link>(fd, index)});
        changed_.notify_all();
      }
    }
    std::vector<std::pair<std::shared_ptr<Link>, std::string>> frames;
    std::vector<std::shared_ptr<Link>> closed;
    for (size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      std::lock_guard<std::mutex> hold(mutex_);
      // Looked up again by descriptor, since CloseAll may have removed the connection after the
      // poll set was built.
      for (Conn& c : conns_) {
        if (c.fd != fds[i].fd) continue;
        ReadFrom(c, frames, closed);
        // ReadFrom may have erased this element, so the iteration must not go on.
        break;
      }
    }
    // The core writes answers itself: never under mutex_.
    if (RoomCore* core = core_.load()) {
      // Frames go before closures, so a request that arrived just ahead of the disconnect is
      // handled while its member is still present.
      for (const auto& [link, frame] : frames) core->OnFrame(link, frame);
      for (const auto& link : closed) core->OnClosed(link);
    }
  }
}

// Under mutex_.
void RoomServer::ReadFrom(Conn& conn, std::vector<std::pair<std::shared_ptr<Link>, std::string>>& out,
                          std::vector<std::shared_ptr<Link>>& closed) {
  char buffer[65536];
  const ssize_t n = recv(conn.fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // Zero is the client's orderly end, a negative value a failed connection; both remove it.
  if (n <= 0) {
    conn.link->Detach();
    // The link is saved before the erase below destroys `conn`, which must not be touched after
    // that.
    closed.push_back(conn.link);
    close(conn.fd);
    for (auto it = conns_.begin(); it != conns_.end(); ++it)
      if (it->fd == conn.fd) {
        conns_.erase(it);
        break;
      }
    changed_.notify_all();
    return;
  }
  conn.buffer.append(buffer, static_cast<size_t>(n));
  // One read may hold several frames or part of one. With one and a half frames buffered, the
  // first round cuts the whole one and the second stops at kNeedMore, keeping the half for the
  // next read.
  while (true) {
    size_t bytes = 0;
    const auto cut = tavla::CutFrame(reinterpret_cast<const uint8_t*>(conn.buffer.data()), conn.buffer.size(), &bytes);
    if (cut == tavla::FrameCut::kNeedMore) break;
    if (cut == tavla::FrameCut::kTooLarge) {
      conn.buffer.clear();
      break;
    }
    if (cut == tavla::FrameCut::kKeepAlive) {
      ++keep_alives_;
      // Four zero bytes, the same as LengthWord(0).
      if (echo_keep_alive_) conn.link->Write(std::string(4, '\0'));
    } else {
      // Recorded even when no core is set.
      frames_.push_back({conn.index, conn.buffer.substr(0, bytes)});
      if (core_.load() != nullptr) out.emplace_back(conn.link, frames_.back().bytes);
    }
    conn.buffer.erase(0, bytes);
  }
  changed_.notify_all();
}

std::vector<RoomServer::Frame> RoomServer::Frames() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return frames_;
}

size_t RoomServer::KeepAlives() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return keep_alives_;
}

size_t RoomServer::Connections() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return conns_.size();
}

size_t RoomServer::AcceptedTotal() const {
  std::lock_guard<std::mutex> hold(mutex_);
  // Counts closed connections too, unlike Connections().
  return accepted_;
}

bool RoomServer::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    // Called without mutex_, so `done` may use Frames(), Connections() and the other locking
    // getters.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::unique_lock<std::mutex> hold(mutex_);
    // A change between the check and this wait is caught by the next round.
    changed_.wait_for(hold, std::chrono::milliseconds(50));
  }
}

void RoomServer::SetStopReading(bool stop) {
  stop_reading_ = stop;
  // Makes the thread rebuild its poll set now instead of after the current poll, which can last a
  // second.
  Notify();
}

bool RoomServer::WriteToAll(const std::string& bytes, bool split) {
  std::vector<std::shared_ptr<Link>> links;
  {
    // Links are copied so that the writes, which may block, run without mutex_; shared ownership
    // keeps them valid if a connection closes meanwhile.
    std::lock_guard<std::mutex> hold(mutex_);
    for (const Conn& c : conns_) links.push_back(c.link);
  }
  bool ok = !links.empty();
  // The write stands left of && so that a failure on one link does not skip the rest. With no
  // connections the result is false.
  for (const auto& link : links) ok = link->Write(bytes, split) && ok;
  return ok;
}

void RoomServer::CloseAll() {
  std::vector<std::shared_ptr<Link>> closed;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    for (Conn& c : conns_) {
      c.link->Detach();
      closed.push_back(c.link);
      // Ends the connection even if the server thread is polling this descriptor, which close
      // alone need not do.
      shutdown(c.fd, SHUT_RDWR);
      close(c.fd);
    }
    conns_.clear();
    changed_.notify_all();
  }
  if (RoomCore* core = core_.load())
    for (const auto& link : closed) core->OnClosed(link);
}

std::string RoomServer::LengthWord(uint32_t length) {
  std::string word(4, '\0');
  // Most significant byte first: 258 becomes 0, 0, 1, 2.
  word[0] = static_cast<char>(length >> 24);
  word[1] = static_cast<char>(length >> 16);
  word[2] = static_cast<char>(length >> 8);
  word[3] = static_cast<char>(length);
  return word;
}

std::string RoomServer::MakeFrame(const std::string& body) {
  // The length counts the body only, so a 5-byte body gives a 9-byte frame whose word is 5.
  return LengthWord(static_cast<uint32_t>(body.size())) + body;
}

}  // namespace qorpeer
