// The SDK's blocking HTTP client over loopback, against the scripted peer:
//   - 1 KB request-and-answer exchanges per second on kept connections,
//     plain and TLS, with 1 and 4 client threads, each next to one plain
//     socket exchanging the same bytes with the same peer in the same run;
//   - a download head of about 300 bytes read one byte per call, next to
//     one recv of the same bytes.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// The baseline: exchanges per second of one plain socket that writes the
// same request bytes to the same peer and reads each whole answer, with no
// HTTP client around it.
double RawExchanges() {
  ScriptedHttpPeer peer;
  ScriptedHttpPeer::Script script;
  for (int i = 0; i < kExchangesPerThread; ++i) script.ReadRequest().Write(Answer());
  peer.Push(script);
  const std::string request = RequestBytes();
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(peer.port()));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
  std::vector<char> buffer(Answer().size());
  const auto start = Clock::now();
  for (int i = 0; i < kExchangesPerThread; ++i) {
    for (size_t at = 0; at < request.size();) {
      const ssize_t n = send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return 0;
      at += static_cast<size_t>(n);
    }
    for (size_t got = 0; got < Answer().size();) {
      const ssize_t n = recv(fd, buffer.data() + got, buffer.size() - got, 0);
      if (n <= 0) return 0;
      got += static_cast<size_t>(n);
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(fd);
  return kExchangesPerThread / seconds;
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

  const double baseline = RawExchanges();
  std::printf("1 KB exchanges per second over loopback (baseline: one plain socket, same bytes = %.0f/s):\n",
              baseline);
  for (bool tls : {false, true}) {
    for (int threads : {1, 4}) {
      const double rate = Exchanges(tls, threads, files);
      std::printf("  %-5s %d thread%s %10.0f/s  %6.2f x\n", tls ? "TLS" : "plain", threads, threads > 1 ? "s" : " ",
                  rate, baseline > 0 ? rate / baseline : 0.0);
    }
  }
  const double one_recv = Heads(false);
  const double per_byte = Heads(true);
  std::printf("300-byte heads per second: one byte per call %.0f/s, one recv %.0f/s, ratio %.3f x\n", per_byte,
              one_recv, one_recv > 0 ? per_byte / one_recv : 0.0);
  return 0;
}
