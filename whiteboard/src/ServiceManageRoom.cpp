// Room lifecycle and membership: create, join, leave, delete and clear a
// room, the login before a create or join, the re-join after a reconnect,
// the member list and the authority bits, with the handlers of their answers
// and notifications.
#include <cjson/cJSON.h>
#include <google/protobuf/message.h>

#include <cstring>
#include <thread>

#include "DocInfo.h"
#include "DrawContext.h"
#include "DrawManager.h"
#include "DrawResult.h"
#include "FileService.h"
#include "RouteBinding.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "TransportService.h"
#include "h5interactive/H5InteractiveManager.h"
#include "rpc_interface.pb.h"
#include "utility/PrintLog.h"
#include "utility/RoomText.h"

namespace tavla {

using google::protobuf::Message;

namespace {

// Both codes are returned only while strictMode is set. Without it, createRoom and joinRoom log
// the same condition and start over.
constexpr int kErrRequestInProgress = 368130;
constexpr int kErrAlreadyInRoom = 368131;
constexpr size_t kPasswordBytes = sizeof(SyncLoginParam{}.password);

// Decides three things here: whether a create or join logs in on its own thread first, whether
// leaving closes the connections, and whether UnitRoomHandle forgets the room id.
bool OwnPath() { return g_bRouteMessage.load() == 0; }

// The answer's header as the handlers read it: -1 for what is absent.
struct Answer {
  // The -1 defaults carry meaning: answerAwaited lets a negative id through without a lookup, and
  // a missing respcode counts as a failure because the handlers test for 0.
  int32_t reqId = -1;
  int64_t roomId = -1;
  int32_t respCode = -1;
  // The code a host callback gets: 200 for success.
  int code() const { return respCode == 0 ? 200 : respCode; }
};

// Each field is tested for presence first, since a protobuf getter returns the field's default
// when it is unset. An absent respcode could otherwise be taken for a success.
Answer ReadAnswer(const RespHeader& head) {
  Answer a;
  if (head.has_reqid()) a.reqId = head.reqid();
  if (head.has_roomid()) a.roomId = head.roomid();
  if (head.has_respcode()) a.respCode = head.respcode();
  TAVLA_LOG(kLogDebug, "respcode: %d, reason: %s\n", a.respCode, head.reason().c_str());
  return a;
}

// Gives the message as its concrete type, or null when the type differs or the header is absent;
// the handlers then return without calling the host. The result points into msg and lives no
// longer than it.
template <typename T>
const T* As(const Message& msg) {
  const T* typed = dynamic_cast<const T*>(&msg);
  if (typed == nullptr || !typed->has_head()) {
    TAVLA_LOG(kLogError, "Error: Msg has not header\n");
    return nullptr;
  }
  return typed;
}

// Taking the array by reference keeps its length in the type, so sizeof out is the whole field and
// not the size of a pointer. A null password leaves only zeros, which PasswordText reads back as
// an empty string.
void CopyPassword(char (&out)[kPasswordBytes], const char* password) {
  std::memset(out, 0, sizeof out);
  // Cut to the field's size; no end byte when it is full.
  if (password != nullptr) std::memcpy(out, password, strnlen(password, sizeof out));
}

// Counterpart of CopyPassword: the length is bounded by the field because a password that fills it
// has no end byte.
std::string PasswordText(const SyncLoginParam& param) { return std::string(param.password, strnlen(param.password, kPasswordBytes)); }

}  // namespace

// Returns a copy made under the lock, because a login thread can be storing a new password at the
// same moment.
std::string ServiceManage::roomPassword() const {
  std::lock_guard<std::mutex> hold(identityLock_);
  return password_;
}

// Erasing the id's entry from the timeout table doubles as the test: 0 lets the answer through,
// anything else makes the handler drop it before it changes state or calls the host. A header
// without an id arrives here as -1 and is accepted.
bool ServiceManage::answerAwaited(int32_t reqId) {
  if (reqId < 0) return true;
  if (TimeOutCheckInfoMapErase(static_cast<uint32_t>(reqId)) == 0) return true;
  TAVLA_LOG(kLogError, "reqId %d is invalid, not process, return!", reqId);
  return false;
}

// ---- login and the create or join it leads to ----

// The login thread of the own path: one per create or join.
void DoSyncLogin_Fun(ServiceManage* svc, SyncLoginParam param, int kind) {
  // A create has no room yet, so its login goes out with room -1.
  const int64_t room = kind == 1 ? param.roomId : -1;
  const int ret = svc->syncLogin(room);
  if (ret != 0) {
    // The request itself was never sent, so no answer will come to reset the state or tell the
    // host; both happen here. The state goes first, so that a host which tries again from its
    // callback is not told that a request is in progress.
    svc->roomState = kNotInRoom;
    TAVLA_LOG(kLogError, "rest sync login failed: ret=%d, reqId=%d", ret, param.reqId);
    if (kind == 0) {
      TAVLA_LOG(kLogInfo, "[CALLBACK] onCreateRoom(%d, %d, -1)", param.reqId, ret);
      // The slot is copied once, so the test and the call use the same pointer. The callback runs
      // on the login thread and gets the login's own error code, with -1 as the room.
      if (auto slot = g_tavlacbInterface.onCreateRoom) slot(static_cast<unsigned>(param.reqId), ret, -1);
    } else {
      TAVLA_LOG(kLogInfo, "[CALLBACK] onJoinRoom(%d, %d, \"\")", param.reqId, ret);
      if (auto slot = g_tavlacbInterface.onJoinRoom) slot(static_cast<unsigned>(param.reqId), ret, "");
    }
    return;
  }
  TAVLA_LOG(kLogInfo, "rest sync login success, ret: %d, reqId: %d, roomId: %lld", ret, param.reqId,
            static_cast<long long>(room));
  svc->onSyncLoginSuccess(kind, param, room);
}

// Starts the login and returns at once. Each call first collects the threads that have finished,
// so the list doesn't grow with the number of rooms entered.
void ServiceManage::startLoginThread(const SyncLoginParam& param, int kind) {
  std::lock_guard<std::mutex> hold(loginLock_);
  for (auto it = loginThreads_.begin(); it != loginThreads_.end();) {
    // Only a thread that has set its flag is joined. It has nothing left to do but return, so the
    // join is short even with loginLock_ held; threads still logging in are passed over.
    if (it->second->load()) {
      it->first.join();
      it = loginThreads_.erase(it);
    } else {
      ++it;
    }
  }
  // The flag is shared by the list entry and the thread, so it exists as long as either of them
  // needs it.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // param is captured by value because the caller's copy is gone once createRoom or joinRoom
  // returns. this is a plain pointer, so the object has to outlive the thread; endLoginThreads
  // does the waiting.
  loginThreads_.emplace_back(std::thread([this, param, kind, ended] {
                               DoSyncLogin_Fun(this, param, kind);
                               ended->store(true);
                             }),
                             ended);
}

// Waits for the logins that are in the list. It must not be called from a login thread, for
// instance from a callback of a failed login, as that thread would then join itself.
void ServiceManage::endLoginThreads() {
  std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> threads;
  {
    std::lock_guard<std::mutex> hold(loginLock_);
    // The list is moved out and the lock released before joining. A login thread may call the
    // host, and a host that answers with createRoom or joinRoom needs loginLock_; joining with the
    // lock held would deadlock.
    threads.swap(loginThreads_);
  }
  if (!threads.empty()) TAVLA_LOG(kLogDebug, "wait for %zu login threads", threads.size());
  for (auto& entry : threads) {
    if (entry.first.joinable()) entry.first.join();
  }
}

// Blocks until the REST request is done, which is why the own path runs it on a separate thread.
// DoSyncLogin_Fun takes 0 as success and passes any other value to the host.
int ServiceManage::syncLogin(int64_t roomId) {
  TAVLA_LOG(kLogDebug, "syncLogin(%lld)", static_cast<long long>(roomId));
  std::string user, key;
  getUserId(user);
  getAuthKey(key);
  cJSON* body = cJSON_CreateObject();
  // Sent as text so that a 64-bit id keeps all its digits: cJSON stores numbers as double, which
  // is exact only up to 2^53.
  cJSON_AddStringToObject(body, "roomId", std::to_string(roomId).c_str());
  cJSON_AddStringToObject(body, "userId", user.c_str());
  cJSON_AddStringToObject(body, "appId", getAppId().c_str());
  cJSON_AddStringToObject(body, "authKey", key.c_str());
  char* text = cJSON_Print(body);
  // The printed text is a separate allocation, so the tree can go before the request. The text
  // itself is released with cJSON_free once the request has returned.
  cJSON_Delete(body);
  const int ret = TransportService::getInstance()->syncRestRequest(text, roomId);
  cJSON_free(text);
  return ret;
}

// Second half of createRoom and joinRoom: it stores the identity and sends the protobuf request.
// It runs on the login thread on the own path, and directly on the caller's thread otherwise.
void ServiceManage::onSyncLoginSuccess(int kind, const SyncLoginParam& param, int64_t roomId) {
  TAVLA_LOG(kLogDebug, "onSyncLoginSuccess(%d)", kind);
  // An unknown kind is dropped here, before it can overwrite the stored password and role.
  if (kind != 0 && kind != 1) return;
  // Stored before the request leaves: a connect made for this very request
  // reads them for its re-join.
  {
    std::lock_guard<std::mutex> hold(identityLock_);
    password_ = PasswordText(param);
  }
  localRoleId = param.roleId;
  if (kind == 0) {
    CreateRoomReq req;
    ReqHeader* head = req.mutable_head();
    fillReqHeader(*head, -1, param.reqId);
    // The room has no id until the server answers, so the field is left absent from the message
    // instead of carrying the -1 passed above.
    head->clear_roomid();
    req.set_roomtype(static_cast<CreateRoomReq::RoomType>(param.roomType));
    req.set_password(PasswordText(param));
    req.set_appid(getAppId());
    req.set_roleid(param.roleId);
    req.set_memberlimit(param.memberLimit);
    DrawManager* mgr = DrawManager::getInstance();
    // The creator's scale comes from the drawing context, read under the engine's lock. Without a
    // context the default goes out.
    float scale = kDefaultFixedScale;
    {
      std::lock_guard<std::recursive_mutex> hold(mgr->lock);
      if (mgr->m_Context != nullptr) scale = mgr->m_Context->fixedScale;
    }
    req.set_wbcreateorscale(scale);
    sendRequest(req, param.reqId, roomId);
    return;
  }
  TAVLA_LOG(kLogDebug, "send join message, roomId:%lld", static_cast<long long>(param.roomId));
  JoinRoomReq req;
  fillReqHeader(*req.mutable_head(), param.roomId, param.reqId);
  req.set_appid(getAppId());
  req.set_roleid(param.roleId);
  req.set_password(PasswordText(param));
  TAVLA_LOG(kLogTrace, "pParam->roomId=%lld", static_cast<long long>(param.roomId));
  sendRequest(req, param.reqId, param.roomId);
}

// Returning 0 means only that the create has been started; the outcome arrives through the
// onCreateRoom callback. Parameters are checked before any state changes, so a refused call leaves
// the current room as it was.
int ServiceManage::createRoom(uint32_t* reqId, int roomType, int memberLimit, const char* password, int roleId) {
  TAVLA_LOG(kLogInfo, "==========createRoom()==========");
  // In prepare mode nothing is sent: the call reports 0, leaves *reqId unwritten and triggers no
  // callback.
  if (prepareMode.load()) return 0;
  // The message's room type has only these two values.
  if (roomType != CreateRoomReq::ROOM_TEMP && roomType != CreateRoomReq::ROOM_PERM) {
    TAVLA_LOG(kLogError, "ERROR: INVALID_PARAM");
    return kErrInvalidParam;
  }
  const int32_t id = getRequestID();
  // Written before the login starts, because the callback carrying this id can run on another
  // thread before createRoom returns.
  if (reqId != nullptr) *reqId = static_cast<uint32_t>(id);
  std::string user;
  TAVLA_LOG(kLogInfo, "reqId: %d, roomType: %d, memberLimit: %d, roleId: %d, userId: %s", id, roomType, memberLimit,
            roleId, getUserId(user).c_str());
  const int32_t state = roomState.load();
  if (state == kEnteringRoom) {
    TAVLA_LOG(kLogError, "Error: createRoom In progress");
    if (strictMode.load()) return kErrRequestInProgress;
  } else if (state == kInRoom) {
    TAVLA_LOG(kLogError, "Error: It's already in the room");
    if (strictMode.load()) return kErrAlreadyInRoom;
  }
  // Set before the login thread exists. A login that fails quickly sets kNotInRoom, and a later
  // assignment here would overwrite that and leave the state stuck at entering.
  roomState = kEnteringRoom;
  InitRoomHandle();
  SyncLoginParam param;
  param.reqId = id;
  param.roomType = roomType;
  param.memberLimit = memberLimit;
  CopyPassword(param.password, password);
  param.roleId = roleId;
  // Without the own path there is no REST login, and the create request is sent from this very
  // call.
  if (!OwnPath()) {
    onSyncLoginSuccess(0, param, -1);
  } else {
    startLoginThread(param, 0);
  }
  return 0;
}

// Like createRoom, it returns once the join is under way. The result comes through the host's
// onJoinRoom, or at once from inside the call in prepare mode.
int ServiceManage::joinRoom(int64_t roomId, const char* password, int roleId) {
  TAVLA_LOG(kLogInfo, "==========joinRoom()==========");
  DrawManager* mgr = DrawManager::getInstance();
  if (prepareMode.load()) {
    // Prepare mode builds a local room 0 with document 0 and page 1 current, and reports success
    // to the host before returning. No request is sent; the callback gets the fixed id 1, code 200
    // and an empty string.
    curRoomId = 0;
    roomKnown = true;
    mgr->NewRoom(0);
    roomState = kInRoom;
    mgr->upContextRDP(0, 0, 1);
    TAVLA_LOG(kLogInfo, "[APICALL] onJoinRoom() mIsPrepare=true");
    if (auto slot = g_tavlacbInterface.onJoinRoom) slot(1, 200, "");
    return 0;
  }
  const int32_t state = roomState.load();
  if (state == kEnteringRoom) {
    TAVLA_LOG(kLogError, "Error: Joining Room In progress");
    if (strictMode.load()) return kErrRequestInProgress;
  } else if (state == kInRoom) {
    DrawManager::setCanvas(false);
    TAVLA_LOG(kLogError, "Error: It's already in the room");
    if (strictMode.load()) return kErrAlreadyInRoom;
  }
  roomState = kEnteringRoom;
  // Cleared so that the answer is reported through the host's onJoinRoom; a value left from an
  // earlier re-join would send it to onSyncRoomDataNotify.
  reJoining = false;
  InitRoomHandle();
  std::string user;
  TAVLA_LOG(kLogInfo, "reqId: %u, roomId:%lld, roleId:%d, userId:%s", 0u, static_cast<long long>(roomId), roleId,
            getUserId(user).c_str());
  SyncLoginParam param;
  // A join doesn't draw an id from getRequestID as a create does, and the caller has no parameter
  // to receive one. A failed login therefore reports id 0.
  param.reqId = 0;
  param.roomId = roomId;
  CopyPassword(param.password, password);
  param.roleId = roleId;
  // Set before the login starts, so that a connection opened on behalf of this join already finds
  // the room in onConnected.
  curRoomId = roomId;
  // The room's documents come from its file server when the list names one.
  TransportService::getInstance()->chooseFileServer(roomId);
  if (!OwnPath()) {
    onSyncLoginSuccess(1, param, roomId);
  } else {
    startLoginThread(param, 1);
  }
  return 0;
}

void ServiceManage::onConnected() {
  TAVLA_LOG(kLogInfo, "==========onConnected()==========");
  // A room id of 0 or above means a room was being entered or used, so the new connection has to
  // join it again. With -1, as UnitRoomHandle leaves it on the own path, there is nothing to
  // resume.
  if (curRoomId.load() >= 0) {
    TAVLA_LOG(kLogInfo, "ReConnect Room Server OK");
    reJoinRoom();
  } else {
    TAVLA_LOG(kLogInfo, "The Room First Connect Server");
  }
}

// Repeats the join from the stored room, role and password, with no REST login. An empty password,
// a negative role or a negative room counts as incomplete information: it returns -1 and sends
// nothing. roomState is left unchanged.
int ServiceManage::reJoinRoom() {
  const int64_t room = curRoomId.load();
  const int32_t role = localRoleId.load();
  const std::string password = roomPassword();
  if (role < 0 || password.empty() || room < 0) {
    TAVLA_LOG(kLogError, "reJoinRoom info is not complete");
    return -1;
  }
  std::string user;
  TAVLA_LOG(kLogInfo, "reqId=%d, roomId=%lld, userId=%s", 0, static_cast<long long>(room), getUserId(user).c_str());
  // Set before sending because the answer may be handled on another thread. It makes onJoinRoom
  // deliver the room's data through onSyncRoomDataNotify; joinRoom clears it again.
  reJoining = true;
  JoinRoomReq req;
  const int32_t id = fillReqHeader(*req.mutable_head(), room);
  req.set_appid(getAppId());
  req.set_roleid(role);
  req.set_password(password);
  sendRequest(req, id, room);
  return 0;
}

// Common start of createRoom and joinRoom: it resets the drawing context, turns keep-alive on and
// drops the sequence bookkeeping of the previous room, so that the new room starts with none of
// it.
void ServiceManage::InitRoomHandle() {
  DrawManager* mgr = DrawManager::getInstance();
  {
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    if (mgr->m_Context != nullptr) mgr->m_Context->Init();
  }
  TransportService::getInstance()->tmSetKeepAlive(true);
  clearSequenceMessageMap();
  requestCounter_ = 0;
  TAVLA_LOG(kLogDebug, "Start keepliave");
}

// Counterpart of InitRoomHandle for leaving, deleting and being kicked out. It resets curRoomId on
// the own path, so callers that still send a request pass their own roomId and not the member.
void ServiceManage::UnitRoomHandle() {
  DrawManager* mgr = DrawManager::getInstance();
  {
    // This lock ends with the block. eventLock is taken below, and taking it while still holding
    // the engine's lock would reverse the order used there.
    std::lock_guard<std::recursive_mutex> hold(mgr->lock);
    if (mgr->m_Context != nullptr) mgr->m_Context->Init();
  }
  TransportService::getInstance()->tmSetKeepAlive(false);
  TAVLA_LOG(kLogDebug, "Stop keepliave");
  // With the id at -1, a later onConnected doesn't re-join the room just left.
  if (OwnPath()) curRoomId = -1;
  // Makes the next successful join count as a first one in onJoinRoom.
  roomKnown = false;
  // The order is eventLock first, then the engine's lock. Code that needs both has to take them in
  // the same order, or two threads can block each other.
  std::lock_guard<std::mutex> hold(mgr->eventLock);
  std::lock_guard<std::recursive_mutex> engine(mgr->lock);
  if (mgr->m_Context != nullptr) mgr->m_Context->handleEvents.clear();
}

// ---- leave, delete, clear ----

namespace {

// True means the caller must stop; the public calls then return kErrNotInRoom without sending
// anything. During kEnteringRoom the user may not have joined yet, so the decision is left to
// isInRoom.
bool NotJoined(const ServiceManage& svc) {
  if (svc.isInRoom()) return false;
  TAVLA_LOG(kLogWarn, "User Not In Room, Pelease Join Room First");
  return true;
}

// Empties the room's boards and removes its other documents.
void ClearLocalRoom(int64_t roomId) {
  if (DrawManager::getInstance()->clearRoom(roomId) == 0) {
    TAVLA_LOG(kLogInfo, "ClearRoom(%lld) Success", static_cast<long long>(roomId));
  } else {
    TAVLA_LOG(kLogError, "Error: Local ClearRoom(%lld) falid", static_cast<long long>(roomId));
  }
}

}  // namespace

int ServiceManage::leaveRoom(uint32_t* reqId, int64_t roomId) {
  // Both marks are dropped before the membership test, so they are cleared even when the call
  // returns kErrNotInRoom.
  DrawManager::setCanvas(false);
  DrawManager::setBound(false);
  if (NotJoined(*this)) return kErrNotInRoom;
  // The user is out from this moment, not from the server's answer. onLeaveRoom doesn't restore
  // the state when the server reports a failure.
  roomState = kNotInRoom;
  LeaveRoomReq req;
  const int32_t id = fillReqHeader(*req.mutable_head(), roomId);
  if (reqId != nullptr) *reqId = static_cast<uint32_t>(id);
  TAVLA_LOG(kLogInfo, "==========leaveRoom(reqId:%d, roomId:%lld)==========", id, static_cast<long long>(roomId));
  TAVLA_LOG(kLogInfo, "leaveRoom: clean room success");
  DrawManager::getInstance()->removeRoom(roomId);
  // The header was filled before this reset, and sendRequest takes the roomId parameter, so the
  // request still names the right room although curRoomId may now be -1.
  UnitRoomHandle();
  sendRequest(req, id, roomId);
  return 0;
}

// Leaves the room state at once, but unlike leaveRoom it keeps the local room: onDeleteRoom
// removes it only when the server confirms.
int ServiceManage::deleteRoom(uint32_t* reqId, int64_t roomId) {
  TAVLA_LOG(kLogInfo, "==========deleteRoom(%lld)==========", static_cast<long long>(roomId));
  if (NotJoined(*this)) return kErrNotInRoom;
  roomState = kNotInRoom;
  DeleteRoomReq req;
  const int32_t id = fillReqHeader(*req.mutable_head(), roomId);
  if (reqId != nullptr) *reqId = static_cast<uint32_t>(id);
  UnitRoomHandle();
  sendRequest(req, id, roomId);
  return 0;
}

// Only asks the server. The local boards are emptied in onClearRoom after a successful answer, so
// a refused clear loses nothing here.
int ServiceManage::clearRoom(uint32_t* reqId, int64_t roomId) {
  TAVLA_LOG(kLogInfo, "==========clearRoom()==========");
  if (NotJoined(*this)) return kErrNotInRoom;
  ClearRoomReq req;
  const int32_t id = fillReqHeader(*req.mutable_head(), roomId);
  if (reqId != nullptr) *reqId = static_cast<uint32_t>(id);
  sendRequest(req, id, roomId);
  return 0;
}

int ServiceManage::getRoomMember(uint32_t* reqId, int64_t roomId) {
  // The log shows the address of the caller's reqId variable, cut to 32 bits to match %08x, and
  // not a request id.
  TAVLA_LOG(kLogInfo, "[%08x]==========GetRoomMember()==========",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(reqId)));
  if (NotJoined(*this)) return kErrNotInRoom;
  GetRoomMemberReq req;
  const int32_t id = fillReqHeader(*req.mutable_head(), roomId);
  if (reqId != nullptr) *reqId = static_cast<uint32_t>(id);
  req.set_gettype(0);
  sendRequest(req, id, roomId);
  return 0;
}

int ServiceManage::changeMemberAuth(uint32_t* reqId, int64_t roomId, const char* user, int type, uint32_t auth) {
  TAVLA_LOG(kLogInfo, "==========changeMemberAuth()==========");
  TAVLA_LOG(kLogInfo, "roomId: %lld, userId: %s, authId:%u", static_cast<long long>(roomId),
            user != nullptr ? user : "", auth);
  // auth must name exactly one bit: 4 (binary 100) passes, while 0 and 6 (binary 110) are refused.
  // This test comes before the membership test, so bad parameters give kErrInvalidParam even
  // outside a room.
  if (roomId < 0 || user == nullptr || *user == '\0' || CountSetBits(static_cast<int32_t>(auth)) != 1) {
    TAVLA_LOG(kLogError, "ERROR: INVALID_PARAM");
    return kErrInvalidParam;
  }
  if (NotJoined(*this)) return kErrNotInRoom;
  AssignMemberAuthReq req;
  const int32_t id = fillReqHeader(*req.mutable_head(), roomId);
  if (reqId != nullptr) *reqId = static_cast<uint32_t>(id);
  // Any nonzero type becomes true. In onChangeMemberAuthNotify, true adds the bit and false takes
  // it away.
  req.set_type(type != 0);
  req.set_userid(user);
  req.set_auth(static_cast<int32_t>(auth));
  sendRequest(req, id, roomId);
  return 0;
}

// An unknown role yields 0, no authority bits. find is used because operator[] would insert the
// role and so change roleAuthorityCount.
uint32_t ServiceManage::roleAuthority(int32_t roleId) {
  std::lock_guard<std::mutex> hold(authLock_);
  const auto it = roleAuthTable.find(roleId);
  return it != roleAuthTable.end() ? it->second : 0;
}

size_t ServiceManage::roleAuthorityCount() {
  std::lock_guard<std::mutex> hold(authLock_);
  return roleAuthTable.size();
}

// ---- answers ----

void ServiceManage::onCreateRoom(const Message& msg) {
  const auto* resp = As<CreateRoomResp>(msg);
  if (resp == nullptr) return;
  const Answer a = ReadAnswer(resp->head());
  if (!answerAwaited(a.reqId)) return;
  if (a.respCode != 0) {
    roomState = kNotInRoom;
  } else {
    DrawManager* mgr = DrawManager::getInstance();
    // The creator joins with joinRoom afterwards.
    roomState = kEnteringRoom;
    // The room is recorded and created locally before the host hears of it, so a host may call
    // joinRoom straight from its onCreateRoom callback.
    curRoomId = a.roomId;
    roomKnown = true;
    mgr->NewRoom(a.roomId);
    mgr->upContextRDP(a.roomId, 0, 1);
    if (resp->roleids_size() != resp->authorities_size())
      TAVLA_LOG(kLogError, "ERROR: Server's Auths Is Not Correct");
    {
      std::lock_guard<std::mutex> hold(authLock_);
      // Roles and authorities arrive as two parallel lists. If their lengths differ, only complete
      // pairs are stored: with 3 roles and 2 authorities, the third role gets no entry from this
      // answer.
      const int n = std::min(resp->roleids_size(), resp->authorities_size());
      for (int i = 0; i < n; ++i) roleAuthTable[resp->roleids(i)] = static_cast<uint32_t>(resp->authorities(i));
    }
    // roleAuthority takes authLock_ itself, and a std::mutex can't be locked twice by one thread,
    // so the block above has to end first.
    TAVLA_LOG(kLogDebug, "SDK Current Auths is %u", roleAuthority(localRoleId.load()));
    if (resp->has_version()) {
      std::lock_guard<std::recursive_mutex> hold(mgr->lock);
      mgr->serverVersion = resp->version();
      TAVLA_LOG(kLogInfo, "has found server version=%s", resp->version().c_str());
    }
    TAVLA_LOG(kLogInfo, "server version=%s", resp->version().c_str());
    TransportService::getInstance()->recordRoomServer(a.roomId);
  }
  TAVLA_LOG(kLogInfo, "[APICALL] onCreateRoom()");
  if (auto slot = g_tavlacbInterface.onCreateRoom) slot(static_cast<unsigned>(a.reqId), a.code(), a.roomId);
}

// Handles the answers to both joinRoom and reJoinRoom. It sets up the local room, registers the
// shared documents, and gathers them in a JSON text for the host. A failed join still reaches the
// host, with an empty JSON object.
void ServiceManage::onJoinRoom(const Message& msg) {
  const auto* resp = As<JoinRoomResp>(msg);
  if (resp == nullptr) return;
  const Answer a = ReadAnswer(resp->head());
  if (!answerAwaited(a.reqId)) return;
  DrawManager* mgr = DrawManager::getInstance();
  // The host is asked to initialise before the room and its documents are created below. This
  // happens for failed answers too.
  if (DrawManager::isBound()) {
    if (auto slot = g_tavlacbInterface.onNeedInitialize) {
      TAVLA_LOG(kLogInfo, "ServiceManage::onJoinRoom  call onNeedInitialize");
      slot();
    } else {
      TAVLA_LOG(kLogInfo, "ServiceManage::onJoinRoom   onNeedInitialize not be setted");
    }
  }
  cJSON* root = cJSON_CreateObject();
  if (a.respCode != 0) {
    roomState = kNotInRoom;
    TAVLA_LOG(kLogError, "Error: Join Room(%lld) Failed", static_cast<long long>(a.roomId));
  } else {
    // Must be read before roomKnown is set below, or it would always be true. It is true after a
    // reconnect, and also when the creator joins the room that onCreateRoom has just recorded.
    const bool repeated = roomKnown.load();
    roomState = kInRoom;
    curRoomId = a.roomId;
    roomKnown = true;
    mgr->NewRoom(a.roomId);
    if (resp->has_version()) {
      std::lock_guard<std::recursive_mutex> hold(mgr->lock);
      mgr->serverVersion = resp->version();
      TAVLA_LOG(kLogInfo, "has found server version=%s", resp->version().c_str());
    }
    TAVLA_LOG(kLogInfo, "server version=%s", resp->version().c_str());
    // -1 stands for no current document. Entries with a negative id are skipped below, so none
    // matches it and neither a download nor a synchronisation starts.
    const int32_t curDoc = resp->has_curdocid() ? resp->curdocid() : -1;
    const int32_t curPage = resp->has_curpageindex() ? resp->curpageindex() : -1;
    double fromX = 0, fromY = 0;
    // A single coordinate is enough for fromX in the JSON, but the context's image offset is
    // changed only when both have arrived.
    if (resp->curpageposition_size() >= 1) fromX = resp->curpageposition(0);
    if (resp->curpageposition_size() >= 2) {
      fromY = resp->curpageposition(1);
      std::lock_guard<std::recursive_mutex> hold(mgr->lock);
      if (mgr->m_Context != nullptr) {
        mgr->m_Context->docImageX = resp->curpageposition(0);
        mgr->m_Context->docImageY = resp->curpageposition(1);
        mgr->m_Context->m_docImageUseFlag = 1;
      }
      TAVLA_LOG(kLogInfo, "DocImageMove Info(%f, %f)", fromX, fromY);
    }
    if (resp->docdata_size() > 0) {
      TAVLA_LOG(kLogInfo, "The room also has already share %d document(not whiteboid)", resp->docdata_size() - 1);
      cJSON* docs = cJSON_CreateArray();
      std::string curFile;
      // The list is walked from its end and items are appended, so the docs array has the reverse
      // order of the server's list.
      for (int i = resp->docdata_size() - 1; i >= 0; --i) {
        const DocData& d = resp->docdata(i);
        const int32_t docId = d.has_docid() ? d.docid() : -1;
        const int32_t total = d.has_totalpage() ? d.totalpage() : -1;
        const int32_t current = d.has_currentpage() ? d.currentpage() : 1;
        // An entry without an id or a page count is skipped. A missing current page is no reason
        // to skip; it was set to 1 above.
        if (docId < 0 || total < 0) continue;
        if (docId != 0 && total > kMaxDocPages) {
          // A page count no document has: the entry is left out, the join
          // goes on.
          TAVLA_LOG(kLogError, "Doc(%d) announces %d pages, more than %d: refused", docId, total, kMaxDocPages);
          if (auto slot = g_tavlacbInterface.onDocPngReady) slot(kErrPageOutOfRange, a.roomId, docId, total);
          continue;
        }
        cJSON* item = cJSON_CreateObject();
        cJSON_AddNumberToObject(item, "id", docId);
        cJSON_AddStringToObject(item, "filename", d.filename().c_str());
        // Document 0 is the board: its page count is always given as kDefaultBoardPages, whatever
        // the server sent, which is also why the limit above exempts it.
        cJSON_AddNumberToObject(item, "totalpage", docId == 0 ? kDefaultBoardPages : total);
        cJSON_AddNumberToObject(item, "currentPage", current);
        // From here docs owns the item, and root later owns docs, so the single cJSON_Delete of
        // root frees them all.
        cJSON_AddItemToArray(docs, item);
        if (docId > 0) {
          TAVLA_LOG(kLogInfo, "Start Process Doc(docId:%d, docpath:%s, pageNum:%d, docType:%d, currentPage:%d)", docId,
                    d.filename().c_str(), total, docId > 1000 ? 1 : 0, current);
          mgr->NewDoc(a.roomId, docId, total, d.filename(), d.url(), "", current);
          mgr->bindLocalDoc(docId, d.filename().c_str());
          TAVLA_LOG(kLogInfo, "Start Process %d End", docId);
        }
        if (repeated) {
          const int ret = DocConvertProcessSetStatusByDoc(docId, 1);
          TAVLA_LOG(kLogInfo, "DocConvertProcessSetStatusByDoc(%d), ret=%d", docId, ret);
        }
        // The other documents are only registered. Download and synchronisation are started here
        // for the current one alone.
        if (docId != curDoc) continue;
        // Ids above 1000 are treated as shared files whose pages may need fetching: 1001 is
        // checked for a download, 1000 is not.
        if (docId > 1000) {
          TAVLA_LOG(kLogInfo, "The room is Shared File document,docId:%d, filename:%s", docId, d.filename().c_str());
          curFile = d.filename();
          if (mgr->isDownloadPages(a.roomId, docId) == 0) {
            TAVLA_LOG(kLogInfo, "The Doc Files is Not Downloads, Beding Download");
            FileService::getInstance()->GetDocPageFilesFromServer(a.roomId, docId, total, 1, curPage, 0);
          }
        }
        if (d.timestamp() != 0) {
          uint64_t local;
          {
            // The engine's lock covers only the reading of the local timestamp and is released
            // before syncDrawData is called.
            std::lock_guard<std::recursive_mutex> hold(mgr->lock);
            local = mgr->getDocTimestamp(a.roomId, docId);
          }
          syncDrawData(a.roomId, docId, -1, local, static_cast<uint64_t>(d.timestamp()));
        } else {
          TAVLA_LOG(kLogInfo, "Don't need to synchronize data");
        }
      }
      cJSON_AddItemToObject(root, "docs", docs);
      cJSON_AddNumberToObject(root, "curDocid", curDoc);
      cJSON_AddNumberToObject(root, "curPage", curPage);
      cJSON_AddNumberToObject(root, "fromX", fromX);
      cJSON_AddNumberToObject(root, "fromY", fromY);
      cJSON_AddStringToObject(root, "curFile", curFile.c_str());
    } else {
      TAVLA_LOG(kLogError, "The Room Is Not Normal, Server Error");
    }
    // Comes after the loop, so the current document has been registered by the time it is made
    // current.
    mgr->upContextRDP(a.roomId, curDoc, curPage);
    TAVLA_LOG(kLogInfo, "upContextRDP(%lld,%d,%d)", static_cast<long long>(a.roomId), curDoc, curPage);
  }
  char* text = cJSON_Print(root);
  cJSON_Delete(root);
  // cJSON_Print returns null when it can't allocate; the host then gets an empty string in place
  // of a null pointer.
  const char* json = text != nullptr ? text : "";
  if (reJoining.load()) {
    TAVLA_LOG(kLogInfo, "[APICALL] onSyncRoomDataNotify()");
    TAVLA_LOG(kLogInfo, "reqId=%d,respcode=%d,roomId=%lld,jsonString=%s", a.reqId, a.code(),
              static_cast<long long>(a.roomId), json);
    if (auto slot = g_tavlacbInterface.onSyncRoomDataNotify)
      slot(static_cast<unsigned>(a.reqId), a.code(), a.roomId, json);
  } else {
    TAVLA_LOG(kLogInfo, "[APICALL] onJoinRoom()");
    TAVLA_LOG(kLogInfo, "reqId=%d,respcode=%d,jsonString=%s", a.reqId, a.code(), json);
    if (auto slot = g_tavlacbInterface.onJoinRoom) slot(static_cast<unsigned>(a.reqId), a.code(), json);
  }
  // The text is freed right after the callback, so a host that wants to keep the JSON has to copy
  // it during the call.
  cJSON_free(text);
}

void ServiceManage::onLeaveRoom(const Message& msg) {
  const auto* resp = As<LeaveRoomResp>(msg);
  if (resp == nullptr) return;
  const Answer a = ReadAnswer(resp->head());
  if (!answerAwaited(a.reqId)) return;
  if (a.respCode != 0) {
    TAVLA_LOG(kLogError, "Error: LeaveRoom Success failed, respcode=%d", a.respCode);
  } else {
    TAVLA_LOG(kLogInfo, "LeaveRoom Success");
  }
  // The connections are closed whether or not the server accepted the leave, since leaveRoom has
  // already reset the local side. Closing before the callback keeps a join started from that
  // callback from losing its new connection.
  if (OwnPath()) TransportService::getInstance()->tmCloseAll();
  TAVLA_LOG(kLogInfo, "[APICALL] onLeaveRoom()");
  if (auto slot = g_tavlacbInterface.onLeaveRoom) slot(static_cast<unsigned>(a.reqId), a.code());
}

void ServiceManage::onDeleteRoom(const Message& msg) {
  const auto* resp = As<DeleteRoomResp>(msg);
  if (resp == nullptr) return;
  const Answer a = ReadAnswer(resp->head());
  if (!answerAwaited(a.reqId)) return;
  // After a refusal the local room stays, although deleteRoom has already set the state to not in
  // room.
  if (a.respCode == 0) DrawManager::getInstance()->removeRoom(a.roomId);
  TAVLA_LOG(kLogInfo, "[APICALL] onDeleteRoom()");
  if (auto slot = g_tavlacbInterface.onDeleteRoom) slot(static_cast<unsigned>(a.reqId), a.code());
}

// The notification arrives as a DeleteRoomReq, not as an answer. No request of this client belongs
// to it, so answerAwaited isn't consulted.
void ServiceManage::onDeleteRoomNotify(const Message& msg) {
  const auto* req = As<DeleteRoomReq>(msg);
  if (req == nullptr) return;
  const ReqHeader& head = req->head();
  const int64_t room = head.has_roomid() ? head.roomid() : -1;
  TAVLA_LOG(kLogDebug, "userId=%s, reqId=%d, roomId=%lld", head.userid().c_str(), head.has_reqid() ? head.reqid() : -1,
            static_cast<long long>(room));
  roomState = kNotInRoom;
  DrawManager::getInstance()->removeRoom(room);
  TAVLA_LOG(kLogInfo, "[APICALL] onDeleteRoomNotify(%lld)", static_cast<long long>(room));
  if (auto slot = g_tavlacbInterface.onDeleteRoomNotify) slot(room, head.userid().c_str());
}

// The host gets the server's code; a failure of the local clearing is only logged.
void ServiceManage::onClearRoom(const Message& msg) {
  const auto* resp = As<ClearRoomResp>(msg);
  if (resp == nullptr) return;
  const Answer a = ReadAnswer(resp->head());
  if (!answerAwaited(a.reqId)) return;
  if (a.respCode == 0) {
    ClearLocalRoom(a.roomId);
  } else {
    TAVLA_LOG(kLogError, "Error: Server ClearRoom(%lld) Faild, respcode = %d", static_cast<long long>(a.roomId),
              a.respCode);
  }
  TAVLA_LOG(kLogInfo, "[APICALL] onClearRoom(%d,%d)", a.reqId, a.code());
  if (auto slot = g_tavlacbInterface.onClearRoom) slot(static_cast<unsigned>(a.reqId), a.code());
}

// Arrives in the form of the request and clears the local room just as a confirmed own clear does,
// without an answerAwaited check.
void ServiceManage::onClearRoomNotify(const Message& msg) {
  const auto* req = As<ClearRoomReq>(msg);
  if (req == nullptr) return;
  const ReqHeader& head = req->head();
  const int64_t room = head.has_roomid() ? head.roomid() : -1;
  ClearLocalRoom(room);
  TAVLA_LOG(kLogInfo, "[APICALL] onClearRoomNotify(%lld,%s)", static_cast<long long>(room), head.userid().c_str());
  if (auto slot = g_tavlacbInterface.onClearRoomNotify) slot(room, head.userid().c_str());
}

void ServiceManage::onGetRoomMember(const Message& msg) {
  const auto* resp = As<GetRoomMemberResp>(msg);
  if (resp == nullptr) return;
  const Answer a = ReadAnswer(resp->head());
  if (!answerAwaited(a.reqId)) return;
  // Stays empty when the server refuses, so the callback is still made, with the error code and an
  // empty text.
  std::string roleInfo;
  if (a.respCode == 0) {
    TAVLA_LOG(kLogInfo, "GetRoomMember Success");
    roleInfo = resp->roleinfo();
    TAVLA_LOG(kLogDebug, "memberInfo:%s", roleInfo.c_str());
  }
  if (auto slot = g_tavlacbInterface.onGetRoomMember)
    slot(static_cast<unsigned>(a.reqId), a.code(), roleInfo.c_str());
}

namespace {

// Shared body of the join and leave notices: T is the message type, and slotOf is a pointer to
// member that picks the callback to use. The host is given currentRoom; the room in the header is
// only logged.
template <typename T>
void MemberNotice(const Message& msg, int64_t currentRoom,
                  void (*TavlaCallbackInterface::*slotOf)(int64_t, const char*), const char* name) {
  const auto* notice = As<T>(msg);
  if (notice == nullptr) return;
  TAVLA_LOG(kLogDebug, "reqId=%d, roomId=%lld", notice->head().has_reqid() ? notice->head().reqid() : -1,
            static_cast<long long>(notice->head().has_roomid() ? notice->head().roomid() : -1));
  TAVLA_LOG(kLogInfo, "[APICALL] %s(%s)", name, notice->userid().c_str());
  if (auto slot = g_tavlacbInterface.*slotOf) slot(currentRoom, notice->userid().c_str());
}

}  // namespace

void ServiceManage::onMemberJoinNotify(const Message& msg) {
  MemberNotice<MemberJoinNotify>(msg, curRoomId.load(), &TavlaCallbackInterface::onMemberJoinNotify,
                                 "onMemberJoinNotify");
}

void ServiceManage::onMemberLeaveNotify(const Message& msg) {
  MemberNotice<MemberLeaveNotify>(msg, curRoomId.load(), &TavlaCallbackInterface::onMemberLeaveNotify,
                                  "onMemberLeaveNotify");
}

// Only reports the outcome. The stored authority bits are changed in onChangeMemberAuthNotify, not
// here.
void ServiceManage::onChangeMemberAuth(const Message& msg) {
  const auto* resp = As<AssignMemberAuthResp>(msg);
  if (resp == nullptr) return;
  const Answer a = ReadAnswer(resp->head());
  if (!answerAwaited(a.reqId)) return;
  if (a.respCode == 0) TAVLA_LOG(kLogInfo, "AssignMemberAuth Success");
  TAVLA_LOG(kLogInfo, "[APICALL] onChangeMemberAuth()");
  if (auto slot = g_tavlacbInterface.onChangeMemberAuth) slot(static_cast<unsigned>(a.reqId), a.code());
}

void ServiceManage::onChangeMemberAuthNotify(const Message& msg) {
  const auto* notice = As<AssignMemberAuthNotify>(msg);
  if (notice == nullptr) return;
  TAVLA_LOG(kLogDebug, "reqId=%d, roomId=%lld", notice->head().has_reqid() ? notice->head().reqid() : -1,
            static_cast<long long>(notice->head().has_roomid() ? notice->head().roomid() : -1));
  const int32_t roleId = notice->has_roleid() ? notice->roleid() : -1;
  const int type = notice->has_type() ? (notice->type() ? 1 : 0) : -1;
  const uint32_t auth = notice->has_auth() ? static_cast<uint32_t>(notice->auth()) : 0;
  if (notice->has_auth()) {
    char before[64] = {}, after[64] = {};
    AuthBitsToString(localAuth.load(), before, sizeof before);
    uint32_t own = localAuth.load();
    // A type of 0 removes the bits and 1 adds them; -1, for an absent type, changes nothing. With
    // own at 5 (binary 101), auth 4 gives 1 when removed, and auth 2 gives 7 when added.
    if (type == 0) own &= ~auth;
    if (type == 1) own |= auth;
    localAuth = own;
    {
      std::lock_guard<std::mutex> hold(authLock_);
      // The table entry for the local role is kept equal to localAuth, so roleAuthority gives the
      // new bits for it too.
      roleAuthTable[localRoleId.load()] = own;
    }
    AuthBitsToString(own, after, sizeof after);
    TAVLA_LOG(kLogInfo, "auth=%d,Old Auth = %s, Current Auth=%s", static_cast<int>(auth), before, after);
  }
  TAVLA_LOG(kLogInfo, "userId=%s, roleId=%d, auth=%u", notice->userid().c_str(), roleId, auth);
  TAVLA_LOG(kLogInfo, "[APICALL] onChangeMemberAuthNotify(%s)", notice->userid().c_str());
  if (auto slot = g_tavlacbInterface.onChangeMemberAuthNotify)
    slot(notice->userid().c_str(), type, static_cast<int>(auth));
}

// Ends the room without a request to the server. The state changes first, so a host that reacts
// inside the callback already finds itself outside the room; the local room is removed only after
// the callback returns.
void ServiceManage::onKickOutNotify(const Message& msg) {
  const auto* notice = As<KickoutNotify>(msg);
  if (notice == nullptr) return;
  const int64_t room = notice->head().has_roomid() ? notice->head().roomid() : -1;
  TAVLA_LOG(kLogDebug, "reqId=%d, roomId=%lld", notice->head().has_reqid() ? notice->head().reqid() : -1,
            static_cast<long long>(room));
  TAVLA_LOG(kLogInfo, "userId:%s", notice->userid().c_str());
  roomState = kNotInRoom;
  TAVLA_LOG(kLogInfo, "[APICALL] onKickOutNotify(%s)", notice->userid().c_str());
  if (auto slot = g_tavlacbInterface.onKickOutNotify) slot(room, notice->userid().c_str());
  TAVLA_LOG(kLogInfo, "leaveRoom: clean room success");
  DrawManager::getInstance()->removeRoom(room);
  if (OwnPath()) TransportService::getInstance()->tmCloseAll();
  // On the own path this also sets curRoomId to -1, so the next connection doesn't re-join the
  // room the user was removed from.
  UnitRoomHandle();
}

// ---- the H5 room ----

void ServiceManage::onJoinH5Room(const Message& msg) {
  TAVLA_LOG(kLogInfo, "==========onJoinH5Room()==========");
  // The H5 room keeps its own sequence map, which is emptied before the manager handles the
  // answer.
  clearSequenceH5MessageMap();
  CH5TavlaMgr::getInstance()->OnJoinRoom(msg);
}

void ServiceManage::onLeaveH5Room(const Message& msg) {
  TAVLA_LOG(kLogInfo, "==========onLeaveRoom()==========");
  // The H5 room uses the same LeaveRoomResp as the whiteboard, but roomState and the drawing room
  // are left alone here.
  const auto* resp = dynamic_cast<const LeaveRoomResp*>(&msg);
  if (resp == nullptr || !resp->has_head()) {
    TAVLA_LOG(kLogError, "Error: Msg has not header");
    return;
  }
  const Answer a = ReadAnswer(resp->head());
  // The raw respCode is passed on, so success is 0 here and not the 200 that the host callbacks
  // get from code().
  vantor::H5InteractiveManager::getInstance()->recvH5UserRsp(a.reqId, false, "",
                                                             a.respCode);
}

}  // namespace tavla
