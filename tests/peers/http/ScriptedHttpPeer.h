#pragma once
// A byte-level peer on 127.0.0.1 and a free port for tests of HTTP clients
// and proxies: each accepted connection runs one script (read and keep,
// write, write in slices, pause, stay silent, close), plain or over TLS.
// What each connection read is kept for the test. Runs its own threads for
// the life of the object; destruction closes every connection.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace qortest {

// A test certificate authority made with the openssl command in a folder,
// and leaf certificates it signs.
class TestCa {
 public:
  explicit TestCa(const std::string& folder);
  bool ok() const { return ok_; }
  const std::string& caFile() const { return ca_cert_; }
  // Issues "<folder>/<name>.pem" and ".key" for `san` (for example
  // "IP:127.0.0.1,DNS:localhost"); false when openssl failed.
  bool Issue(const std::string& name, const std::string& san, std::string* cert, std::string* key) const;

 private:
  std::string folder_;
  std::string ca_cert_;
  std::string ca_key_;
  bool ok_ = false;
};

class ScriptedHttpPeer {
 public:
  class Script {
   public:
    // Reads one HTTP request: its head, then a body of its Content-Length.
    Script& ReadRequest();
    // Reads exactly n bytes (less when the client closes).
    Script& Read(std::size_t n);
    // Reads until the bytes read end with `text`.
    Script& ReadUntil(const std::string& text);
    Script& Write(const std::string& bytes);
    // Writes `bytes` in slices of `slice` bytes, `pause` apart.
    Script& WriteSlices(const std::string& bytes, std::size_t slice,
                        std::chrono::milliseconds pause = std::chrono::milliseconds(0));
    Script& Pause(std::chrono::milliseconds pause);
    // Reads and keeps whatever comes until the client closes (or the peer
    // releases its silences or ends).
    Script& Silent();
    // Closes now; a script also closes when it runs out.
    Script& Close();
    // Closes with a reset (no orderly end).
    Script& Reset();

   private:
    friend class ScriptedHttpPeer;
    struct Step {
      enum Kind { kReadRequest, kRead, kReadUntil, kWrite, kWriteSlices, kPause, kSilent, kClose, kReset } kind;
      std::string bytes;
      std::size_t count = 0;
      std::chrono::milliseconds pause{0};
    };
    std::vector<Step> steps_;
  };

  struct Tls {
    std::string cert;
    std::string key;
    // False: accept TCP and never answer the handshake.
    bool handshake = true;
  };

  ScriptedHttpPeer();
  explicit ScriptedHttpPeer(const Tls& tls);
  ~ScriptedHttpPeer();
  ScriptedHttpPeer(const ScriptedHttpPeer&) = delete;
  ScriptedHttpPeer& operator=(const ScriptedHttpPeer&) = delete;

  int port() const { return port_; }
  // Scripts run one per accepted connection in the order pushed; once they
  // run out, the last one runs again.
  void Push(Script script);
  std::size_t Connections() const;
  // Waits until connection `index` (from 0) was accepted.
  bool WaitAccepted(std::size_t index, std::chrono::milliseconds limit) const;
  // Waits until connection `index` finished its script.
  bool WaitDone(std::size_t index, std::chrono::milliseconds limit) const;
  // What connection `index` read so far.
  std::string Received(std::size_t index) const;
  // Whether connection `index` saw the client close before its script
  // ended.
  bool ClientClosed(std::size_t index) const;
  // Ends every silence and pending read: those connections close.
  void ReleaseSilences();

 private:
  struct Connection;
  void Start();
  void Accept();
  void Run(const std::shared_ptr<Connection>& connection, const Script& script);

  Tls tls_;
  bool use_tls_ = false;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<Script> scripts_;            // guarded by lock_
  std::size_t next_script_ = 0;            // guarded by lock_
  std::vector<std::shared_ptr<Connection>> connections_;  // guarded by lock_
  std::vector<std::thread> threads_;       // guarded by lock_
  bool stopping_ = false;                  // guarded by lock_
};

}  // namespace qortest
