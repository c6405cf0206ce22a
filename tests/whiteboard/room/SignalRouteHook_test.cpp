// The signalling test server's per-protoType handler, which the room test
// server's route front end hangs on: a request reaches the handler with its
// connection, and the handler answers that connection alone.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "ProtobufCoder.h"
#include "SignalServer.h"

namespace {

int ConnectTo(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? fd : -1;
}

void SendMessage(int fd, const MsgLiteInner& msg) {
  vantor::TProtobufCoder coder;
  ASSERT_EQ(0, coder.EncodeMessage(&msg));
  ASSERT_EQ(static_cast<ssize_t>(coder.size()), send(fd, coder.data(), coder.size(), MSG_NOSIGNAL));
}

// Reads one whole frame (keep-alives are not expected here).
bool ReadMessage(int fd, MsgLiteInner* out) {
  std::string buffer;
  char chunk[4096];
  timeval tv{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  while (true) {
    uint32_t body = 0;
    int prefix = 0;
    if (vantor::ParseVarintLength(reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<int>(buffer.size()),
                                  &body, &prefix) &&
        buffer.size() >= prefix + body)
      return vantor::TProtobufCoder::DecodeMessage(out, buffer.data(), static_cast<int>(buffer.size())) == 0;
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

TEST(SignalRouteHook, AHandlerAnswersTheConnectionItWasCalledFor) {
  qorpeer::SignalServer server;
  ASSERT_TRUE(server.Start());
  std::atomic<int> seenConnection{0};
  server.SetHandler(32, [&](int connection, const MsgLiteInner& request) {
    seenConnection = connection;
    MsgLiteInner answer;
    answer.set_prototype(32);
    answer.set_protoclientno(request.protoclientno());
    answer.set_protoerrorcode(200);
    answer.set_protodata("answer-for-" + request.protodata());
    server.SendTo(connection, answer);
  });
  const int a = ConnectTo(server.port());
  const int b = ConnectTo(server.port());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return server.open_connections() == 2; },
                                             std::chrono::seconds(30)));
  MsgLiteInner request;
  request.set_prototype(32);
  request.set_protoclientno(77);
  request.set_protodata("b");
  SendMessage(b, request);
  MsgLiteInner answer;
  ASSERT_TRUE(ReadMessage(b, &answer));
  EXPECT_EQ(77u, answer.protoclientno());
  EXPECT_EQ("answer-for-b", answer.protodata());
  EXPECT_EQ(2, seenConnection.load());
  // Other protoTypes keep the rules: the default echoes with 200.
  request.set_prototype(40);
  SendMessage(a, request);
  ASSERT_TRUE(ReadMessage(a, &answer));
  EXPECT_EQ(40u, answer.prototype());
  EXPECT_EQ("b", answer.protodata());
  EXPECT_FALSE(server.SendTo(99, answer));
  close(a);
  close(b);
}

}  // namespace
