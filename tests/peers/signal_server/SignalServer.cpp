#include "SignalServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "ProtobufCoder.h"
#include "Utility/common/Scrambler.h"

namespace qorpeer {
namespace {

constexpr int kPollMs = 20;
constexpr size_t kReadChunk = 65536;
constexpr int kBacklogFillers = 3;

std::string Encode(const MsgLiteInner& message) {
  vantor::TProtobufCoder coder;
  if (coder.EncodeMessage(&message) != 0) return std::string();
  return std::string(coder.data(), coder.size());
}

int ConnectNonBlocking(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  return fd;
}

}  // namespace

struct SignalServer::Connection {
  int fd = -1;
  int id = 0;
  std::mutex write_lock;
  std::atomic<bool> close_requested{false};
  std::atomic<bool> abrupt{false};
  std::atomic<bool> open{true};
};

SignalServer::SignalServer() = default;

SignalServer::~SignalServer() { Stop(); }

bool SignalServer::Start(bool accept_connections, uint16_t port) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return false;
  const int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  socklen_t len = sizeof addr;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_fd_, accept_connections ? 64 : 0) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  port_ = ntohs(addr.sin_port);
  running_ = true;
  if (!accept_connections) {
    // A backlog of 0 holds one finished handshake; SYNs beyond it are
    // dropped, so later connects hang until their own time-out.
    for (int i = 0; i < kBacklogFillers; ++i) filler_fds_.push_back(ConnectNonBlocking(port_));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return true;
  }
  if (pipe2(wake_pipe_, O_CLOEXEC) != 0) return false;
  accept_thread_ = std::thread(&SignalServer::AcceptLoop, this);
  return true;
}

void SignalServer::Stop() {
  if (!running_.exchange(false)) return;
  if (wake_pipe_[1] >= 0) {
    const char byte = 0;
    (void)!write(wake_pipe_[1], &byte, 1);
  }
  if (accept_thread_.joinable()) accept_thread_.join();
  // A stopped server refuses connections at once and its connections end
  // now, not at their readers' next poll time-out: a test timing a dead
  // server starts its clock when the server goes.
  if (listen_fd_ >= 0) close(listen_fd_);
  listen_fd_ = -1;
  // A reader may start a delayed answer while we join: repeat until none is left.
  for (;;) {
    std::vector<std::thread> readers;
    {
      std::lock_guard<std::mutex> guard(lock_);
      for (auto& c : connections_) {
        c->close_requested = true;
        std::lock_guard<std::mutex> write(c->write_lock);
        if (c->fd >= 0) shutdown(c->fd, SHUT_RD);
      }
      readers.swap(readers_);
    }
    if (readers.empty()) break;
    for (auto& t : readers) t.join();
  }
  for (int fd : filler_fds_) close(fd);
  filler_fds_.clear();
  for (int& fd : wake_pipe_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void SignalServer::SetRule(uint32_t proto_type, const AnswerRule& rule) {
  std::lock_guard<std::mutex> guard(lock_);
  rules_[proto_type] = rule;
}

void SignalServer::QueueRule(uint32_t proto_type, const AnswerRule& rule) {
  std::lock_guard<std::mutex> guard(lock_);
  queued_rules_[proto_type].push_back(rule);
}

AnswerRule SignalServer::TakeRuleLocked(uint32_t proto_type) {
  auto queued = queued_rules_.find(proto_type);
  if (queued != queued_rules_.end() && !queued->second.empty()) {
    AnswerRule rule = queued->second.front();
    queued->second.pop_front();
    return rule;
  }
  const auto it = rules_.find(proto_type);
  return it == rules_.end() ? AnswerRule() : it->second;
}

int SignalServer::open_connections() const {
  std::lock_guard<std::mutex> guard(lock_);
  int n = 0;
  for (const auto& c : connections_) n += c->open ? 1 : 0;
  return n;
}

size_t SignalServer::received_count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return received_.size();
}

MsgLiteInner SignalServer::ReceivedAt(size_t n) const {
  std::lock_guard<std::mutex> guard(lock_);
  return n < received_.size() ? received_[n] : MsgLiteInner();
}

std::vector<MsgLiteInner> SignalServer::Received() const {
  std::lock_guard<std::mutex> guard(lock_);
  return received_;
}

bool SignalServer::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void SignalServer::AcceptLoop() {
  pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
  while (running_) {
    if (poll(fds, 2, -1) <= 0) continue;
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (close_on_accept_) {
      ++accepted_;
      close(fd);
      continue;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    // Counted only once it is listed: a test that sees the count and then
    // pushes must reach this connection, not only the ones before it.
    std::lock_guard<std::mutex> guard(lock_);
    connection->id = accepted_.load() + 1;
    connections_.push_back(connection);
    readers_.emplace_back(&SignalServer::ReadLoop, this, connection);
    ++accepted_;
  }
}

void SignalServer::ReadLoop(std::shared_ptr<Connection> connection) {
  std::string buffer;
  std::vector<char> chunk(kReadChunk);
  while (running_ && !connection->close_requested) {
    pollfd pfd{connection->fd, POLLIN, 0};
    if (poll(&pfd, 1, kPollMs) <= 0) continue;
    const ssize_t got = recv(connection->fd, chunk.data(), chunk.size(), 0);
    if (got <= 0) break;
    buffer.append(chunk.data(), static_cast<size_t>(got));
    const auto status = vantor::CutFrames(
        &buffer, [&](std::string&& frame) { HandleFrame(connection, frame); },
        [&] {
          ++keep_alives_;
          if (echo_keep_alive_) Write(connection, std::string(vantor::kKeepAliveFrame, vantor::kKeepAliveFrameSize));
        });
    if (status != vantor::CutStatus::kNeedMore) break;
  }
  if (connection->close_requested && !connection->abrupt) {
    // The end of stream went out when the close was asked for; what the
    // client sends until it closes too (a keep-alive, say) is read away,
    // since closing over unread bytes resets the connection instead.
    while (running_) {
      pollfd pfd{connection->fd, POLLIN, 0};
      const int ready = poll(&pfd, 1, kPollMs);
      if (ready < 0 || (ready > 0 && recv(connection->fd, chunk.data(), chunk.size(), 0) <= 0)) break;
    }
  }
  std::lock_guard<std::mutex> guard(connection->write_lock);
  if (connection->abrupt) {
    const linger reset{1, 0};
    setsockopt(connection->fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  close(connection->fd);
  connection->fd = -1;
  connection->open = false;
}

void SignalServer::HandleFrame(const std::shared_ptr<Connection>& connection, const std::string& frame) {
  MsgLiteInner request;
  if (vantor::TProtobufCoder::DecodeMessage(&request, frame.data(), static_cast<int>(frame.size())) != 0) return;
  FrameHandler handler;
  FrameHandler observer;
  AnswerRule rule;
  {
    // The answer's rule is taken in the same step that records the request:
    // a rule queued by a test that has seen this request belongs to a later one.
    std::lock_guard<std::mutex> guard(lock_);
    received_.push_back(request);
    observer = observer_;
    const auto it = handlers_.find(request.prototype());
    if (it != handlers_.end()) {
      handler = it->second;
    } else {
      rule = TakeRuleLocked(request.prototype());
    }
  }
  if (observer) observer(connection->id, request);
  if (handler) {
    handler(connection->id, request);
    return;
  }
  MsgLiteInner answer;
  answer.set_prototype(request.prototype());
  if (request.has_protoclientno()) answer.set_protoclientno(request.protoclientno());
  answer.set_protodata(rule.payload.empty() ? request.protodata() : rule.payload);
  switch (rule.kind) {
    case AnswerRule::Kind::kSilence:
      return;
    case AnswerRule::Kind::kOk:
      answer.set_protoerrorcode(200);
      break;
    case AnswerRule::Kind::kError:
      answer.set_protoerrorcode(rule.error_code);
      answer.clear_protodata();
      break;
    case AnswerRule::Kind::kWrongType:
      answer.set_prototype(rule.wrong_type);
      answer.set_protoerrorcode(200);
      break;
    case AnswerRule::Kind::kAckThenOk: {
      MsgLiteInner ack = answer;
      ack.clear_protodata();
      ack.set_protoerrorcode(202);
      Write(connection, Encode(ack));
      answer.set_protoerrorcode(200);
      if (rule.delay.count() > 0) {
        std::lock_guard<std::mutex> guard(lock_);
        readers_.emplace_back([this, connection, answer, delay = rule.delay] {
          const auto deadline = std::chrono::steady_clock::now() + delay;
          while (running_ && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          if (running_) Write(connection, Encode(answer));
        });
        return;
      }
      break;
    }
  }
  Write(connection, Encode(answer));
}

bool SignalServer::Write(const std::shared_ptr<Connection>& connection, const std::string& bytes) {
  std::lock_guard<std::mutex> guard(connection->write_lock);
  if (connection->fd < 0) return false;
  const size_t step = split_writes_ ? 1 : bytes.size();
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = send(connection->fd, bytes.data() + sent, std::min(step, bytes.size() - sent), MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

int SignalServer::Push(const MsgLiteInner& message) { return SendRaw(Encode(message)); }

void SignalServer::SetHandler(uint32_t proto_type, FrameHandler handler) {
  std::lock_guard<std::mutex> guard(lock_);
  handlers_[proto_type] = std::move(handler);
}

void SignalServer::SetObserver(FrameHandler observer) {
  std::lock_guard<std::mutex> guard(lock_);
  observer_ = std::move(observer);
}

bool SignalServer::SendTo(int connection_id, const MsgLiteInner& message) {
  std::shared_ptr<Connection> target;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& c : connections_)
      if (c->id == connection_id && c->open) target = c;
  }
  return target != nullptr && Write(target, Encode(message));
}

int SignalServer::PushOf(PushType type, const std::string& payload, uint32_t error_code) {
  MsgLiteInner message;
  message.set_prototype(static_cast<uint32_t>(type));
  message.set_protoerrorcode(error_code);
  if (!payload.empty()) message.set_protodata(payload);
  return Push(message);
}

int SignalServer::PushEnciphered(PushType type, const std::string& payload, const std::string& key) {
  const int n = static_cast<int>(payload.size());
  std::string cipher(static_cast<size_t>(ScramblePaddedLength(n)), '\0');
  const int written = ScrambleEncrypt(reinterpret_cast<const unsigned char*>(payload.data()), n,
                                      reinterpret_cast<unsigned char*>(&cipher[0]), key.c_str());
  if (written < 0) return 0;
  cipher.resize(static_cast<size_t>(written));
  MsgLiteInner message;
  message.set_prototype(static_cast<uint32_t>(type));
  message.set_protoerrorcode(200);
  message.set_protodata(cipher);
  message.set_protoplainlen(static_cast<uint32_t>(n));
  return Push(message);
}

int SignalServer::SendRaw(const std::string& bytes) {
  std::vector<std::shared_ptr<Connection>> targets;
  {
    std::lock_guard<std::mutex> guard(lock_);
    targets = connections_;
  }
  int written = 0;
  for (auto& c : targets) written += (c->open && Write(c, bytes)) ? 1 : 0;
  return written;
}

void SignalServer::CloseConnections(bool abrupt) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& c : connections_) {
    c->abrupt = abrupt;
    c->close_requested = true;
    // Now rather than at the reader's next poll time-out, so that a test
    // timing a drop starts its clock when the connection goes: a reset
    // wakes the reader, a graceful close sends the end of stream (shutting
    // the reading side as well would make the client's next bytes a reset).
    std::lock_guard<std::mutex> write(c->write_lock);
    if (c->fd >= 0) shutdown(c->fd, abrupt ? SHUT_RD : SHUT_WR);
  }
}

}  // namespace qorpeer
