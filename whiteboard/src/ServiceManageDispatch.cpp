// The room service's receive side: the route callbacks on the signalling
// SDK's receive thread, the jitter buffer that puts other members' relayed
// requests in sequence, the response threads and the dispatch by type code.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>

#include <cstdio>
#include <set>

#include "RouteBinding.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "protocodec/ProtoCodec.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

// Relayed requests that the jitter buffer orders by their sequence.
bool IsJitterType(int32_t type) {
  switch (type) {
    // A type missing from this list skips the jitter buffer. Type 33 is queued the moment it
    // arrives, for example, while 34 waits for its turn in the sequence.
    case 18: case 20: case 21: case 22: case 32: case 34: case 36:
      return true;
    default:
      return false;
  }
}

// The message's header, or null when it has none set.
const google::protobuf::Message* HeadOf(const google::protobuf::Message& msg) {
  const auto* field = msg.GetDescriptor()->FindFieldByName("head");
  // Message types share no base with a head accessor, so the field is looked up by name. The type
  // check has to come first, because protobuf reflection aborts when a getter does not match the
  // field's type.
  if (field == nullptr || field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) return nullptr;
  const auto* reflection = msg.GetReflection();
  if (!reflection->HasField(msg, field)) return nullptr;
  return &reflection->GetMessage(msg, field);
}

// The room a received message names; -1 when its header has none.
int64_t RoomOf(const google::protobuf::Message& msg) {
  const google::protobuf::Message* head = HeadOf(msg);
  // The -1 is compared with curRoomId in onRouteMessageCallBack, so a message without a room
  // passes there just while curRoomId is -1 as well.
  if (head == nullptr) return -1;
  const auto* field = head->GetDescriptor()->FindFieldByName("roomID");
  if (field == nullptr || field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_INT64) return -1;
  return head->GetReflection()->GetInt64(*head, field);
}

// Sender and sequence of a relayed request.
void SenderOf(const google::protobuf::Message& msg, std::string* user, int32_t* seq) {
  const google::protobuf::Message* head = HeadOf(msg);
  // Without a header both outputs keep what the caller put in them, so callers start with an empty
  // name and sequence 0.
  if (head == nullptr) return;
  const auto* d = head->GetDescriptor();
  const auto* r = head->GetReflection();
  if (const auto* f = d->FindFieldByName("userID")) *user = r->GetString(*head, f);
  if (const auto* f = d->FindFieldByName("reqID")) *seq = r->GetInt32(*head, f);
}

// The queue carries the raw frame, not the decoded message. The callback decodes once to route the
// frame, and the response thread decodes it again before dispatch.
std::shared_ptr<ReqMessage> FrameRecord(const char* data, int length) {
  auto msg = std::make_shared<ReqMessage>();
  msg->setData(data, length);
  return msg;
}

}  // namespace

// ---- route callbacks (the signalling SDK's receive thread) ----

int ServiceManage::sOnRouteMessageCallBack(RouteMessageRecord* record) {
  ServiceManage* svc = peekInstance();
  // The SDK can still call after the service is gone or before the route is registered.
  // peekInstance may yield null, and a zero g_bRouteMessage turns the record away in the same
  // manner.
  if (svc == nullptr || g_bRouteMessage.load() == 0) {
    TAVLA_LOG(kLogWarn, "TavlaSdk is Not Register Message Route");
    return -1;
  }
  return svc->onRouteMessageCallBack(record);
}

int ServiceManage::sOnH5RouteMessageCallBack(RouteMessageRecord* record) {
  ServiceManage* svc = peekInstance();
  if (svc == nullptr || g_bRouteMessage.load() == 0) {
    TAVLA_LOG(kLogWarn, "TavlaSdk is Not Register Message Route");
    return -1;
  }
  return svc->onRouteH5MessageCallBack(record);
}

// Sorts one record in a fixed order: failures, the answered request, undecodable frames, the room
// check, direct messages, own requests, and last the jitter buffer. It returns 1 for a record it
// drops as well as for one it queues; -1 stands for a null record.
int ServiceManage::onRouteMessageCallBack(RouteMessageRecord* record) {
  if (record == nullptr) return -1;
  TAVLA_LOG(kLogDebug,
            "===========OnRouteMessageCallBack(clientno:%u, reason:%d, protoType:%d, datalength:%d)==============",
            record->clientNo, record->reason, record->protoType, record->dataLength);
  // Both 0 and 200 count as success. Any other reason goes to the error processing with the client
  // number and message type, and the payload is not looked at.
  if (record->reason != 200 && record->reason != 0) {
    RouteMessageErrorCBProcess(record->clientNo, record->msgType, record->reason);
    return 1;
  }
  if (record->clientNo != 0) {
    // Answered: the record kept for a failure is no longer needed.
    uint32_t answered = 0;
    requestIdOfClient(record->clientNo, &answered);
  }
  if (record->data == nullptr || record->dataLength <= 0) return 1;
  ProtoCodec codec;
  codec.decode(reinterpret_cast<const uint8_t*>(record->data), record->dataLength);
  const int32_t type = codec.messageType;
  // An undecodable frame shows up here as type 0 or a null message and ends without reaching a
  // queue.
  if (type == 0 || codec.message == nullptr) return 1;
  // Create and leave answers may name any room; every other message must
  // name the current one (or none while no room is current).
  if (type != 1 && type != 3) {
    const int64_t room = RoomOf(*codec.message);
    if (room != curRoomId.load()) {
      TAVLA_LOG(kLogError, "receive a new room id :%lld difference from current ", static_cast<long long>(room));
      return 1;
    }
  }
  // Both conditions are needed for buffering. A listed type that arrives under another protoType
  // is queued directly, as is a whiteboard notice whose type is not listed.
  if (record->protoType != kRouteWhiteBoardNotify || !IsJitterType(type)) {
    TAVLA_LOG(kLogDebug, "[Direct] recv response or other message");
    PutResMessage(FrameRecord(record->data, record->dataLength));
    return 1;
  }
  std::string sender;
  int32_t seq = 0;
  SenderOf(*codec.message, &sender, &seq);
  TAVLA_LOG(kLogDebug, "[JitterBuffer] recv %s all packet %d", sender.c_str(), seq);
  std::string self;
  if (sender == getUserId(self)) {
    TAVLA_LOG(kLogDebug, "[Direct] recv self notify direct play");
    // The own stroke is drawn already.
    if (type != 21) PutResMessage(FrameRecord(record->data, record->dataLength));
    return 1;
  }
  {
    std::lock_guard<std::mutex> hold(jitterLock_);
    // This test must stay ahead of the restart test below. Giving up on 5 sets nCurSequence to 5,
    // so a 5 that turns up later would satisfy 5 >= 5 and be mistaken for a new numbering; here it
    // is just dropped.
    if (givenUp_.count(seq) != 0) {
      TAVLA_LOG(kLogDebug, "[JitterBuffer] recv give up timeout packet %d ignore this packet", seq);
      return 1;
    }
    // A sequence at or below the last one played means the numbering has started again. With
    // nCurSequence at 40, an arriving 3 sends everything pending to the response queue in
    // ascending order, resets the counters to 0 and then becomes the first entry of the new order.
    // A zero nCurSequence means nothing has been played yet, so no restart can be detected.
    if (nCurSequence != 0 && nCurSequence >= seq) {
      TAVLA_LOG(kLogDebug, "[JitterBuffer] recv a new order notify %d,nCurSequence=%d, clear map res", seq,
                nCurSequence);
      nCurSequence = nextPlayReq = 0;
      givenUp_.clear();
      // PutResMessage takes resLock_ while jitterLock_ is held, as playLocked does too. Keep that
      // lock order: taking jitterLock_ under resLock_ elsewhere could deadlock.
      for (auto& [s, pending] : pending_) PutResMessage(pending);
      pending_.clear();
    }
    TAVLA_LOG(kLogDebug, "[JitterBuffer] recv %s sequence=%d, curPlaySeq=%d, nextPlayReq=%d", sender.c_str(), seq,
              nCurSequence, nextPlayReq);
    auto msg = FrameRecord(record->data, record->dataLength);
    // MessagePlayProcess measures from this stamp how long a gap in front of this message has
    // lasted.
    msg->recvTime = RoomMonotonicMs();
    // emplace leaves an existing entry alone, so a repeated sequence that is still pending keeps
    // its first frame and its first receive time.
    pending_.emplace(seq, msg);
  }
  jitterCond_.notify_all();
  return 1;
}

int ServiceManage::onRouteH5MessageCallBack(RouteMessageRecord* record) {
  if (record == nullptr) return -1;
  TAVLA_LOG(kLogDebug,
            "===========OnRouteH5MessageCallBack(clientno:%u, reason:%d, protoType:%d, datalength:%d)==============",
            record->clientNo, record->reason, record->protoType, record->dataLength);
  if (record->data == nullptr || record->dataLength <= 0) return 1;
  auto msg = FrameRecord(record->data, record->dataLength);
  // Courseware frames are forwarded ahead of the reason check, so they reach the queue whatever
  // their reason is. The protoType is stored in msgType because onRouteH5MessageProcess tells
  // courseware from whiteboard frames by it; the record's own msgType moves to sendFlag.
  if (record->protoType == kRouteH5CourseWareResp || record->protoType == kRouteH5CourseWareNotify) {
    TAVLA_LOG(kLogDebug, record->protoType == kRouteH5CourseWareResp ? "Receive H5 courseware Response message"
                                                                     : "Receive H5 courseware Notify message");
    msg->msgType = record->protoType;
    msg->sendFlag = record->msgType;
    PutH5ResMessage(msg);
    return 1;
  }
  if (record->reason != 200 && record->reason != 0 && record->reason != 135134491 && record->reason != 120005) {
    return 1;
  }
  // Decoded only to be logged: H5 frames are neither ordered nor filtered.
  ProtoCodec codec;
  codec.decode(reinterpret_cast<const uint8_t*>(record->data), record->dataLength);
  if (record->protoType == kRouteH5WhiteBoardNotify && codec.message != nullptr && IsJitterType(codec.messageType)) {
    std::string sender;
    int32_t seq = 0;
    SenderOf(*codec.message, &sender, &seq);
    TAVLA_LOG(kLogDebug, "[JitterBuffer] recv %s all h5packet %d", sender.c_str(), seq);
    std::string self;
    if (sender == getUserId(self)) {
      TAVLA_LOG(kLogDebug, "[Direct] recv h5 self notify direct play");
    } else {
      int32_t cur;
      {
        // h5CurSequence_ is guarded by h5Lock_, the same mutex as the H5 queue. The value is
        // copied out so that the lock is free again before logging and before PutH5ResMessage
        // takes it.
        std::lock_guard<std::mutex> hold(h5Lock_);
        cur = h5CurSequence_;
      }
      TAVLA_LOG(kLogDebug, "onRouteH5MessageCallBack. sync timestamp. cur = %d, sequence = %d", cur, seq);
    }
  } else {
    TAVLA_LOG(kLogDebug, "[Direct] recv response or other message");
  }
  PutH5ResMessage(msg);
  return 1;
}

// ---- queues ----

void ServiceManage::PutResMessage(const std::shared_ptr<ReqMessage>& msg) {
  {
    // The lock ends with the inner block, before the notify, so a woken response thread does not
    // run straight into a mutex that is still held.
    std::lock_guard<std::mutex> hold(resLock_);
    resQueue_.push_back(msg);
  }
  resCond_.notify_all();
}

void ServiceManage::PutH5ResMessage(const std::shared_ptr<ReqMessage>& msg) {
  TAVLA_LOG(kLogDebug, "ServiceManage::PutH5ResMessage  type = %d", msg ? msg->msgType : -1);
  {
    std::lock_guard<std::mutex> hold(h5Lock_);
    h5Queue_.push_back(msg);
  }
  h5Cond_.notify_all();
}

void ServiceManage::clearSequenceMessageMap() {
  TAVLA_LOG(kLogDebug, "[JitterBuffer] clearSequenceMessageMap()");
  // Pending messages are discarded here, not played as they are on a restart of the numbering.
  // With both counters at 0 the next sequence to arrive is accepted as the start. The mutex is not
  // recursive, so the caller must not hold jitterLock_.
  std::lock_guard<std::mutex> hold(jitterLock_);
  pending_.clear();
  givenUp_.clear();
  nextPlayReq = nCurSequence = 0;
}

void ServiceManage::clearSequenceH5MessageMap() {
  TAVLA_LOG(kLogDebug, "[JitterBuffer] clearSequenceH5MessageMap()");
  // h5Lock_ also guards h5Queue_, but frames already queued there stay and are still processed.
  std::lock_guard<std::mutex> hold(h5Lock_);
  h5Pending_.clear();
  h5GivenUp_.clear();
  h5CurSequence_ = h5NextPlayReq_ = 0;
}

// ---- threads ----

void ServiceManage::playLocked(std::map<int32_t, std::shared_ptr<ReqMessage>>::iterator it) {
  // The caller must hold jitterLock_. The iterator is read for both counters and the message
  // before the erase, which invalidates it.
  nCurSequence = it->first;
  nextPlayReq = it->first + 1;
  TAVLA_LOG(kLogDebug, "[JitterBuffer] play sequence %d", it->first);
  PutResMessage(it->second);
  pending_.erase(it);
}

// Moves pending messages to the response queue in sequence order. It holds jitterLock_ except
// while waiting on jitterCond_, which is when the receive thread can insert. A zero nextPlayReq
// accepts the lowest pending sequence as the start.
void ServiceManage::MessagePlayProcess() {
  TAVLA_LOG(kLogDebug, "[THREAD] MessagePlayProcess Thread Start Run");
  std::unique_lock<std::mutex> hold(jitterLock_);
  givenUp_.clear();
  while (playRun_.load() == 1) {
    while (playRun_.load() == 1 && !pending_.empty()) {
      auto first = pending_.begin();
      if (nextPlayReq != 0 && first->first < nextPlayReq) {
        // Behind the expected sequence: play it, keep the expectation.
        TAVLA_LOG(kLogDebug, "[JitterBuffer] play late sequence %d", first->first);
        PutResMessage(first->second);
        pending_.erase(first);
        continue;
      }
      // The lowest pending sequence lies beyond the expected one, so there is a gap. Expecting 5
      // with 7 pending, the loop waits until 7 has aged past jitterGiveUp and then gives up 5. The
      // next pass finds the same age and gives up 6 at once, and 7 is played after that.
      if (nextPlayReq != 0 && first->first != nextPlayReq) {
        const int64_t age = RoomMonotonicMs() - first->second->recvTime;
        if (static_cast<uint64_t>(age) > static_cast<uint64_t>(CurrentRoomServiceTimings().jitterGiveUp.count())) {
          char text[512];
          std::snprintf(text, sizeof text, "{\"reason\": \"[JitterBuffer] recv sequence %d timeout\"}", nextPlayReq);
          if (auto slot = g_tavlacbInterface.onPulvarReport) {
            TAVLA_LOG(kLogError, "[CALLBACK] onPulvarReport(tag:%s, level:%d, code:%d, msg:%s, extData:%s)",
                      "vantor-tavla-sdk", 1, 6060002, text, "");
            slot("vantor-tavla-sdk", 1, 6060002, text, "");
          }
          // Keeps the set small: once it holds eleven numbers it is emptied before the next one is
          // added.
          if (givenUp_.size() > 10) givenUp_.clear();
          TAVLA_LOG(kLogDebug, "[JitterBuffer] recv %d timeout, start play next packet %d", nextPlayReq,
                    nextPlayReq + 1);
          givenUp_[nextPlayReq] = first->second->recvTime;
          nCurSequence = nextPlayReq;
          ++nextPlayReq;
        } else {
          // The wait releases jitterLock_ so the missing message can come in. It is a timed wait
          // because the gap may also end through age alone, with no arrival to wake the thread.
          jitterCond_.wait_for(hold, CurrentRoomServiceTimings().jitterPoll);
        }
        // The loop starts over instead of reusing the iterator, since the map may have been
        // changed or cleared during the wait.
        continue;
      }
      playLocked(first);
    }
    if (playRun_.load() != 1) break;
    jitterCond_.wait_for(hold, CurrentRoomServiceTimings().playIdle,
                         [this] { return playRun_.load() != 1 || !pending_.empty(); });
  }
  // 1 means run and any other value ends the loops; 2 marks that the thread has left them.
  playRun_ = 2;
  TAVLA_LOG(kLogDebug, "[THREAD] [JitterBuffer] MessagePlayProcess Thread End Run");
}

void ServiceManage::ResProcessRun() {
  TAVLA_LOG(kLogDebug, "[THREAD] ResProcessRun Thread Start");
  while (true) {
    std::shared_ptr<ReqMessage> msg;
    {
      std::unique_lock<std::mutex> hold(resLock_);
      // The wait has no timeout, so whoever changes resRun_ to stop the thread must also notify
      // resCond_, or it sleeps on with an empty queue.
      resCond_.wait(hold, [this] { return resRun_.load() != 1 || !resQueue_.empty(); });
      // Stopping takes precedence over the queue: messages still in it are left unprocessed.
      if (resRun_.load() != 1) break;
      msg = resQueue_.front();
      resQueue_.pop_front();
    }
    // Runs after resLock_ is released, so the receive and play threads can go on queueing while a
    // handler works.
    onRouteMessageProcess(msg);
  }
  resRun_ = 2;
  TAVLA_LOG(kLogDebug, "[THREAD] ResProcessRun Thread END");
}

void ServiceManage::H5ResProcessRun() {
  TAVLA_LOG(kLogDebug, "[THREAD] H5ResProcessRun Thread Start");
  while (true) {
    std::shared_ptr<ReqMessage> msg;
    {
      std::unique_lock<std::mutex> hold(h5Lock_);
      // As in ResProcessRun, a stop needs a notify. The handler below runs without h5Lock_, which
      // lets it reach code that takes this mutex, such as clearSequenceH5MessageMap.
      h5Cond_.wait(hold, [this] { return h5Run_.load() != 1 || !h5Queue_.empty(); });
      if (h5Run_.load() != 1) break;
      msg = h5Queue_.front();
      h5Queue_.pop_front();
    }
    onRouteH5MessageProcess(msg);
  }
  h5Run_ = 2;
  TAVLA_LOG(kLogDebug, "[THREAD] H5ResProcessRun Thread END");
}

void ServiceManage::onRouteMessageProcess(const std::shared_ptr<ReqMessage>& msg) {
  if (!msg || msg->data.empty()) return;
  ProtoCodec codec;
  const int32_t result = codec.decode(msg->data.data(), static_cast<int32_t>(msg->data.size()));
  TAVLA_LOG(kLogDebug, "decode message, type: %d, result: %d\n", codec.messageType, result);
  if (codec.messageType == 0 || codec.message == nullptr) {
    TAVLA_LOG(kLogError, "Error: UNKNOWN MSG TYPE");
    return;
  }
  // The type comes from the decoded frame, because FrameRecord fills in nothing but the data and
  // the main route sets no msgType on the record.
  dispatchMessage(codec.messageType, *codec.message);
}

void ServiceManage::onRouteH5MessageProcess(const std::shared_ptr<ReqMessage>& msg) {
  if (!msg || msg->data.empty()) return;
  // H5 courseware answers and notices belong to the H5 interaction manager.
  if (msg->msgType == kRouteH5CourseWareResp || msg->msgType == kRouteH5CourseWareNotify) {
    dispatchH5CourseWare(msg);
    return;
  }
  ProtoCodec codec;
  const int32_t result = codec.decode(msg->data.data(), static_cast<int32_t>(msg->data.size()));
  TAVLA_LOG(kLogDebug, "decode message, type: %d, result: %d\n", codec.messageType, result);
  if (codec.messageType == 0 || codec.message == nullptr) {
    TAVLA_LOG(kLogError, "Error: UNKNOWN MSG TYPE");
    return;
  }
  dispatchH5Message(codec.messageType, *codec.message);
}

void ServiceManage::dispatchH5Message(int32_t type, google::protobuf::Message& msg) {
  // The observer runs ahead of the handler and also sees types that have no case below. Types 37
  // and 38 go to the same handlers as in dispatchMessage; the other cases have H5 handlers of
  // their own.
  if (dispatchObserver) dispatchObserver(type, msg);
  switch (type) {
    case 2:
      onJoinH5Room(msg);
      break;
    case 3:
      onLeaveH5Room(msg);
      break;
    case 6:
      onH5ShareDocResp(msg);
      break;
    case 9:
      onH5Draw(msg);
      break;
    case 11:
      onH5SyncData(msg);
      break;
    case 18:
      onH5ShareDocNtf(msg);
      break;
    case 20:
      onH5GotoPageNtf(msg);
      break;
    case 21:
      onH5DrawNotify(msg);
      break;
    case 22:
      onH5DeleteNtf(msg);
      break;
    case 37:
      onSetH5StateResp(msg);
      break;
    case 38:
      onSetH5StateNotify(msg);
      break;
    default:
      break;
  }
}

void ServiceManage::ResMessageProcess() {
  std::shared_ptr<ReqMessage> msg;
  // Takes at most one message per call from responseQueue_, which is separate from the resQueue_
  // that PutResMessage fills. A wait that runs out simply returns.
  if (!responseQueue_.Pop(msg, CurrentRoomServiceTimings().queueWait.count()) || !msg) return;
  onRouteMessageProcess(msg);
}

void ServiceManage::dispatchMessage(int32_t type, google::protobuf::Message& msg) {
  if (dispatchObserver) dispatchObserver(type, msg);
  using Handler = void (ServiceManage::*)(const google::protobuf::Message&);
  // The table is searched by type and not indexed, because the codes have gaps: 25, 28 and 31 have
  // no row, and such a message ends after the observer has seen it. The document handlers check
  // the concrete message class themselves, so a row's type and handler must match or the message
  // is rejected there.
  static const struct {
    int32_t type;
    Handler handler;
  } kTable[] = {
      {1, &ServiceManage::onCreateRoom},          {2, &ServiceManage::onJoinRoom},
      {3, &ServiceManage::onLeaveRoom},           {4, &ServiceManage::onDeleteRoom},
      {5, &ServiceManage::onClearRoom},           {6, &ServiceManage::onShareDoc},
      {7, &ServiceManage::onRemoveDoc},           {8, &ServiceManage::onGotoPage},
      {9, &ServiceManage::onDraw},                {10, &ServiceManage::onDrawDelete},
      {11, &ServiceManage::onSyncRoomData},       {12, &ServiceManage::onDrawUndo},
      {13, &ServiceManage::onScale},              {14, &ServiceManage::onMove},
      {15, &ServiceManage::onMemberJoinNotify},   {16, &ServiceManage::onMemberLeaveNotify},
      {17, &ServiceManage::onClearRoomNotify},    {18, &ServiceManage::onShareDocNotify},
      {19, &ServiceManage::onRemoveDocNotify},    {20, &ServiceManage::onGotoPageNotify},
      {21, &ServiceManage::onDrawNotify},         {22, &ServiceManage::onDrawDeleteNotify},
      {23, &ServiceManage::onDocConvertNotify},   {24, &ServiceManage::onGetRoomMember},
      {26, &ServiceManage::onChangeMemberAuth},   {27, &ServiceManage::onChangeMemberAuthNotify},
      {29, &ServiceManage::onKickOutNotify},      {30, &ServiceManage::onDeleteRoomNotify},
      {32, &ServiceManage::onDrawUndoNotify},     {33, &ServiceManage::onScaleNotify},
      {34, &ServiceManage::onMoveNotify},         {35, &ServiceManage::onGeneralMessage},
      {36, &ServiceManage::onDocImageMoveNotify}, {37, &ServiceManage::onSetH5StateResp},
      {38, &ServiceManage::onSetH5StateNotify},   {39, &ServiceManage::onRemoveWbPageNotify},
      {40, &ServiceManage::onRemoveWbPage},
  };
  for (const auto& entry : kTable) {
    if (entry.type != type) continue;
    (this->*entry.handler)(msg);
    return;
  }
}

}  // namespace tavla
