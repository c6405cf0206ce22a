// Instant messages end to end on loopback: one client sends, the test
// server takes the message and relays it as a push to a second client,
// whose callback receives the JSON. One message in flight at a time, for
// 100-byte and 4 KB contents, with message encryption off and on.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "Utility/common/Scrambler.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "login/SendMsg.pb.h"
#include "notice/PushGroupMsg.pb.h"
#include "tcp/TcpClient.h"

namespace {

const char kKey[] = "00112233445566778899aabbccddeeff";

std::mutex g_lock;
std::condition_variable g_cond;
long g_pushes = 0;

void PushCallback(vantor::ServiceCore*, uint64_t, const char* json) {
  benchmark::DoNotOptimize(json);
  {
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_pushes;
  }
  g_cond.notify_all();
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

void BM_InstantMessageEndToEnd(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const bool encrypt = state.range(1) != 0;
  qorpeer::SignalServer server;
  server.Start();
  qorpeer::AnswerRule silent;
  silent.kind = qorpeer::AnswerRule::Kind::kSilence;
  server.SetRule(1129, silent);
  Peers sender_peers, receiver_peers;
  sender_peers.encrypt = encrypt;
  sender_peers.report = false;
  vantor::QuvserviceManage sender(&sender_peers), receiver(&receiver_peers);
  sender.setMessageContentKey(kKey);
  receiver.setMessageContentKey(kKey);
  sender_peers.connection.manager = &sender;
  receiver_peers.connection.manager = &receiver;
  sender_peers.connection.Connect("127.0.0.1", server.port());
  receiver_peers.connection.Connect("127.0.0.1", server.port());
  qorpeer::SignalServer::WaitFor([&] { return server.open_connections() == 2; }, std::chrono::seconds(5));
  // Text of varied letters, so that compression does not shrink it to nothing.
  std::string content(size, 'a');
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + (i * 7919) % 26);
  size_t received = 0;
  long pushes = 0;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_pushes = 0;
  }
  for (auto _ : state) {
    int32_t serial = 0;
    sender.AsyncSendMessage(&serial, 1, content.c_str(), "bob", nullptr, 0, nullptr);
    qorpeer::SignalServer::WaitFor([&] { return server.received_count() > received; }, std::chrono::seconds(5));
    // Both connections get the push; only the receiver reports it.
    server.Push(Relay(server.ReceivedAt(received), encrypt));
    ++received;
    ++pushes;
    std::unique_lock<std::mutex> lock(g_lock);
    g_cond.wait_for(lock, std::chrono::seconds(5), [&] { return g_pushes >= pushes; });
  }
  state.SetItemsProcessed(state.iterations());
  sender.stopThreads();
  receiver.stopThreads();
  sender_peers.connection.manager = nullptr;
  receiver_peers.connection.manager = nullptr;
}

BENCHMARK(BM_InstantMessageEndToEnd)
    ->ArgNames({"bytes", "encrypt"})
    ->Args({100, 0})
    ->Args({4096, 0})
    ->Args({100, 1})
    ->Args({4096, 1})
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
