// Signing in and out, the user's own data and presence.
#include "client/QuvsdkLoginExports.h"

#include <cstring>
#include <string>

#include "Utility/SdkSystem.h"
#include "client/ClientQor.h"
#include "client/QuvsdkExportShape.h"

namespace {

constexpr int kLogPointBase = 47000;

using quvsdk::exports::AsClientNo;
using quvsdk::exports::Flag;
using quvsdk::exports::Shown;
using quvsdk::exports::TakeSerial;
using quvsdk::exports::Text;

constexpr int kErrTextTooLong = 170001;
constexpr int kErrTextMissing = 170002;

constexpr size_t kMaxUserNameLength = 65;
constexpr size_t kMaxRegionLength = 320;
constexpr size_t kDeviceIdBytes = 32;

// What the login tells the servers about this client.
constexpr int32_t kDeviceTypePc = 20;
constexpr int32_t kNetworkTypeWired = 5;
constexpr int32_t kLoginModePassword = 1;
constexpr int32_t kLoginModeOther = 2;

// The first Ethernet adapter's address, else a new GUID text.
std::string DeviceIdentifier() {
  char address[kDeviceIdBytes] = {};
  if (quvsdk::GetMacAddress(address, sizeof address) == 0 && address[0] != '\0') return address;
  return quvsdk::CreateGuidString();
}

const char* TokenFor(const LoginInfo& info) {
  switch (info.authType) {
    case 3:
    case 5: return info.tokenTypes35;
    case 4: return info.tokenType4;
    default: return info.token;
  }
}

// A character field of a caller's record: its text up to the terminator,
// never past the field. False when the field holds no terminator.
template <size_t N>
bool FieldText(const char (&field)[N], std::string* out) {
  const size_t length = strnlen(field, N);
  if (length == N) return false;
  out->assign(field, length);
  return true;
}

int LoginWith(const char* exportName, const LoginInfo* info, int32_t mode, uint32_t role, const char* sdkVersion) {
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.m_bLoggedOut = 0;
  const std::string device = DeviceIdentifier();
  if (info == nullptr || info->userName == nullptr) {
    QUVSDK_LOG("      %s, nRet:%d, userName:null", exportName, kErrTextMissing);
    return kErrTextMissing;
  }
  if (std::strlen(info->userName) > kMaxUserNameLength) {
    QUVSDK_LOG("      %s, nRet:%d, userName too long", exportName, kErrTextTooLong);
    return kErrTextTooLong;
  }
  const std::string appId = info->appId != nullptr ? info->appId : "";
  client.m_sUserId = info->userName;
  client.SetVersionKey(appId, info->userName);
  client.m_sAppKey = appId;

  uint32_t serial = static_cast<uint32_t>(getSerialNunber());
  const int ret = connectToQor(&serial, info->ssoid, info->userName, info->realName, TokenFor(*info), info->appId,
                               kDeviceTypePc, device.c_str(), kNetworkTypeWired, mode, info->authType,
                               info->timestamp, nullptr, nullptr, nullptr, "", sdkVersion, role);
  client.SetAccount(info->userName);
  QUVSDK_LOG("      %s", exportName);
  return ret;
}

}  // namespace

QUVSDK_API int Login(const LoginInfo* info, const char* sdkVersion) {
  return LoginWith(__FUNCTION__, info, kLoginModePassword, info != nullptr ? info->role : 0, sdkVersion);
}

QUVSDK_API int LoginEx(const LoginInfo* info, int mode, const char* sdkVersion) {
  return LoginWith(__FUNCTION__, info, mode == kLoginModePassword ? kLoginModePassword : kLoginModeOther, 0,
                   sdkVersion);
}

QUVSDK_API int Logout() {
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  confirmMessageVersion(client.GetNewestVersion(client.GetVersionKey()));
  client.m_bLoggedOut = 1;
  quvsdk::g_nLoginReason.store(0);
  uint32_t serial = static_cast<uint32_t>(getSerialNunber());
  QUVSDK_LOG("      %s", __FUNCTION__);
  return disConnectToQor(&serial);
}

QUVSDK_API void SetSelfName(const char* name) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  if (name != nullptr) quvsdk::CClientQor::instance().m_sSelfName = name;
}

QUVSDK_API void SetSelfPhoneNumber(const char* phoneNumber) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  if (phoneNumber != nullptr) quvsdk::CClientQor::instance().m_sSelfPhoneNumber = phoneNumber;
}

QUVSDK_API int SetOnlineSubState(int* serialNum, int subState) {
  TakeSerial(serialNum);
  const int ret = setOnlineSubState(AsClientNo(serialNum), subState);
  QUVSDK_LOG("      %s, clientNo:%d, substate:%d", __FUNCTION__, Shown(serialNum), subState);
  return ret;
}

QUVSDK_API int GetOnlineMultiDevice(int* serialNum) {
  TakeSerial(serialNum);
  const int ret = getOnlineMultiDevice(AsClientNo(serialNum));
  QUVSDK_LOG("      %s  clientNo:%d ", __FUNCTION__, Shown(serialNum));
  return ret;
}

QUVSDK_API int SetPersonInfo(int* serialNum, const PersonInfo* info) {
  TakeSerial(serialNum);
  if (info == nullptr) {
    QUVSDK_LOG("      %s  clientNo:%d ", __FUNCTION__, Shown(serialNum));
    return kErrTextMissing;
  }
  std::string nickName, birth, sign, region;
  if (!FieldText(info->region, &region) || region.size() > kMaxRegionLength) return kErrTextTooLong;
  if (!FieldText(info->nickName, &nickName) || !FieldText(info->birth, &birth) || !FieldText(info->sign, &sign)) {
    return kErrTextTooLong;
  }
  const int ret = setPersonInfo(AsClientNo(serialNum), nickName.c_str(), info->sex, birth.c_str(), sign.c_str(),
                                region.c_str(), info->phoneNumber);
  QUVSDK_LOG("      %s nRet:%d, clientNo:%d, sex:%d", __FUNCTION__, ret, Shown(serialNum), info->sex);
  return ret;
}

QUVSDK_API int GetPersonInfo(int* serialNum, const char* userName) {
  TakeSerial(serialNum);
  const int ret = getPersonInfo(AsClientNo(serialNum), userName);
  QUVSDK_LOG("      %s  clientNo:%d ", __FUNCTION__, Shown(serialNum));
  return ret;
}

QUVSDK_API int GetUserState(int* serialNum, const char** members, int memberCount) {
  TakeSerial(serialNum);
  const int ret = getUserState(AsClientNo(serialNum), members, memberCount);
  QUVSDK_LOG("      %s clientNo:%d  membercount:%d, ret:%d", __FUNCTION__, Shown(serialNum), memberCount, ret);
  return ret;
}

QUVSDK_API int PublishPresence(int* serialNum, int type, int subtype, const char* userData) {
  TakeSerial(serialNum);
  const int ret = publishPresence(AsClientNo(serialNum), type, subtype, userData);
  QUVSDK_LOG("      %s  clientNo:%d ", __FUNCTION__, Shown(serialNum));
  return ret;
}

QUVSDK_API int PublishPresence_RX(int* serialNum, int type, int subtype, const char* userData) {
  TakeSerial(serialNum);
  const int ret = publishPresence_RX(AsClientNo(serialNum), type, subtype, userData);
  QUVSDK_LOG("      %s  clientNo:%d ", __FUNCTION__, Shown(serialNum));
  return ret;
}

QUVSDK_API int SetMuteNotification(int* serialNum, const char* user, bool isMute) {
  TakeSerial(serialNum);
  const int ret = qorSetMuteNotification(AsClientNo(serialNum), user, isMute);
  QUVSDK_LOG("      %s nRet:%d,clientno:%u,user:%s,isMute:%d", __FUNCTION__, ret,
             static_cast<unsigned>(Shown(serialNum)), Text(user), Flag(isMute));
  return ret;
}

QUVSDK_API int SendCmdToRest(int* serialNum, int cmdId, const char* cmdData) {
  TakeSerial(serialNum);
  const int ret = sendCmdToRest(AsClientNo(serialNum), cmdId, cmdData, nullptr);
  QUVSDK_LOG("      %s nRet:%d,clientno:%d,cmdid:%d,cmdData:%s", __FUNCTION__, ret, Shown(serialNum), cmdId,
             Text(cmdData));
  return ret;
}
