// The SDK's blocking HTTP client over loopback, against the scripted peer:
//   - 1 KB request-and-answer exchanges per second on kept connections,
//     plain and TLS, with 1 and 4 client threads, each next to the same
//     bytes exchanged by bare clients (a plain socket, or OpenSSL on one)
//     with the same peer in the same run;
//   - a download head of about 300 bytes read one byte per call, next to
//     one recv of the same bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedHttpPeer.h"
#include "http/HttpClient.h"
#include "qortest_temp_dir.h"

namespace {

using qortest::ScriptedHttpPeer;
using Clock = std::chrono::steady_clock;

constexpr int kExchangesPerThread = 2000;
constexpr int kHeads = 2000;

const std::string& Answer() {
  static const std::string answer = [] {
    const std::string body(1024, 'a');
    return "HTTP/1.1 200 OK\r\nConnection:keep-alive\r\nContent-Length:1024\r\n\r\n" + body;
  }();
  return answer;
}

std::string RequestBytes() {
  vantor::THttpRequest request;
  request.SetMethod(vantor::THttpRequest::kPost);
  request.SetUrl("/bench");
  request.SetConnection("keep-alive");
  const std::string body(1024, 'r');
  request.SetContentData(body.data(), static_cast<int64_t>(body.size()));
  std::string out;
  request.Encode(&out);
  return out;
}

// Exchanges per second of `threads` clients, each on its own connection.
double Exchanges(bool tls, int threads, const ScriptedHttpPeer::Tls& files) {
  std::unique_ptr<ScriptedHttpPeer> peer =
      tls ? std::make_unique<ScriptedHttpPeer>(files) : std::make_unique<ScriptedHttpPeer>();
  ScriptedHttpPeer::Script script;
  for (int i = 0; i < kExchangesPerThread; ++i) script.ReadRequest().Write(Answer());
  peer->Push(script);
  const std::string request = RequestBytes();
  std::vector<std::unique_ptr<vantor::Vrq_THttpClient>> clients;
  for (int t = 0; t < threads; ++t) {
    clients.push_back(std::make_unique<vantor::Vrq_THttpClient>("127.0.0.1", peer->port(), tls));
    if (!clients.back()->SynHttpSetup(AF_INET, SOCK_STREAM, IPPROTO_TCP, 20, -1, true)) {
      std::fprintf(stderr, "set-up failed: %s\n", clients.back()->errorMsg().c_str());
      return 0;
    }
  }
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kExchangesPerThread; ++i) {
        clients[t]->sendHttpRequestData(request.data(), static_cast<int64_t>(request.size()));
        vantor::THttpResponse response;
        if (clients[t]->recvHttpResponse(&response, 0) != 0) return;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return threads * kExchangesPerThread / seconds;
}

// A bare client: a connected socket, with OpenSSL over it for TLS.
class BareClient {
 public:
  BareClient(int port, SSL_CTX* tls) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    if (tls == nullptr) {
      ok_ = true;
      return;
    }
    ssl_ = SSL_new(tls);
    SSL_set_fd(ssl_, fd_);
    ok_ = SSL_connect(ssl_) == 1;
  }
  ~BareClient() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    close(fd_);
  }
  bool ok() const { return ok_; }
  bool Send(const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      const int n = ssl_ != nullptr ? SSL_write(ssl_, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                                    : static_cast<int>(send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL));
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  // Reads exactly `size` bytes: the peer's answer, whose length is known.
  bool Receive(size_t size) {
    char buffer[4096];
    for (size_t got = 0; got < size;) {
      const size_t want = std::min(sizeof buffer, size - got);
      const int n = ssl_ != nullptr ? SSL_read(ssl_, buffer, static_cast<int>(want))
                                    : static_cast<int>(recv(fd_, buffer, want, 0));
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
  SSL* ssl_ = nullptr;
  bool ok_ = false;
};

// The baseline: the same exchanges by bare clients.
double BareExchanges(bool tls, int threads, const ScriptedHttpPeer::Tls& files, const std::string& caFile) {
  std::unique_ptr<ScriptedHttpPeer> peer =
      tls ? std::make_unique<ScriptedHttpPeer>(files) : std::make_unique<ScriptedHttpPeer>();
  ScriptedHttpPeer::Script script;
  for (int i = 0; i < kExchangesPerThread; ++i) script.ReadRequest().Write(Answer());
  peer->Push(script);
  SSL_CTX* context = nullptr;
  if (tls) {
    context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  }
  const std::string request = RequestBytes();
  std::vector<std::unique_ptr<BareClient>> clients;
  for (int t = 0; t < threads; ++t) {
    clients.push_back(std::make_unique<BareClient>(peer->port(), context));
    if (!clients.back()->ok()) {
      std::fprintf(stderr, "bare client set-up failed\n");
      if (context != nullptr) SSL_CTX_free(context);
      return 0;
    }
  }
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kExchangesPerThread; ++i) {
        if (!clients[t]->Send(request) || !clients[t]->Receive(Answer().size())) return;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  clients.clear();
  if (context != nullptr) SSL_CTX_free(context);
  return threads * kExchangesPerThread / seconds;
}

std::string Head() {
  std::string head = "HTTP/1.1 206 Partial Content\r\nContent-Type:application/octet-stream\r\n"
                     "Content-Range:bytes 1000-2999/3000\r\nAccept-Ranges:bytes\r\nConnection:close\r\n"
                     "Server:bench\r\nContent-Length:2000\r\n";
  head += "X-Pad:" + std::string(300 - head.size() - 10, 'p') + "\r\n\r\n";
  return head;
}

// Heads per second: one byte per call through the client, or one recv each.
double Heads(bool through_client) {
  const std::string head = Head();
  std::string all;
  for (int i = 0; i < kHeads; ++i) all += head;
  ScriptedHttpPeer peer;
  peer.Push(ScriptedHttpPeer::Script().Write(all).Silent());
  vantor::Vrq_THttpClient client("127.0.0.1", peer.port(), false);
  if (!client.SynHttpSetup(AF_INET, SOCK_STREAM, IPPROTO_TCP, 20, -1, true)) return 0;
  std::vector<char> buffer(head.size() + 1);
  const auto start = Clock::now();
  for (int i = 0; i < kHeads; ++i) {
    if (through_client) {
      client.recvHttpResponseDataHead(buffer.data(), static_cast<int>(buffer.size()), 0);
    } else {
      client.recvHttpResponseData(buffer.data(), static_cast<int>(head.size()));
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  peer.ReleaseSilences();
  return kHeads / seconds;
}

}  // namespace

int main() {
  qortest::TempDir dir;
  qortest::TestCa ca(dir.path());
  ScriptedHttpPeer::Tls files;
  if (!ca.ok() || !ca.Issue("bench", "IP:127.0.0.1", &files.cert, &files.key)) {
    std::fprintf(stderr, "the openssl command could not make the test certificates\n");
    return 1;
  }
  vantor::SetHttpClientCaFile(ca.caFile().c_str());

  std::printf("1 KB exchanges per second over loopback, the SDK's client beside bare clients (same peer, same run):\n");
  for (bool tls : {false, true}) {
    for (int threads : {1, 4}) {
      const double bare = BareExchanges(tls, threads, files, ca.caFile());
      const double rate = Exchanges(tls, threads, files);
      std::printf("  %-5s %d thread%s %10.0f/s  bare %s %10.0f/s  %6.2f x\n", tls ? "TLS" : "plain", threads,
                  threads > 1 ? "s" : " ", rate, tls ? "OpenSSL" : "socket ", bare, bare > 0 ? rate / bare : 0.0);
    }
  }
  const double one_recv = Heads(false);
  const double per_byte = Heads(true);
  std::printf("300-byte heads per second: one byte per call %.0f/s, one recv %.0f/s, ratio %.3f x\n", per_byte,
              one_recv, one_recv > 0 ? per_byte / one_recv : 0.0);
  return 0;
}
