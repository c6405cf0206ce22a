// A signalling server for tests on 127.0.0.1 and a free port. It frames and
// unframes with the SDK's coder, echoes keep-alives, answers requests by
// per-protoType rules, pushes notifications and can misbehave on purpose
// (split writes, abrupt closes, a listener that never accepts).
//
// Every method may be called from any thread. Each connection has a reader
// thread; answers are written by it, pushes by the caller.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/MsgLite.pb.h"

namespace qorpeer {

struct AnswerRule {
  enum class Kind {
    kOk,         // 200 with `payload` (the request's own protoData when empty)
    kAckThenOk,  // 202 at once, then 200 after `delay`
    kSilence,    // no answer at all
    kError,      // `error_code`
    kWrongType,  // 200 with protoType `wrong_type` and the request's serial
  };
  Kind kind = Kind::kOk;
  std::string payload;
  uint32_t error_code = 0;
  uint32_t wrong_type = 0;
  std::chrono::milliseconds delay{0};
};

// The protoTypes under which the server pushes (no client number); the
// client routes each to its handler.
enum class PushType : uint32_t {
  kIpTransfer = 2,
  kIpUpdate = 3,
  kIpSpeedTest = 4,
  kAuthState = 6,
  kLogUpload = 7,
  kMultiDeviceState = 11,
  kPublishPresence = 12,
  kConferenceNotification = 31,
  kSipCommand = 59,
  kPublishPresenceRx = 70,
  kMcmMessage = 126,
  kChatroomNotification = 159,
  kMessageVersion = 1127,
  kMessage = 1129,
};

class SignalServer {
 public:
  SignalServer();
  ~SignalServer();
  SignalServer(const SignalServer&) = delete;
  SignalServer& operator=(const SignalServer&) = delete;

  // Listens on 127.0.0.1 with a free port. With accept_connections false
  // the listener never accepts and its backlog is filled at once, so that
  // a further connect neither completes nor fails: it times out.
  // A port other than 0 is taken as given (a server started again where a
  // stopped one listened).
  bool Start(bool accept_connections = true, uint16_t port = 0);
  void Stop();
  uint16_t port() const { return port_; }

  void SetEchoKeepAlive(bool echo) { echo_keep_alive_ = echo; }
  // Writes every outgoing frame one byte per send.
  void SetSplitWrites(bool split) { split_writes_ = split; }
  void SetRule(uint32_t proto_type, const AnswerRule& rule);
  // Answers the next request of the type by `rule`, once; queued rules go
  // first, in order, before the standing one.
  void QueueRule(uint32_t proto_type, const AnswerRule& rule);
  // Closes each accepted connection right after accepting it (counted).
  void SetCloseOnAccept(bool close) { close_on_accept_ = close; }

  // Requests of `proto_type` go to `handler` (on the connection's reader
  // thread) instead of the answer rules; it answers or pushes with SendTo.
  // Connection ids count accepted connections from 1.
  using FrameHandler = std::function<void(int connection_id, const MsgLiteInner& request)>;
  void SetHandler(uint32_t proto_type, FrameHandler handler);
  // Sees every received frame (keep-alives aside) on its reader thread,
  // after it is recorded and before it is answered or handled.
  void SetObserver(FrameHandler observer);
  // Writes one message to one open connection; false when it is gone.
  bool SendTo(int connection_id, const MsgLiteInner& message);

  // To every open connection; returns how many were written to.
  int Push(const MsgLiteInner& message);
  int SendRaw(const std::string& bytes);
  // A push of `type` whose protoData is `payload` (already length-prefixed).
  // With a key the payload travels enciphered, as message contents do, its
  // plain length in protoPlainLen.
  int PushOf(PushType type, const std::string& payload, uint32_t error_code = 200);
  int PushEnciphered(PushType type, const std::string& payload, const std::string& key);
  // abrupt: reset (RST) instead of an orderly close.
  void CloseConnections(bool abrupt);

  int accepted() const { return accepted_.load(); }
  int open_connections() const;
  int keep_alives() const { return keep_alives_.load(); }
  std::vector<MsgLiteInner> Received() const;
  size_t received_count() const;
  // The n-th received frame (0-based); an empty message when there is none.
  MsgLiteInner ReceivedAt(size_t n) const;

  // Polls `condition` until true or the time-out; true when it held.
  static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

 private:
  struct Connection;

  void AcceptLoop();
  void ReadLoop(std::shared_ptr<Connection> connection);
  void HandleFrame(const std::shared_ptr<Connection>& connection, const std::string& frame);
  bool Write(const std::shared_ptr<Connection>& connection, const std::string& bytes);
  // Caller holds lock_.
  AnswerRule TakeRuleLocked(uint32_t proto_type);

  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::vector<int> filler_fds_;
  std::thread accept_thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> echo_keep_alive_{true};
  std::atomic<bool> split_writes_{false};
  std::atomic<bool> close_on_accept_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> keep_alives_{0};

  mutable std::mutex lock_;
  std::map<uint32_t, AnswerRule> rules_;
  std::map<uint32_t, FrameHandler> handlers_;
  FrameHandler observer_;
  std::map<uint32_t, std::deque<AnswerRule>> queued_rules_;
  std::vector<std::shared_ptr<Connection>> connections_;
  std::vector<std::thread> readers_;
  std::vector<MsgLiteInner> received_;
};

}  // namespace qorpeer
