/*
 * Instant messages, media messages, message operations, file downloads, VTM
 * uploads, top contacts and voice messages. Answers arrive on the message
 * structure with the serial stored through serialNum.
 *
 * Codes of the exports themselves: 170001 a message over 8192 characters,
 * 170002 a missing receiver or message id, 170006 a media message while
 * logged out.
 */
#ifndef QUVSDK_MESSAGE_EXPORTS_H
#define QUVSDK_MESSAGE_EXPORTS_H

#include <stdbool.h>
#include <stdint.h>

#include "QuvsdkCallbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* msgtype above 100 goes out as it is and serialNum is not written; 12 as
 * 12; any other as 1 under a serial of the serial-number cache. */
QUVSDK_EXPORT int SendTextMessage(int* serialNum, const char* receiver, const char* message, int msgtype,
                                  const char* userData, const char* text);
/* msgtype above 100, 11 and 26 go out as they are, any other as 1. */
QUVSDK_EXPORT int SendTextMessageEX(int* serialNum, const char* receiver, const char* message, int msgtype,
                                    const char* userData, const char* text, const char* jsonString);
QUVSDK_EXPORT int SendMediaMessage(int* serialNum, const char* receiver, const char* fileName, int type,
                                   const char* domain, const char* text);
/* For types 6 and 7 the upload starts at offsetJson's text member
 * "offset". */
QUVSDK_EXPORT int SendMediaMessageEX(int* serialNum, const char* receiver, const char* fileName, int type,
                                     const char* domain, const char* text, const char* offsetJson,
                                     const char* extOpts, int rotate, const char* uuid, const char* displayName);
QUVSDK_EXPORT int SendMcmMediaMessage(int* serialNum, const char* receiver, const char* fileName, int type,
                                      const char* domain, const char* text, const char* extOpts, bool linkType2);
QUVSDK_EXPORT int SendMCMMessage(int* serialNum, int event, const char* osUnityAccount, const char* message,
                                 const char* msgUserdata, const char* msgJsonData, const char* parameterJsonData,
                                 const char* customData);
QUVSDK_EXPORT int SetMcmOsUintAccount(const char* account);
/* A message id is prefix "|" version (or the version alone). */
QUVSDK_EXPORT int DeleteMessage(int* serialNum, int reserved, const char* msgId);
QUVSDK_EXPORT int ReadMessage(int* serialNum, const char* msgId);
QUVSDK_EXPORT int WithDrawMessage(int* serialNum, const char* msgId, const char* reserved);
QUVSDK_EXPORT int DownloadFileMessage(int* serialNum, const char* text1, const char* text2, const char* url,
                                      const char* fileName, const char* text5, int type);
QUVSDK_EXPORT int DownloadFileMessageEX(int* serialNum, const char* text1, const char* text2, const char* url,
                                        const char* fileName, const char* text5, int type, const char* offsetJson,
                                        const char* token);
QUVSDK_EXPORT int CancelUploadOrDownloadNOW(int fileId);
QUVSDK_EXPORT int UploadVTMFile(int* serialNum, const char* companyId, const char* companyPwd, const char* fileName,
                                const char* callbackUrl);
QUVSDK_EXPORT int UploadVTMBuf(int* serialNum, const char* companyId, const char* companyPwd, const char* name,
                               const unsigned char* buffer, int size, const char* callbackUrl);
QUVSDK_EXPORT int SetTopContact(int* serialNum, const char* contact, bool isTop);
QUVSDK_EXPORT int GetTopContact(int* serialNum);
QUVSDK_EXPORT void SetFetchMessageFromLast(bool fromLast);
QUVSDK_EXPORT int SetConfirmMsgVersionFrequency(int num);

/* Voice messages (AMR-NB): one recording and one playback at a time; the
 * context comes back as the tag of pfonRecordingTimeOut,
 * pfonRecordingAmplitude and pfonFinishedPlaying. 170216 no file name,
 * 170214 already recording, 170210 not an AMR file, 170201 to 170205 device
 * errors. */
QUVSDK_EXPORT int StartVoiceRecording(const char* fileName, void* context);
QUVSDK_EXPORT int StopVoiceRecording(void);
QUVSDK_EXPORT int PlayVoiceMsg(const char* fileName, void* context);
QUVSDK_EXPORT int StopVoiceMsg(void);
/* Milliseconds of speech in the file. */
QUVSDK_EXPORT int GetVoiceDuration(const char* fileName, int* duration);

#ifdef __cplusplus
}
#endif

#endif /* QUVSDK_MESSAGE_EXPORTS_H */
