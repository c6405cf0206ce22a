// The signalling SDK logged in to the signalling test server with the room
// test server behind its route hook, and the room service on the route path
// in room 1000: shared by the whiteboard room benchmarks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "Quvprotobuf/MessageFraming.h"
#include "RoomCore.h"
#include "RoomRoute.h"
#include "RouteBinding.h"
#include "ServiceManage.h"
#include "SignalServer.h"
#include "login/UserAuthResp.pb.h"
#include "protocodec/ProtoCodec.h"
#include "rpc_interface.pb.h"
#include "servicecore/ServiceCore.h"

extern "C" int RouteModuleMessageEx(uint32_t* serialNum, int32_t protoType, int32_t msgType, const char* body,
                                    uint32_t bodyLen, const char* router, bool checkTimeOut, int32_t unused,
                                    bool front);
extern "C" int RegisterRouteMessageModule(int32_t protoType, vantor::RouteMessageHandler handler);

namespace wbbench {

constexpr int64_t kRoom = 1000;
using Clock = std::chrono::steady_clock;

// Dispatches the room service made, counted per type.
struct Dispatched {
  std::mutex lock;
  std::condition_variable cond;
  std::map<int32_t, uint64_t> count;
  std::map<std::string, Clock::time_point> strokeAt;  // relayed strokes by draw id

  void Add(int32_t type, const google::protobuf::Message& msg) {
    {
      std::lock_guard<std::mutex> hold(lock);
      ++count[type];
      if (type == 21) strokeAt[static_cast<const TavlaDrawReq&>(msg).data().drawid()] = Clock::now();
    }
    cond.notify_all();
  }
  uint64_t Of(int32_t type) {
    std::lock_guard<std::mutex> hold(lock);
    return count[type];
  }
  bool WaitCount(int32_t type, uint64_t n) {
    std::unique_lock<std::mutex> hold(lock);
    return cond.wait_for(hold, std::chrono::seconds(30), [&] { return count[type] >= n; });
  }
};

inline Dispatched& Seen() {
  static Dispatched seen;
  return seen;
}

// The signalling SDK logged in to the signalling test server, the room
// server behind it, the room service on the route path in room 1000.
class RoutedRoom {
 public:
  static RoutedRoom& Get() {
    static RoutedRoom room;
    return room;
  }
  bool ok() const { return ok_; }
  uint16_t port() const { return signal_.port(); }
  qorpeer::RoomCore& core() { return core_; }
  tavla::ServiceManage* svc = nullptr;

 private:
  RoutedRoom() : route_(signal_, core_) {
    vantor::SetUnInitializeWaitForTest(0);
    if (!signal_.Start()) return;
    auth::UserAuthRespInner answer;
    answer.set_authstate(0);
    answer.set_connectorid("c-1");
    qorpeer::AnswerRule login;
    login.payload = vantor::proto::EncodeDelimited(answer);
    signal_.SetRule(20, login);
    if (servicecoreInitialize(&table_) != 0) return;
    const std::string json = R"({"statusCode":0,"data":{"userId":"3000000001","connectors":[{"addr":"127.0.0.1:)" +
                             std::to_string(signal_.port()) + "\"}]}}";
    vantor::FlatLayerCore()->setBalanceFetcher(
        [json](const std::string&, uint64_t, const std::string&, std::string* out) {
          *out = json;
          return 0;
        });
    uint32_t serial = 0;
    if (connectToQor(&serial, 77, "alice", "Alice", "tok", "app-1", 2, "imei", 5, 0, 1, "", "b", "en", "", "", "",
                     3) != 0)
      return;
    if (!qorpeer::SignalServer::WaitFor([] { return vantor::g_bAuthState.load(); }, std::chrono::seconds(30)))
      return;
    tavla::SetRouteFunctionsForTesting(&RouteModuleMessageEx, &RegisterRouteMessageModule);
    LoadRouteMessageFun();
    if (g_bRouteMessage.load() != 1) return;
    svc = tavla::ServiceManage::getInstance();
    svc->setSDKVars("bench-user", "key", "app", "");
    svc->dispatchObserver = [](int32_t type, const google::protobuf::Message& msg) { Seen().Add(type, msg); };
    svc->init();
    svc->curRoomId = kRoom;
    svc->roomState = tavla::kEnteringRoom;
    JoinRoomReq join;
    svc->fillReqHeader(*join.mutable_head(), kRoom, 0);
    svc->sendRequest(join, 0, kRoom);
    if (!Seen().WaitCount(2, 1)) return;
    svc->roomState = tavla::kInRoom;
    ok_ = true;
  }

  qorpeer::RoomCore core_;
  qorpeer::SignalServer signal_;
  qorpeer::RoomRoute route_;
  vantor::QorGeneralCallbacks table_{};
  bool ok_ = false;
};


}  // namespace wbbench
