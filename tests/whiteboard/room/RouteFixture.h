// The route path end to end: the signalling SDK's own code, logged in to the
// signalling test server, whose route hook is the room test server's core;
// the whiteboard's room service bound to the SDK's two route functions and
// a drawing engine with an off-screen surface in room 1000.
//
// The SDK's code is linked into the test program, so the room service gets
// the route functions handed over rather than looked up by name.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ProtobufCoder.h"
#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "Quvprotobuf/MessageFraming.h"
#include "RoomCore.h"
#include "RoomRoute.h"
#include "RouteBinding.h"
#include "ServiceManage.h"
#include "SignalServer.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "login/UserAuthResp.pb.h"
#include "protocodec/ProtoCodec.h"
#include "../render/FrameFixture.h"
#include "rpc_interface.pb.h"
#include "servicecore/ServiceCore.h"

// C linkage carries no parameter types, so a declaration that drifts from the definition still
// links and only goes wrong at run time; keep both signatures in step with the SDK's.
extern "C" int RouteModuleMessageEx(uint32_t* serialNum, int32_t protoType, int32_t msgType, const char* body,
                                    uint32_t bodyLen, const char* router, bool checkTimeOut, int32_t unused,
                                    bool front);
extern "C" int RegisterRouteMessageModule(int32_t protoType, vantor::RouteMessageHandler handler);

namespace tavlatest {

// Calls the host and the room service's dispatch made, in order.
class Journal {
 public:
  // One journal serves every test in the process, so lines stay until Clear; the fixture's SetUp
  // calls it before it starts the SDK and again after the join.
  static Journal& Get() {
    static Journal journal;
    return journal;
  }
  // Text and thread id are pushed under one lock, which keeps the two vectors parallel by index.
  // The id is the caller's, so call this directly on the thread a test wants to identify.
  void Add(std::string line) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      lines_.push_back(std::move(line));
      threads_.push_back(std::this_thread::get_id());
    }
    cond_.notify_all();
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  // Gives the thread of the first equal line. An absent line yields a default id, which differs
  // from that of any running thread, so wait for the line before comparing.
  std::thread::id ThreadOf(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < lines_.size(); ++i)
      if (lines_[i] == line) return threads_[i];
    return {};
  }
  std::string Dump() {
    std::lock_guard<std::mutex> hold(lock_);
    std::string all;
    for (const auto& l : lines_) all += l + "\n";
    return all;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.clear();
    threads_.clear();
  }
  // Tests the lines already present first, then again after each Add, and returns false once the
  // wait runs out. The predicate runs with lock_ held, so it must use the vector it is given:
  // calling Lines() or Add() from it would deadlock.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
               std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> hold(lock_);
    return cond_.wait_for(hold, wait, [&] { return done(lines_); });
  }
  // Compares whole lines, so "dispatch 20" does not satisfy a wait for "dispatch 2". An earlier
  // equal line since the last Clear ends the wait at once.
  bool WaitLine(const std::string& line) {
    return WaitFor([&](const std::vector<std::string>& lines) {
      for (const auto& l : lines)
        if (l == line) return true;
      return false;
    });
  }

 private:
  std::mutex lock_;
  std::condition_variable cond_;
  std::vector<std::string> lines_;
  std::vector<std::thread::id> threads_;
};

class RouteRoomTest : public FrameTest {
 protected:
  static constexpr int64_t kRouteRoom = 1000;
  static constexpr const char* kUser = "t-user-1";

  void SetUp() override {
    FrameTest::SetUp();
    SetUpSurface(400, 300);
    // A fatal assertion inside a called function returns only from that function, so SetUp has to
    // stop here by itself.
    if (HasFatalFailure()) return;
    mgr->NewRoom(kRouteRoom);
    ctx()->roomId = ctx()->lastRoomId = kRouteRoom;
    mgr->SetFixedScale(0);
    Journal::Get().Clear();

    // The signalling SDK, logged in.
    vantor::SetUnInitializeWaitForTest(0);
    route = std::make_unique<qorpeer::RoomRoute>(signal, core);
    ASSERT_TRUE(signal.Start());
    auth::UserAuthRespInner answer;
    answer.set_authstate(0);
    answer.set_connectorid("c-1");
    qorpeer::AnswerRule login;
    login.payload = vantor::proto::EncodeDelimited(answer);
    signal.SetRule(20, login);
    sdkTable = vantor::QorGeneralCallbacks{};
    ASSERT_EQ(0, servicecoreInitialize(&sdkTable));
    sdkUp = true;
    // The raw literal ends inside the addr value; the port and the closing quote and brackets are
    // appended. Port 5000 makes the value end in ":5000".
    const std::string json = R"({"statusCode":0,"data":{"userId":"3000000001","connectors":[{"addr":"127.0.0.1:)" +
                             std::to_string(signal.port()) + "\"}]}}";
    vantor::FlatLayerCore()->setBalanceFetcher(
        [json](const std::string&, uint64_t, const std::string&, std::string* out) {
          *out = json;
          return 0;
        });
    uint32_t serial = 0;
    ASSERT_EQ(0, connectToQor(&serial, 77, "alice", "Alice", "tok", "app-1", 2, "imei", 5, 0, 1, "", "b", "en", "",
                              "", "", 3));
    // A zero from connectToQor does not yet mean logged in, so the fixture waits for the flag.
    // TearDown resets it, otherwise the next test's wait could end on the old value.
    ASSERT_TRUE(qorpeer::SignalServer::WaitFor([] { return vantor::g_bAuthState.load(); }, std::chrono::seconds(30)));

    // The room service on the route path.
    tavla::SetRouteFunctionsForTesting(&RouteModuleMessageEx, &RegisterRouteMessageModule);
    LoadRouteMessageFun();
    ASSERT_EQ(1, g_bRouteMessage.load());
    svc = tavla::ServiceManage::getInstance();
    // Set before init so that early dispatches are journaled too. Type 21 also carries sender and
    // request id, as in "dispatch 21 u2#7"; the tests match that prefix and cut it off by length,
    // so the format must stay as it is.
    svc->dispatchObserver = [](int32_t type, const google::protobuf::Message& msg) {
      std::string line = "dispatch " + std::to_string(type);
      if (type == 21) line += " " + static_cast<const TavlaDrawReq&>(msg).head().userid() + "#" +
                              std::to_string(static_cast<const TavlaDrawReq&>(msg).head().reqid());
      Journal::Get().Add(line);
    };
    svc->init();
    serviceUp = true;

    // Joins room 1000 so that the room relays to this connection; as a join
    // does, the room is current before its answer comes.
    svc->curRoomId = kRouteRoom;
    svc->roomState = tavla::kEnteringRoom;
    JoinRoomReq join;
    svc->fillReqHeader(*join.mutable_head(), kRouteRoom, 0);
    svc->sendRequest(join, 0, kRouteRoom);
    // Membership on the server and the dispatched answer are separate events. Waiting for both
    // keeps a late "dispatch 2" out of the journal that is cleared for the test body.
    ASSERT_TRUE(core.WaitFor([&] { return core.Members(kRouteRoom).size() == 1; }));
    ASSERT_TRUE(Journal::Get().WaitLine("dispatch 2"));
    svc->roomState = tavla::kInRoom;
    Journal::Get().Clear();
  }

  // Also runs after a SetUp that stopped halfway, hence the two flags. The service goes down while
  // its route functions are still bound, and the SDK while the server still runs.
  void TearDown() override {
    if (serviceUp) {
      svc->uninit();
      svc->dispatchObserver = nullptr;
      svc->roomState = tavla::kNotInRoom;
      svc->curRoomId = -1;
    }
    UnLoadRouteMessageFunc();
    tavla::SetRouteFunctionsForTesting(nullptr, nullptr);
    if (sdkUp) unInitialize();
    // Process-wide setting: restored only after unInitialize has run with the zero wait from
    // SetUp.
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    signal.Stop();
    vantor::g_bAuthState = false;
    vantor::g_bConnected = false;
    FrameTest::TearDown();
    tavla::ServiceManage::destroyInstance();
  }

  // Route requests the signalling server received: the envelope's router
  // and the wrapper's msgType with the frame's message.
  struct Routed {
    std::string router;
    int32_t msgType = -1;
    std::string name;
    std::shared_ptr<google::protobuf::Message> msg;
  };
  // Unwraps envelope, wrapper and frame in turn. Other modules and undecodable wrappers are
  // skipped, but an undecodable frame still gives an entry with an empty name and a null msg, so
  // check name before using msg. A msgType of -1 means the field was absent, as distinct from a
  // sent 0.
  std::vector<Routed> RoutedRequests() {
    std::vector<Routed> out;
    for (const MsgLiteInner& env : signal.Received()) {
      if (env.prototype() != qorpeer::RoomRoute::kRequestModule) continue;
      comm::MsgDataInner wrapper;
      const std::string& p = env.protodata();
      if (vantor::TProtobufCoder::DecodeMessage(&wrapper, p.data(), static_cast<int>(p.size())) != 0) continue;
      Routed r;
      r.router = env.protorouter();
      r.msgType = wrapper.has_msgtype() ? static_cast<int32_t>(wrapper.msgtype()) : -1;
      auto codec = std::make_shared<tavla::ProtoCodec>();
      codec->decode(reinterpret_cast<const uint8_t*>(wrapper.data().data()),
                    static_cast<int32_t>(wrapper.data().size()));
      if (codec->message != nullptr) {
        r.name = codec->message->GetDescriptor()->name();
        // Aliasing pointer: it points at the message but shares ownership of the codec, which
        // therefore lives until the last copy of msg is gone.
        r.msg = std::shared_ptr<google::protobuf::Message>(codec, codec->message);
      }
      out.push_back(std::move(r));
    }
    return out;
  }

  // Members are destroyed in reverse order, so route, built from signal and core, goes before
  // both.
  qorpeer::RoomCore core;
  qorpeer::SignalServer signal;
  std::unique_ptr<qorpeer::RoomRoute> route;
  vantor::QorGeneralCallbacks sdkTable{};
  // Borrowed from the singleton; TearDown destroys the instance, so the pointer must not be used
  // after that.
  tavla::ServiceManage* svc = nullptr;
  bool sdkUp = false;
  bool serviceUp = false;
};

}  // namespace tavlatest
