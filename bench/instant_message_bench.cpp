// Instant messages end to end on loopback: one client's service manager
// sends, the test server relays the message at once (on its reader thread)
// as a push to a second client, whose callback receives the JSON. Two
// figures, each beside a plain socket relay of the same bytes through the
// same server loop:
//   - latency with one message in flight (median and 99th percentile),
//     against a plain socket ping-pong through the relay;
//   - throughput with a window of 64 messages in flight.
// Every wait is on a condition variable signalled by the event itself.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "ProtobufCoder.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "Utility/common/Scrambler.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "bench_figures.h"
#include "login/SendMsg.pb.h"
#include "notice/PushGroupMsg.pb.h"
#include "tcp/TcpClient.h"

namespace {

const char kKey[] = "00112233445566778899aabbccddeeff";

benchfig::Window g_pushes;

void PushCallback(vantor::ServiceCore*, uint64_t, const char* json) {
  if (json != nullptr) g_pushes.Done();
}

class Peers : public vantor::ServiceManagerPeers {
 public:
  class Connection : public TcpClient {
   public:
    ~Connection() override { Shutdown(); }
    void onConnected() override { connected = true; }
    void onClosed() override {}
    void onError(int) override {}
    void onMessage(const std::string& frame) override {
      if (auto* m = manager.load()) m->putResData(frame.data(), static_cast<int>(frame.size()));
    }
    std::atomic<bool> connected{false};
    std::atomic<vantor::QuvserviceManage*> manager{nullptr};
  };

  int Send(const char* data, size_t length) override { return connection.Send(data, length, ""); }
  vantor::CoreCallbackSlot callbackSlot(int index) override {
    return index == 66 && report ? vantor::ToCoreSlot(&PushCallback) : nullptr;
  }
  bool messageEncryptEnabled() override { return encrypt; }

  bool encrypt = false;
  bool report = true;
  Connection connection;
};

// The server's relay: the received instant message becomes a push.
MsgLiteInner Relay(const MsgLiteInner& received, bool encrypt) {
  std::string plain = received.protodata();
  if (received.protoplainlen() != 0) {
    std::string out(plain.size(), '\0');
    ScrambleDecrypt(reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()),
                    reinterpret_cast<unsigned char*>(&out[0]), kKey);
    plain = out.substr(0, received.protoplainlen());
  }
  SendMsgInner message;
  vantor::proto::DecodeDelimited(plain, &message);
  notice::PushGroupMsgInner push;
  push.set_msgcontent(message.msgcontent());
  if (message.has_msgcontentlen()) push.set_msgcontentlen(message.msgcontentlen());
  push.set_groupid(500);
  push.set_msgsender(1001);
  std::string data = vantor::proto::EncodeDelimited(push);
  MsgLiteInner envelope;
  envelope.set_prototype(15);
  if (encrypt) {
    std::string cipher(static_cast<size_t>(ScramblePaddedLength(static_cast<int>(data.size()))), '\0');
    ScrambleEncrypt(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()),
                    reinterpret_cast<unsigned char*>(&cipher[0]), kKey);
    envelope.set_protoplainlen(static_cast<uint32_t>(data.size()));
    data = cipher;
  }
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(1);
  wrapper.set_version(7);
  wrapper.set_data(data);
  envelope.set_protodata(vantor::proto::EncodeDelimited(wrapper));
  return envelope;
}

struct Figures {
  benchfig::Latency latency;
};

constexpr int kLatencyCount = 2000;
constexpr long kThroughputCount = 20000;
constexpr long kWindow = 64;
constexpr int kRounds = 5;

void Run(size_t size, bool encrypt) {
  qorpeer::SignalServer server;
  server.Start();
  // Relays each message to the partner of its sender's connection.
  std::map<int, int> partner;  // written before any message flows
  server.SetHandler(1129, [&](int from, const MsgLiteInner& request) {
    const auto it = partner.find(from);
    if (it != partner.end()) server.SendTo(it->second, Relay(request, encrypt));
  });
  Peers sender_peers, receiver_peers;
  sender_peers.encrypt = encrypt;
  sender_peers.report = false;
  vantor::QuvserviceManage sender(&sender_peers), receiver(&receiver_peers);
  sender.setMessageContentKey(kKey);
  receiver.setMessageContentKey(kKey);
  sender_peers.connection.manager = &sender;
  receiver_peers.connection.manager = &receiver;
  partner[1] = 2;
  partner[3] = 4;
  sender_peers.connection.Connect("127.0.0.1", server.port());
  qorpeer::SignalServer::WaitFor([&] { return server.open_connections() == 1; }, std::chrono::seconds(30));
  receiver_peers.connection.Connect("127.0.0.1", server.port());
  qorpeer::SignalServer::WaitFor([&] { return server.open_connections() == 2; }, std::chrono::seconds(30));
  // Text of varied letters, so that compression does not shrink it to nothing.
  std::string content(size, 'a');
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + (i * 7919) % 26);
  auto send_one = [&] {
    int32_t serial = 0;
    sender.AsyncSendMessage(&serial, 1, content.c_str(), "bob", nullptr, 0, nullptr);
  };
  // Warm-up, and the frame the SDK sends, for the plain relay.
  g_pushes.Reset();
  send_one();
  g_pushes.WaitAll(1);
  vantor::TProtobufCoder coder;
  const MsgLiteInner first = server.ReceivedAt(0);
  coder.EncodeMessage(&first);
  const std::string frame(coder.data(), coder.size());

  Figures sdk;
  long delivered = 1;
  g_pushes.Reset();
  delivered = 0;
  sdk.latency = benchfig::MeasureLatency(kLatencyCount, [&] {
    send_one();
    g_pushes.WaitAll(++delivered);
  });
  // The same frames between two plain sockets through the same relay.
  Figures plain;
  benchfig::Window relayed;
  benchfig::RawClient a(server.port());
  qorpeer::SignalServer::WaitFor([&] { return server.accepted() >= 3; }, std::chrono::seconds(30));
  benchfig::RawClient b(server.port());
  qorpeer::SignalServer::WaitFor([&] { return server.accepted() >= 4; }, std::chrono::seconds(30));
  b.CountInto(&relayed);
  a.Send(frame);
  relayed.WaitAll(1);
  relayed.Reset();
  delivered = 0;
  plain.latency = benchfig::MeasureLatency(kLatencyCount, [&] {
    a.Send(frame);
    relayed.WaitAll(++delivered);
  });
  // Throughput in rounds alternating between the SDK and the plain sockets.
  const benchfig::Alternated alternated = benchfig::MeasureAlternately(
      kRounds, [&] { return benchfig::MeasureThroughput(g_pushes, kThroughputCount / 2, kWindow, send_one); },
      [&] { return benchfig::MeasureThroughput(relayed, kThroughputCount / 2, kWindow, [&] { a.Send(frame); }); });
  sender.stopThreads();
  receiver.stopThreads();
  sender_peers.connection.manager = nullptr;
  receiver_peers.connection.manager = nullptr;

  char name[96];
  std::snprintf(name, sizeof name, "message %zu B%s, one in flight", size, encrypt ? " enciphered" : "");
  benchfig::PrintLatency(name, sdk.latency, plain.latency);
  std::snprintf(name, sizeof name, "message %zu B%s, %ld in flight", size, encrypt ? " enciphered" : "", kWindow);
  benchfig::PrintAlternated(name, alternated, kRounds);
}

}  // namespace

// With a size argument only that size runs, in clear (for a profiler).
int main(int argc, char** argv) {
  std::printf("instant messages end to end (sender SDK -> test server relay -> receiver SDK callback);\n"
              "baseline: the same frames between two plain sockets through the same relay\n");
  if (argc > 1) {
    Run(static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)), false);
    return 0;
  }
  Run(100, false);
  Run(4096, false);
  Run(100, true);
  return 0;
}
