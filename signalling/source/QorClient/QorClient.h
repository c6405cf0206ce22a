// The flat service-core functions: the SDK interface's way into the one
// service core. Almost every function checks that the core exists (171003
// when not), forwards its arguments to one core operation, writes one
// result line and returns the code. Texts stay the caller's; nothing here
// keeps a pointer it was given.
//
// servicecoreInitialize and unInitialize must not run while any other flat
// function runs; everything else may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "QorClient/QorCallbackTables.h"
#include "QuvserviceManage/RouteMessage.h"
#include "servicecore/CoreCallbackTable.h"

namespace vantor {

enum FlatLayerError {
  ERR_FLAT_CORE_EXISTS = 171000,
  ERR_FLAT_CORE_CREATE = 171001,
  ERR_FLAT_NULL_TABLE = 171002,
  ERR_FLAT_NO_CORE = 171003,
  ERR_FLAT_NO_NETWORK = 171004,
  ERR_FLAT_NOT_SUPPORTED = 171005,
  ERR_FLAT_BAD_ARGUMENT = 171030,
};

class ServiceCore;

// The core the flat layer created, or null.
ServiceCore* FlatLayerCore();

// Trace settings of the flat layer; read by the log upload.
struct TraceSettings {
  int level = 10;
  int policy = -1;
  int64_t timeOutStamp = -1;
  int64_t maxSize = -1;
  int zipMode = 0;
  bool serverManaged = true;
  std::string fileName;
  std::string mainLogPath;
  std::string secondLogPath;
  std::string thirdLogPath;
  std::string logDirectory;
  std::string mediaConsoleLogPath;
};
TraceSettings GetTraceSettings();

// Pointers that other flat functions register and handlers call.
using RestCommonFunctionCallback = void (*)(uint32_t fileId, int reason, const char* text);
using VideoRemoteDataCallback = void (*)(const char* callid, const void* data, int length, int width, int height,
                                         int stride, int flag);
using LiveStreamNetworkStatusCallback = void (*)(int status);
extern std::atomic<RestCommonFunctionCallback> g_restCommonFunctionCallback;
extern std::atomic<VideoRemoteDataCallback> g_onVideoRemoteData;
extern std::atomic<LiveStreamNetworkStatusCallback> g_onPlayLiveStreamNetworkStatus_Qor;
extern std::atomic<LiveStreamNetworkStatusCallback> g_onPushLiveStreamNetworkStatus_Qor;

// Registration of the conference and chatroom tables; they work with or
// without a core. 171030 for a null table.
int servicecoreConferenceInterface(const QorConferenceCallbacks* table);

// Raw middle-ware messages: any bytes, sent as a route message (a negative
// msgType puts the body into the envelope as it is, 0 or more wraps it in a
// message data record first). 171003 without a core, else the route send's
// result (171030 for an empty body). The receive side hands a message to the
// raw-message handler and returns 0.
int sendRawMsgToServer(int32_t protoType, int32_t msgType, const std::string& body);
int sendRawMsgToUser(int32_t protoType, int32_t msgType, const std::string& body);
int recvRawMsgFromServer(int32_t protoType, int32_t msgType, const char* message);

// Test seams: the wait of unInitialize after the logout, the local clock of
// the trace file name, the trace settings back to their start, and a hook
// that may change the core callback table before the core receives it.
constexpr int kUnInitializeLogoutWaitMs = 300;
void SetUnInitializeWaitForTest(int milliseconds);
void SetTraceClockForTest(int64_t (*now_seconds)());
void ResetTraceSettingsForTest();
void SetCoreCallbackTableHookForTest(void (*hook)(CoreCallbackTable* table));

}  // namespace vantor

// Lifecycle.
int servicecoreInitialize(const vantor::QorGeneralCallbacks* table);
int unInitialize();
// 171002 for a null table (with or without a core), 171003 without a core.
int servicecoreChatroomInterface(const vantor::QorChatroomCallbacks* table);
int disConnectToQor(uint32_t* clientno);

// Trace settings and version.
void setTraceFlag(bool enable, const char* fileName, int32_t level, const char* secondLogFile,
                  const char* thirdLogFile, int32_t policy, int64_t timeOutStamp, int32_t zipMode, int32_t maxSize);
void setServerManageTraceFlag(bool enable);
const char* getSDKVersion();

// Route, class stamp and synchronisation.
int qorSendRouteMessage(uint32_t* clientno, int32_t protoType, int32_t msgType, const char* data, uint32_t length,
                        const char* router, bool checkTimeOut, int32_t unused, bool front);
int registerRouteMessageModule(int32_t protoType, vantor::RouteMessageHandler handler);
int sendMessage(uint32_t* clientno, int32_t protoType, const char* data, uint32_t length, int32_t unused,
                bool unusedFlag);
int setClassId(int64_t userClassId, int64_t mainClassId);
int setProductCode(int32_t productCode);
int setEnableSyncTimestamp(bool on);
int setSyncTimestamp(uint64_t playPositionMs);

// Messages, member identities and P2P recording.
int operateMessage(uint32_t* clientno, const char* version, const char* messageId, int32_t type);
int sendCmdToRest(uint32_t* clientno, int32_t cmdid, const char* cmdData, const char* userData);
int getCallMemberUUID(const char** selfUuid, const char** partnerUuid);
int startRecordP2P(uint32_t* clientno, const char* callid, const char* recordType, const char* outputPath,
                   const char* outputFilename, const char* layoutIdx, const char* resolutionIdx, const char* model,
                   const char* members, const char* rtmpPushUrl);
int stopRecordP2P(uint32_t* clientno, const char* callid, const char* sessionId);
int recordP2pSwitchMember(uint32_t* clientno, const char* callid, const char* sessionId, const char* layoutIdx,
                          const char* model, const char* members);
int recordP2pGetFileList(uint32_t* clientno, const char* callid, const char* sessionId);
int recordP2pDelete(uint32_t* clientno, const char* callid, const char* sessionId, const char* fileName,
                    const char* prefix);

// --- calls, media settings, devices, audio, member video and live streams ---
// Lists, texts and pictures these functions hand out are the calling
// thread's own copies: each stays valid until the same thread calls the
// same function again, and no call on another thread frees or rewrites it.
// The caller never frees them.
#include "call/QuvCallTypes.h"

// Calls.
int setAndroidObjects(void* javaVM, void* env, void* context);
int makeCallBack(uint32_t* clientno, const char* caller, const char* called, const char* callerDisplay,
                 const char* calledDisplay, const char* userdata, int32_t maxCallTime);
int makeCall(const char** OutCallid, int32_t callType, const char* called, const char* toThird, bool flag);
int acceptCall(const char* callid, int32_t callType);
int alertingCall(const char* callid);
int releaseCall(const char* callid, int32_t reason);
int pauseCall(const char* callid);
int resumeCall(const char* callid);
void setSipCallTimeout(int32_t seconds);
int sendDTMF(const char* callid, char dtmf);
int setUserData(int32_t type, const char* data);
int appendUserData(int32_t type, const char* data);
int getUserData(int32_t type, char* buffer, int32_t buflen, const char* callid, const char** outBuf);
const char* getCurrentCall();
int enableLoudsSpeaker(bool enable);
bool getLoudsSpeakerStatus();
int setMute(bool enable);
bool getMuteStatus();
int setSoftMute(const char* callid, bool enable);
int getSoftMuteStatus(const char* callid, bool* bMute);
int resetMicCapture(const char* callid, bool enable);
int setSoftSpeak(const char* callid, bool enable);
int setLocalCamera(const char* callid, bool enable);
int getLocalCamera(bool* enable);

// Media settings. View handles are native window handles as integers.
void setSrcExtIp(const char* ip);
int setAudioConfigEnabled(int32_t type, bool enabled, int32_t mode);
int getAudioConfigEnabled(int32_t type, bool* enabled, int32_t* mode);
int setCodecEnabled(int32_t type, bool enabled);
bool getCodecEnabled(int32_t type);
int setCodecEnabledPolicy(int32_t policy);
int setCodecNack(int32_t bAudioNack, int32_t bVideoNack);
int getCodecNack(int32_t* bAudioNack, int32_t* bVideoNack);
int setCodecRed(int32_t bAudioRed);
int getCodecRed(int32_t* bAudioRed);
int setRequestKeyFrameMode(int32_t mode);
int setLevelIdc(int32_t width, int32_t height, float fps, int32_t level);
int setSDPProfile(int32_t profileIndication, int32_t profileCompatibility);
int setProtoRouter(bool enable);
int getCallStatistics(const char* callid, bool bVideo, vantor::CallStatistics* statistics);
int getStatsReports(const char** reportsJsonOut);
int setVideoView(int32_t view, int32_t localView, int32_t remoteShareView, int32_t localShareView);
int setVideoViewAttribute(int32_t width, int32_t height);
int setVideoAutoMode(int32_t width, int32_t height, int32_t targetBitrate);
int resetVideoView(const char* callid, int32_t view, int32_t localView);
void setVideoBitRates(int32_t bitrates);
void setAudioCodecPacsizeScale(float scale);
int setNatTraversal(bool bNatP2P);
int getNatTraversal(bool* bNatP2P);
int setStunServer(const char* server, int32_t port);
int requestSwitchCallMediaType(const char* callid, int32_t video);
int responseSwitchCallMediaType(const char* callid, int32_t video);
int getCallType(const char* callid);
int getLocalVideoSnapshot(const char* callid, const char* fileName);
int getLocalVideoSnapshotEx(const char* callid, unsigned char** buf, int32_t* size, int32_t* width, int32_t* height);
int getRemoteVideoSnapshot(const char* callid, const char* fileName);
int getRemoteVideoSnapshotEx(const char* callid, unsigned char** buf, int32_t* size, int32_t* width, int32_t* height);
int startRecordRemoteVideo(const char* callid, const char* fileName);
int stopRecordRemoteVideo(const char* callid);
int startRecordLocalVideo(const char* callid, const char* fileName);
int stopRecordLocalVideo(const char* callid);
int startRecordScreen(const char* callid, const char* fileName, int32_t bitrate, int32_t fps, int32_t type);
int startRecordScreenEx(const char* callid, const char* fileName, int32_t bitrate, int32_t fps, int32_t type,
                        int32_t left, int32_t top, int32_t width, int32_t height);
int stopRecordScreen(const char* callid);

// Devices. getCameraInfo, getShareScreenInfo, getSpeakerInfo and
// getMicroPhoneInfo answer -171003 without a core, the others 171003.
int setLocalShareDevice(const char* callid, bool enable);
int getLocalShareDevice(bool* enable);
int getCameraInfo(vantor::CameraInfo** info);
int selectCamera(int32_t cameraIndex, int32_t capabilityIndex, int32_t fps, int32_t rotate, bool force, float scale);
int startCameraPreview(int32_t cameraIndex, int32_t videoW, int32_t videoH, int32_t rotate, int32_t videoWnd);
int stopCameraPreview();
int getShareScreenInfo(vantor::ScreenInfo** info);
int getShareWindowInfo(vantor::WindowInfo** info);
int getShareDeviceInfo(vantor::ShareDeviceInfo** info);
int getShareDeviceSize(int32_t type, int64_t id, int32_t* width, int32_t* height);
// A divisor of 0 or less is refused with 171500.
int setShareDeviceCodecDivision(int32_t div);
int setShareScaleMode(int32_t mode, int32_t width, int32_t height);
int selectShareDevice(int32_t type, int64_t id, int32_t maxFps, float scale);
int setCaptureSource(int32_t mode, const char* file);
int getSpeakerInfo(vantor::SpeakerInfo** info);
int selectSpeaker(int32_t speakerIndex, const char* deviceID);
int selectSpeakerDeviceID(const char* deviceID);
int testSpeakerStart(const char* filename, int32_t interval, int32_t ringmode, int32_t reserved, bool loop);
int testSpeakerStop(int32_t ringmode);
int getMicroPhoneInfo(vantor::MicroPhoneInfo** info);
int selectMicroPhone(int32_t microphoneIndex, const char* deviceID);

// Audio test, volumes, recording and effects.
int testMicroPhone();
int testMicroPhoneStop();
int startPlayWaveFile(const char* fileName, bool bLoop);
int stopPlayWaveFile();
int getNetworkStatistic(const char* callid, int64_t* duration, int64_t* sendTotalSim, int64_t* recvTotalSim,
                        int64_t* sendTotalWifi, int64_t* recvTotalWifi);
int getSpeakerVolume(uint32_t* volume);
int setSpeakerVolume(uint32_t volume);
int getMicVolume(uint32_t* volume);
int setMicVolume(uint32_t volume);
void setSrtpEnabled(int32_t transportType, int32_t cryptoType);
void setDtxEnabled(bool enable);
int setProcessDataEnabled(bool bAudio, bool bVideo);
int setCaptureDataCallbackEnabled(bool bAudio, bool bVideo);
int setRemoteDataCallbackEnabled(vantor::VideoRemoteDataCallback callback);
void setMediaPacketTimeout(int32_t seconds);
int setRtpKeepaliveInterval(int32_t audioInterval, int32_t videoInterval);
int setAudioSpeakerGain(const char* callid, float gain);
int setAudioMicrophoneGain(const char* callid, float gain);
int setMTU(int32_t mtu);
int setAudiolevelStatus(bool sendStatus, bool recvStatus);
int startRecordPlayout(const char* callid, const char* filename);
int stopRecordPlayout(const char* callid);
int startRecordMicrophone(const char* filename);
int stopRecordMicrophone();
int startRecordSendVoice(const char* filename);
int stopRecordSendVoice();
int startRtpDump(const char* callid, int32_t mediaType, const char* filename, int32_t direction);
int stopRtpDump(const char* callid, int32_t mediaType, int32_t direction);
int setMagicSound(const char* callid, bool enable, int32_t pitch, int32_t tempo);
int setEasyMagicSound(const char* callid, bool enable, int32_t mode);
// The filter and the watermark report the engine's failure; a watermark
// text is cut to the engine's 99 characters.
int setBeautyFilter(bool enable);
int setFilter(int32_t enable);
int setVideoWatermark(vantor::VideoWatermarkInfo watermark, int32_t width, int32_t height);
int setShieldMosaic(bool bShieldMosaic);
int setVideoEncoderConfiguration(int32_t width, int32_t height, int32_t unused);

// Member video, live streams and the three-party invitation. Passwords and
// keys are passed on and never logged.
int setVideoConferenceLocalNamePrefix(const char* prefix);
int requestMemberVideo(const char* conferenceNo, const char* confPasswd, const char* member, void* videoWindow,
                       const char* ip, int32_t port, const char* cryptoSuite, const char* cryptoKey);
int stopMemberVideo(const char* conferenceNo, const char* confPasswd, const char* member, const char* ip,
                    int32_t port);
int resetVideoConfWindow(const char* conferenceNo, const char* member, void* videoWindow, const char* ip,
                         int32_t port);
int releaseVideoConference(const char* conferenceNo);
// The call's end: the conference and the three-party member videos asked
// for under its short number.
int releaseCallVideoConference(const char* conferenceNo, const char* memberVideoNo);
// Reports the engine's failure; *handle is null then.
int createLiveStream(void** handle);
int playLiveStream(void* handle, const char* url, vantor::LiveStreamNetworkStatusCallback back);
int pushLiveStream(void* handle, const char* url, vantor::LiveStreamNetworkStatusCallback back);
int stopLiveStream(void* handle);
int releaseLiveStream(void* handle);
int setLiveStreamViewer(void* handle, void* view);
int setLiveStreamConfig(void* handle, int32_t fps, int32_t cameraIndex, bool autoBitrate, int32_t resolution,
                        int32_t frmaeDegree);
int switchLiveStreamCamera(void* handle, int32_t cameraIndex);
int setLiveVideoFrameDegree(void* handle, int32_t degree);
int inviteJoinThreePartConf(uint32_t* clientno, const char* callid, const char* member, const char* disName);
// Meetings: queued requests; the password is sent and never logged.
int createMultimediaMeeting(uint32_t* clientno, int32_t voiceOrVideo, const char* meetingName, const char* password,
                            const char* keywords, int32_t voiceMode, int32_t square, bool autoClose, bool autoDelete,
                            const char* domain, int32_t callbackmode, const char* asUserdata, bool isPrivate);
int setConfMemberState(uint32_t* clientno, int32_t meetingType, const char* meetingId, int32_t authority,
                       const char* useracc, bool isVoIP, const char* state, const char* userdata);
int setSpeakListen(uint32_t* clientno, int32_t meetingType, const char* meetingId, const char* useracc, bool isVoIP,
                   int32_t option);
int shareData(uint32_t* clientno, int32_t meetingType, const char* meetingId, const char* useracc);
int cancelShareData(uint32_t* clientno, int32_t meetingType, const char* meetingId, const char* useracc);
int queryMeetingMembers(uint32_t* clientno, int32_t meetingType, const char* meetingId);
int dismissMultiMediaMeeting(uint32_t* clientno, int32_t voiceOrVideo, const char* meetingId);
int queryMultiMediaMeetings(uint32_t* clientno, int32_t voiceOrVideo, const char* keywords, int32_t page,
                            int32_t pageSize, bool isAsc);
int inviteJoinMultiMediaMeeting(uint32_t* clientno, const char* meetingId, const char* members, bool isSpeak,
                                bool isListen, const char* disNumber, const char* sdkuserdata,
                                const char* serveruserdata, const char* serverjsondata);
int deleteMemberMultiMediaMeeting(uint32_t* clientno, int32_t voiceOrVideo, const char* meetingId,
                                  const char* member, bool isVoIP);
int createInterphoneMeeting(uint32_t* clientno, const char** members, int32_t membercount, int32_t voiceMode,
                            bool autoDelete);
int controlInterphoneMic(uint32_t* clientno, bool isControl, const char* meetingId);
int publishVideo(uint32_t* clientno, const char* meetingId);
int unpublishVideo(uint32_t* clientno, const char* meetingId);
// --- end of calls, media settings, devices, audio, member video and live streams ---

// --- server and network configuration ---
int setServerAddress(int32_t qorsdkversion, const char* protobuf_addr, int32_t protobuf_port,
                     const char* filehttp_addr, int32_t filehttp_port, const char* lvs_addr, int32_t lvs_port);
int setSdkVersion(int32_t qorsdkversion);
int setInternalDNS(bool enable, const char* dns, int32_t port, bool isBalanceHttps);
int setAccessServer(const char* addr, int32_t port, bool bSSL);
int setHttpsPort(int32_t FilServerPort, int32_t LvsPort, int32_t ConnectorPort);
int enableSecureTansport(bool FileServerHttps, bool LvsServerHttps, bool ConnectorServerTLS);
int setServerArr(const char* ServerXmlFileName, int32_t qorsdkversion, int32_t type);
int getLVSserver(const char* ip, int32_t port);
int getFileserver();
int queryErrorDescribe(const char** errCodeDescribeOut, int32_t errCodeIn);
int setTimeOutAckResp(int32_t ackSecond, int32_t respSecond);
int setNetworkProxy(const char* proxyHost, int32_t proxyPort, int32_t authType, const char* userName,
                    const char* userPass, int32_t proxyType);
void setKeepAliveTimeout(int32_t networktype, int32_t seconds);
void setTcpConnectTimeout(int32_t networktype, int32_t milliseconds);
void sendKeepAlive();
void sendAlarmAlive();
void sendReconnect();
void iphoneFrontToBack();
void setNetworkType(int32_t type, int32_t subtype, const char* ip, const char* netId, bool forceReconnect);
int setCycleKeepAlive(bool enable);
int setEncryptEnabled(bool enable);
void setGeographical(float latitude, float longitude);
void setPrivateCloud(const char* companyID, const char* companyPwd);

namespace vantor {
// The private-cloud credentials the log upload and server-file download send.
std::string PrivateCloudCompanyId();
std::string PrivateCloudCompanyPassword();
}  // namespace vantor
// --- end of server and network configuration ---

// --- login, presence, messages, files, groups, tools and the hardware box ---
// Login: the 18 login values. Sets the connection intent (g_bConnected) and
// clears the logged-out and background markers once a core exists, whatever
// the login's outcome; without a core nothing changes.
int connectToQor(uint32_t* clientno, uint64_t ssoid, const char* userName, const char* realName, const char* token,
                 const char* appId, int32_t device, const char* imei, int32_t networkType, int32_t mode,
                 int32_t authType, const char* timestamp, const char* localApp, const char* localLang,
                 const char* subDevice, const char* atmId, const char* extra, uint32_t role);
int setPersonInfo(uint32_t* clientno, const char* nickName, int32_t sex, const char* birth, const char* sign,
                  const char* region, const char* phoneNumber);
int getPersonInfo(uint32_t* clientno, const char* username);
int getUserState(uint32_t* clientno, const char* const* members, int32_t membercount);
int setOnlineSubState(uint32_t* clientno, int32_t substate);
int getOnlineMultiDevice(uint32_t* clientno);
int setTopContact(uint32_t* clientno, const char* contact, bool isTop);
int getTopContact(uint32_t* clientno);
int queryMessageReceipt(uint32_t* clientno, const char* messageId, const char* version);
int publishPresence_RX(uint32_t* clientno, int32_t type, int32_t subtype, const char* userdata);
int publishPresence(uint32_t* clientno, int32_t type, int32_t subtype, const char* userdata);
int qorSetMuteNotification(uint32_t* clientno, const char* useracc, bool isMute);
int qorSetPushDisplayDetail(uint32_t* clientno, int32_t displayDetail);
int qorsendMessage(uint32_t* clientno, int32_t type, const char* receiver, const char* message, const char* userdata,
                   bool isAnonymity, const char* extOpts);
// `msgId`, when passed empty, must hold 64 bytes and receives the new id.
int qorsendGroupMessage(uint32_t* clientno, const char* groupId, int32_t msgType, const char* msgContent, char* msgId,
                        const char* nickName, const char* msgReceiver, const char* userdata, bool isAnonymity,
                        const char* extOpts);
int qorsendServiceMessage(uint32_t* clientno, int32_t senderType, int32_t msgType, const char* msgContent,
                          const char* msgReceiver, const char* msgDomain, const char* osUnityAccount,
                          const char* extOpts);
int qorsendEventMessage(uint32_t* clientno, int32_t evtType, const char* userAccount, const char* agentId,
                        const char* osUnityAccount);
int sendMCMMessage(uint32_t* clientno, int32_t event, const char* osUnityAccount, const char* message,
                   const char* msgUserdata, const char* msgJsonData, const char* parameterJsonData,
                   const char* qorCustomData);
int syncMessage(uint32_t* clientno, const char* version);
int setMcmOsUintAccount(const char* OsUintAccount);
int confirmMessageVersion(uint64_t version);
// Not supported here: 171005 in every case, no file is made.
int encodeWAVEFileToAMRFile(const char* pchWAVEFilename, const char* pchAMRFileName, int32_t nChannels,
                            int32_t nBitsPerSample);
int decodeAMRFileToWAVEFile(const char* pchAMRFileName, const char* pchWAVEFilename);
// No request exists for it: 171005 with a core, 171003 without.
int getRedpacketToken();

// Files and REST.
int setConfirmMsgVersionFrequency(int32_t num);
int uploadFile(uint32_t* clientno, const char* url, const char* uuid, const char* companyId, const char* companyPwd,
               const char* fileName, const char* receiver, const char* domain, int32_t type, uint64_t offset,
               int32_t mcmType, const char* linkId, int32_t rotate, bool isAnonymity, const char* extOpts,
               const char* displayname, const char* offsetJson);
int uploadLogFile(uint32_t* clientno, const char* url, const char* fileName);
int downloadFile(uint32_t* clientno, const char* url, const char* token, const char* fileName, uint64_t offset,
                 int32_t type);
int downloadConfigFile(uint32_t* clientno, const char* url, const char* token, const char* companyId,
                       const char* fileName, uint32_t offset, uint32_t version, int32_t type);
// 0 without a core; 171256 for an id no transfer has.
int cancelUploadOrDownloadNOW(uint32_t fileIdOut);
// A fresh request serial (positive, never 0). Without a core the result is
// -171003, which is not a serial.
int32_t getSerialNunber();
int reportDeviceInfo(uint32_t* clientno, const char* companyId, const char* companyPwd, const char* deviceAngent,
                     const char* macAddr, const char* imsi, const char* phoneNum, const char* deviceToken,
                     int32_t latitude, int32_t longitude);
int uploadVTMFile(uint32_t* clientno, const char* companyId, const char* companyPwd, const char* fileName,
                  const char* callbackUrl);
int uploadVTMBuf(uint32_t* clientno, const char* companyId, const char* companyPwd, const char* fileName,
                 const unsigned char* buf, uint32_t size, const char* callbackUrl);
// The answer goes to the callback given with this call (or, when it was
// null, to the one most recently given); see TakeRestCommonCallback.
int restCommonFunction(uint32_t* fileIdOut, int32_t method, bool bHttps, const char* ip, int32_t port,
                       const char* id, const char* token, const char* url, const char* content,
                       vantor::RestCommonFunctionCallback callback);

namespace vantor {
// The callback that answers the REST call `fileId`: the one given with that
// call, taken out of the table, else the one most recently given.
RestCommonFunctionCallback TakeRestCommonCallback(uint32_t fileId);
}  // namespace vantor

// Groups.
int createGroup(uint32_t* clientno, const char* groupName, int32_t type, const char* province, const char* city,
                int32_t scope, const char* declared, int32_t permission, int32_t isDismiss, const char* groupDomain,
                bool isDiscuss);
int dismissGroup(uint32_t* clientno, const char* groupid);
int quitGroup(uint32_t* clientno, const char* groupid);
int joinGroup(uint32_t* clientno, const char* groupid, const char* declared);
int replyRequestJoinGroup(uint32_t* clientno, const char* groupid, const char* member, int32_t confirm,
                          const char* memberList);
int inviteJoinGroup(uint32_t* clientno, const char* groupid, const char* declared, const char* const* members,
                    int32_t membercount, int32_t confirm);
int replyInviteJoinGroup(uint32_t* clientno, const char* groupid, const char* invitor, int32_t confirm);
int queryOwnGroup(uint32_t* clientno, const char* borderGroupid, int32_t pageSize, int32_t target);
int queryGroupDetail(uint32_t* clientno, const char* groupid);
int queryGroupMemberDetail(uint32_t* clientno, const char* groupid);
int modifyGroup(uint32_t* clientno, const char* groupid, const char* groupName, int32_t type, const char* province,
                const char* city, int32_t scope, const char* declared, int32_t permission, const char* groupDomain);
int searchPubliGroups(uint32_t* clientno, int32_t searchType, const char* keyword, int32_t pageNo, int32_t pageSize);
int queryGroupMember(uint32_t* clientno, const char* groupid, const char* borderMember, int32_t pageSize,
                     int32_t pageNum);
int deleteGroupMember(uint32_t* clientno, const char* groupid, const char* member);
int queryGroupMemberCard(uint32_t* clientno, const char* belong, const char* member);
int modifyMemberCard(uint32_t* clientno, const char* member, const char* display, const char* phone,
                     const char* mail, const char* remark, const char* belong);
int forbidMemberSpeak(uint32_t* clientno, const char* groupid, const char* member, int32_t isBan, int32_t scopeType,
                      uint32_t forbidType, uint64_t forbidDuration);
int setGroupMessageRule(uint32_t* clientno, const char* groupid, int32_t notice, int32_t push);
int setGroupMemberRole(uint32_t* clientno, const char* groupid, const char* member, int32_t role);

// AMR-NB voice and the service core's tools. The AMR functions need no core.
int createEncAmrNB();
int freeEncAmrNB();
int createDecAmrNB();
int freeDecAmrNB();
int encoderInitAmrNB(uint16_t dtx);
int encodeAmrNB(const int16_t* speech, uint16_t speechLength, uint8_t* out, uint16_t mode);
int decodeAmrNB(const uint8_t* data, uint16_t length, int16_t* out);
int getVersionAmrNB(char* buffer, uint16_t length);
int setCompressLevel(int32_t textLevel, int32_t fileLevel);
int compressFile2Gz(const char* inFile, const char* outGzFile);
int uncompressGz2File(const char* inGzFile, const char* outFile);
int uncompressBase64Tool(char* outData, int32_t outSize, const char* inData);
int encryptTool(char* out, int32_t outSize, const char* in, const char* key);
int decryptTool(char* out, int32_t outSize, const char* in, int32_t inSize, const char* key);
int encryptBase64Tool(char* out, int32_t outSize, const char* in, const char* key);
int decryptBase64Tool(char* out, int32_t outSize, const char* in, const char* key);

// Hardware box, network analysis and the telemetry CDN; these write no
// trace line.
int hardwareAppCommand(int32_t* matchKey, const char* command);
int setHardwareAnswerCallback(void (*callback)(int32_t matchKey, const char* text));
int setHardwareMessageCallback(void (*callback)(int32_t command, const char* json));
int setHardwareDataCallback(void (*callback)(const void* record));
// 171003 without a core. The reports go to `result` (status 1 testing, 2
// finished).
typedef void (*QorNetworkTestResult)(int protocol, int status, int isSend, double start, double end, int64_t bytes,
                                     double bandwidth, double jitter, unsigned packets, unsigned lostPackets,
                                     double lossPercent, double rtt);
int startAnalysisNetwork(const char* host, const char* account, const char* extra, double bandwidth,
                         QorNetworkTestResult result);
void setPulvarCDN(const char* cdn);
// --- end of login, presence, messages, files, groups, tools and the hardware box ---

// --- conference, whiteboard, public-group, recording and live-stream
// functions; passwords and keys are passed on and never logged ---
int createConference(uint32_t* clientno, const char* ownerPassword, const char* password, const char* confName, int confType, int maxMember, int voiceMode, const char* appData, int autoClose, const char* moderator, const char* startTime, const char* members, int duration, int sendInvitation, int sendReserveNote, int remindBeforeStart, int remindBeforeEnd, int mediaType, int reserveEnable, const char* confTopic, int joinState, const char* confRoomId, int allowCallOut, int chatInConf, const char* version, int contentType);
int deleteConference(uint32_t* clientno, const char* confId, const char* appData);
int updateConference(uint32_t* clientno, const char* confId, const char* ownerPassword, const char* password, const char* confName, int confType, int maxMember, int voiceMode, const char* appData, int autoClose, const char* moderator, const char* startTime, const char* members, int duration, int sendInvitation, int remindBeforeStart, int remindBeforeEnd, int mediaType, int reserveEnable, const char* confTopic, int joinState, int allowCallOut);
int updateHistoryConference(uint32_t* clientno, const char* confId, const char* confTopic, const char* appData);
int getConferenceInfo(uint32_t* clientno, const char* confId);
int getConferenceInfoList(uint32_t* clientno, const char* createTimeBegin, const char* createTimeEnd, const char* memberId, int memberIdType, int confType, int searchType, int pageNo, int pageSize, int reserveEnable, int stateInProcess, int mediaType, const char* keyword, const char* confRoomId);
int getHistoryConferenceInfoList(uint32_t* clientno, const char* confId, const char* createTimeBegin, const char* createTimeEnd, int confType, int searchType, int pageNo, int pageSize, int reserveEnable, int stateInProcess, int mediaType, const char* keyword, const char* confRoomId);
int lockConference(uint32_t* clientno, const char* confId, int action);
int memberJoinConference(uint32_t* clientno, const char* confId, const char* password, const char* userName, const char* inviter, int inviterIdType, const char* appData, int mediaType, int roleId, const char* phoneNumber, int joinState, const char* terminalUA, const char* deviceUserId, const char* masterUserId);
int memberQuitConference(uint32_t* clientno, const char* confId, const char* appData);
int updateConferenceMember(uint32_t* clientno, const char* confId, const char* memberId, const char* userName, int idType, const char* appData);
int getConferenceMemberInfo(uint32_t* clientno, const char* confId, const char* memberId, int idType);
int getConferenceMemberInfoList(uint32_t* clientno, const char* confId, int pageNo, int pageSize);
int conferenceInviteMember(uint32_t* clientno, const char* confId, int callImmediately, const char* inviteMembers, const char* appData);
int conferenceMemberAcceptInvitation(uint32_t* clientno, const char* confId, const char* cause);
int conferenceMemberRejectInvitation(uint32_t* clientno, const char* confId, const char* invitationId, const char* cause);
int conferenceKickoutMember(uint32_t* clientno, const char* confId, const char* kickMembers, const char* appData);
int setConferenceMemberRole(uint32_t* clientno, const char* confId, const char* memberId, int memberIdType, int roleId);
int getHistoryConferenceMemberInfoList(uint32_t* clientno, const char* confId, const char* memberId, int memberIdType, int pageNo, int pageSize, int returnDuplicate);
int conferenceSendCmd(uint32_t* clientno, const char* confId, int bAllMember, const char* members, const char* appData);
int conferenceGetAppSetting(uint32_t* clientno);
int conferenceMediaControl(uint32_t* clientno, const char* confId, int unchangable, int bAllMember, const char* members, int action, const char* appData);
int conferenceRecord(uint32_t* clientno, const char* confId, int action, const char* members);
int getConferenceRecordList(uint32_t* clientno, const char* confId, int historyConf, int pageNo, int pageSize);
int conferenceAudioPlay(uint32_t* clientno, const char* confId, const char* fileUrl, int action, int loop);
int conferenceMuteLocalVideo(uint32_t* clientno, const char* confId, int bMute);
int conferenceMuteLocalAudio(uint32_t* clientno, const char* confId, int bMute);
int conferenceStartLive(uint32_t* clientno, const char* appId, const char* userId, const char* confId, int isRecord, int model);
int conferenceStopLive(uint32_t* clientno, const char* appId, const char* userId, const char* confId);
int conferenceGetPlayUrl(uint32_t* clientno, const char* appId, const char* userId, const char* confId);
int conferenceSwitchMember(uint32_t* clientno, const char* appId, const char* userId, const char* confId, const char* members);
int conferenceStartScreenSharing(uint32_t* clientno, const char* confId);
int conferenceStopScreenSharing(uint32_t* clientno, const char* confId);
int conferenceStartPublishVoice(uint32_t* clientno, const char* confId, int exclusively);
int conferenceStopPublishVoice(uint32_t* clientno, const char* confId, int exclusively);
int conferenceCancelMemberVideo(const char* confId, const char* confPasswd, const char* member, int mediaSourceType);
int conferenceResetMemberView(const char* confId, const char* member, int mediaSourceType, void* view, int width, int height);
int conferenceStartMemberRtpDump(const char* confId, const char* member, int mediaSourceType, const char* fileName);
int conferenceStopMemberRtpDump(const char* confId, const char* member, int mediaSourceType);
int conferenceResetVideoView(const char* confId, void* view, void* localView);
int conferenceSendDTMF(const char* confId, char dtmf);
int getConferenceRoomList(uint32_t* clientno, int memberIdType, const char* memberId, const char* confRoomId);
int createConferenceRoom(uint32_t* clientno, int joinState, const char* confRoomName, const char* confRoomDesc, int maxMember, int maxDuration, int allowCallOut, int confRoomType, const char* telNumList, const char* appData);
int updateConferenceRoom(uint32_t* clientno, const char* confRoomId, int joinState, const char* confRoomName, const char* confRoomDesc, int maxMember, int maxDuration, int allowCallOut, int confRoomType, const char* telNumList, const char* appData);
int getConferenceAbstractList(uint32_t* clientno, const char* confId, int historyConf, int pageNo, int pageSize);
int updateConferenceAbstract(uint32_t* clientno, const char* confId, int historyConf, const char* abstractId, const char* abstractData, int abstractType);
int deleteConferenceAbstract(uint32_t* clientno, const char* confId, int historyConf, const char* abstractIds);
int conferenceStartPublishVideo(uint32_t* clientno, const char* confId);
int conferenceStopPublishVideo(uint32_t* clientno, const char* confId);
int agoraStartLive(uint32_t* clientno, const char* agoraAppId, const char* channelName);
int agoraStopLive(uint32_t* clientno, const char* agoraAppId, const char* channelName);
int conferenceRequestMemberVideo(const char* confId, const char* confPasswd, const char* member, int mediaSourceType,
                                 void* view, int width, int height);
int setClientRole(int role, const char* lpPermissionKey, int bAsynchronousCall);
int setConferenceAutoMediaControl(bool bAutoMediaControl);
int getConferenceSummaryList(uint32_t* clientno, const char* confId, int pageNo, int pageSize);
int setConferenceParticipantCallbackTimeInterVal(int timeInterVal);
int setConferenceCallType(int confCallType);
int enableVideoFrameCallBack(bool bEnable);
int startWhiteboardSharing(uint32_t* clientno, const char* confId, const char* wbInfo);
int stopWhiteboardSharing(uint32_t* clientno, const char* confId, const char* wbInfo);
int setWhiteboardDataPath(const char* dataPath);
int conferenceOpenWhiteboard(uint32_t* clientno, const char* confId);
int conferenceCloseWhiteboard(uint32_t* clientno, const char* confId);
int autoShareWhiteboardDoc(uint32_t* clientno, const char* fileName, int fileType, const char* uuid,
                           const char* extOpts);
int setWhiteboardDocBackgroundColor(int R, int G, int B, int ALPHA);
int switchWhiteboardOrDoc(uint32_t* clientno, int docId);
int clearWhiteboardCurrentPage(uint32_t* clientno, const char* userId);
int gotoWhiteboardPage(uint32_t* clientno, int dstPageIndex);
int gotoWhiteboardNextPage(uint32_t* clientno);
int gotoWhiteboardPrevPage(uint32_t* clientno);
int drawUndoWhiteboard(uint32_t* clientno, int type);
int drawRedoWhiteboard(uint32_t* clientno);
int setWhiteboardLineShape(int shape);
int setWhiteboardLineColor(int R, int G, int B, int ALPHA);
int setWhiteboardLineWidth(int size);
int getWhiteboardEraser();
int getWhiteboardPen(int penType);
int setWhiteboardZoomState(int mode);
int scaleWhiteboard(int mode, float ratio, int pX, int pY);
int bindWhiteboardWindows(void* handle, int x, int y, int width, int height);
int handleWhiteboardWindowsProc(void* hWnd, uint32_t uMsg, uint32_t wParam, uint32_t lParam);
int getPublicGroups(uint32_t* clientno, const char* lastUpdateTime, int count);
bool getRecordingStatus();
int startRecordiOS();
int stopRecordiOS();
int resetAudioDevice();
int enableH264HardEncode(bool encoder, bool decoder);
int selectLiveStreamShareWindow(void* handle, int type, int windowid);
int setLiveStreamVideoSource(void* handle, int videoSource);
int setLiveStreamBeauty(void* handle, uint8_t enable);
void openConsole();
void closeConsole();
// --- end of conference, whiteboard and live-stream functions ---

// --- chatroom requests ---
// Each forwards to the core's chatroom service, serial cell first (it may be
// null), and returns its code: 0 queued, 171130 no room (or receiver),
// 171132 not encodable; 171003 without a core, when nothing is sent and the
// cell is left alone.
int wob_sendChatRoomMessage(uint32_t* clientno, int msgType, const char* msgContent, const char* msgReceiver,
                            const char* msgDomain, uint8_t isAnonymity, const char* extOpts);
int wob_enterChatroom(uint32_t* clientno, const char* roomId, const char* nickName, const char* infoExt,
                      const char* notifyExt, int needNotify);
int wob_exitChatroom(uint32_t* clientno, const char* roomId, const char* notifyExt, int needNotify);
int wob_fetchChatroomInfo(uint32_t* clientno, const char* roomId);
int wob_fetchChatroomMembers(uint32_t* clientno, const char* roomId, const char* userid, int type, int pageSize);
int wob_kickMember(uint32_t* clientno, const char* roomId, const char* userid, const char* notifyExt,
                   int needNotify);
int wob_updateChatroomInfo(uint32_t* clientno, const char* roomId, const char* roomName, const char* announcement,
                           const char* roomExt, int allMuteMode, const char* notifyExt, int needNotify);
int wob_updateChatRoomMemberRole(uint32_t* clientno, const char* roomId, const char* userid, int type,
                                 const char* notifyExt, int needNotify);
int wob_updateMemberOption(uint32_t* clientno, const char* roomId, const char* userid, int state, int muteDuration,
                           const char* notifyExt, int needNotify);
int wob_updateMyChatroomMemberInfo(uint32_t* clientno, const char* roomId, const char* nickName,
                                   const char* infoExt);
// --- end of chatroom requests ---
