/*
 * Signing in and out, the user's own data and presence.
 *
 * Login and LoginEx start the login and return 0; its outcome arrives on the
 * general structure's pfonConnectState. Request exports store their serial
 * number through their first pointer (when given) before the request goes
 * out; the answer arrives on the general slot of the same name.
 */
#ifndef QUVSDK_LOGIN_EXPORTS_H
#define QUVSDK_LOGIN_EXPORTS_H

#include <stdbool.h>
#include <stdint.h>

#include "QuvsdkCallbacks.h"
#include "QuvsdkRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Read during the call only; every text belongs to the caller. */
typedef struct LoginInfo {
  int authType;              /* 3 and 5 use tokenTypes35, 4 tokenType4, others token */
  uint64_t ssoid;
  unsigned int role;
  const char* userName;      /* required, at most 65 characters */
  const char* realName;
  const char* tokenTypes35;
  const char* appId;
  const char* token;
  const char* timestamp;
  const char* tokenType4;
} LoginInfo;

/* SetPersonInfo reads PersonInfo of QuvsdkRecords.h: every character field
 * must hold its terminator, the region at most 320 characters; the phone
 * number is the caller's own text. */

QUVSDK_EXPORT int Login(const LoginInfo* info, const char* sdkVersion);
/* mode 1 is the password mode; any other value logs in with mode 2. */
QUVSDK_EXPORT int LoginEx(const LoginInfo* info, int mode, const char* sdkVersion);
QUVSDK_EXPORT int Logout(void);
QUVSDK_EXPORT void SetSelfName(const char* name);
QUVSDK_EXPORT void SetSelfPhoneNumber(const char* phoneNumber);

QUVSDK_EXPORT int SetOnlineSubState(int* serialNum, int subState);
QUVSDK_EXPORT int GetOnlineMultiDevice(int* serialNum);
QUVSDK_EXPORT int SetPersonInfo(int* serialNum, const PersonInfo* info);
QUVSDK_EXPORT int GetPersonInfo(int* serialNum, const char* userName);
QUVSDK_EXPORT int GetUserState(int* serialNum, const char** members, int memberCount);
QUVSDK_EXPORT int PublishPresence(int* serialNum, int type, int subtype, const char* userData);
QUVSDK_EXPORT int PublishPresence_RX(int* serialNum, int type, int subtype, const char* userData);
QUVSDK_EXPORT int SetMuteNotification(int* serialNum, const char* user, bool isMute);
QUVSDK_EXPORT int SendCmdToRest(int* serialNum, int cmdId, const char* cmdData);

/* A signed REST request; always a new file id through fileId. The answer
 * (file id, result or 200, body) goes to the callback given with this call.
 * The token never reaches a log. */
typedef void (*QuvRestCommonCallBack)(uint32_t fileId, int reason, const char* text);
QUVSDK_EXPORT int RestCommonFunction(uint32_t* fileId, int32_t method, bool bHttps, const char* ip, int32_t port,
                                     const char* id, const char* token, const char* url, const char* jsonContent,
                                     QuvRestCommonCallBack callback);

#ifdef __cplusplus
}
#endif

#endif /* QUVSDK_LOGIN_EXPORTS_H */
