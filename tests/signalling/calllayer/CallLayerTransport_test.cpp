// The call layer on the SDK's own transport: an invite queued on the service
// manager's request queue crosses the real TCP client to the test server,
// and a pushed alerting reaches the call-frame hook on the event-report
// thread, where a layer decodes it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ProtobufCoder.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "SignalServer.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "call/CallEventData.pb.h"
#include "call/QuvcallProtobufLayer.h"
#include "tcp/TcpClient.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::SignalServer;

constexpr auto kWait = 30s;  // only a failing test waits this long

// Returns the message without its varint length prefix. Five bytes of payload arrive as 05 and the
// five bytes, so the cut is at 1. A failed parse marks the test failed but does not stop it.
std::string Bare(const std::string& prefixed) {
  uint32_t length = 0;
  int prefix = 0;
  EXPECT_TRUE(vantor::ParseVarintLength(reinterpret_cast<const uint8_t*>(prefixed.data()),
                                        static_cast<int>(prefixed.size()), &length, &prefix));
  return prefixed.substr(static_cast<size_t>(prefix));
}

// Stands between the manager and a real TCP client. Bytes from the manager leave through Send,
// received bytes enter it through onMessage, and call frames come back at TcpProtolBufEventReport.
// The test thread waits on cond_ while callbacks write under lock_.
class CallPeers : public vantor::ServiceManagerPeers {
 public:
  class Connection : public TcpClient {
   public:
    explicit Connection(CallPeers* peers) : peers_(peers) {}
    ~Connection() override { Shutdown(); }
    void onConnected() override { peers_->Note(&peers_->connected_); }
    void onClosed() override {}
    void onError(int) override {}
    void onMessage(const std::string& frame) override {
      {
        // The scope ends before putResData, because the hook it leads to runs on this same thread
        // and takes lock_ again, which a std::mutex does not allow.
        std::lock_guard<std::mutex> guard(peers_->lock_);
        peers_->report_thread_ = std::this_thread::get_id();
      }
      // The pointer is null before the test sets it and after it clears it; frames arriving then
      // are dropped.
      if (auto* manager = peers_->manager.load()) manager->putResData(frame.data(), static_cast<int>(frame.size()));
    }

   private:
    CallPeers* peers_;
  };

  CallPeers() : connection(this) {}
  int Send(const char* data, size_t length) override { return connection.Send(data, length, ""); }
  void TcpProtolBufEventReport(const char* frame, int length) override {
    // One lock covers both vectors, so index i in each belongs to the same frame.
    std::lock_guard<std::mutex> guard(lock_);
    frames_.emplace_back(frame, static_cast<size_t>(length));
    frame_threads_.push_back(std::this_thread::get_id());
    cond_.notify_all();
  }
  bool WaitConnected() {
    std::unique_lock<std::mutex> lock(lock_);
    return cond_.wait_for(lock, kWait, [&] { return connected_; });
  }
  bool WaitFrames(size_t n) {
    std::unique_lock<std::mutex> lock(lock_);
    return cond_.wait_for(lock, kWait, [&] { return frames_.size() >= n; });
  }
  // Setting the flag under lock_ means a waiter cannot miss the change between testing its
  // condition and going to sleep.
  void Note(bool* flag) {
    std::lock_guard<std::mutex> guard(lock_);
    *flag = true;
    cond_.notify_all();
  }

  std::atomic<vantor::QuvserviceManage*> manager{nullptr};
  Connection connection;
  std::mutex lock_;
  std::condition_variable cond_;
  bool connected_ = false;
  std::vector<std::string> frames_;
  std::vector<std::thread::id> frame_threads_;
  std::thread::id report_thread_;
};

TEST(CallLayerTransport, InviteOutAndAlertingIn) {
  SignalServer server;
  // The far end does not answer the request itself; it pushes events.
  qorpeer::AnswerRule silence;
  silence.kind = qorpeer::AnswerRule::Kind::kSilence;
  server.SetRule(34, silence);
  ASSERT_TRUE(server.Start());
  CallPeers peers;
  vantor::ServiceManagerTimings timings;
  timings.queue_wait = 10ms;
  auto manager = std::make_unique<vantor::QuvserviceManage>(&peers, timings);
  // Set before Connect, so that even the first received frame finds the manager.
  peers.manager = manager.get();
  peers.connection.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(peers.WaitConnected());
  // A client can finish its TCP handshake before the server has accepted, and the later push needs
  // the server's side open.
  ASSERT_TRUE(SignalServer::WaitFor([&] { return server.open_connections() == 1; }, kWait));

  vantor::CallMsg invite(100, 0);
  invite.m_callid = "e2e-call";
  invite.m_Caller = "1001";
  invite.m_Called = "nconf123";
  invite.m_CallType = 1;
  invite.m_UserDataForInvite = "a=1;";
  vantor::QuvProtolBufCallLayer sender;
  ASSERT_EQ(0, sender.SendDataProcess(static_cast<uint32_t>(manager->getTCPmsgId()), invite));
  // Copied before the request is handed to the manager, whose own thread may then be using it.
  const std::string sent = sender.m_req->frameData;
  ASSERT_TRUE(manager->PutReqMessage(sender.m_req));

  ASSERT_TRUE(SignalServer::WaitFor([&] { return server.received_count() >= 1; }, kWait));
  const MsgLiteInner got = server.ReceivedAt(0);
  // Equal bytes show that the queue and the client changed nothing in the envelope, the client
  // number included.
  EXPECT_EQ(Bare(sent), got.SerializePartialAsString());
  comm::MsgDataInner inner;
  ASSERT_TRUE(inner.ParsePartialFromString(Bare(got.protodata())));
  CallEventDataInner event;
  ASSERT_TRUE(event.ParsePartialFromString(Bare(inner.data())));
  EXPECT_EQ(1u, event.callevent());
  EXPECT_EQ("e2e-call", event.callid());
  EXPECT_EQ("nconf123", event.called());
  EXPECT_EQ("a=1;", event.userdata());

  // The far end alerts.
  CallEventDataInner ringing;
  ringing.set_callevent(2);
  ringing.set_callid("e2e-call");
  ringing.set_calltype(1);
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(0);
  std::string body = ringing.SerializeAsString();
  // One byte is a whole varint only up to 127; these short fields keep both bodies below that.
  wrapper.set_data(std::string(1, static_cast<char>(body.size())) + body);
  body = wrapper.SerializeAsString();
  MsgLiteInner push;
  push.set_prototype(34);
  push.set_protodata(std::string(1, static_cast<char>(body.size())) + body);
  ASSERT_EQ(1, server.Push(push));

  ASSERT_TRUE(peers.WaitFrames(1));
  std::string frame;
  {
    std::lock_guard<std::mutex> guard(peers.lock_);
    frame = peers.frames_[0];
    // The hook must have run on the thread that delivered the bytes, not on the manager's queue
    // thread.
    EXPECT_EQ(peers.report_thread_, peers.frame_threads_[0]);
  }
  vantor::QuvProtolBufCallLayer receiver;
  EXPECT_EQ(0, receiver.ReceiveDataProcess(frame.data(), static_cast<int>(frame.size())));
  EXPECT_EQ(2, receiver.m_msg.GetId());
  EXPECT_EQ("e2e-call", receiver.m_msg.m_callid);
  EXPECT_EQ(1, receiver.m_msg.m_CallType);

  manager->stopThreads();
  peers.manager = nullptr;
}

}  // namespace
