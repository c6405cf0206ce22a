// The whiteboard room test server's TCP front end on 127.0.0.1: frames with
// a 4-byte big-endian length, cut by the whiteboard's own frame cutter;
// keep-alives (four zero bytes) are echoed. A test scripts what the server
// writes (whole or byte by byte), can make it stop reading, close its
// connections (also in the middle of a frame) or announce an oversize
// length.
//
// With a room core attached (AttachCore) every frame also goes to the core,
// which answers on the connection it came on; without one the server only
// records what arrives.
//
// One server thread accepts and reads; writes run on the calling thread.
// Every accessor is safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <memory>
#include <vector>

namespace qorpeer {

class RoomCore;

class RoomServer {
 public:
  RoomServer() = default;
  ~RoomServer();
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  // Listens on a free port of 127.0.0.1.
  bool Start();
  void Stop();
  uint16_t port() const { return port_; }

  // A received frame, its length word included, with the connection (an
  // index in accept order) it came on.
  struct Frame {
    int connection;
    std::string bytes;
  };
  std::vector<Frame> Frames() const;
  size_t KeepAlives() const;
  size_t Connections() const;      // open now
  size_t AcceptedTotal() const;    // ever accepted
  // Waits until `done` holds (checked on every change) or the wait ends.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds wait = kWait);

  // Frames go to `core` (which must outlive the server) from now on; null
  // detaches it.
  void AttachCore(RoomCore* core) { core_ = core; }

  void SetEchoKeepAlive(bool echo) { echo_keep_alive_ = echo; }
  // Stops (or resumes) reading every connection: the client's writes then
  // fill the socket buffers.
  void SetStopReading(bool stop);
  // Writes raw bytes to every open connection; one byte per send when split.
  bool WriteToAll(const std::string& bytes, bool split = false);
  // Closes every open connection.
  void CloseAll();

  // Frames in the room's form: a 4-byte big-endian length, then the body.
  static std::string MakeFrame(const std::string& body);
  static std::string LengthWord(uint32_t length);

  static constexpr std::chrono::milliseconds kWait{30000};

 private:
  class Link;
  struct Conn {
    int fd = -1;
    int index = 0;
    std::string buffer;
    std::shared_ptr<Link> link;
  };
  void Run();
  // Under mutex_; the frames for the core are added to `out`.
  void ReadFrom(Conn& conn, std::vector<std::pair<std::shared_ptr<Link>, std::string>>& out,
                std::vector<std::shared_ptr<Link>>& closed);
  void Notify();

  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<bool> echo_keep_alive_{true};
  std::atomic<bool> stop_reading_{false};
  std::atomic<RoomCore*> core_{nullptr};
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Conn> conns_;
  std::vector<Frame> frames_;
  size_t keep_alives_ = 0;
  size_t accepted_ = 0;
};

}  // namespace qorpeer
