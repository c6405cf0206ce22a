/*
 * Sends requests to the server and brings its answers and pushes back, using three threads. One
 * takes queued requests, files those that await an answer under their serial and writes the
 * frames. putResData decodes what arrives and queues it for the response thread, which settles the
 * filed entry and hands the message to a route module or to the core and the family handlers.
 * Pushes stamped later than the local play position wait in a separate queue until the third
 * thread finds that playback has reached them. Requests that time out or are overtaken by a login
 * mostly get made-up answers, which take the same road as real ones.
 */
#include "QuvserviceManage/QuvserviceManage.h"

#include <sys/time.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ProtobufCoder.h"
#include "QuvserviceManage/PushBounds.h"
#include "Quvprotobuf/BusinessFrame.h"
#include "Quvprotobuf/MessageFraming.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/Md5.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "interactive/interactivemsg.pb.h"

namespace vantor {
namespace {

// A call request keeps at most this many bytes of its extraData in its wait entry; that text is
// what PostCallIdMessage receives when the request fails or expires.
constexpr size_t kAckTextMax = 64;
// The longest id is 20 + 1 + 20 + 1 + 10 digits and bars, 52 characters, so 64 bytes hold it with
// its terminator. A buffer given to makeMessageId must have this size.
constexpr size_t kMessageIdMax = 64;
// The play position once syncing is switched off, later than any real timestamp. INT64_MAX rather
// than the unsigned maximum leaves room for ProcessSyncRun to add the elapsed milliseconds without
// wrapping round to a small position.
constexpr int64_t kPlayAll = INT64_MAX;
// Above this many bytes a batch of queued requests is written at once.
constexpr size_t kSendBatchBytes = 256 * 1024;

// Types whose extraData is kept in the wait entry and put back on the item when the answer comes.
// The timeout and login paths test for 127 alone, so a 142 gets a synthetic answer there rather
// than a call message.
bool IsCallType(int32_t proto_type) { return proto_type == 127 || proto_type == 142; }
// Both ends belong to the range. It is tested for messages that have no route, which otherwise end
// without reaching the core.
bool IsConnectorError(int64_t code) { return code >= 550000 && code <= 559999; }

// *result is 0 on success. A failure gives an empty string, so callers look at *result before they
// use the bytes, which are copied out because the coder ends with this call.
std::string Encode(const google::protobuf::MessageLite& message, int* result) {
  TProtobufCoder coder;
  *result = coder.EncodeMessage(&message);
  if (*result != 0) return std::string();
  return std::string(coder.data(), coder.size());
}

// The msgType inside a type-29 push that makes putResData open the push further and read its
// category.
constexpr uint32_t kInteractiveMessageType = 401;

// protoData holds its message length-prefixed, as the coder writes a frame.
bool DecodeProtoData(const MsgLiteInner& envelope, google::protobuf::MessageLite* message) {
  const std::string& data = envelope.protodata();
  return TProtobufCoder::DecodeMessage(message, data.data(), static_cast<int>(data.size())) == 0;
}

// Milliseconds since 1970 from the system clock, the fallback when the timings bring no clock of
// their own. 12 s and 345678 us give 12345.
uint64_t WallClockMs() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

// Answers that the response thread routes by the request's protoType.
ResponseRoute AnswerRoute(uint32_t proto_type) {
  // An answer's protoType need not mean the same as a push's: 55 is a meeting answer here, while
  // NotificationRoute gives a 55 push to the sign-in handler. The two tables are therefore kept
  // apart.
  switch (proto_type) {
    case 11: return ResponseRoute::kMultiDeviceOnline;
    case 12: return ResponseRoute::kPublishPresence;
    case 14: return ResponseRoute::kGroupMessageManage;
    case 20: return ResponseRoute::kLogin;
    case 21: return ResponseRoute::kLogout;
    case 24: return ResponseRoute::kClassManager;
    case 26: return ResponseRoute::kCoursewareManager;
    case 28: return ResponseRoute::kInteractiveManager;
    case 30: return ResponseRoute::kManageConference;
    case 35: return ResponseRoute::kManageAgoraLive;
    case 54: return ResponseRoute::kSignInManager;
    case 70: return ResponseRoute::kPublishPresenceRx;
    case 71: return ResponseRoute::kGetUserState;
    case 72: return ResponseRoute::kOperateMessage;
    case 77: return ResponseRoute::kSetTopContact;
    case 78: return ResponseRoute::kGetTopContact;
    case 79: return ResponseRoute::kQueryMsgReceipt;
    case 127: return ResponseRoute::kManageCall;
    case 9998: return ResponseRoute::kSetPersonInfo;
    case 9999: return ResponseRoute::kGetPersonInfo;
    // Families whose callers wait for an answer: without a row their
    // answers would vanish after the acknowledgement entry is erased.
    case 56: return ResponseRoute::kMakeCallBack;
    case 89: case 90: return ResponseRoute::kEventMessage;
    case 125: return ResponseRoute::kRestCommand;
    case 128: return ResponseRoute::kMediaStatistics;
    case 300: return ResponseRoute::kThreePartConference;
    case 86: return ResponseRoute::kSetDisturb;
    case 88: return ResponseRoute::kSetUserState;
    case 126: return ResponseRoute::kCustomerService;
    case 172: return ResponseRoute::kPushDetail;
    case 1129: return ResponseRoute::kSendMessage;
    case 1127: return ResponseRoute::kSyncMessage;
    case 1134: return ResponseRoute::kReplyJoinGroup;
    case 1135: return ResponseRoute::kInviteJoinGroup;
    case 40: return ResponseRoute::kReplyInviteJoinGroup;
    case 39: return ResponseRoute::kModifyGroup;
    case 44: return ResponseRoute::kQueryMemberCard;
    case 45: return ResponseRoute::kModifyMemberCard;
    case 46: return ResponseRoute::kSetGroupMessageRule;
    default: break;
  }
  // Tested after the switch, so 56 has already left for kMakeCallBack although it lies within 55
  // to 58, and 54, between the first two ranges, has gone to kSignInManager.
  if ((proto_type >= 47 && proto_type <= 53) || (proto_type >= 55 && proto_type <= 58) ||
      (proto_type >= 130 && proto_type <= 133)) {
    return ResponseRoute::kManageMeeting;
  }
  // Starts at 160: 159 belongs to the chatroom types as a push, but an answer of that type ends as
  // kDropped.
  if (proto_type >= 160 && proto_type <= 169) return ResponseRoute::kManageChatroom;
  return ResponseRoute::kDropped;
}

// Types 1, 6 and 20 need no row, because ProcessNotification deals with them before it asks for a
// route.
ResponseRoute NotificationRoute(uint32_t proto_type) {
  switch (proto_type) {
    case 15: return ResponseRoute::kGroupNotify;
    case 25: return ResponseRoute::kClassManager;
    case 27: return ResponseRoute::kCoursewareManager;
    case 29: return ResponseRoute::kInteractiveManager;
    case 31: return ResponseRoute::kConferenceNotification;
    case 55: return ResponseRoute::kSignInManager;
    default: return ResponseRoute::kDropped;
  }
}

}  // namespace

const char* ResponseRouteName(ResponseRoute route) {
  // Indexed by the route's numeric value, so the order must follow the enumerators of
  // ResponseRoute: a name left out in the middle would shift all those after it. A value past the
  // end gives an empty string.
  static const char* const kNames[] = {
      "dropped", "onAsynMultiDeviceOnline", "onAsynPublishPresence", "onGroupMessageManage", "onAsynlogin",
      "onAsynlogout", "ClassManager", "CoursewareManager", "InteractiveManager", "SignInManager",
      "onAsynManageConference", "onAsynManageAgoraLive", "onAsynPublishPresence_RX", "onAsynGetUserState",
      "onAsynOperateMessage", "onAsynSetTopContact", "onAsynGetTopContact", "onAsynQueryMsgReceipt",
      "onAsynManageCall", "onAsynSetPersonInfo", "onAsynGetPersonInfo", "onAsynManageMeeting",
      "onAsynMakeCallBack", "onAsynEventMessage", "onAsynRestCommand", "onAsynMediaStatistics",
      "onAsynThreePartConference", "onAsynManageChatroom", "onAsynSetDisturb", "onAsynSetUserState",
      "onAsynCustomerService", "onAsynSetPushDetail", "onAsynSendMessage", "onAsynSyncMessage", "onGroupNotify",
      "onPushConferenceNotification", "onAsynReplyRequestJoinGroup", "onAsynInviteJoinGroup",
      "onAsynReplyInviteJoinGroup", "onAsynModifyGroup", "onAsynQueryGroupMemberCard", "onAsynModifyMemberCard",
      "onAsynSetGroupMessageRule"};
  const auto index = static_cast<size_t>(route);
  return index < sizeof kNames / sizeof kNames[0] ? kNames[index] : "";
}

namespace {
// Copy of the latest setAckTimeout value for the static LastAckTimeoutSeconds, which has no
// manager to ask. Constructing a manager puts it back to the default.
std::atomic<int> g_lastAckTimeoutSeconds{ServiceManagerTimings::kAckTimeoutSeconds};
// The last serial any manager of the process issued: a new manager goes on
// from it, so that an answer, record or late delivery of an earlier core
// never meets a request of this one.
std::atomic<int32_t> g_lastSerialOfProcess{0};
}  // namespace

QuvserviceManage::QuvserviceManage(ServiceManagerPeers* core, ServiceManagerTimings timings)
    : core_(core),
      timings_(std::move(timings)),
      request_queue_(helper::kEventBufferCapacity),
      response_queue_(helper::kEventBufferCapacity) {
  // The slots are emptied before the response thread starts, since that thread takes a non-null
  // slot for a registered handler and calls it.
  for (auto& slot : route_modules_) slot.store(nullptr);
  g_lastAckTimeoutSeconds = ServiceManagerTimings::kAckTimeoutSeconds;
  serial_counter_ = g_lastSerialOfProcess.load();
  // Started last, because the loops use the queues, the timings and the members set above as soon
  // as they run.
  request_thread_ = std::thread(&QuvserviceManage::ReqMessageProcess, this);
  response_thread_ = std::thread(&QuvserviceManage::ResMessageProcess, this);
  sync_thread_ = std::thread(&QuvserviceManage::ProcessSyncRun, this);
}

// The threads are joined before the queues are cleared, so none of the three can still push an
// item or work on one while the members go away.
QuvserviceManage::~QuvserviceManage() {
  stopThreads();
  ClearMessageQueues();
  account_number_ = 0;
  // The protobuf runtime stays up: other libraries of the process use it.
  QUV_LOG_INFO("~QuvserviceManage");
}

// A clock supplied in the timings replaces the system clock throughout: for ack ages, message ids
// and the advance of the play position.
uint64_t QuvserviceManage::NowMs() const { return timings_.now_ms ? timings_.now_ms() : WallClockMs(); }

int QuvserviceManage::init(int sdk_version, const char* address, int port) {
  QUV_LOG_INFO("qorsdkversion=%d,protobuf_addr=%s,protobuf_port=%d", sdk_version, address ? address : "NULL", port);
  setSdkVersion(sdk_version);
  setserviceaddr(address, port);
  // A new set-up starts without a previous login's identity.
  std::lock_guard<std::mutex> guard(login_lock_);
  login_.userName.clear();
  login_.token.clear();
  return 0;
}

int QuvserviceManage::setSdkVersion(int version) {
  QUV_LOG_INFO("qorsdkversion=%d", version);
  char text[32];
  // Splits a number of the form major * 1000000 + minor * 1000 + patch: 3004005 becomes "3.4.5r".
  std::snprintf(text, sizeof text, "%d.%d.%dr", version / 1000000, (version / 1000) % 1000, version % 1000);
  std::lock_guard<std::mutex> guard(settings_lock_);
  sdk_version_ = text;
  return 0;
}

std::string QuvserviceManage::sdkVersion() const {
  std::lock_guard<std::mutex> guard(settings_lock_);
  return sdk_version_;
}

int QuvserviceManage::setserviceaddr(const char* address, int port) {
  QUV_LOG_INFO("protobuf_addr=%s,protobuf_port=%d", SafeCString(address), port);
  char copy[128] = "";
  // An address longer than 127 bytes is cut here. Trimming then works on this local copy, so the
  // caller's text is not changed.
  std::snprintf(copy, sizeof copy, "%s", SafeCString(address));
  TrimInPlace(copy);
  std::lock_guard<std::mutex> guard(settings_lock_);
  service_address_ = copy;
  service_port_ = port;
  return 0;
}

std::string QuvserviceManage::serviceAddress() const {
  std::lock_guard<std::mutex> guard(settings_lock_);
  return service_address_;
}

int QuvserviceManage::servicePort() const {
  std::lock_guard<std::mutex> guard(settings_lock_);
  return service_port_;
}

// The first argument is ignored. The new limit also applies to requests already waiting, because
// entries hold the time they were sent, not a deadline, and TimeOutCheck reads the limit afresh on
// each run.
int QuvserviceManage::setAckTimeout(int, int seconds) {
  ack_timeout_seconds_ = seconds;
  g_lastAckTimeoutSeconds = seconds;
  return 0;
}

int QuvserviceManage::LastAckTimeoutSeconds() {
  const int seconds = g_lastAckTimeoutSeconds.load();
  return seconds > 0 ? seconds : 0;
}

// Read by PacketSerializeMsgDataToReq while it builds a frame, so frames already queued keep the
// ids they were built with.
void QuvserviceManage::setClassId(int64_t user_class_id, int64_t main_class_id) {
  user_class_id_ = user_class_id;
  main_class_id_ = main_class_id;
}

void QuvserviceManage::setProductCode(int32_t product_code) { product_code_ = product_code; }

// Clears each thread's running flag and joins it before going on to the next. The request and
// response loops see their flag once the item in hand or the current queue wait is over. It must
// not be called on one of these three threads, since a thread cannot join itself. A second call
// finds nothing to join and returns.
int QuvserviceManage::stopThreads() {
  request_running_ = 0;
  if (request_thread_.joinable()) request_thread_.join();
  response_running_ = 0;
  if (response_thread_.joinable()) response_thread_.join();
  sync_running_ = 0;
  {
    // Wakes the sync thread early. Should the notify come while that thread is not waiting, its
    // wait is timed, so it still sees the flag after one sync_wait at most.
    std::lock_guard<std::mutex> guard(sync_lock_);
    sync_cond_.notify_all();
  }
  if (sync_thread_.joinable()) sync_thread_.join();
  return 0;
}

int32_t QuvserviceManage::getTCPmsgId() {
  int32_t serial;
  {
    std::lock_guard<std::mutex> guard(serial_lock_);
    // Wraps through negative values like the counter it replaces, without
    // signed overflow.
    serial_counter_ = static_cast<int32_t>(static_cast<uint32_t>(serial_counter_) + 1);
    // 0 is skipped because a caller's serial of 0 means that none has been assigned yet. After -1
    // the counter therefore gives 1, and after INT32_MAX it gives INT32_MIN.
    if (serial_counter_ == 0) serial_counter_ = 1;
    serial = serial_counter_;
    g_lastSerialOfProcess = serial;
  }
  QUV_CATEGORY_LOG("SrvMgr", spdlog::level::trace, "getTCPmsgId=({})", serial);
  return serial;
}

// The next serial issued is last + 1, so 41 leads to 42. The value for the whole process moves
// too, and managers constructed later go on from it.
void QuvserviceManage::setLastTCPmsgId(int32_t last) {
  std::lock_guard<std::mutex> guard(serial_lock_);
  serial_counter_ = last;
  g_lastSerialOfProcess = last;
}

bool QuvserviceManage::PutBackReqMessage(std::shared_ptr<ReqMessage> request) {
  return request_queue_.Push(std::move(request));
}

// Goes to the head of the queue, before requests already waiting. PutBackReqMessage is the one
// that keeps the order of sending.
bool QuvserviceManage::PutReqMessage(std::shared_ptr<ReqMessage> request) {
  return request_queue_.PushFront(std::move(request));
}

bool QuvserviceManage::PutResMessage(std::shared_ptr<ReqMessage> item) { return response_queue_.Push(std::move(item)); }

// Touches neither the ack table nor the sync queue: requests already sent can still be answered or
// time out, and pushes held back for playback stay.
void QuvserviceManage::ClearMessageQueues() {
  request_queue_.Clear();
  response_queue_.Clear();
}

// The return value counts the whole table, while *count, which may be null, gets the entries of
// proto_type. With three entries, two of them of that type, it returns 3 and stores 2.
int QuvserviceManage::getAckWaitCount(int proto_type, int* count) {
  std::lock_guard<std::mutex> guard(table_lock_);
  if (count != nullptr) {
    *count = static_cast<int>(std::count_if(ack_table_.begin(), ack_table_.end(),
                                            [&](const auto& e) { return e.second.protoType == proto_type; }));
  }
  return static_cast<int>(ack_table_.size());
}

size_t QuvserviceManage::GetReqQueueSize() { return request_queue_.Size(); }

// A negative msg_type means that data already is the protoData and goes in unchanged; otherwise
// data is wrapped together with the msgType, class ids and product code. A *serial of 0 is
// replaced by a new one and written back, so the caller can match the answer; any other value is
// used as given. The unnamed int is ignored, and front puts the request ahead of the queue.
int QuvserviceManage::PacketSerializeMsgDataToReq(int32_t* serial, int proto_type, int msg_type, const char* data,
                                                  int length, const char* router, bool await_ack, int, bool front) {
  if (serial == nullptr || data == nullptr || length == 0) return ERR_SRVMGR_BAD_ARGUMENT;
  if (*serial == 0) *serial = getTCPmsgId();
  MsgLiteInner envelope;
  envelope.set_prototype(static_cast<uint32_t>(proto_type));
  int result = 0;
  if (msg_type < 0) envelope.set_protodata(data, static_cast<size_t>(length));
  if (router != nullptr && router[0] != '\0') envelope.set_protorouter(router);
  envelope.set_protoclientno(static_cast<uint32_t>(*serial));
  envelope.set_traceid(proto::NewTraceId());
  QUV_LOG_DEBUG("Send message, userClassId=(%" PRId64 "), mainClassId=(%" PRId64 "), traceId=(%s)",
                user_class_id_.load(), main_class_id_.load(), envelope.traceid().c_str());
  std::string frame;
  if (msg_type < 0) {
    frame = Encode(envelope, &result);
    if (result != 0) return ERR_SRVMGR_ENCODE;
  } else {
    // The wrapper travels length-prefixed inside protoData, like a frame;
    // the three levels are written once, into the frame itself.
    comm::MsgDataInner payload;
    payload.set_msgtype(static_cast<uint32_t>(msg_type));
    payload.set_userclassid(user_class_id_);
    payload.set_mainclassid(main_class_id_);
    payload.set_productcode(product_code_);
    frame = proto::EncodeBusinessFrame(envelope, payload, data, static_cast<size_t>(length));
  }
  auto request = std::make_shared<ReqMessage>();
  request->frameData = std::move(frame);
  request->clientNo = *serial;
  request->protoType = proto_type;
  request->msgType = msg_type;
  request->awaitAck = await_ack;
  if (front) {
    PutReqMessage(std::move(request));
  } else {
    PutBackReqMessage(std::move(request));
  }
  // Pushes held back until now are dropped with this request, so the sync thread does not play
  // them later.
  if (proto_type == 24 && msg_type == 1) {
    QUV_LOG_DEBUG("protoType==24&&msgType==1,加入教室，清空sync队列");
    ClearSyncQueue();
  }
  return 0;
}

// The plain variant: data becomes the protoData without the class wrapper, router or trace id, and
// null or empty data leaves the envelope without a payload. msg_type is recorded on the request
// but does not go into the frame. The last two arguments are ignored.
int QuvserviceManage::MsgLiteProtobufAndPutReqMessage(int32_t* serial, int proto_type, const char* data,
                                                      unsigned length, int msg_type, int, int) {
  if (serial == nullptr) return ERR_SRVMGR_BAD_ARGUMENT;
  if (*serial == 0) *serial = getTCPmsgId();
  MsgLiteInner envelope;
  envelope.set_prototype(static_cast<uint32_t>(proto_type));
  if (data != nullptr && length > 0) envelope.set_protodata(data, length);
  envelope.set_protoclientno(static_cast<uint32_t>(*serial));
  int result = 0;
  const std::string frame = Encode(envelope, &result);
  if (result != 0) return ERR_SRVMGR_ENCODE;
  auto request = std::make_shared<ReqMessage>();
  request->frameData = frame;
  request->clientNo = *serial;
  request->protoType = proto_type;
  request->msgType = msg_type;
  PutBackReqMessage(std::move(request));
  return 0;
}

// Queues a request without a frame. ReqMessageProcess knows it by its type, first writes what was
// queued before it and then calls sendKeepAlive.
int QuvserviceManage::AsynKeepAliveNOW() {
  QUV_LOG_INFO("[network] AsynKeepAliveNOW,clientno=-1,type=%u", static_cast<unsigned>(kKeepAliveProtoType));
  auto request = std::make_shared<ReqMessage>();
  request->protoType = kKeepAliveProtoType;
  request->clientNo = 0;
  PutBackReqMessage(std::move(request));
  return 0;
}

// Fills the buffer only when it holds an empty string, so an id the caller chose is kept; the
// first byte must therefore be set beforehand. Account 7 at 1000 ms with serial 5 gives
// "7|1000|5", and a null serial counts as 0.
int QuvserviceManage::makeMessageId(char* buffer, int32_t* serial) {
  if (buffer == nullptr || buffer[0] != '\0') return 0;
  const uint32_t no = serial ? static_cast<uint32_t>(*serial) : 0u;
  std::snprintf(buffer, kMessageIdMax, "%" PRIu64 "|%" PRIu64 "|%u", account_number_.load(), NowMs(), no);
  return 0;
}

int QuvserviceManage::makeLoginSignature(const char* user_name, const char* token, const char* app_id,
                                         std::string* time_stamp, std::string* signature) {
  if (user_name == nullptr || !*user_name || token == nullptr || !*token || app_id == nullptr || !*app_id) {
    return ERR_SRVMGR_MISSING_TEXT;
  }
  char stamp[32];
  quvsdk::GetLocalTimeString(stamp);
  if (time_stamp) *time_stamp = stamp;
  // The digest covers app id, user name, stamp and token in this order with nothing between them.
  // It depends on the stamp taken in this call, so the two outputs belong together and must not be
  // mixed with those of another call.
  if (signature) *signature = Md5HexDigest(std::string(app_id) + user_name + stamp + token, true);
  return 0;
}

void QuvserviceManage::StoreAckWaitEntry(int32_t serial, AckWaitEntry entry) {
  std::lock_guard<std::mutex> guard(table_lock_);
  const auto existing = ack_table_.find(serial);
  // A serial filed again replaces its older entry. emplace alone would keep the old one, and its
  // sent time would stay behind in sent_times_.
  if (existing != ack_table_.end()) EraseAckEntryLocked(existing);
  sent_times_.insert(entry.sentTime);
  ack_table_.emplace(serial, std::move(entry));
}

// The caller must hold table_lock_. Returns the iterator after the erased entry, which lets
// TimeOutCheck erase while it walks the table.
std::map<int32_t, AckWaitEntry>::iterator QuvserviceManage::EraseAckEntryLocked(
    std::map<int32_t, AckWaitEntry>::iterator it) {
  const auto time = sent_times_.find(it->second.sentTime);
  // Erased by iterator, which takes out one element: erasing by value would also remove the times
  // of other requests sent in the same second.
  if (time != sent_times_.end()) sent_times_.erase(time);
  return ack_table_.erase(it);
}

// Builds a full envelope with client number and error code, so that the response thread handles it
// as it would a server's answer. It does not take table_lock_, because FailPendingRequests,
// TimeOutCheck and verifyType call it with that lock held. If encoding fails, nothing is queued.
void QuvserviceManage::QueueSyntheticAnswer(int32_t proto_type, int32_t serial, int code,
                                            const std::string& proto_data, const std::string& text) {
  MsgLiteInner envelope;
  envelope.set_prototype(static_cast<uint32_t>(proto_type));
  envelope.set_protoclientno(static_cast<uint32_t>(serial));
  envelope.set_protoerrorcode(static_cast<uint32_t>(code));
  if (!proto_data.empty()) envelope.set_protodata(proto_data);
  int result = 0;
  auto item = std::make_shared<ReqMessage>();
  item->frameData = Encode(envelope, &result);
  if (result != 0) return;
  item->clientNo = serial;
  item->protoType = proto_type;
  item->extraData = text;
  PutResMessage(std::move(item));
}

// Ends the wait of requests sent before a login: their callers get ERR_SRVMGR_LOGIN_SENT at once
// instead of a timeout later. Requests still in the queue are not in the table and are not
// affected.
void QuvserviceManage::FailPendingRequests() {
  std::lock_guard<std::mutex> guard(table_lock_);
  for (const auto& [serial, entry] : ack_table_) {
    if (entry.protoType == 127) {
      // The core is called with table_lock_ held here and in TimeOutCheck, so it must not call
      // back on this thread into a method that takes that lock, such as getAckWaitCount.
      core_->PostCallIdMessage(entry.text, kCallMsgConnectorErr);
    } else {
      QueueSyntheticAnswer(entry.protoType, serial, ERR_SRVMGR_LOGIN_SENT, std::string(), entry.text);
    }
  }
  ack_table_.clear();
  sent_times_.clear();
}

void QuvserviceManage::ReqMessageProcess() {
  QUV_LOG_INFO("ReqMessageProcess IsReqProcessing=PROCESS_STATUS_TRUE\n");
  // Requests already queued behind the one that woke the thread go out in
  // one write: the bytes and their order are the same, the system calls and
  // the peer's reads per request fewer.
  std::string batch;
  int batched = 0;
  // The keep-alive hook runs once for each request in the write, not once for each write: a batch
  // of three calls it three times.
  const auto send = [&](const std::string& bytes, int requests) {
    const int sent = core_->Send(bytes.data(), bytes.size());
    const int interval = core_->currentKeepAliveIntervalMs();
    for (int i = 0; i < requests; ++i) {
      QUV_LOG_INFO("ReqMessageProcess(),send_tcp_message,ret=%d \n", sent);
      core_->keepAliveHook(1, interval);
    }
  };
  const auto flush = [&] {
    if (batched == 0) return;
    send(batch, batched);
    batch.clear();
    batched = 0;
  };
  while (request_running_ == 1) {
    std::shared_ptr<ReqMessage> request;
    if (!request_queue_.Pop(request, timings_.queue_wait.count())) continue;
    do {
      // In a do-while, continue jumps to the condition, so this and the continues below fetch the
      // next request without waiting. The batch is not lost by it, as the flush after the loop
      // still writes it.
      if (!request) continue;
      QUV_LOG_INFO("prototype=%u,msgtype=%d,protoclientno=%d \n", static_cast<unsigned>(request->protoType),
                   request->msgType, request->clientNo);
      QUV_CATEGORY_LOG("Process>>>", spdlog::level::debug,
                       "Process request message, get message: prototype=({}), msgtype=({}), clientno=({})",
                       request->protoType, request->msgType, request->clientNo);
      const int32_t type = request->protoType;
      // These act on what was sent before them: that goes out first.
      if (type == 20 || type == 21 || type == kKeepAliveProtoType) flush();
      if (request->pending) {
        // What is ready goes out while this frame is still being built.
        if (!request->pending->Done()) flush();
        // Builds the frame on this thread if no builder has begun, and otherwise waits for the
        // builder. Going on to later requests instead would change the order of sending.
        request->frameData = request->pending->Take();
        request->pending = nullptr;
        // An empty frame could not be made. It is left out before the filing below, so no wait
        // entry exists for it and no timeout answer follows.
        if (request->frameData.empty()) continue;
      }
      if (type == 20) {
        // The login handler learns at once that a login is on its way.
        QueueSyntheticAnswer(20, request->clientNo, 100, std::string(), std::string());
        // Comes before the login's own entry is filed further down; the other way round, the login
        // would be failed together with the older requests.
        FailPendingRequests();
      } else if (type == 21) {
        // Drops what is still queued. The logout itself has already been taken out of the queue
        // and goes on to be sent.
        ClearMessageQueues();
      } else if (type == kKeepAliveProtoType) {
        core_->sendKeepAlive();
        continue;
      }
      // Filed before the send: an answer can arrive before Send returns, and
      // an entry filed after it would then wait for a second, timed-out
      // answer.
      if (request->awaitAck) {
        AckWaitEntry entry;
        entry.protoType = type;
        entry.msgType = request->msgType;
        // Kept in whole seconds, the unit in which TimeOutCheck compares it.
        entry.sentTime = static_cast<int64_t>(NowMs() / 1000);
        if (IsCallType(type)) entry.text = request->extraData.substr(0, kAckTextMax);
        StoreAckWaitEntry(request->clientNo, std::move(entry));
      }
      if (request->frameData.size() >= kSendBatchBytes) {
        // The batch holds earlier requests, so it must be written before the large frame to keep
        // the order.
        flush();
        send(request->frameData, 1);  // a large frame is not copied
        continue;
      }
      // The batch and this frame are each below 256 KB here, so the batch stays below 512 KB
      // before it is written.
      batch.append(request->frameData);
      ++batched;
      if (batch.size() >= kSendBatchBytes) flush();
    } while (request_running_ == 1 && request_queue_.Pop(request, 0));
    // Also reached when the loop ends because of a stop, so requests already taken from the queue
    // are still written.
    flush();
  }
  QUV_LOG_INFO("ReqMessageProcess IsReqProcessing=PROCESS_STATUS_OVER\n");
}

int QuvserviceManage::TimeOutCheck() {
  const int64_t now = static_cast<int64_t>(NowMs() / 1000);
  const int64_t timeout = ack_timeout_seconds_;
  std::lock_guard<std::mutex> guard(table_lock_);
  // Nothing can have expired while the oldest entry has not.
  if (sent_times_.empty() || now - *sent_times_.begin() <= timeout) return 0;
  for (auto it = ack_table_.begin(); it != ack_table_.end();) {
    const int32_t serial = it->first;
    const AckWaitEntry& entry = it->second;
    // A request may wait the full limit: with 10 seconds, one sent at 100 still waits at 110 and
    // expires at 111.
    if (now - entry.sentTime <= timeout) {
      ++it;
      continue;
    }
    if (entry.protoType == 127) {
      // A call hears of the timeout through its stored text and gets no synthetic answer,
      // keep-alive or event.
      core_->PostCallIdMessage(entry.text, kCallMsgConnectorExpired);
      it = EraseAckEntryLocked(it);
      continue;
    }
    // The answer's payload carries the request's msgType and nothing else, so a handler that
    // decodes the wrapper can still tell which request expired.
    comm::MsgDataInner payload;
    payload.set_msgtype(static_cast<uint32_t>(entry.msgType));
    int encoded_result = 0;
    const std::string encoded = Encode(payload, &encoded_result);
    if (encoded_result != 0) {
      QUV_LOG_ERR("EncodeMessage Error\n");
      return ERR_SRVMGR_ENCODE;
    }
    QueueSyntheticAnswer(entry.protoType, serial, ERR_SRVMGR_ACK_TIMEOUT, encoded, entry.text);
    // Each expired request other than a login also queues a keep-alive, so several expiring in one
    // pass queue several.
    if (entry.protoType != 20) {
      QUV_LOG_ERR("[network] err=%d,timeout, AsynKeepAliveNOW, protoType=%d, msgType=%d, clientno=%d\n",
                  ERR_SRVMGR_ACK_TIMEOUT, entry.protoType, entry.msgType, serial);
      QUV_CATEGORY_LOG("Network", spdlog::level::err,
                       "Timeout check, errno=({}), AsynKeepAliveNOW, protoType=({}), msgType=({}), clientno=({})",
                       static_cast<int>(ERR_SRVMGR_ACK_TIMEOUT), entry.protoType, entry.msgType, serial);
      AsynKeepAliveNOW();
    }
    char json[256];
    // The four numbers take at most 20 + 20 + 11 + 11 characters, which fit into the 256 bytes
    // along with the fixed text.
    std::snprintf(json, sizeof json,
                  "{\"userId\":%lld, \"classId\":%lld, \"protoType\":%d, \"msgType\":%d, \"reason\":\"time out\"}",
                  static_cast<long long>(core_->ClassUserId()), static_cast<long long>(core_->ClassId()),
                  entry.protoType, entry.msgType);
    core_->SendPulvarEvent("Native-Common-SDK", "SDK_MESSAGE", 6060301, 111, json);
    it = EraseAckEntryLocked(it);
  }
  return 0;
}

// --- answers and dispatch ---

void QuvserviceManage::putResData(const char* frame, int length) {
  // A push too large for its readers is refused on the frame's own bytes,
  // before the envelope's decode copies any of them.
  PushMeasure measure;
  if (frame != nullptr && length > 0) measure = MeasurePush(frame, static_cast<size_t>(length));
  // A registered route module keeps what it asked for, as it is.
  if (measure.verdict != PushMeasure::kTake && measure.protoType < static_cast<uint32_t>(kRouteModuleSlots) &&
      route_modules_[measure.protoType].load() != nullptr) {
    measure = PushMeasure();
  }
  if (measure.verdict == PushMeasure::kRefuse) return;
  if (measure.verdict == PushMeasure::kReplace) {
    // frame now points into measure, which therefore has to live until the decode below is done.
    frame = measure.frame.data();
    length = static_cast<int>(measure.frame.size());
  }
  auto decoded = std::make_shared<MsgLiteInner>();
  MsgLiteInner& envelope = *decoded;
  if (TProtobufCoder::DecodeMessage(&envelope, frame, length) != 0) {
    QUV_LOG_ERR("[SignalSync]: DecodeMessage error");
    return;
  }
  if (envelope.prototype() == 34) {
    QUV_CATEGORY_LOG("SrvMgr", spdlog::level::trace, "Put response data, length=({})", length);
    // Type 34 takes neither queue: the core gets the frame's bytes at once, on the caller's
    // thread.
    core_->TcpProtolBufEventReport(frame, length);
    return;
  }
  // The decoded envelope travels alone: the frame's bytes are not kept.
  auto item = std::make_shared<ReqMessage>();
  item->protoType = static_cast<int32_t>(envelope.prototype());
  item->envelope = decoded;
  PrepareGroupContent(item.get());

  uint64_t play_position;
  {
    // Copied under the lock because the position can be changed from another thread. The decisions
    // below use this one copy, so they agree with each other.
    std::lock_guard<std::mutex> guard(sync_lock_);
    play_position = local_play_timestamp_;
  }
  // Answers skip the delay in all cases. Pushes skip it while syncing is off or no play position
  // has been set, since there is nothing to hold them against.
  if (envelope.has_protoclientno() || !sync_enabled_ || play_position == 0) {
    static FrameLines lines;
    if (lines.Next()) QUV_LOG_DEBUG("[SignalSync]: direct play the signal message, 2");
    PutResMessage(std::move(item));
    return;
  }
  // Without a timestamp the push counts as 0, which makes it due at the comparison with the play
  // position below.
  const uint64_t ts = envelope.has_timestamp() ? envelope.timestamp() : 0;
  QUV_LOG_DEBUG("[SignalSync]: Receive Server Notify MsgLite  \n");
  QUV_LOG_DEBUG("[SignalSync]: Receive Server Notify MsgLite timestamp %" PRIu64
                " %s Media m_LocalPlayTimestamp %" PRIu64 ", delay=%dms, msgType %d",
                ts, ts > play_position ? ">" : "<=", play_position, static_cast<int>(ts - play_position),
                item->protoType);
  char ts_text[64], play_text[64];
  FormatTimeOfDayMs(ts, ts_text, sizeof ts_text);
  FormatTimeOfDayMs(play_position, play_text, sizeof play_text);
  QUV_LOG_DEBUG("[SignalSync]: Receive Server Notify MsgLite timestamp [%s] %s Media m_LocalPlayTimestamp [%s]",
                ts_text, ts > play_position ? ">" : "<=", play_text);
  if (envelope.prototype() == 29) {
    comm::MsgDataInner payload;
    // A type-29 push that does not decode, here or one level deeper, is dropped rather than queued
    // for the response thread.
    if (!DecodeProtoData(envelope, &payload)) {
      QUV_LOG_ERR("[SignalSync]: DecodeMessage msgDataInner error");
      return;
    }
    if (payload.msgtype() == kInteractiveMessageType) {
      businesspb::InteractiveMessageNotification notification;
      const std::string& data = payload.data();
      if (TProtobufCoder::DecodeMessage(&notification, data.data(), static_cast<int>(data.size())) != 0) {
        QUV_LOG_ERR("[SignalSync]: DecodeMessage InteractiveMessageNotification error");
        return;
      }
      // Without a category the value is -1, which matches neither number below, so the push goes
      // on to the timestamp comparison.
      const int type = notification.msg().has_category() ? notification.msg().category() : -1;
      // Some interactions must show at once, whatever the stream delay.
      if (type == 10 || type == 11) {
        QUV_LOG_DEBUG("[SignalSync]: direct play the signal message, 3 interactiveMessage type=%d", type);
        PutResMessage(std::move(item));
        return;
      }
    }
  }
  // Due already, or of type 25, which is passed on without delay whatever its timestamp.
  if (ts <= play_position || envelope.prototype() == 25) {
    QUV_LOG_DEBUG("[SignalSync]: direct play the signal message, 1");
    PutResMessage(std::move(item));
    return;
  }
  item->frameNo = ++frame_counter_;
  item->syncTimestamp = ts;
  // ts is greater than play_position at this point, so the unsigned difference cannot wrap.
  ReportDelay(ts - play_position);
  QUV_LOG_DEBUG("[SignalSync]: frameNo:%d Receive Notify MsgLite Insert m_SyncBufferQueue, timestamp=%" PRIu64
                ", prototype=%d",
                item->frameNo, ts, item->protoType);
  const int frame_no = item->frameNo;
  {
    std::lock_guard<std::mutex> guard(sync_lock_);
    // The sync thread is not notified: it looks at the queue after its timed wait, which bounds
    // how late a push can be released.
    sync_queue_.push(std::move(item));
  }
  QUV_LOG_DEBUG("[SignalSync]: frameNo:%d Receive Notify MsgLite Insert m_SyncBufferQueue End", frame_no);
}

void QuvserviceManage::ReportDelay(uint64_t delay_ms) {
  const auto now = std::chrono::steady_clock::now();
  // Delays that arrive within the interval are ignored, not averaged, so the level rests on one
  // push per interval.
  if (now - last_delay_evaluation_ <= ServiceManagerTimings::kDelayEvaluationInterval) return;
  const int delay = static_cast<int>(static_cast<uint32_t>(delay_ms));
  QUV_LOG_INFO("[RTMP]: RTMP_DELAY_TIME = %d ms", delay);
  // An event is sent when the level changes, not for each delay. Starting from level 0, 4500 ms
  // reports 4.50, a later 7000 ms stays in level 1 and is silent, and 8000 ms reaches level 2 and
  // reports 8.00.
  const int level = delay < 4000 ? 0 : delay < 8000 ? 1 : delay < 12000 ? 2 : 3;
  if (level != last_delay_level_) {
    char text[128];
    std::snprintf(text, sizeof text, "{ \"rtmpDelays\": %.2f }", delay / 1000.0);
    QUV_LOG_INFO("[PULVAR]: report pulvar str=%s", text);
    core_->SendPulvarEvent("Native-Common-SDK", "Rtmp-Delay", 2002017, 0, text);
    last_delay_level_ = level;
  }
  last_delay_evaluation_ = now;
}

int QuvserviceManage::registerRouteMessageModule(int proto_type, RouteMessageHandler handler) {
  if (handler == nullptr) {
    QUV_LOG_ERR("Route: callback function is null, error");
    QUV_CATEGORY_LOG("SrvMgr", spdlog::level::err, "registerRouteMessageModule: callback function is null, error");
    return -1;
  }
  if (proto_type < 0 || proto_type >= kRouteModuleSlots) {
    QUV_LOG_ERR("Route: protoType %d is out of array, error", proto_type);
    QUV_CATEGORY_LOG("SrvMgr", spdlog::level::err, "registerRouteMessageModule: protoType ({}) is out of array, error",
                     proto_type);
    return -1;
  }
  RouteMessageHandler empty = nullptr;
  // Swaps the handler in only if the slot is still empty. Of two threads registering the same type
  // one succeeds, and an earlier handler is not overwritten.
  if (!route_modules_[proto_type].compare_exchange_strong(empty, handler)) {
    QUV_LOG_ERR("Route: the protoType %d is already register, error", proto_type);
    QUV_CATEGORY_LOG("SrvMgr", spdlog::level::err,
                     "registerRouteMessageModule: the protoType ({}) is already register, error", proto_type);
    return -1;
  }
  return 0;
}

int QuvserviceManage::setEnableSyncTimestamp(bool enable) {
  QUV_LOG_DEBUG("[SignalSync]: setEnableSyncTimestamp(%d)", enable ? 1 : 0);
  sync_enabled_ = enable;
  if (!enable) {
    std::lock_guard<std::mutex> guard(sync_lock_);
    // Makes the pushes held back count as due, so the woken sync thread releases them. Switching
    // syncing on again does not reset this position: pushes are played directly until
    // setSyncTimestamp gives a real one.
    local_play_timestamp_ = static_cast<uint64_t>(kPlayAll);
    sync_cond_.notify_all();
  }
  return 0;
}

int QuvserviceManage::setSyncTimestamp(uint64_t play_position_ms) {
  // 0 is refused because putResData reads it as no position known.
  if (play_position_ms == 0) return -1;
  std::lock_guard<std::mutex> guard(sync_lock_);
  local_play_timestamp_ = play_position_ms;
  // Recorded under the same lock as the position, so the sync thread sees a matching pair when it
  // works out how far playback has moved.
  play_time_set_at_ = NowMs();
  sync_cond_.notify_all();
  return 0;
}

void QuvserviceManage::ClearSyncQueue() {
  std::lock_guard<std::mutex> guard(sync_lock_);
  // The queue is replaced by an empty one: the pushes it held are dropped, not played.
  sync_queue_ = decltype(sync_queue_)();
}

size_t QuvserviceManage::SyncQueueSize() {
  std::lock_guard<std::mutex> guard(sync_lock_);
  return sync_queue_.size();
}

void QuvserviceManage::ProcessSyncRun() {
  while (sync_running_ == 1) {
    std::unique_lock<std::mutex> lock(sync_lock_);
    // No predicate is needed, since a notify, a timeout and a spurious wake all lead to the same
    // check. The lock is held again afterwards, so position and queue stay unchanged while due
    // pushes are moved.
    sync_cond_.wait_for(lock, timings_.sync_wait);
    if (sync_running_ != 1) break;
    // Playback is assumed to go on in real time between two calls of setSyncTimestamp. A position
    // of 10000 set at 5000 ms gives 10400 at 5400 ms. The difference is signed, so a clock that
    // was set back moves the position back instead of far ahead.
    const int32_t elapsed = static_cast<int32_t>(static_cast<int64_t>(NowMs() - play_time_set_at_));
    const uint64_t position = local_play_timestamp_ + static_cast<int64_t>(elapsed);
    while (!sync_queue_.empty() && sync_queue_.top()->syncTimestamp <= position) {
      QUV_LOG_DEBUG("[SignalSync]: frameNo:%d protoType:%d buffer queue element timestamp <= media timestamp, play "
                    "the signal message frame\n",
                    sync_queue_.top()->frameNo, sync_queue_.top()->protoType);
      PutResMessage(sync_queue_.top());
      sync_queue_.pop();
    }
  }
  QUV_LOG_INFO("SyncFrameThreadProcess m_IsSyncThreadProcessing == PROCESS_STATUS_OVER\n");
}

void QuvserviceManage::ResMessageProcess() {
  QUV_LOG_INFO("ResMessageProcess IsResProcessing=PROCESS_STATUS_TRUE\n");
  while (response_running_ == 1) {
    std::shared_ptr<ReqMessage> item;
    if (response_queue_.Pop(item, timings_.queue_wait.count()) && item) ProcessItem(item);
    // Runs after each item and after each empty wait, so requests also expire when nothing arrives
    // from the server.
    TimeOutCheck();
  }
  QUV_LOG_INFO("ResMessageProcess IsResProcessing=PROCESS_STATUS_OVER\n");
}

// Handles the bytes on the caller's thread. Unlike putResData, it does not measure the push, hold
// it back for playback or go through the response queue.
void QuvserviceManage::ProcessFrame(const char* frame, int length) {
  if (frame == nullptr || length <= 0) return;
  auto item = std::make_shared<ReqMessage>();
  item->setFrameData(frame, static_cast<size_t>(length));
  ProcessItem(item);
}

void QuvserviceManage::ProcessItem(const std::shared_ptr<ReqMessage>& item) {
  if (item->preparing) {
    // Called for its wait: the preparation must be over before item->prepared is read below. Take
    // does the work here if no other thread has begun it.
    item->preparing->Take();
    item->preparing = nullptr;
  }
  // Seen only by this frame's handling on this thread.
  const PreparedGroupScope prepared(item->prepared.get());
  MsgLiteInner decoded;
  // Items from putResData bring their decoded envelope; synthetic answers and those from
  // ProcessFrame hold a frame and are decoded here.
  if (!item->envelope && TProtobufCoder::DecodeMessage(&decoded, item->frameData.data(),
                                                       static_cast<int>(item->frameData.size())) != 0) {
    return;
  }
  const MsgLiteInner& envelope = item->envelope ? *item->envelope : decoded;
  static FrameLines pushLines;
  if (envelope.has_protoclientno() || pushLines.Next()) QUV_LOG_INFO("prototype=%u \n", envelope.prototype());
  // The presence of the client number, not its value, separates an answer from a push.
  if (envelope.has_protoclientno()) {
    ProcessAnswer(envelope, item);
  } else {
    ProcessNotification(envelope);
  }
}

bool QuvserviceManage::verifyType(const MsgLiteInner& envelope) {
  std::lock_guard<std::mutex> guard(table_lock_);
  const auto it = ack_table_.find(static_cast<int32_t>(envelope.protoclientno()));
  // A serial without an entry passes too, for example when its request was sent without waiting
  // for an answer.
  if (it == ack_table_.end() || static_cast<uint32_t>(it->second.protoType) == envelope.prototype()) return true;
  QUV_LOG_ERR("verifyType err, ret=%d,localtype=%d,servicetype=%u,protoclientno=%u\n", ERR_SRVMGR_VERIFY_TYPE,
              it->second.protoType, envelope.prototype(), envelope.protoclientno());
  // The answer received will go to the handler of its own type, so the request's caller would hear
  // nothing. This one carries the type the request was sent with.
  QueueSyntheticAnswer(it->second.protoType, it->first, ERR_SRVMGR_VERIFY_TYPE, std::string(), it->second.text);
  return false;
}

// Returns false when the answer must not be dispatched. 202 ends here and leaves the entry in
// place, so the request can still time out. 100 is dispatched but leaves the entry too, so a login
// stays filed after its early 100 and is settled by a later code such as 200. Other answers, with
// or without a code, erase the entry.
bool QuvserviceManage::TimeOutCheckUpdate(const MsgLiteInner& envelope) {
  const uint32_t code = envelope.protoerrorcode();
  if (envelope.has_protoerrorcode() && code == 202) {
    QUV_LOG_INFO("QUV_SERVICE_MANAGE_CONNECT_ACK \n");
    return false;
  }
  if (envelope.has_protoerrorcode() && code == 100) return true;
  std::lock_guard<std::mutex> guard(table_lock_);
  const auto it = ack_table_.find(static_cast<int32_t>(envelope.protoclientno()));
  if (it != ack_table_.end()) EraseAckEntryLocked(it);
  return true;
}

void QuvserviceManage::ProcessAnswer(const MsgLiteInner& envelope, const std::shared_ptr<ReqMessage>& item) {
  const uint32_t code = envelope.protoerrorcode();
  const uint32_t serial = envelope.protoclientno();
  if (code == 200) {
    QUV_LOG_INFO("prototype=%u,protoerrorcode=%u,protoclientno=%u \n", envelope.prototype(), code, serial);
  } else {
    QUV_LOG_ERR("prototype=%u,protoerrorcode=%u,protoclientno=%u \n", envelope.prototype(), code, serial);
  }
  QUV_CATEGORY_LOG("Process<<<", spdlog::level::debug, "Process response message, prototype=({}), clientno=({})",
                   envelope.prototype(), serial);
  if (code == 580002 || code == 590008) {
    QUV_LOG_INFO("parlix_core_reinit_network()\n");
    QUV_CATEGORY_LOG("network", spdlog::level::warn, "Reinit network, errorcode=({})", code);
    // Asked for before the answer is dispatched; the answer still goes on to its handler.
    core_->parlix_core_reinit_network(0, 0);
  }
  verifyType(envelope);
  if (IsCallType(static_cast<int32_t>(envelope.prototype()))) {
    std::lock_guard<std::mutex> guard(table_lock_);
    const auto it = ack_table_.find(static_cast<int32_t>(serial));
    // Must be read before TimeOutCheckUpdate below, which erases the entry that holds the text.
    item->extraData = it == ack_table_.end() ? std::string() : it->second.text;
  }
  if (!TimeOutCheckUpdate(envelope)) return;

  // ---- meetings: the microphone answer shares the sign-in protoType ----
  if (envelope.prototype() == 54 && TakeInterphoneMicSerial(static_cast<int32_t>(serial))) {
    onAsynControlInterphoneMic(envelope);
    return;
  }
  // ---- end of meetings ----

  const uint32_t type = envelope.prototype();
  if (type < static_cast<uint32_t>(kRouteModuleSlots)) {
    // A registered module takes the answer over: the core and the built-in handlers below do not
    // see it, not even for login or logout.
    if (RouteMessageHandler handler = route_modules_[type].load()) {
      QUV_LOG_INFO("has found register notify prototype=%d,protodata_length=%d\n", static_cast<int>(type),
                   static_cast<int>(envelope.protodata().size()));
      // An error answer carries no payload; the module still hears of it.
      comm::MsgDataInner payload;
      if (!envelope.protodata().empty() && !DecodeProtoData(envelope, &payload)) {
        QUV_LOG_INFO("MsgDataInner Decode Error, protoType=%d, clientno=%u", static_cast<int>(type), serial);
        return;
      }
      // The data pointer refers to the local payload, so a handler that needs the bytes after it
      // returns must copy them. A missing msgType is passed as -1.
      RouteMessageData data{0,
                            serial,
                            static_cast<int32_t>(code),
                            static_cast<int32_t>(type),
                            payload.has_msgtype() ? static_cast<int32_t>(payload.msgtype()) : -1,
                            payload.data().data(),
                            static_cast<int32_t>(payload.data().size())};
      handler(&data);
      return;
    }
  }
  const ResponseRoute route = AnswerRoute(type);
  if (route == ResponseRoute::kLogin) onAsynlogin(envelope);
  if (route == ResponseRoute::kLogout) onAsynlogout(envelope);
  if (route != ResponseRoute::kDropped) {
    // A routed answer goes through these three in this order, after onAsynlogin or onAsynlogout
    // where one of them applies.
    core_->OnAnswer(route, envelope, *item);
    HandleFamilyAnswer(route, envelope);
    HandleRoutedAnswer(route, envelope, *item);
    // Cleared after the handlers have run, so requests they queued during the logout are dropped
    // as well.
    if (route == ResponseRoute::kLogout) ClearMessageQueues();
  } else if (IsConnectorError(code)) {
    core_->setonReloginConnector(serial, static_cast<int>(code), 0);
  }
}

void QuvserviceManage::ForcedLogOff() {
  core_->registrationStateChanged(0, ERR_SRVMGR_FORCED_LOGOFF, 4, "");
  // Cleared after the core has been told, so whatever it queues during that call goes too. KickOff
  // keeps the same order.
  ClearMessageQueues();
}

void QuvserviceManage::KickOff(const MsgLiteInner& envelope) {
  core_->onPushAuthState(envelope);
  ClearMessageQueues();
}

void QuvserviceManage::ProcessNotification(const MsgLiteInner& envelope) {
  const uint32_t type = envelope.prototype();
  QUV_CATEGORY_LOG("Process<<<", spdlog::level::debug, "Process notification message, prototype=({})", type);
  // ---- pushes agreed with the server ----
  if (HandlePush(envelope)) return;
  // ---- end of pushes ----
  if (envelope.has_protodata()) {
    comm::MsgDataInner payload;
    if (!DecodeProtoData(envelope, &payload)) {
      if (type == 6) {
        // Types 6 and 1 act on the protoType alone, so a payload that does not decode cannot hold
        // back a kick-off or a log-off. Other types are dropped here.
        KickOff(envelope);
      } else if (type == 1) {
        ForcedLogOff();
      } else {
        QUV_LOG_INFO("MsgDataInner Decode Error, protoType=%d", static_cast<int>(type));
        QUV_CATEGORY_LOG("Process<<<", spdlog::level::err, "Decode MsgDataInner error, protoType=({})", type);
      }
      return;
    }
    if (type < static_cast<uint32_t>(kRouteModuleSlots)) {
      // Asked before the built-in types, so a module registered for 1, 6 or 20 receives those
      // pushes in place of the core as long as their payload decodes.
      if (RouteMessageHandler handler = route_modules_[type].load()) {
        QUV_LOG_INFO("has found register notify prototype=%u \n", type);
        QUV_CATEGORY_LOG("Process<<<", spdlog::level::info, "Has found register notify prototype ({})", type);
        // The two zeros stand where an answer has its serial and error code. As with an answer,
        // the data pointer is valid during the call only.
        RouteMessageData data{payload.has_version() ? payload.version() : 0,
                              0,
                              0,
                              static_cast<int32_t>(type),
                              payload.has_msgtype() ? static_cast<int32_t>(payload.msgtype()) : -1,
                              payload.data().data(),
                              static_cast<int32_t>(payload.data().size())};
        handler(&data);
        return;
      }
    }
    const int code = static_cast<int>(envelope.protoerrorcode());
    switch (type) {
      case 1: ForcedLogOff(); return;
      case 6: KickOff(envelope); return;
      // A push of type 20 without an error code is reported as -1, so the core can tell it from
      // one that carries a code.
      case 20: core_->setonReloginConnector(0, envelope.has_protoerrorcode() ? code : -1, -1); return;
      default: break;
    }
    const ResponseRoute route = NotificationRoute(type);
    if (route != ResponseRoute::kDropped) {
      core_->OnNotification(route, envelope, payload);
      HandleFamilyNotification(route, envelope, payload);
      HandleRoutedNotification(route, envelope);
    } else if (IsConnectorError(envelope.protoerrorcode())) {
      core_->setonReloginConnector(0, code, 0);
    }
    return;
  }
  QUV_CATEGORY_LOG("Process<<<", spdlog::level::debug, "Not have msgdata");
  if (type == 6) {
    QUV_CATEGORY_LOG("Process<<<", spdlog::level::debug, "Kick off message");
    KickOff(envelope);
    return;
  }
  if (type == 1) {
    QUV_CATEGORY_LOG("Process<<<", spdlog::level::debug, "Log off message");
    ForcedLogOff();
    return;
  }
  QUV_CATEGORY_LOG("Process<<<", spdlog::level::debug, "msgdata is NULL");
  // Without a payload and past the log-off types, the error code is all that is left to act on.
  if (!envelope.has_protoerrorcode()) return;
  const int code = static_cast<int>(envelope.protoerrorcode());
  if (type == 20) {
    static const int kNetworkErrors[] = {171137, 171316, 171301, 171004, 171303, 171300, 171307, 171314};
    // A type-20 push without a payload reaches the core for the listed codes alone; with any other
    // code it ends here silently.
    if (std::find(std::begin(kNetworkErrors), std::end(kNetworkErrors), code) != std::end(kNetworkErrors)) {
      QUV_LOG_INFO("[network] MsgLite Receive Network Error, protoType=%d, errorCode=%d", static_cast<int>(type), code);
      QUV_CATEGORY_LOG("Network", spdlog::level::info, "MsgLite Receive Network Error, protoType=({}), errorCode=({})",
                       type, code);
      core_->setonReloginConnector(0, code, -1);
    }
    return;
  }
  QUV_LOG_ERR("[network] receive protoType=%d, errorCode=%d", static_cast<int>(type), code);
}

}  // namespace vantor
