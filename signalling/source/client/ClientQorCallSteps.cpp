// Call steps shared by the call and meeting adapters and exports: joining a
// meeting by id, releasing a video conference, the meeting member the local
// side speaks as, and the call user-data parsers.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QorClient/QorClient.h"
#include "Utility/MeetingScrambler.h"
#include "Utility/SdkBase64.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkStrings.h"
#include "client/ClientQor.h"
#include "client/MessageHandlers.h"
#include "client/SnMgr.h"
#include "client/SnMgrRecords.h"

namespace quvsdk {
namespace {

constexpr int kErrNullMeetingId = 170002;
constexpr int kErrEmptyMeetingId = 170097;
constexpr size_t kMaxPasswordLength = 255;

// The value of "key=" up to its ";" (or the end); false when absent.
bool PairValue(const std::string& data, const char* key, std::string* value) {
  const std::string wanted = key;
  size_t at = 0;
  while (at < data.size()) {
    const size_t end = data.find(';', at);
    const std::string pair = data.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (pair.compare(0, wanted.size(), wanted) == 0) {
      *value = pair.substr(wanted.size());
      return true;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

template <size_t N>
void PutPair(char (&field)[N], const std::string& data, const char* key) {
  std::string value;
  if (PairValue(data, key, &value)) CopyIfShorter(field, value.c_str());
}

// "confpwd=" text: the password (at most 255 characters, zero-padded to
// whole blocks) scrambled under the stored key, in Base64; false without a
// usable key.
bool ScrambledPassword(const char* password, std::string* encoded) {
  const std::string key = GetMeetingScrambleKey();
  std::string plain(password, strnlen(password, kMaxPasswordLength));
  plain.resize((plain.size() + kMeetingScrambleBlock - 1) / kMeetingScrambleBlock * kMeetingScrambleBlock, '\0');
  std::vector<uint8_t> scrambled(plain.size());
  if (ScrambleMeetingPassword(reinterpret_cast<const uint8_t*>(plain.data()), static_cast<int>(plain.size()),
                              scrambled.data(), key.c_str(), static_cast<int>(key.size())) < 0) {
    return false;
  }
  std::vector<char> text(4 * ((scrambled.size() + 2) / 3) + 1);
  Base64Encode(text.data(), scrambled.data(), static_cast<int>(scrambled.size()));
  *encoded = text.data();
  return true;
}

}  // namespace

bool EncodeMeetingPassword(const char* password, std::string* encoded) {
  return password != nullptr && ScrambledPassword(password, encoded);
}

bool BuildJoinMeetingUserData(const char* password, const std::string& phone, const std::string& name,
                              std::string* data) {
  std::string encoded;
  if (password == nullptr || !ScrambledPassword(password, &encoded)) return false;
  *data = "tel=" + phone + ";" + "nickname=" + name + ";" + "confpwd=" + encoded + ";";
  return true;
}

int CClientQor::HandleJoinMeeting(int32_t meetingType, const char* meetingId, const char* password,
                                  int32_t handleType) {
  if (!TryEnterCall()) return kErrCallInProgress;
  int ret = 0;
  const char* callId = nullptr;
  if (meetingId == nullptr) {
    ret = kErrNullMeetingId;
  } else if (meetingId[0] == '\0') {
    ret = kErrEmptyMeetingId;
  } else {
    const int callType = MeetingTypeToCallType(meetingType);
    if (password != nullptr && password[0] != '\0') {
      std::string data;
      // Never sent in the clear: without a key the meeting is not joined.
      if (!BuildJoinMeetingUserData(password, m_sSelfPhoneNumber, m_sSelfName, &data)) {
        ret = -1;
      } else {
        setUserData(2, data.c_str());
        appendUserData(2, m_sUserCustomData.c_str());
      }
    }
    if (ret == 0) {
      MeetingIdInfo entry{};
      const bool known = CSnMgr::instance().GetMeetingIdMap(meetingId, &entry) == 0 && entry.meetingId[0] != '\0';
      ret = makeCall(&callId, callType, known ? entry.meetingId : meetingId, nullptr, false);
      if (ret == 0) {
        CSnMgr::instance().SetMediaCallInfo(callId, handleType, meetingId, GetUserId().c_str());
        m_nJoinedMeetingType = 2;
        m_sJoinedMeetingText = meetingId;
      }
    }
  }
  if (ret != 0) SetInCall(false);
  WriteSdkLog(__LINE__, "      %s nRet:%d,meetingId:%s,meetingType=%d,handleType=%d,pCallid:%s",
              "quvsdk::CClientQor::HandleJoinMeeting", ret, meetingId != nullptr ? meetingId : "null", meetingType,
              handleType, callId != nullptr ? callId : "NULL");
  return ret;
}

void CClientQor::SetMeetingMemberStep(const char* memberId) {
  const std::string member = memberId != nullptr ? memberId : "";
  if (member == GetCurrentMeetingMember()) return;
  SetCurrentMeetingMember(member);
  const std::string self = GetUserId();
  if (member == self && (self.size() == 14 || self.size() == 16)) return;
  setVideoConferenceLocalNamePrefix((member + "$").c_str());
}

int CClientQor::AlertingCall(const char* callId) {
  WriteSdkLog(__LINE__, "      %s  ", "quvsdk::CClientQor::AlertingCall");
  return alertingCall(callId);
}

int ReleaseVideoConference(const char* meetingId) {
  // The local media go back to their defaults for the next meeting.
  setLocalCamera("ReleaseVideoConference only set global true", true);
  setLocalShareDevice("ReleaseVideoConference only set global false", false);
  setMute(false);
  setSoftSpeak("ReleaseVideoConference only set global true", true);
  WriteSdkLog(__LINE__, "      %s  ", "ReleaseVideoConference");
  const std::string id = meetingId != nullptr ? meetingId : "";
  const std::string number = ShortenConfId(id);
  MeetingIdInfo entry{};
  MeetingIdInfo existing{};
  if (CSnMgr::instance().GetMeetingIdMap(id.c_str(), &existing) == 0) {
    std::memcpy(entry.meetingId, existing.meetingId, sizeof entry.meetingId);
  }
  std::strncpy(entry.memberVideoId, number.c_str(), sizeof entry.memberVideoId - 1);
  CSnMgr::instance().InsertMeetingIdMap(id.c_str(), &entry);
  return releaseVideoConference(number.c_str());
}

void ParseCallUserData(const char* userData, CallIncomingInfo* out) {
  if (userData == nullptr || out == nullptr) return;
  const std::string data = userData;
  PutPair(out->phone, data, "tel=");
  PutPair(out->nickname, data, "nickname=");
}

void ParseMeetingUserData(const char* userData, MeetingIncomingInfo* out) {
  if (userData == nullptr || out == nullptr) return;
  const std::string data = userData;
  PutPair(out->phone, data, "tel=");
  PutPair(out->nickname, data, "nickname=");
  PutPair(out->confid, data, "confid=");
  PutPair(out->displayName, data, "dpname=");
  std::string encoded;
  if (PairValue(data, "sud=", &encoded)) CopyIfShorter(out->userData, Base64DecodeText(encoded).c_str());
}

MeetingOpParam* CopyMeetingRecord(const MeetingOpParam* record) {
  auto* copy = AllocRecord<MeetingOpParam>();
  if (record == nullptr) return copy;
  copy->meetingType = record->meetingType;
  copy->hasPassword = record->hasPassword;
  copy->square = record->square;
  copy->reserved = record->reserved;
  copy->memberCount = record->memberCount;
  copy->autoJoin = record->autoJoin;
  copy->autoClose = record->autoClose;
  copy->reservedFlag = record->reservedFlag;
  copy->isSpeak = record->isSpeak;
  copy->isListen = record->isListen;
  copy->isVoIP = record->isVoIP;
  copy->authority = record->authority;
  copy->option = record->option;
  copy->serialNo = record->serialNo;
  copy->isControl = record->isControl;
  auto text = [](auto& to, const char* from) {
    if (strnlen(from, 130) < 130) CopyIfShorter(to, from);
  };
  text(copy->meetingId, record->meetingId);
  text(copy->meetingName, record->meetingName);
  text(copy->creator, record->creator);
  text(copy->keywords, record->keywords);
  text(copy->password, record->password);
  text(copy->member, record->member);
  return copy;
}

}  // namespace quvsdk
