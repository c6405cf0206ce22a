/*
 * Sends chat room requests and turns their answers and the room's pushed messages into callbacks
 * on the service core. A request method checks its ids, fills a protobuf message and hands it to
 * Send with a protoType from 160 to 169; the answer comes back to ManageChatroomResp under the
 * same number, which selects the callback slot. Answers with a body the client needs, and pushes,
 * are rewritten as JSON. The room last entered, with its nickname, extra info and notify flag, is
 * kept under m_roomLock. Entering sets it, exiting clears it, and updating one's own member info
 * refreshes it.
 */
#include "serviceChatroom/serviceChatroom.h"

#include <atomic>
#include <cinttypes>
#include <string>

#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageResults.h"
#include "Quvprotobuf/OutgoingText.h"
#include "QuvserviceManage/FamilyCommon.h"
#include "QuvserviceManage/PushBounds.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "login/PushMsg.pb.h"
#include "login/SendMsg.pb.h"
#include "serviceChatroom/Quvprotobuf/EnterChatroom.pb.h"
#include "serviceChatroom/Quvprotobuf/EnterChatroomResp.pb.h"
#include "serviceChatroom/Quvprotobuf/ExitChatroom.pb.h"
#include "serviceChatroom/Quvprotobuf/FetchChatroomInfo.pb.h"
#include "serviceChatroom/Quvprotobuf/FetchChatroomInfoResp.pb.h"
#include "serviceChatroom/Quvprotobuf/FetchChatroomMembers.pb.h"
#include "serviceChatroom/Quvprotobuf/FetchChatroomMembersResp.pb.h"
#include "serviceChatroom/Quvprotobuf/KickMember.pb.h"
#include "serviceChatroom/Quvprotobuf/UpdateChatRoomMemberRole.pb.h"
#include "serviceChatroom/Quvprotobuf/UpdateChatroomInfo.pb.h"
#include "serviceChatroom/Quvprotobuf/UpdateMemberOption.pb.h"
#include "serviceChatroom/Quvprotobuf/UpdateMyChatroomMemberInfo.pb.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

using family::AddNumber;
using family::AddText;
using family::Json;

// DecodeBody reads an answer's body under this reason alone, and onPushReceiveMessage returns it
// for a push handled in full.
constexpr int kReasonOk = 200;
constexpr int kNoticeType = 14;  // its domain carries the notice's own JSON

// On the response thread only: whether the current push writes its lines
// (a flood does not, FrameLines).
FrameLines g_pushLines;
bool g_pushLogged = true;  // the current push's lines are written

using PlainSlotFn = void (*)(ServiceCore*, uint32_t, int);
using JsonSlotFn = void (*)(ServiceCore*, uint32_t, int, const char*);
using PushSlotFn = void (*)(ServiceCore*, const char*);

// Slots of the answers, by protoType 160..169.
constexpr int kAnswerSlot[] = {184, 185, 187, 188, 190, 192, 193, 189, 191, 186};

// Request fields use this test, so a null and an empty text are treated alike: the optional field
// is left out.
inline bool NonEmpty(const char* text) { return text != nullptr && text[0] != '\0'; }
// Passing a null pointer to %s is undefined, so optional texts go through this or OrEmpty before
// they are logged.
inline const char* OrNull(const char* text) { return text != nullptr ? text : "NULL"; }
inline const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }
// For the trace lines: a caller without a serial cell shows as 4294967295.
inline unsigned Cell(const uint32_t* serial) { return serial != nullptr ? *serial : 0xFFFFFFFFu; }

// The send path needs a cell: a caller without one still sends, under a
// fresh serial it never learns.
class SerialCell {
 public:
  // Do not copy a SerialCell: the copy's cell_ would still point at the own_ of the first. It must
  // also live until the send call returns.
  explicit SerialCell(uint32_t* serial) : cell_(serial != nullptr ? serial : &own_) {}
  uint32_t* get() const { return cell_; }

 private:
  uint32_t own_ = 0;
  uint32_t* cell_;
};

// Without a core nothing is sent and the result is 0; otherwise the core's own result goes back to
// the caller.
int Send(ServiceCore* core, uint32_t* serial, int protoType, const google::protobuf::MessageLite& message) {
  if (core == nullptr) return 0;
  SerialCell cell(serial);
  return core->parlix_sendMessageLite(cell.get(), protoType, &message);
}

void Report(ServiceCore* core, int slot, uint32_t serial, int reason) {
  if (core == nullptr) return;
  // The slot is looked up at each report, so a callback set or cleared between two answers takes
  // effect; an empty slot drops the report.
  if (auto fn = CoreSlotAs<PlainSlotFn>(core->callbackSlot(slot))) fn(core, serial, reason);
}

void ReportJson(ServiceCore* core, int slot, uint32_t serial, int reason, const std::string* json) {
  if (core == nullptr) return;
  if (auto fn = CoreSlotAs<JsonSlotFn>(core->callbackSlot(slot))) {
    // The text belongs to the caller's string and lasts only for this call, so a callback that
    // needs it later must copy it. A null pointer means there is no decoded body.
    fn(core, serial, reason, json != nullptr ? json->c_str() : nullptr);
  }
}

// The room fields an enter answer and an info answer share, in that order.
template <typename Answer>
void AddRoomFields(cJSON* o, const Answer& m) {
  // A field the server did not set gets no key at all, so a reader can tell an absent value from 0
  // or an empty text. The JSON builders below follow the same rule.
  if (m.has_creator()) AddText(o, "creator", m.creator());
  if (m.has_roomnickname()) AddText(o, "roomnickname", m.roomnickname());
  if (m.has_announcement()) AddText(o, "announcement", m.announcement());
  if (m.has_onlinecount()) AddNumber(o, "onlinecount", m.onlinecount());
  if (m.has_allmutemode()) AddNumber(o, "allmutemode", m.allmutemode());
  if (m.has_roomext()) AddText(o, "roomext", m.roomext());
}

std::string EnterJson(const EnterChatroomRespInner& m) {
  Json root;
  cJSON* o = root.get();
  AddRoomFields(o, m);
  if (m.has_broadcasturl()) AddText(o, "broadcasturl", m.broadcasturl());
  if (m.has_type()) AddNumber(o, "type", m.type());
  if (m.has_state()) AddNumber(o, "state", m.state());
  if (m.has_muteduration()) AddNumber(o, "muteduration", m.muteduration());
  if (m.has_entertime()) AddText(o, "entertime", m.entertime());
  return root.Print();
}

std::string InfoJson(const FetchChatroomInfoRespInner& m) {
  Json root;
  AddRoomFields(root.get(), m);
  return root.Print();
}

std::string MembersJson(const FetchChatroomMembersRespInner& list) {
  Json root;
  cJSON* members = cJSON_AddArrayToObject(root.get(), "members");
  for (const ChatroomMemberInner& m : list.members()) {
    cJSON* o = cJSON_CreateObject();
    if (m.has_userid()) AddText(o, "userid", m.userid());
    if (m.has_nickname()) AddText(o, "nickname", m.nickname());
    if (m.has_type()) AddNumber(o, "type", m.type());
    if (m.has_state()) AddNumber(o, "state", m.state());
    if (m.has_muteduration()) AddNumber(o, "muteduration", m.muteduration());
    if (m.has_entertime()) AddText(o, "entertime", m.entertime());
    if (m.has_infoext()) AddText(o, "infoext", m.infoext());
    // From here the array owns the member object, so it must not be deleted separately.
    cJSON_AddItemToArray(members, o);
  }
  return root.Print();
}

// Decodes a 200 answer's body; false when there is none. A body that does
// not decode turns the reason into 171132.
template <typename Message>
bool DecodeBody(int* reason, const char* data, int length, Message* message) {
  // A 200 answer without a body returns false with the reason unchanged, so the callback sees 200
  // and null JSON. Other reasons skip the body altogether.
  if (*reason != kReasonOk || data == nullptr || length <= 0) return false;
  if (family::DecodePayload(std::string(data, static_cast<size_t>(length)), message)) return true;
  *reason = QorserviceChatroom::kCoding;
  return false;
}

}  // namespace

namespace {
// Holds the instance constructed last; atomic because it is read and replaced without a lock.
std::atomic<QorserviceChatroom*> g_instance{nullptr};
}  // namespace

QorserviceChatroom::QorserviceChatroom(ServiceCore* core) : m_pServiceCore(core) { g_instance.store(this); }

QorserviceChatroom::~QorserviceChatroom() {
  // A newer instance may have taken the record already.
  QorserviceChatroom* self = this;
  // A failed exchange writes the current value into its first argument, which is why a local copy
  // of this is passed.
  g_instance.compare_exchange_strong(self, nullptr);
  ForgetRoom();
  QUV_LOG_INFO("\n");
}

// The pointer is not owning, and it is null before the first instance is built and after the
// recorded one is destroyed.
QorserviceChatroom* QorserviceChatroom::Instance() { return g_instance.load(); }

std::string QorserviceChatroom::currentRoomId() const {
  // Returns a copy made under the lock, so a later enter or exit cannot change it in the caller's
  // hands.
  std::lock_guard<std::mutex> guard(m_roomLock);
  return m_RoomId;
}

QorserviceChatroom::Remembered QorserviceChatroom::rememberedRoom() const {
  std::lock_guard<std::mutex> guard(m_roomLock);
  // All four values are read under one lock, so no single update of the room can fall between
  // them.
  return Remembered{m_RoomId, m_NickName, m_InfoExt, m_nNeedNotify};
}

void QorserviceChatroom::ForgetRoom() {
  std::lock_guard<std::mutex> guard(m_roomLock);
  m_RoomId.clear();
  m_NickName.clear();
  m_InfoExt.clear();
  m_nNeedNotify = 0;
}

void QorserviceChatroom::RememberRoom(const char* roomid, const char* nickName, const char* infoExt) {
  std::lock_guard<std::mutex> guard(m_roomLock);
  // The room id is replaced in any case, with null stored as empty, whereas a null nickname or
  // info keeps the old value. The notify flag is not touched here.
  m_RoomId = OrEmpty(roomid);
  if (nickName != nullptr) m_NickName = nickName;
  if (infoExt != nullptr) m_InfoExt = infoExt;
}

// --- requests ---

int QorserviceChatroom::AsyncSendChatRoomMessage(uint32_t* serial, int msgType, const char* msgContent,
                                                 const char* msgReceiver, const char* msgDomain, bool isAnonymity,
                                                 const char* extOpts) {
  QUV_LOG_INFO(" tcpMsgIdOut=%u,msgType=%d,msgContent=%s,msgReceiver=%s,msgDomain=%s,isAnonymity=%d,extOpts=%s",
               Cell(serial), msgType, TraceLength(msgContent).c_str(), OrEmpty(msgReceiver),
               TracePairs(msgDomain).c_str(),
               isAnonymity ? 1 : 0, OrEmpty(extOpts));
  // The receiver is required; a message without one is refused before anything is packed or sent.
  if (!NonEmpty(msgReceiver)) return kMissing;
  proto::OutgoingText text;
  text.msgType = static_cast<uint32_t>(msgType);
  text.receiver = msgReceiver;
  text.domain = OrEmpty(msgDomain);
  text.anonymous = isAnonymity;
  text.options = OrEmpty(extOpts);
  SendMsgInner message;
  // The level comes from the core when there is one. The default just lets packing go through
  // without a core, where Send then returns 0.
  const int level = m_pServiceCore != nullptr ? m_pServiceCore->textCompressLevel() : proto::kDefaultCompressLevel;
  // The content is not part of this text; it is packed and set separately below. A failure to fill
  // the message is reported with the same code as a missing receiver.
  if (proto::FillSendMsg(text, level, &message) != proto::kResultOk) return kMissing;
  if (msgContent != nullptr) {
    const std::string content = msgContent;
    proto::PackedContent packed = proto::PackContent(content, level);
    if (packed.attempted) {
      // This line must stay ahead of set_msgcontent, which moves the bytes away and leaves no
      // dependable size to log.
      QUV_LOG_INFO("compress ret=%d,destlen=%lu,sourlen=%d\r\n", packed.zlibResult,
                   static_cast<unsigned long>(packed.compressed ? packed.bytes.size() : 0),
                   static_cast<int>(content.size()));
    }
    message.set_msgcontent(std::move(packed.bytes));
    // The plain length marks the content as compressed: onPushReceiveMessage inflates a content
    // whose length field is set and not 0. Setting it for plain bytes would make such a reader try
    // to inflate ordinary text.
    if (packed.compressed) message.set_msgcontentlen(packed.plainLen);
  }
  return Send(m_pServiceCore, serial, 160, message);
}

int QorserviceChatroom::AsynEnterChatroom(uint32_t* serial, const char* roomid, const char* nickName,
                                          const char* infoExt, const char* notifyExt, int needNotify) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,roomid=%s,nickName=%s,infoExt=%s,notifyExt=%s", Cell(serial), OrNull(roomid),
               OrNull(nickName), OrNull(infoExt), OrNull(notifyExt));
  // Refused before the remembered room is touched, so a call without a room id leaves the previous
  // room in place.
  if (!NonEmpty(roomid)) return kMissing;
  EnterChatroomInner message;
  message.set_roomid(roomid);
  if (NonEmpty(nickName)) message.set_nickname(nickName);
  if (NonEmpty(infoExt)) message.set_infoext(infoExt);
  message.set_neednotify(needNotify);
  if (NonEmpty(notifyExt)) message.set_notifyext(notifyExt);
  const int ret = Send(m_pServiceCore, serial, 161, message);
  // Clearing first matters because RememberRoom keeps the old nickname and info when given null;
  // without it, the previous room's values would carry over to the new one. The room is remembered
  // whatever Send returned, without waiting for the answer.
  ForgetRoom();
  RememberRoom(roomid, nickName, infoExt);
  {
    std::lock_guard<std::mutex> guard(m_roomLock);
    // RememberRoom leaves the flag alone, so the 0 set by ForgetRoom is replaced here.
    m_nNeedNotify = needNotify;
  }
  return ret;
}

int QorserviceChatroom::AsynExitChatroom(uint32_t* serial, const char* roomid, const char* notifyExt,
                                         int needNotify) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,roomid=%s,needNotify=%d", Cell(serial), OrNull(roomid), needNotify);
  if (!NonEmpty(roomid)) return kMissing;
  ExitChatroomInner message;
  message.set_roomid(roomid);
  message.set_neednotify(needNotify);
  if (NonEmpty(notifyExt)) message.set_notifyext(notifyExt);
  const int ret = Send(m_pServiceCore, serial, 169, message);
  // The room is forgotten as soon as the request has been handed over, whatever Send returned; the
  // answer to 169 clears it once more.
  ForgetRoom();
  return ret;
}

int QorserviceChatroom::AsynFetchChatroomInfo(uint32_t* serial, const char* roomid) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,roomid=%s", Cell(serial), OrNull(roomid));
  if (!NonEmpty(roomid)) return kMissing;
  FetchChatroomInfoInner message;
  message.set_roomid(roomid);
  // The answer to 162 is decoded by ManageChatroomResp and reaches its callback as JSON made by
  // InfoJson.
  return Send(m_pServiceCore, serial, 162, message);
}

int QorserviceChatroom::AsynFetchChatroomMembers(uint32_t* serial, const char* roomid, const char* userid, int type,
                                                 int pageSize) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,roomid=%s,pageSize=%d", Cell(serial), OrNull(roomid), pageSize);
  if (!NonEmpty(roomid)) return kMissing;
  FetchChatroomMembersInner message;
  message.set_roomid(roomid);
  // The user id is optional here; type and page size are passed on without a range check.
  if (NonEmpty(userid)) message.set_userid(userid);
  message.set_type(type);
  message.set_pagesize(pageSize);
  return Send(m_pServiceCore, serial, 163, message);
}

int QorserviceChatroom::AsynKickMember(uint32_t* serial, const char* roomid, const char* userid,
                                       const char* notifyExt, int needNotify) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,roomid=%s,userid=%s,notifyExt=%s,needNotify=%d", Cell(serial), OrNull(roomid),
               OrNull(userid), OrNull(notifyExt), needNotify);
  // Both ids are needed here, unlike in the role and option updates below, which send without a
  // user id when it is empty.
  if (!NonEmpty(roomid) || !NonEmpty(userid)) return kMissing;
  KickMemberInner message;
  message.set_roomid(roomid);
  // The message's user id is a repeated field; this method puts exactly one entry in it.
  message.add_userid(userid);
  message.set_neednotify(needNotify);
  if (NonEmpty(notifyExt)) message.set_notifyext(notifyExt);
  return Send(m_pServiceCore, serial, 167, message);
}

int QorserviceChatroom::AsynUpdateChatroomInfo(uint32_t* serial, const char* roomid, const char* roomName,
                                               const char* announcement, const char* roomExt, int allMuteMode,
                                               const char* notifyExt, int needNotify) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,roomid=%s,userid=%s,announcement=%s,roomExt=%s;notifyExt=%s,needNotify=%d",
               Cell(serial), OrNull(roomid), OrNull(roomName), OrNull(announcement), OrNull(roomExt),
               OrNull(notifyExt), needNotify);
  if (!NonEmpty(roomid)) return kMissing;
  UpdateChatroomInfoInner message;
  message.set_roomid(roomid);
  if (NonEmpty(roomName)) message.set_roomname(roomName);
  if (NonEmpty(announcement)) message.set_announcement(announcement);
  if (NonEmpty(roomExt)) message.set_roomext(roomExt);
  // Sent on each update, even when the caller wants to change just a text, so the mode to be in
  // force must be passed every time. A negative value would wrap: -1 becomes 4294967295.
  message.set_allmutemode(static_cast<uint32_t>(allMuteMode));
  message.set_neednotify(needNotify);
  if (NonEmpty(notifyExt)) message.set_notifyext(notifyExt);
  return Send(m_pServiceCore, serial, 164, message);
}

int QorserviceChatroom::AsynUpdateChatRoomMemberRole(uint32_t* serial, const char* roomid, const char* userid,
                                                     int type, const char* notifyExt, int needNotify) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,roomid=%s,userid=%s,type=%d;notifyExt=%s,needNotify=%d", Cell(serial),
               OrNull(roomid), OrNull(userid), type, OrNull(notifyExt), needNotify);
  if (!NonEmpty(roomid)) return kMissing;
  UpdateChatRoomMemberRoleInner message;
  message.set_roomid(roomid);
  // An empty user id does not stop the request; the field is simply left out.
  if (NonEmpty(userid)) message.set_userid(userid);
  message.set_type(type);
  message.set_neednotify(needNotify);
  if (NonEmpty(notifyExt)) message.set_notifyext(notifyExt);
  return Send(m_pServiceCore, serial, 165, message);
}

int QorserviceChatroom::AsynUpdateMemberOption(uint32_t* serial, const char* roomid, const char* userid, int state,
                                               int muteDuration, const char* notifyExt, int needNotify) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,roomid=%s,userid=%s,state=%d,muteDuration=%d;notifyExt=%s,needNotify=%d",
               Cell(serial), OrNull(roomid), OrNull(userid), state, muteDuration, OrNull(notifyExt), needNotify);
  if (!NonEmpty(roomid)) return kMissing;
  UpdateMemberOptionInner message;
  message.set_roomid(roomid);
  if (NonEmpty(userid)) message.set_userid(userid);
  message.set_state(state);
  // A duration of 0 or less is left out of the message, while the state is sent whatever its
  // value.
  if (muteDuration > 0) message.set_muteduration(muteDuration);
  message.set_neednotify(needNotify);
  if (NonEmpty(notifyExt)) message.set_notifyext(notifyExt);
  return Send(m_pServiceCore, serial, 168, message);
}

int QorserviceChatroom::AsynUpdateMyChatroomMemberInfo(uint32_t* serial, const char* roomid, const char* nickName,
                                                       const char* infoExt) {
  QUV_LOG_INFO("tcpMsgIdOut=%u,roomid=%s,nickName=%s,infoExt=%s \n", Cell(serial), OrNull(roomid), OrNull(nickName),
               OrNull(infoExt));
  if (!NonEmpty(roomid)) return kMissing;
  // The new values are stored before the request goes out and are not taken back if it fails. The
  // remembered room id becomes this one too, while the notify flag stays as it was.
  RememberRoom(roomid, nickName, infoExt);
  UpdateMyChatroomMemberInfoInner message;
  message.set_roomid(roomid);
  if (NonEmpty(nickName)) message.set_nickname(nickName);
  if (NonEmpty(infoExt)) message.set_infoext(infoExt);
  return Send(m_pServiceCore, serial, 166, message);
}

// --- answers and pushes ---

int QorserviceChatroom::ManageChatroomResp(uint32_t serial, int reason, int protoType, const char* data,
                                           int length) {
  // Guards the table lookup below, which has exactly ten entries; other types return 0 without a
  // callback.
  if (protoType < 160 || protoType > 169) return 0;
  // For example, protoType 163 gives index 3 and slot 188. The slots do not follow the order of
  // the types, so a new type needs its own entry.
  const int slot = kAnswerSlot[protoType - 160];
  std::string json;
  bool haveJson = false;
  switch (protoType) {
    case 161: {
      EnterChatroomRespInner answer;
      // The reason may change inside this call, so the callback and the return value both show a
      // body that did not decode.
      if (DecodeBody(&reason, data, length, &answer)) {
        json = EnterJson(answer);
        haveJson = true;
      }
      break;
    }
    case 162: {
      FetchChatroomInfoRespInner answer;
      if (DecodeBody(&reason, data, length, &answer)) {
        json = InfoJson(answer);
        haveJson = true;
      }
      break;
    }
    case 163: {
      FetchChatroomMembersRespInner answer;
      // A decoded list without members is reported as null JSON with the reason unchanged, not as
      // an empty array.
      if (DecodeBody(&reason, data, length, &answer) && answer.members_size() > 0) {
        json = MembersJson(answer);
        haveJson = true;
      }
      break;
    }
    // The remaining types report just the serial and the reason, through a callback with no JSON
    // parameter; a body, if there is one, is not read.
    default:
      QUV_LOG_INFO("tcpMsgIdOut=%u,reason=%d", serial, reason);
      Report(m_pServiceCore, slot, serial, reason);
      // Done after the callback has run and whatever the reason was, so a refused exit also leaves
      // no room remembered.
      if (protoType == 169) ForgetRoom();
      return reason;
  }
  QUV_LOG_INFO("jsonString=%s", haveJson ? TraceJson(json.c_str()).c_str() : "NULL");
  ReportJson(m_pServiceCore, slot, serial, reason, haveJson ? &json : nullptr);
  return reason;
}

int QorserviceChatroom::ReceivedChatroomNotification(int protoType, const char* data, int length) {
  // The body is a room's message: its size only.
  g_pushLogged = g_pushLines.Next();
  if (g_pushLogged) QUV_LOG_INFO("prototype=%d respData=[%d bytes] datalength=%d", protoType, length, length);
  // Other push types are logged at most. What the handler returns is not passed on: the result is
  // 0 either way.
  if (protoType == 159 || protoType == 160) onPushReceiveMessage(data, length);
  return 0;
}

int QorserviceChatroom::onPushReceiveMessage(const char* data, int length) {
  PushMsgInner message;
  // The length is checked before the cast, because a negative one would turn into a huge size. A
  // push that fails here reaches no callback.
  if (data == nullptr || length <= 0 || !family::DecodePayload(data, static_cast<size_t>(length), &message)) {
    return kCoding;
  }
  int result = kReasonOk;
  // The content goes on as its one copy (or as received), measured before
  // anything encodes it.
  std::string text;
  // Points at either text or the message's own bytes, both of which live to the end of the method;
  // null means the push had no content.
  const std::string* content = nullptr;
  // A content length that is set and not 0 marks compressed content, matching what
  // AsyncSendChatRoomMessage writes; anything else is taken as plain.
  if (message.has_msgcontent() && message.has_msgcontentlen() && message.msgcontentlen() != 0) {
    // The text ends at its first zero byte: only that much is kept.
    const int inflated =
        proto::InflateText(message.msgcontent(), message.msgcontentlen(), kMaxPushedTextBytes, &text);
    // A failed inflate is logged even during a flood, when the ordinary lines are held back.
    if (g_pushLogged || inflated != proto::kResultOk) {
      QUV_LOG_INFO(" uncompress ret=%d,destlen=%lu,sourlen=%d,dest=[%zu bytes]\r\n", inflated,
                   static_cast<unsigned long>(text.size()), static_cast<int>(message.msgcontent().size()),
                   text.size());
    }
    if (inflated != proto::kResultOk) result = kInflate;
    // A content that does not inflate is still delivered, as the bytes received, and kInflate is
    // returned to tell the two cases apart.
    content = inflated == proto::kResultOk ? &text : &message.msgcontent();
  } else if (message.has_msgcontent()) {
    content = &message.msgcontent();
  }
  // Covers plain and undecodable content as well, which did not pass the limit given to
  // InflateText. A content of exactly the limit is accepted.
  if (content != nullptr && content->size() > kMaxPushedTextBytes) {
    // Dropped as an unreadable push is: no record could hold it.
    static FrameLines lines;
    // Has its own line limiter, apart from the one for ordinary push lines, so refusals can be
    // logged while those are muted.
    if (lines.Next()) {
      QUV_LOG_ERR("msgId=%.128s, a content of more than %zu bytes is refused", message.msgid().c_str(),
                  kMaxPushedTextBytes);
    }
    return kCoding;
  }
  Json root;
  cJSON* o = root.get();
  if (message.has_version()) {
    // JSON numbers are held as doubles here, exact for whole numbers up to 9007199254740992; the
    // trace line prints the full 64-bit value.
    AddNumber(o, "version", static_cast<double>(message.version()));
    if (g_pushLogged) QUV_LOG_INFO("version=%" PRIu64, message.version());
  }
  // A push without a type counts as type 1, and that value is also what the JSON shows.
  const uint32_t type = message.has_msgtype() ? message.msgtype() : 1u;
  // This key is present even without content, then as an empty text. Base64 lets arbitrary bytes
  // pass through JSON: "hi" becomes "aGk=".
  AddText(o, "msgContent", content != nullptr ? proto::Base64Encode(*content) : std::string());
  if (message.has_msgdatecreated()) AddText(o, "msgDateCreated", message.msgdatecreated());
  if (message.has_msgdomain()) {
    // A notice's domain is already JSON text and goes in as it is; for the other types it is
    // encoded like the content, so a reader has to look at msgType before decoding it.
    AddText(o, "msgDomain",
            type == kNoticeType ? message.msgdomain() : proto::Base64Encode(message.msgdomain()));
  }
  if (message.has_msgfilename()) AddText(o, "msgFileName", message.msgfilename());
  if (message.has_msgfileurl()) AddText(o, "msgFileUrl", message.msgfileurl());
  if (message.has_msgfilesize()) AddText(o, "msgFileSize", message.msgfilesize());
  if (message.has_msgid()) AddText(o, "msgId", message.msgid());
  if (message.has_msgreceiver()) AddText(o, "msgReceiver", message.msgreceiver());
  if (message.has_msgsender()) AddText(o, "msgSender", message.msgsender());
  if (message.has_msgsendernick()) AddText(o, "msgSenderNick", message.msgsendernick());
  AddNumber(o, "msgType", type);
  if (message.has_mcmevent()) AddNumber(o, "mcmEvent", message.mcmevent());
  if (message.has_extopts()) AddText(o, "extOpts", message.extopts());
  const std::string json = root.Print();
  // Just the sizes are logged, because the JSON carries the message itself.
  if (g_pushLogged) QUV_LOG_INFO("errcode=%d,jsonstr=[%zu bytes] \n", result, json.size());
  if (m_pServiceCore != nullptr) {
    // The JSON is a local string, so the callback must copy whatever it wants to keep. Without a
    // core or a callback the push ends here, and the result is the same.
    if (auto fn = CoreSlotAs<PushSlotFn>(m_pServiceCore->callbackSlot(183))) fn(m_pServiceCore, json.c_str());
  }
  return result;
}

}  // namespace vantor
