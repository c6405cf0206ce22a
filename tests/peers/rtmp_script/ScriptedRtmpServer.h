#pragma once
// An RTMP server on a free port of 127.0.0.1 whose every connection is
// played by a test's script: the server side of the wire protocol written
// from its own description (handshake, chunk stream, AMF0 answers to
// connect, createStream and play), and anything a hostile peer does with it
// (media before the answers, unfinished or oversized messages, pings, a
// byte at a time, silence, a close, media at wire speed).
//
// Each accepted connection runs the script on a thread of its own with a
// session; the session's calls return false once the client has gone or
// the server is being destroyed, so a script simply returns then. What the
// client sends is read (and its commands kept) whenever the session waits
// or writes, so a client is never blocked by an unread socket.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FlvPublisher.h"

namespace qortest {

class RtmpScriptSession {
 public:
  RtmpScriptSession(int fd, int index, const std::atomic<bool>* stopping);
  ~RtmpScriptSession();
  RtmpScriptSession(const RtmpScriptSession&) = delete;
  RtmpScriptSession& operator=(const RtmpScriptSession&) = delete;

  // 0 for the server's first connection.
  int index() const { return index_; }
  bool alive() const { return alive_; }

  bool Handshake();
  // Waits for the command and answers it as a live server does.
  bool AnswerConnect();
  bool AnswerCreateStream();
  bool AnswerPlay();
  // The command refused as a live server refuses it (an "_error" to
  // connect, an onStatus of level "error" to play).
  bool RefuseConnect();
  bool RefusePlay();
  // All four: the client is playing stream 1.
  bool Accept() { return Handshake() && AnswerConnect() && AnswerCreateStream() && AnswerPlay(); }
  // Waits until the client has sent the command `name`.
  bool AwaitCommand(const std::string& name);

  // The chunk size of what this side sends from now on (announced first).
  bool SetChunkSize(uint32_t size);
  // One message cut into chunks on `csid` (0: by type, 4 audio, 6 video,
  // 5 data, 2 control).
  bool Send(uint8_t type, uint32_t timestamp, const std::string& payload, uint32_t csid = 0, uint32_t stream = 1);
  // The header of a message of `length` bytes and only `first` of them.
  bool SendUnfinished(uint32_t csid, uint8_t type, uint32_t length, const std::string& first);
  bool SendRaw(const std::string& bytes);
  bool Ping(uint32_t time);
  // `bytes` one at a time, `every` apart.
  bool Drip(const std::string& bytes, std::chrono::milliseconds every);
  // Reads what the client sends for `duration`; false when it left.
  bool Wait(std::chrono::milliseconds duration);
  // Until the client leaves (or `limit`).
  void AwaitClose(std::chrono::milliseconds limit = std::chrono::seconds(120));
  // FLV tags with their time stamps plus `base`; paced: each leaves when
  // its time (from the first tag's) has passed since the call.
  bool SendTags(const std::vector<FlvTag>& tags, uint32_t base, bool paced);
  void Close();

  // Bytes sent so far.
  uint64_t sent() const { return sent_; }

 private:
  struct InChunkStream {
    uint8_t type = 0;
    uint32_t length = 0;
    uint32_t timestamp = 0;
    std::string partial;
  };
  bool Write(const char* data, size_t size);
  bool WriteString(const std::string& s) { return Write(s.data(), s.size()); }
  // Reads what has arrived within `timeoutMs`; false when the client left.
  bool Pump(int timeoutMs);
  void Parse();
  bool ReadExactly(uint8_t* out, size_t size);

  int fd_;
  int index_;
  const std::atomic<bool>* stopping_;
  bool alive_ = true;
  bool handshaken_ = false;  // what arrives is chunks, not handshake bytes
  uint32_t outChunkSize_ = 128;
  uint32_t inChunkSize_ = 128;
  std::string in_;
  std::map<uint32_t, InChunkStream> inStreams_;
  std::vector<std::pair<std::string, double>> commands_;  // name, transaction
  uint64_t sent_ = 0;
};

class ScriptedRtmpServer {
 public:
  using Script = std::function<void(RtmpScriptSession&)>;
  explicit ScriptedRtmpServer(Script script);
  ~ScriptedRtmpServer();
  ScriptedRtmpServer(const ScriptedRtmpServer&) = delete;
  ScriptedRtmpServer& operator=(const ScriptedRtmpServer&) = delete;

  int port() const { return port_; }
  // "rtmp://127.0.0.1:<port>/live/<stream>".
  std::string Url(const std::string& stream = "stream") const;
  int connections() const { return connections_; }

 private:
  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex lock_;
  std::vector<int> clients_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// An FLV file made by ffmpeg: a moving test pattern at 25 fps (H.264,
// key frame every second, no B-frames) and, when `audio`, a 1 kHz tone
// (AAC, 44.1 kHz mono); false when ffmpeg failed.
bool MakeTestFlv(const std::string& path, int width, int height, int seconds, bool audio = true);

}  // namespace qortest
