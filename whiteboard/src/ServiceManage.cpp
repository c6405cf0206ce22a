#include "ServiceManage.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstdio>
#include <cstring>

#include "DrawManager.h"
#include "FileService.h"
#include "RouteBinding.h"
#include "ReqMessage.h"
#include "protocodec/ProtoCodec.h"
#include "rpc_interface.pb.h"
#include "utility/TavlaTime.h"
#include "utility/PrintLog.h"

namespace tavla {

namespace {

std::mutex g_instanceLock;
std::unique_ptr<ServiceManage> g_instance;
std::atomic<ServiceManage*> g_current{nullptr};
bool g_destroying = false;  // under g_instanceLock

}  // namespace

ServiceManage* ServiceManage::getInstance() {
  if (ServiceManage* current = g_current.load(std::memory_order_acquire)) return current;
  std::lock_guard<std::mutex> hold(g_instanceLock);
  // A caller while the instance is being destroyed gets none: an instance
  // made now would outlive its caller's view of the old one.
  if (g_destroying) return nullptr;
  if (!g_instance) {
    g_instance.reset(new ServiceManage());
    g_current.store(g_instance.get(), std::memory_order_release);
  }
  return g_instance.get();
}

ServiceManage* ServiceManage::peekInstance() { return g_current.load(std::memory_order_acquire); }

void ServiceManage::destroyInstance() {
  // Before the instance is unpublished: login and transfer threads still
  // reach it.
  if (ServiceManage* current = g_current.load(std::memory_order_acquire)) current->endLoginThreads();
  if (FileService* files = FileService::peekInstance()) files->endTransfers();
  std::unique_ptr<ServiceManage> gone;
  {
    std::lock_guard<std::mutex> hold(g_instanceLock);
    g_current.store(nullptr, std::memory_order_release);
    gone = std::move(g_instance);
    g_destroying = true;
  }
  // Outside the lock: a thread the destructor joins may still ask for the
  // instance, and gets none rather than waiting on the lock.
  gone.reset();
  std::lock_guard<std::mutex> hold(g_instanceLock);
  g_destroying = false;
}

void ServiceManage::tavlaSetTimeOut(int requestTimeOutSec, int docConvertTimeOutSec) {
  if (requestTimeOutSec > 0) requestTimeOut_ = requestTimeOutSec;
  if (docConvertTimeOutSec > 0) docConvertTimeOut_ = docConvertTimeOutSec;
}

void ServiceManage::setSDKVars(const std::string& user, const std::string& key, const std::string& app,
                               const std::string& path) {
  {
    std::lock_guard<std::mutex> hold(identityLock_);
    userId_ = user;
    authKey_ = key;
    appId_ = app;
    dataPath_ = path;
  }
  curRoomId = -1;
}

int32_t ServiceManage::getRequestID() { return requestCounter_.fetch_add(1) + 1; }

std::string& ServiceManage::getUserId(std::string& out) const {
  std::lock_guard<std::mutex> hold(identityLock_);
  out = userId_;
  return out;
}

std::string& ServiceManage::getAuthKey(std::string& out) const {
  std::lock_guard<std::mutex> hold(identityLock_);
  out = authKey_;
  return out;
}

std::string ServiceManage::getAppId() const {
  std::lock_guard<std::mutex> hold(identityLock_);
  return appId_;
}

std::string ServiceManage::getDataPath() const {
  std::lock_guard<std::mutex> hold(identityLock_);
  return dataPath_;
}

int32_t ServiceManage::fillReqHeader(google::protobuf::Message& msg, int64_t roomId, int32_t reqId) {
  auto& head = dynamic_cast<ReqHeader&>(msg);
  if (reqId < 0) reqId = getRequestID();
  {
    std::lock_guard<std::mutex> hold(identityLock_);
    head.set_authkey(authKey_);
    head.set_userid(userId_);
  }
  head.set_reqid(reqId);
  head.set_roomid(roomId);
  head.set_timestamp(GetTimestampMs());
  return reqId;
}

void ServiceManage::sendRequest(const google::protobuf::Message& msg, int32_t reqId, int64_t roomId, int selector,
                                int flag, int module) {
  ProtoCodec codec;
  codec.encode(msg, 0);
  auto req = std::make_shared<ReqMessage>();
  req->setData(codec.frameData, codec.frameLength);
  setMsgType(req.get(), msg, selector);
  req->reqId = reqId;
  req->roomId = roomId;
  PutReqMessage(req, flag, module);
}

int ServiceManage::setMsgType(ReqMessage* req, const google::protobuf::Message& msg, int undoFlag) {
  static const struct {
    const char* name;
    int32_t code;
  } kCodes[] = {
      {"CreateRoomReq", 1},     {"JoinRoomReq", 2},        {"LeaveRoomReq", 3},     {"DeleteRoomReq", 4},
      {"ClearRoomReq", 5},      {"GetRoomMemberReq", 6},   {"AssignMemberAuthReq", 7}, {"ShareDocReq", 8},
      {"RemoveShareDocReq", 9}, {"GotoPageReq", 10},       {"TavlaDrawReq", 11},    {"TavlaDeleteDrawReq", 12},
      {"DrawScaleReq", 15},     {"DrawMoveReq", 16},       {"RemoveWbPageReq", 17}, {"SyncRoomDataReq", 19},
      {"GeneralMessage", 20},   {"DocImageMoveReq", 21},   {"DocConvertNotify", 23},
  };
  const std::string& name = msg.GetDescriptor()->full_name();
  TAVLA_LOG(kLogTrace, "setMsgType(),typename=%s\n", name.c_str());
  int32_t code = -1;
  if (name == "DrawUndoReq") {
    code = undoFlag == 1 ? 13 : 14;
  } else {
    for (const auto& entry : kCodes)
      if (name == entry.name) code = entry.code;
  }
  req->msgType = code;
  return 0;
}

void ServiceManage::PutReqMessage(const std::shared_ptr<ReqMessage>& req, int flag, int module) {
  // Prepare mode and the private board talk to no server.
  if (!req || prepareMode.load() || DrawManager::getInstance()->isLocalWhiteBoard()) return;
  if (g_bRouteMessage.load() == 0) {
    requestQueue_.Push(req);
    return;
  }
  uint32_t clientNo = 0;
  const int32_t msgType = req->msgType == -1 ? 0 : req->msgType;
  const RouteModuleMessageExFn send = pFnRouteModuleMessage.load();
  if (send == nullptr) {
    TAVLA_LOG(kLogDebug, "Route Mesage Faild, pFnRouteModuleMessage == NULL");
    return;
  }
  char router[64];
  std::snprintf(router, sizeof router, "%lld", static_cast<long long>(req->roomId));
  int ret;
  {
    // Held across the send: an answer can come back on the signalling SDK's
    // thread before the send returns, and its lookup must find the record.
    std::lock_guard<std::mutex> hold(clientLock_);
    ret = send(&clientNo, module, msgType, reinterpret_cast<const char*>(req->data.data()),
               static_cast<uint32_t>(req->data.size()), router, (flag & 0xFF) != 0, -1, false);
    // Bounded: the oldest numbers go first once many are remembered.
    if (clientToRequest_.size() >= kMaxRememberedClients) clientToRequest_.erase(clientToRequest_.begin());
    clientToRequest_[clientNo] = {static_cast<uint32_t>(req->reqId), req->msgType};
  }
  if (ret != 0 && ret != 200) {
    TAVLA_LOG(kLogError, "RouteModuleMessage Faild, ret=%d", ret);
    RouteMessageErrorCBProcess(clientNo, req->msgType, ret > 0 ? ret : kErrSendError);
    return;
  }
  TAVLA_LOG(kLogDebug, "[JitterBuffer]: send %ssequecne %u, clientno:%d, protorouter=%s", module == 44 ? "h5" : "",
            static_cast<uint32_t>(req->reqId), static_cast<int>(clientNo), router);
}

bool ServiceManage::requestIdOfClient(uint32_t clientNo, uint32_t* reqId, int32_t* msgType) {
  std::lock_guard<std::mutex> hold(clientLock_);
  const auto it = clientToRequest_.find(clientNo);
  if (it == clientToRequest_.end()) return false;
  *reqId = it->second.first;
  if (msgType != nullptr) *msgType = it->second.second;
  clientToRequest_.erase(it);
  return true;
}

std::shared_ptr<ReqMessage> ServiceManage::takeQueuedRequest() {
  std::shared_ptr<ReqMessage> req;
  if (!requestQueue_.Pop(req, 0)) return nullptr;
  return req;
}

size_t ServiceManage::queuedRequests() const { return requestQueue_.Size(); }

}  // namespace tavla

namespace tavla {

int32_t ServiceManage::queueMessage(const google::protobuf::Message& msg, int32_t reqId, int64_t roomId, int flag) {
  sendRequest(msg, reqId, roomId, -1, flag, kRouteModuleWhiteBoard);
  return reqId;
}

}  // namespace tavla
