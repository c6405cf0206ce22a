// The request record builders of quvsdk::CSnMgr: each takes a serial number,
// fills a zeroed record from the export's arguments and stores it under that
// number for the answer's adapter.
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "QorClient/QorClient.h"
#include "Utility/JsonParse.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkTime.h"
#include "client/ClientQor.h"
#include "client/SnMgr.h"
#include "client/SnMgrRecords.h"

namespace quvsdk {
namespace {

std::atomic<int32_t (*)()> g_serialSource{nullptr};

// Without a service core the serial source answers this in place of a
// serial; a record stored under it would never be answered.
constexpr int32_t kNoCore = -static_cast<int32_t>(vantor::ERR_FLAT_NO_CORE);

template <size_t N>
void WriteNowMillis(char (&field)[N]) {
  std::snprintf(field, N, "%llu", static_cast<unsigned long long>(GetTimeMillis()));
}

int32_t SessionTypeOf(const char* receiver) {
  return receiver != nullptr && (receiver[0] == 'g' || receiver[0] == 'G') ? 1 : 0;
}

}  // namespace

void CSnMgr::SetSerialSourceForTest(int32_t (*source)()) { g_serialSource.store(source); }

int32_t CSnMgr::TakeSerial() {
  int32_t (*source)() = g_serialSource.load();
  return source != nullptr ? source() : getSerialNunber();
}

#define QUV_TAKE_SERIAL(serial)             \
  const int32_t serial = TakeSerial();      \
  if (serial == kNoCore) return serial

int32_t CSnMgr::SetCreateGroup(const char* groupName, int32_t type, const char* province, const char* city,
                               int32_t scope, const char* declared, int32_t permission, int32_t /*isDismiss*/,
                               const char* groupDomain, bool isDiscuss) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<GroupDetailInfo>();
  CopyIfShorter(r->name, groupName);
  CopyIfShorter(r->province, province);
  CopyIfShorter(r->city, city);
  CopyIfShorter(r->declared, declared);
  CopyIfShorter(r->remark, groupDomain);
  r->type = type;
  r->scope = scope;
  r->permission = permission;
  r->isDiscuss = isDiscuss ? 1 : 0;
  WriteNowMillis(r->createdate);
  InsertCache(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagGroupDetail, RecordLayout::kGroupDetail));
  return serial;
}

int32_t CSnMgr::SetModifyGroup(const ModifyGroupInfo* info) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<ModifyGroupInfo>();
  r->scope = 1;
  r->permission = 1;
  if (info != nullptr) {
    CopyIfShorter(r->groupId, info->groupId);
    CopyIfShorter(r->groupName, info->groupName);
    CopyIfShorter(r->province, info->province);
    CopyIfShorter(r->city, info->city);
    CopyIfShorter(r->declared, info->declared);
    CopyIfShorter(r->groupDomain, info->groupDomain);
    r->type = info->type;
    r->scope = info->scope;
    r->permission = info->permission;
    r->reserved = info->reserved;
  }
  InsertCache(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagModifyGroup));
  return serial;
}

int32_t CSnMgr::SetModifyMemberCard(const GroupMemberCard* card) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<GroupMemberCard>();
  if (card != nullptr) {
    CopyIfShorter(r->member, card->member);
    CopyIfShorter(r->groupId, card->groupId);
    CopyIfShorter(r->display, card->display);
    CopyIfShorter(r->phone, card->phone);
    CopyIfShorter(r->mail, card->mail);
    CopyIfShorter(r->remark, card->remark);
    r->speakState = card->speakState;
    r->role = card->role;
    r->sex = card->sex;
  }
  InsertCache(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagGroupMemberCard));
  return serial;
}

int32_t CSnMgr::SetForbidMemberSpeak(const char* groupId, const char* member, int32_t isBan) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<GroupOpParam>();
  CopyIfShorter(r->groupId, groupId);
  CopyIfShorter(r->member, member);
  r->isBan = isBan;
  InsertCache(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagOpGroup));
  return serial;
}

int32_t CSnMgr::SetGroupMessageRuleParam(const char* groupId, bool notice) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<GroupOpParam>();
  CopyIfShorter(r->groupId, groupId);
  r->notice = notice ? 1 : 0;
  InsertCache(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagOpGroup));
  return serial;
}

int32_t CSnMgr::SetGroupMember(const char* groupId, const char* member) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<GroupOpParam>();
  CopyIfShorter(r->groupId, groupId);
  CopyIfShorter(r->member, member);
  InsertCache(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagGroupDetail));
  return serial;
}

int32_t CSnMgr::SetInviteJoinGroup(const char* groupId, const char* const* members, int32_t memberCount,
                                   int32_t confirm) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<GroupOpParam>();
  CopyIfShorter(r->groupId, groupId);
  r->memberCount = memberCount;
  r->members = DupList(members, memberCount);
  r->confirm = confirm;
  InsertCache(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagGroupDetail));
  return serial;
}

int32_t CSnMgr::SetReplyInviteJoinGroup(const char* groupId, const char* invitor) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<GroupOpParam>();
  CopyIfShorter(r->groupId, groupId);
  CopyIfShorter(r->invitor, invitor);
  InsertCache(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagGroupDetail));
  return serial;
}

int32_t CSnMgr::SetReplyRequestJoinGroup(const char* groupId, const char* member, int32_t confirm) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<GroupOpParam>();
  CopyIfShorter(r->groupId, groupId);
  CopyIfShorter(r->member, member);
  r->confirm = confirm;
  InsertCache(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagGroupDetail));
  return serial;
}

int32_t CSnMgr::SetSearchPublicGroups(int32_t searchType, const char* keyword, int32_t pageNo, int32_t pageSize,
                                      int32_t isPaging) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<GroupOpParam>();
  r->searchType = searchType;
  r->keyword = DupText(keyword);
  r->pageNo = pageNo;
  r->pageSize = pageSize;
  r->isPaging = isPaging;
  InsertCache(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagGroupDetail));
  return serial;
}

int32_t CSnMgr::SetRequestChar(const char* text) {
  QUV_TAKE_SERIAL(serial);
  InsertCache(static_cast<uint32_t>(serial), ConstructCachePtr(DupText(text), kTagChar));
  return serial;
}

int32_t CSnMgr::SetCreateMultimediaMeeting(int32_t meetingType, const char* meetingName, const char* password,
                                           const char* keywords, int32_t square, bool autoClose, bool autoJoin) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<MeetingOpParam>();
  CopyIfShorter(r->creator, CClientQor::instance().GetUserId().c_str());
  r->meetingType = meetingType;
  CopyIfShorter(r->meetingName, meetingName);
  CopyIfShorter(r->keywords, keywords);
  r->square = square;
  r->hasPassword = password != nullptr && password[0] != '\0' ? 1 : 0;
  r->autoJoin = autoJoin ? 1 : 0;
  r->autoClose = autoClose ? 1 : 0;
  CopyIfShorter(r->password, password);
  // The public field holds 128 characters, a meeting password up to 184: the
  // join that follows an automatic creation reads the whole one from here.
  if (r->password[0] == '\0' && r->hasPassword != 0) r->reservedText = DupText(password);
  r->serialNo = serial;
  InsertDirect(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagOpMeeting));
  return serial;
}

int32_t CSnMgr::SetControlInterphoneMic(const char* meetingId, int32_t isControl) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<MeetingOpParam>();
  CopyIfShorter(r->meetingId, meetingId);
  r->isControl = isControl;
  InsertDirect(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagOpMeeting));
  return serial;
}

int32_t CSnMgr::SetDeleteMemberMultiMediaMeeting(int32_t meetingType, const char* meetingId, const char* member,
                                                 bool isVoIP) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<MeetingOpParam>();
  r->meetingType = meetingType;
  CopyIfShorter(r->meetingId, meetingId);
  CopyIfShorter(r->member, member);
  r->isVoIP = isVoIP ? 1 : 0;
  InsertDirect(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagOpMeeting));
  return serial;
}

int32_t CSnMgr::SetInviteJoinMultiMediaMeeting(const char* meetingId, const char* const* members,
                                               int32_t memberCount, bool isSpeak, bool isListen) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<MeetingOpParam>();
  CopyIfShorter(r->meetingId, meetingId);
  r->memberCount = memberCount;
  r->members = DupList(members, memberCount);
  r->isSpeak = isSpeak ? 1 : 0;
  r->isListen = isListen ? 1 : 0;
  InsertDirect(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagOpMeeting));
  return serial;
}

int32_t CSnMgr::SetMeetingMemberStateParam(int32_t meetingType, const char* meetingId, int32_t authority,
                                           const char* member, bool isVoIP, const char* state) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<MeetingOpParam>();
  r->meetingType = meetingType;
  CopyIfShorter(r->meetingId, meetingId);
  r->authority = authority;
  CopyIfShorter(r->member, member);
  r->isVoIP = isVoIP ? 1 : 0;
  r->state = DupText(state);
  InsertDirect(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagOpMeeting));
  return serial;
}

int32_t CSnMgr::SetMeetingSpeakListenParam(int32_t meetingType, const char* meetingId, const char* member,
                                           bool isVoIP, int32_t option) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<MeetingOpParam>();
  r->meetingType = meetingType;
  CopyIfShorter(r->meetingId, meetingId);
  CopyIfShorter(r->member, member);
  r->isVoIP = isVoIP ? 1 : 0;
  r->option = option;
  InsertDirect(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagOpMeeting));
  return serial;
}

int32_t CSnMgr::SetQueryMeetingMembers(int32_t meetingType, const char* meetingId) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<MeetingOpParam>();
  r->meetingType = meetingType;
  CopyIfShorter(r->meetingId, meetingId);
  InsertDirect(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagOpMeeting));
  WriteSdkLog(__LINE__, "      %s clientno = %d, meetingId = %s, ptr = %p", "quvsdk::CSnMgr::SetQueryMeetingMembers",
              serial, meetingId != nullptr ? meetingId : "", static_cast<void*>(r));
  return serial;
}

int32_t CSnMgr::SetQueryMultiMediaMeetings(int32_t meetingType, const char* keywords) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<MeetingOpParam>();
  r->meetingType = meetingType;
  CopyIfShorter(r->keywords, keywords);
  InsertDirect(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagOpMeeting));
  return serial;
}

int32_t CSnMgr::SetMakeCallBack(const char* caller, const char* called, const char* callerDisplay,
                                const char* calledDisplay) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<CallBackInfo>();
  CopyIfShorter(r->caller, caller);
  CopyIfShorter(r->called, called);
  CopyIfShorter(r->callerDisplay, callerDisplay);
  CopyIfShorter(r->calledDisplay, calledDisplay);
  InsertDirect(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagCallBackInfo));
  return serial;
}

CacheEntry* CSnMgr::ConstructMessageCache(const char* receiver, const char* msgContent, const char* fileUrl,
                                          const char* fileName, int32_t msgType, const char* userData,
                                          const char* /*text*/, bool /*flag*/, uint32_t serial,
                                          const char* groupId) {
  const std::string msgId = CClientQor::instance().GetLinkId() + "|" + std::to_string(serial);
  auto* r = AllocRecord<MessageInfo>();
  CopyIfShorter(r->groupId, groupId);
  CopyIfShorter(r->receiver, receiver);
  CopyIfShorter(r->sessionId, receiver);
  CopyIfShorter(r->fileUrl, fileUrl);
  CopyIfShorter(r->msgContent, msgContent);
  CopyIfShorter(r->fileName, fileName);
  CopyIfShorter(r->userData, userData);
  CopyIfShorter(r->msgId, msgId.c_str());
  CopyIfShorter(r->sender, CClientQor::instance().GetUserId().c_str());
  r->sessionType = SessionTypeOf(receiver);
  r->msgType = msgType;
  WriteNowMillis(r->dateCreated);
  return ConstructCachePtr(r, kTagMessage);
}

int32_t CSnMgr::SetSendTextMessage(const char* receiver, const char* msgContent, int32_t msgType,
                                   const char* userData, const char* text, bool flag, const char* groupId) {
  QUV_TAKE_SERIAL(serial);
  // A full table refuses before a record is built (InsertSend decides).
  if (GetUnansweredSendCount() >= kMaxUnansweredSends ||
      !InsertSend(static_cast<uint32_t>(serial),
                  ConstructMessageCache(receiver, msgContent, nullptr, nullptr, msgType, userData, text, flag,
                                        static_cast<uint32_t>(serial), groupId))) {
    WriteSdkLog(__LINE__, "      %s clientno = %d refused: %zu sends wait for their answers",
                "quvsdk::CSnMgr::SetSendTextMessage", serial, kMaxUnansweredSends);
    return -kErrSendsWaiting;
  }
  return serial;
}

int32_t CSnMgr::SetSendMediaMessage(const char* receiver, const char* fileUrl, const char* fileName,
                                    int32_t msgType, const char* userData, uint32_t offset, const char* text,
                                    bool flag, const char* offsetJson) {
  QUV_TAKE_SERIAL(serial);
  CacheEntry* entry = ConstructMessageCache(receiver, nullptr, fileUrl, fileName, msgType, userData, text, flag,
                                            static_cast<uint32_t>(serial), nullptr);
  if (entry != nullptr) {
    auto* r = static_cast<MessageInfo*>(entry->record);
    r->offset = offset;
    r->originFileLen = offsetJson != nullptr ? static_cast<uint64_t>(CJsonParse::GetOriginFileLen(offsetJson)) : 0;
  }
  InsertCache(static_cast<uint32_t>(serial), entry);
  return serial;
}

int32_t CSnMgr::SetDownloadFileMessage(const char* sender, const char* receiver, const char* fileUrl,
                                       const char* fileName, const char* msgId, uint32_t offset, int32_t msgType) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<MessageInfo>();
  CopyIfShorter(r->sender, sender);
  CopyIfShorter(r->receiver, receiver);
  CopyIfShorter(r->fileUrl, fileUrl);
  CopyIfShorter(r->fileName, fileName);
  CopyIfShorter(r->msgId, msgId);
  r->offset = offset;
  r->msgType = msgType;
  r->sessionType = SessionTypeOf(receiver);
  InsertCache(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagMessage));
  return serial;
}

int32_t CSnMgr::SetHandleFileMessage(const MessageInfo* message) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<MessageInfo>();
  if (message != nullptr) {
    CopyIfShorter(r->receiver, message->receiver);
    CopyIfShorter(r->fileUrl, message->fileUrl);
    CopyIfShorter(r->fileName, message->fileName);
    CopyIfShorter(r->userData, message->userData);
    CopyIfShorter(r->msgId, message->msgId);
    CopyIfShorter(r->sender, message->sender);
    CopyIfShorter(r->dateCreated, message->dateCreated);
    CopyIfShorter(r->msgContent, message->msgContent);
    CopyIfShorter(r->extText, message->extText);
    CopyIfShorter(r->sessionId, message->sessionId);
    r->msgType = message->msgType;
    r->sessionType = message->sessionType;
    r->fileSize = message->fileSize;
    r->offset = message->offset;
  }
  InsertCache(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagMessage));
  return serial;
}

int32_t CSnMgr::SetOperateMessage(int32_t operateType, const char* msgId) {
  QUV_TAKE_SERIAL(serial);
  auto* r = AllocRecord<MessageInfo>();
  r->operateType = operateType;
  CopyIfShorter(r->msgId, msgId);
  InsertCache(static_cast<uint32_t>(serial), ConstructCachePtr(r, kTagMessage));
  return serial;
}

}  // namespace quvsdk
