#include "ScriptedHttpPeer.h"

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace qortest {
namespace {

// True only when the shell reports exit status 0, so an openssl that is absent counts as a failure
// like any other. The output is discarded to keep the test log readable.
bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Single quotes keep a path with spaces as one shell word; the text must hold no single quote of
// its own.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

}  // namespace

// Makes a self-signed CA whose key has no passphrase, since no one is there to type one. The
// outcome is kept in ok_, which Issue checks before it tries to sign.
TestCa::TestCa(const std::string& folder) : folder_(folder) {
  ca_cert_ = folder + "/test-ca.pem";
  ca_key_ = folder + "/test-ca.key";
  ok_ = Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
            "'/CN=Qor Test CA' -addext 'basicConstraints=critical,CA:TRUE' -addext "
            "'keyUsage=critical,keyCertSign,cRLSign' -keyout " +
            Quote(ca_key_) + " -out " + Quote(ca_cert_));
}

// Works in two steps: a new key with a signing request, then a certificate signed by the CA. The
// output pointers may be null and are left untouched on failure.
bool TestCa::Issue(const std::string& name, const std::string& san, std::string* cert, std::string* key) const {
  if (!ok_) return false;
  const std::string base = folder_ + "/" + name;
  {
    // The inner block ends before openssl runs, so the stream is closed and its text is on disk
    // when -extfile reads it.
    std::ofstream ext(base + ".ext");
    ext << "subjectAltName=" << san << "\nbasicConstraints=CA:FALSE\n"
        << "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n";
  }
  const bool ok = Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=" + name +
                      "' -keyout " + Quote(base + ".key") + " -out " + Quote(base + ".csr")) &&
                  Run("openssl x509 -req -days 2 -in " + Quote(base + ".csr") + " -CA " + Quote(ca_cert_) +
                      " -CAkey " + Quote(ca_key_) + " -CAcreateserial -extfile " + Quote(base + ".ext") + " -out " +
                      Quote(base + ".pem"));
  if (ok) {
    if (cert != nullptr) *cert = base + ".pem";
    if (key != nullptr) *key = base + ".key";
  }
  return ok;
}

ScriptedHttpPeer::Script& ScriptedHttpPeer::Script::ReadRequest() {
  // The builder methods append a step as kind, bytes, count, pause and return the script for
  // chaining. Nothing touches a socket until Run walks the list.
  steps_.push_back({Step::kReadRequest, {}, 0, {}});
  return *this;
}
ScriptedHttpPeer::Script& ScriptedHttpPeer::Script::Read(std::size_t n) {
  steps_.push_back({Step::kRead, {}, n, {}});
  return *this;
}
ScriptedHttpPeer::Script& ScriptedHttpPeer::Script::ReadUntil(const std::string& text) {
  steps_.push_back({Step::kReadUntil, text, 0, {}});
  return *this;
}
ScriptedHttpPeer::Script& ScriptedHttpPeer::Script::Write(const std::string& bytes) {
  steps_.push_back({Step::kWrite, bytes, 0, {}});
  return *this;
}
ScriptedHttpPeer::Script& ScriptedHttpPeer::Script::WriteSlices(const std::string& bytes, std::size_t slice,
                                                                std::chrono::milliseconds pause) {
  // A slice of 0 becomes 1, because Run advances by this count and would otherwise never reach the
  // end.
  steps_.push_back({Step::kWriteSlices, bytes, slice > 0 ? slice : 1, pause});
  return *this;
}
ScriptedHttpPeer::Script& ScriptedHttpPeer::Script::Pause(std::chrono::milliseconds pause) {
  steps_.push_back({Step::kPause, {}, 0, pause});
  return *this;
}
ScriptedHttpPeer::Script& ScriptedHttpPeer::Script::Silent() {
  steps_.push_back({Step::kSilent, {}, 0, {}});
  return *this;
}
ScriptedHttpPeer::Script& ScriptedHttpPeer::Script::Close() {
  steps_.push_back({Step::kClose, {}, 0, {}});
  return *this;
}
ScriptedHttpPeer::Script& ScriptedHttpPeer::Script::Reset() {
  steps_.push_back({Step::kReset, {}, 0, {}});
  return *this;
}

// Shared by the connection list and the thread that runs it. The list never shrinks, so an index a
// test holds keeps naming the same connection after it has closed.
struct ScriptedHttpPeer::Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  std::string received;  // guarded by the peer's lock
  bool done = false;     // guarded by the peer's lock
  bool client_closed = false;
};

ScriptedHttpPeer::ScriptedHttpPeer() { Start(); }

ScriptedHttpPeer::ScriptedHttpPeer(const Tls& tls) : tls_(tls), use_tls_(true) {
  // The context is filled before Start, because a client may be accepted as soon as the acceptor
  // thread runs.
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (ctx_ != nullptr) {
    SSL_CTX_use_certificate_chain_file(ctx_, tls_.cert.c_str());
    SSL_CTX_use_PrivateKey_file(ctx_, tls_.key.c_str(), SSL_FILETYPE_PEM);
  }
  Start();
}

void ScriptedHttpPeer::Start() {
  // A client that resets must not end the test process.
  signal(SIGPIPE, SIG_IGN);
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  // The port was left 0 for bind, so the system picked a free one; this reads it back.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  listen(listener_, 64);
  // Started last: the thread uses the listener, which must already be listening.
  acceptor_ = std::thread([this] { Accept(); });
}

// The order matters. Setting stopping_ and shutting down known connections under one lock leaves
// no gap for a new one, and shutting down the listener wakes the blocked accept. Once the acceptor
// is joined no thread can be added, so the list can be taken. The joins happen without the lock
// because Run needs it to finish. A script in a pause sleeps it out first, so destruction can take
// that long.
ScriptedHttpPeer::~ScriptedHttpPeer() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    for (auto& connection : connections_) {
      if (connection->fd >= 0) shutdown(connection->fd, SHUT_RDWR);
    }
  }
  shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard<std::mutex> guard(lock_);
    threads.swap(threads_);
  }
  for (auto& thread : threads) thread.join();
  close(listener_);
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
}

void ScriptedHttpPeer::Push(Script script) {
  std::lock_guard<std::mutex> guard(lock_);
  scripts_.push_back(std::move(script));
}

std::size_t ScriptedHttpPeer::Connections() const {
  std::lock_guard<std::mutex> guard(lock_);
  return connections_.size();
}

bool ScriptedHttpPeer::WaitAccepted(std::size_t index, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> guard(lock_);
  // Index 0 needs a list of at least one, hence the strict comparison. The result is the condition
  // itself, so it is false when the limit passes first.
  return changed_.wait_for(guard, limit, [&] { return connections_.size() > index; });
}

bool ScriptedHttpPeer::WaitDone(std::size_t index, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, limit, [&] { return connections_.size() > index && connections_[index]->done; });
}

std::string ScriptedHttpPeer::Received(std::size_t index) const {
  std::lock_guard<std::mutex> guard(lock_);
  return index < connections_.size() ? connections_[index]->received : std::string();
}

// The flag is set when a read step gets no more bytes, which also happens when ReleaseSilences or
// the destructor shuts the socket down. A failed write does not set it.
bool ScriptedHttpPeer::ClientClosed(std::size_t index) const {
  std::lock_guard<std::mutex> guard(lock_);
  return index < connections_.size() && connections_[index]->client_closed;
}

void ScriptedHttpPeer::ReleaseSilences() {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& connection : connections_) {
    // Shuts down but does not close: the blocked read returns, and the connection's own thread
    // stays the one that closes the descriptor.
    if (connection->fd >= 0) shutdown(connection->fd, SHUT_RDWR);
  }
}

void ScriptedHttpPeer::Accept() {
  for (;;) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted accept is retried; another failure, such as the listener being shut down,
      // ends the thread.
      if (errno == EINTR) continue;
      return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // The destructor has already gone through the list, so a connection added now would not be
    // shut down and its thread could block the join.
    if (stopping_) {
      close(fd);
      return;
    }
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    Script script;
    if (!scripts_.empty()) {
      // With two scripts, connections 0, 1 and 2 run scripts 0, 1 and 1. With none pushed the
      // script stays empty and the connection closes at once.
      script = scripts_[next_script_ < scripts_.size() ? next_script_ : scripts_.size() - 1];
      ++next_script_;
    }
    connections_.push_back(connection);
    changed_.notify_all();
    // The connection and script are captured by value, so the thread depends neither on this
    // loop's locals nor on a later Push that moves the vector's storage.
    threads_.emplace_back([this, connection, script] { Run(connection, script); });
  }
}

void ScriptedHttpPeer::Run(const std::shared_ptr<Connection>& connection, const Script& script) {
  const int fd = connection->fd;
  bool open = true;
  bool tls_ready = false;
  if (use_tls_ && tls_.handshake && ctx_ != nullptr) {
    connection->ssl = SSL_new(ctx_);
    SSL_set_fd(connection->ssl, fd);
    tls_ready = SSL_accept(connection->ssl) == 1;
    // A failed handshake skips every step and goes straight to the cleanup.
    open = tls_ready;
  }
  // Also true for a TLS peer told not to handshake: its steps then work on the bare socket, and
  // the client's first handshake bytes are kept as received data.
  const bool raw = !use_tls_ || !tls_.handshake;
  auto read_some = [&](char* buffer, std::size_t size) -> long {
    if (raw) return static_cast<long>(recv(fd, buffer, size, 0));
    const int n = SSL_read(connection->ssl, buffer, static_cast<int>(size));
    return n > 0 ? n : 0;
  };
  auto write_all = [&](const char* data, std::size_t size) -> bool {
    std::size_t sent = 0;
    // A send may take only part of the data, so it goes on from where it stopped. SSL_write has no
    // MSG_NOSIGNAL and relies on Start ignoring SIGPIPE.
    while (sent < size) {
      long n = raw ? static_cast<long>(send(fd, data + sent, size - sent, MSG_NOSIGNAL))
                   : SSL_write(connection->ssl, data + sent, static_cast<int>(size - sent));
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  };
  auto keep = [&](const char* data, std::size_t size) {
    // Published after each read, so Received shows a partial request while the step is still
    // waiting.
    std::lock_guard<std::mutex> guard(lock_);
    connection->received.append(data, size);
    changed_.notify_all();
  };
  // Reads until `complete` holds for what this step read; false on close.
  auto read_step = [&](auto complete) {
    // Holds this step's bytes only, so a second ReadRequest does not match the first request
    // again. Bytes past the request that arrive in the same read are kept, but the next step does
    // not see them.
    std::string step;
    char buffer[16384];
    while (!complete(step)) {
      const long n = read_some(buffer, sizeof buffer);
      if (n <= 0) {
        std::lock_guard<std::mutex> guard(lock_);
        connection->client_closed = true;
        return false;
      }
      step.append(buffer, static_cast<std::size_t>(n));
      keep(buffer, static_cast<std::size_t>(n));
    }
    return true;
  };
  for (const auto& step : script.steps_) {
    if (!open) break;
    using Step = Script::Step;
    switch (step.kind) {
      case Step::kReadRequest:
        open = read_step([](const std::string& s) {
          // For "POST / HTTP/1.1", "Content-Length: 2" and the empty line, end is 34, so the
          // request is complete at 34 + 4 + 2 = 40 bytes. The line search stops at end, so body
          // text cannot pass for a header. Without the header the body counts as 0.
          const std::size_t end = s.find("\r\n\r\n");
          if (end == std::string::npos) return false;
          std::size_t body = 0;
          std::size_t at = 0;
          while ((at = s.find("\r\n", at)) != std::string::npos && at < end) {
            at += 2;
            if (strncasecmp(s.c_str() + at, "Content-Length:", 15) == 0) {
              body = std::strtoull(s.c_str() + at + 15, nullptr, 10);
              break;
            }
          }
          return s.size() >= end + 4 + body;
        });
        break;
      case Step::kRead: {
        const std::size_t want = step.count;
        // Reads only what the step asks, so the next step sees the rest.
        std::size_t got = 0;
        char buffer[16384];
        while (got < want) {
          // For 20000 bytes the first read asks for 16384, and once those are in, for at most
          // 3616.
          const std::size_t ask = want - got < sizeof buffer ? want - got : sizeof buffer;
          const long n = read_some(buffer, ask);
          if (n <= 0) {
            std::lock_guard<std::mutex> guard(lock_);
            connection->client_closed = true;
            open = false;
            break;
          }
          got += static_cast<std::size_t>(n);
          keep(buffer, static_cast<std::size_t>(n));
        }
        break;
      }
      case Step::kReadUntil: {
        // Read byte by byte so that nothing after the text is consumed. The size test comes first,
        // as the subtraction would wrap on a shorter string. An empty text completes without
        // reading.
        std::string step_read;
        char c;
        while (step_read.size() < step.bytes.size() ||
               step_read.compare(step_read.size() - step.bytes.size(), step.bytes.size(), step.bytes) != 0) {
          if (read_some(&c, 1) <= 0) {
            std::lock_guard<std::mutex> guard(lock_);
            connection->client_closed = true;
            open = false;
            break;
          }
          step_read += c;
          keep(&c, 1);
        }
        break;
      }
      case Step::kWrite:
        open = write_all(step.bytes.data(), step.bytes.size());
        break;
      case Step::kWriteSlices:
        for (std::size_t at = 0; open && at < step.bytes.size(); at += step.count) {
          // Ten bytes in slices of 4 go out as 4, 4 and 2, with the pause after each slice, the
          // last included.
          const std::size_t n = step.bytes.size() - at < step.count ? step.bytes.size() - at : step.count;
          open = write_all(step.bytes.data() + at, n);
          if (step.pause.count() > 0) std::this_thread::sleep_for(step.pause);
        }
        break;
      case Step::kPause:
        std::this_thread::sleep_for(step.pause);
        break;
      case Step::kSilent:
        // The condition never holds, so this returns only when the read ends, by the client or by
        // a shutdown from this side.
        read_step([](const std::string&) { return false; });
        open = false;
        break;
      case Step::kClose:
        open = false;
        break;
      case Step::kReset: {
        // Linger on with a time of zero makes the close below drop unsent data and send a reset.
        const linger reset{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        open = false;
        break;
      }
    }
  }
  // Sends the TLS closing alert, which only makes sense after a completed handshake.
  if (tls_ready && connection->ssl != nullptr) SSL_shutdown(connection->ssl);
  // Closing and setting fd to -1 under the lock keeps ReleaseSilences and the destructor from
  // shutting down a number the system has since reused. As done is set here too, WaitDone returns
  // only after the socket is closed.
  std::lock_guard<std::mutex> guard(lock_);
  if (connection->ssl != nullptr) SSL_free(connection->ssl);
  connection->ssl = nullptr;
  close(fd);
  connection->fd = -1;
  connection->done = true;
  changed_.notify_all();
}

}  // namespace qortest
