// The signalling test server for the kit's tests, with the kit's shared SDK
// signed in to it.
//
// The kit links the shared signalling SDK and the test server links the SDK
// statically, so the server runs as its own program (signal_server
// --login --control --access USER-ID). This class starts it, drives it
// through its standard input and reads back every frame it received. The
// SDK is signed in the way the kit signs in: through the signal adapter, at
// the program's access look-up, which names kUserId as the user (the class
// business needs one) and the server as connector. A second kit client in
// its own process (tests/uikit/kitclient) signs in the same way with
// access_port(); connections are told apart by ServerFrame::connection.
//
//   qortest::KitSignalServer server;
//   ASSERT_TRUE(server.Start());
//   ASSERT_TRUE(server.SignIn());                 // user "alice", ssoid 42
//   server.SetRule(kType, KitSignalServer::Ok(payload));
//   ... the page or the kit makes its request ...
//   qortest::ServerFrame request;
//   ASSERT_TRUE(server.WaitFor(kType, &request));
//   SomeRequestInner body;
//   ASSERT_TRUE(KitSignalServer::Body(request, &body));
//   server.PushOf(kPushType, vantor::proto::EncodeDelimited(notice));
//   server.AnswerTo(request, 200, payload);       // after a Silence() rule
//
// Rules and pushes have taken effect when their call returns, so a rule set
// before a request is the one that answers it. Frames are MsgLiteInner as
// they travel; "body" is protoData without its length prefix. The SDK's
// message contents travel enciphered: received ones are shown deciphered
// (`enciphered` true), and pushes given `encipher` are enciphered with the
// SDK's key.
//
// Use one per test. Do not start or stop the SDK yourself while it is
// signed in: the destructor signs out and stops the SDK (the adapter's
// CloseIVantorSignalSdk), then ends the program. The registered callback
// tables of the SDK stay. SignIn makes its own handler the adapter's event
// handler. Every wait is bounded by kWait, which only a failing test reaches.
// Each sign-in takes request serials above all that earlier ones in the
// process used: the SDK numbers afresh at each start, but keeps records of
// unanswered requests, and a reused serial would find them.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgLite.pb.h"
#include "kit_sdk_sign_in.h"
#include "qortest_server_start.h"

namespace qortest {

// One frame the server received, from connection `connection` (counted
// from 1 by accept).
struct ServerFrame {
  int connection = 0;
  bool enciphered = false;
  MsgLiteInner frame;
};

class KitSignalServer {
 public:
  static constexpr std::chrono::seconds kWait{60};

  // How the server answers a request of one protoType.
  struct Answer {
    std::string kind = "ok";  // ok, ack (202 then 200 after delay), silence, error, wrong
    std::string payload;      // protoData of the 200; empty echoes the request's
    uint32_t code = 0;        // for error
    int delay_ms = 0;         // for ack
    uint32_t wrong_type = 0;  // for wrong: 200 under this protoType
  };
  static Answer Ok(const std::string& payload = {}) { return Answer{"ok", payload, 0, 0, 0}; }
  static Answer Error(uint32_t code) { return Answer{"error", {}, code, 0, 0}; }
  static Answer Silence() { return Answer{"silence", {}, 0, 0, 0}; }

  KitSignalServer() = default;
  KitSignalServer(const KitSignalServer&) = delete;
  KitSignalServer& operator=(const KitSignalServer&) = delete;
  ~KitSignalServer() { Stop(); }

  // The user id the access look-up names at sign-in: the class
  // business's own user id.
  static constexpr const char* kUserId = "3000000042";

  // Starts the program; true once it listens. Sign-ins are accepted, and
  // the access look-up names `user_id`. With `room`, the whiteboard room
  // test server answers behind the route hooks (RoomCommand, RoomLines).
  // With `refuse_calls`, every call's far end refuses its invite at once.
  bool Start(const std::string& user_id = kUserId, bool room = false, bool refuse_calls = false) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      const char* extra[2] = {nullptr, nullptr};
      int n = 0;
      if (room) extra[n++] = "--room";
      if (refuse_calls) extra[n++] = "--refuse-calls";
      execl(QOR_SIGNAL_SERVER, QOR_SIGNAL_SERVER, "--login", "--control", "--access", user_id.c_str(), extra[0],
            extra[1], static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_server_ = in[1];
    from_server_ = out[0];
    if (pid_ < 0) return false;
    reader_ = std::thread([this] { ReadLoop(); });
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, StartLimit(), [&] { return port_ != 0 || closed_; });
    return port_ != 0 && access_port_ != 0;
  }

  uint16_t port() const { return port_; }
  uint16_t access_port() const { return access_port_; }

  // Points the kit's SDK at this server's access look-up and signs `user`
  // in through the signal adapter (which starts the SDK); true once the
  // sign-in ended 200.
  bool SignIn(unsigned long long ssoid = 42, const std::string& user = "alice") {
    if (port_ == 0) return false;
    signed_in_ = true;  // the SDK may run: the destructor stops it
    if (!SignInKitSdk(access_port_, ssoid, user)) return false;
    // The SDK numbers requests afresh at each start but keeps the records
    // of unanswered ones across starts: each sign-in takes serials above
    // every one used before in this process.
    serial_floor_ = SerialMark() + 1000;
    for (int serial = GetSerialNumber(); serial > 0 && serial < serial_floor_;) serial = GetSerialNumber();
    return true;
  }

  bool SetRule(uint32_t proto_type, const Answer& answer) { return RuleCommand("rule", proto_type, answer) == 0; }
  // Answers the next request of the type only; queued answers go first.
  bool QueueRule(uint32_t proto_type, const Answer& answer) { return RuleCommand("queue", proto_type, answer) == 0; }

  // To every open connection; how many were written to.
  int Push(const MsgLiteInner& frame, bool encipher = false) {
    return static_cast<int>(Command(std::string("push ") + (encipher ? "1 " : "0 ") + Hex(frame.SerializeAsString())));
  }
  // A push of `proto_type` whose protoData is `payload` (length-prefixed).
  int PushOf(uint32_t proto_type, const std::string& payload, uint32_t code = 200, bool encipher = false) {
    MsgLiteInner frame;
    frame.set_prototype(proto_type);
    frame.set_protoerrorcode(code);
    if (!payload.empty()) frame.set_protodata(payload);
    return Push(frame, encipher);
  }
  bool SendTo(int connection, const MsgLiteInner& frame, bool encipher = false) {
    return Command("sendto " + std::to_string(connection) + (encipher ? " 1 " : " 0 ") +
                   Hex(frame.SerializeAsString())) == 1;
  }
  // Answers a request (withheld by a silence rule) on its connection, under
  // its protoType and client number.
  bool AnswerTo(const ServerFrame& request, uint32_t code, const std::string& payload = {}) {
    MsgLiteInner frame;
    frame.set_prototype(request.frame.prototype());
    frame.set_protoclientno(request.frame.protoclientno());
    frame.set_protoerrorcode(code);
    if (!payload.empty()) frame.set_protodata(payload);
    return SendTo(request.connection, frame);
  }
  void CloseConnections(bool abrupt) { Command(std::string("close ") + (abrupt ? "1" : "0")); }

  // A room command of the program ("core h5 rule JoinRoomReq error 500",
  // "core h5 member 123 43", "core h5 play 123 43 RoomSetStateReq key: ...",
  // "cw push 7 <hex>"); its result, -1 when refused.
  long RoomCommand(const std::string& command) { return Command(command); }
  static std::string HexOf(const std::string& bytes) { return Hex(bytes); }
  // Room requests as the room core read them: "<connection> <module>
  // <msgType> <message name> <text format>", in arrival order.
  std::vector<std::string> RoomLines() {
    std::lock_guard<std::mutex> hold(lock_);
    return room_lines_;
  }
  // Waits for a room line that holds every one of `parts`; the line.
  std::string WaitRoomLine(const std::vector<std::string>& parts, size_t from = 0) {
    std::unique_lock<std::mutex> hold(lock_);
    std::string found;
    changed_.wait_for(hold, kWait, [&] {
      for (size_t i = from; i < room_lines_.size() && found.empty(); ++i) {
        bool all = true;
        for (const std::string& part : parts) all = all && room_lines_[i].find(part) != std::string::npos;
        if (all) found = room_lines_[i];
      }
      return !found.empty() || closed_;
    });
    return found;
  }

  std::vector<ServerFrame> Received() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_;
  }
  size_t received_count() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_.size();
  }
  // Waits for a frame of the type, from index `from` on, that `match`
  // accepts (any when empty); its index through `index`.
  bool WaitFor(uint32_t proto_type, ServerFrame* out, const std::function<bool(const ServerFrame&)>& match = {},
               size_t from = 0, size_t* index = nullptr) {
    std::unique_lock<std::mutex> hold(lock_);
    bool found = false;
    changed_.wait_for(hold, kWait, [&] {
      for (size_t i = from; i < frames_.size() && !found; ++i) {
        if (frames_[i].frame.prototype() != proto_type || (match && !match(frames_[i]))) continue;
        if (out != nullptr) *out = frames_[i];
        if (index != nullptr) *index = i;
        found = true;
      }
      return found || closed_;
    });
    return found;
  }
  // Frames of the type received so far.
  std::vector<ServerFrame> ReceivedOf(uint32_t proto_type) {
    std::vector<ServerFrame> out;
    for (auto& f : Received())
      if (f.frame.prototype() == proto_type) out.push_back(f);
    return out;
  }

  // The frame's protoData decoded as `message`.
  template <class Message>
  static bool Body(const ServerFrame& request, Message* message) {
    return vantor::proto::DecodeDelimited(request.frame.protodata(), message) == vantor::proto::DecodeStatus::kOk;
  }

  // Signs out and stops the SDK (when SignIn started it), then ends the
  // program.
  void Stop() {
    long mark = serial_floor_;
    for (const ServerFrame& f : Received()) mark = std::max<long>(mark, f.frame.protoclientno());
    SerialMark() = std::max(SerialMark(), mark);
    if (signed_in_) {
      vantor::IVantorSignalSdk::CloseIVantorSignalSdk();
      signed_in_ = false;
    }
    if (pid_ <= 0) return;
    {
      std::lock_guard<std::mutex> writing(write_lock_);
      close(to_server_);  // the program ends when its input closes
      to_server_ = -1;
    }
    bool ended = false;
    for (int i = 0; i < 2000 && !ended; ++i) {
      ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    close(from_server_);
    from_server_ = -1;
  }

 private:
  static long& SerialMark() {
    static long mark = 0;
    return mark;
  }

  static std::string Hex(const std::string& bytes) {
    if (bytes.empty()) return "-";
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
      out.push_back(kDigits[b >> 4]);
      out.push_back(kDigits[b & 15]);
    }
    return out;
  }
  static std::string Unhex(const std::string& text) {
    std::string out;
    if (text == "-") return out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
  }

  long RuleCommand(const char* verb, uint32_t proto_type, const Answer& a) {
    return Command(std::string(verb) + " " + std::to_string(proto_type) + " " + a.kind + " " + std::to_string(a.code) +
                   " " + std::to_string(a.delay_ms) + " " + std::to_string(a.wrong_type) + " " + Hex(a.payload));
  }

  // Sends one command and waits for its "done" line; its result, -1 when
  // refused or the program is gone.
  long Command(const std::string& command) {
    long seq = 0;
    {
      // Not under lock_: a full pipe to the program must not stop the
      // reader that empties the pipe from it.
      std::lock_guard<std::mutex> writing(write_lock_);
      seq = ++next_seq_;
      const std::string text = std::to_string(seq) + " " + command + "\n";
      if (to_server_ < 0) return -1;
      for (size_t sent = 0; sent < text.size();) {
        const ssize_t n = write(to_server_, text.data() + sent, text.size() - sent);
        if (n <= 0) return -1;
        sent += static_cast<size_t>(n);
      }
    }
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, kWait, [&] { return done_.count(seq) != 0 || closed_; });
    const auto it = done_.find(seq);
    return it == done_.end() ? -1 : it->second;
  }

  void ReadLoop() {
    std::string partial;
    char buf[65536];
    for (;;) {
      const ssize_t n = read(from_server_, buf, sizeof buf);
      if (n <= 0) break;
      partial.append(buf, static_cast<size_t>(n));
      size_t at;
      while ((at = partial.find('\n')) != std::string::npos) {
        Take(partial.substr(0, at));
        partial.erase(0, at + 1);
      }
    }
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    changed_.notify_all();
  }

  void Take(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    if (line.rfind("access ", 0) == 0) {
      access_port_ = static_cast<uint16_t>(std::atoi(line.c_str() + line.find(':') + 1));
    } else if (line.rfind("listening ", 0) == 0) {
      port_ = static_cast<uint16_t>(std::atoi(line.c_str() + line.find(':') + 1));
    } else if (line.rfind("done ", 0) == 0) {
      const size_t space = line.find(' ', 5);
      done_[std::atol(line.c_str() + 5)] = std::atol(line.c_str() + space + 1);
    } else if (line.rfind("room ", 0) == 0) {
      room_lines_.push_back(line.substr(5));
    } else if (line.rfind("recv ", 0) == 0) {
      // recv <connection> <enciphered> <frame>
      const size_t a = line.find(' ', 5);
      const size_t b = line.find(' ', a + 1);
      ServerFrame f;
      f.connection = std::atoi(line.c_str() + 5);
      f.enciphered = line.compare(a + 1, 1, "1") == 0;
      f.frame.ParseFromString(Unhex(line.substr(b + 1)));
      frames_.push_back(std::move(f));
    }
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  int to_server_ = -1;
  int from_server_ = -1;
  bool signed_in_ = false;
  long serial_floor_ = 0;
  std::thread reader_;
  std::mutex write_lock_;
  long next_seq_ = 0;                   // guarded by write_lock_
  std::mutex lock_;
  std::condition_variable changed_;
  uint16_t port_ = 0;                   // guarded by lock_ until Start returns
  uint16_t access_port_ = 0;            // guarded by lock_ until Start returns
  std::map<long, long> done_;           // guarded by lock_
  std::vector<ServerFrame> frames_;     // guarded by lock_
  std::vector<std::string> room_lines_;  // guarded by lock_
  bool closed_ = false;                 // guarded by lock_
};

}  // namespace qortest
