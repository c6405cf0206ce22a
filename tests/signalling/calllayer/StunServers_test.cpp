// The STUN codec against Debian's STUN servers on loopback: stund (which
// needs an alternate address: 127.0.0.2) and coturn in STUN-only mode. A
// Binding Request built by the codec gets a response that the codec parses
// into the socket's own address.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "call/stun/StunMessage.h"
#include "qortest_server_start.h"
#include "qortest_stun_server.h"

namespace {

using namespace std::chrono_literals;
using namespace vantor;

struct Answer {
  bool ok = false;
  std::unique_ptr<StunRecord> request = std::make_unique<StunRecord>();
  std::unique_ptr<StunRecord> response = std::make_unique<StunRecord>();
  uint16_t local_port = 0;
};

// Asks until an answer arrives (a datagram may be lost); each try is a new
// request with a new transaction id.
Answer Ask(uint16_t server_port) {
  Answer answer;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof local;
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n);
  answer.local_port = ntohs(local.sin_port);
  timeval tv{0, 200000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  server.sin_port = htons(server_port);
  const auto until = std::chrono::steady_clock::now() + qortest::StartLimit();
  while (!answer.ok && std::chrono::steady_clock::now() < until) {
    stunMakeBindingRequest(answer.request.get(), nullptr, false, false, 0);
    char out[2048];
    const unsigned int size = stunWriteMessage(answer.request.get(), out, sizeof out, nullptr);
    sendto(fd, out, size, 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
    char in[2048];
    const ssize_t got = recv(fd, in, sizeof in, 0);
    if (got <= 0) continue;
    answer.ok = stunParseMessage_P2P(in, static_cast<unsigned int>(got), answer.response.get()) &&
                std::memcmp(answer.request->transactionId, answer.response->transactionId, 12) == 0;
  }
  close(fd);
  return answer;
}

TEST(StunServers, StundAndCoturnAnswerTheCodecsRequest) {
  for (auto kind : {qortest::StunServer::kStund, qortest::StunServer::kCoturn}) {
    qortest::StunServer server(kind);
    SCOPED_TRACE(server.name());
    ASSERT_TRUE(server.ok()) << server.error();
    const Answer answer = Ask(server.port());
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(kStunBindingSuccess, answer.response->type);
    // stund answers with MAPPED-ADDRESS, coturn with XOR-MAPPED-ADDRESS
    // (and MAPPED-ADDRESS): whichever is there holds this socket.
    const StunAddressV4& mapped =
        answer.response->hasMappedAddress ? answer.response->mappedAddress : answer.response->xorMappedAddress;
    ASSERT_TRUE(answer.response->hasMappedAddress || answer.response->hasXorMappedAddress);
    EXPECT_EQ(0x7F000001u, mapped.addr);
    EXPECT_EQ(answer.local_port, mapped.port);
    if (answer.response->hasXorMappedAddress) {
      EXPECT_EQ(0x7F000001u, answer.response->xorMappedAddress.addr);
      EXPECT_EQ(answer.local_port, answer.response->xorMappedAddress.port);
    }
  }
}

}  // namespace
