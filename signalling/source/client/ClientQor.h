// quvsdk::CClientQor: the one object behind the SDK's exported interface.
//
// It holds the two queues through which results reach the application, the
// message-version state, the ring-tone names and the per-login, per-call and
// per-meeting state that the exports and the callback adapters share. The
// application's callback tables are not members: they are copies held in
// globals (client/CallBackTables.h).
//
// Created by the first instance() call, from any thread; never destroyed, so
// threads still delivering while the process ends find it intact. The two
// queues, the two versions and the camera selection have a lock each, and no
// code holds two of them at once. The other fields are settings written by
// the application before the operation that reads them, and call fields
// written by the adapters; they are plain values.
//
// Delivery: a record put on the callback queue is delivered once, on a
// thread of a small pool, with no lock held during the call and no order
// promised between records. Records put on the receive-message queue are
// delivered one at a time, in queue order, on the one receive-message
// thread that QUVSDK_Initialize starts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Utility/SdkThread.h"
#include "client/CallBackEvent.h"
#include "client/CallBackRecords.h"
#include "client/QuvsdkRecords.h"

namespace qor::gdi {
struct ScreenImage;
}

namespace quvsdk {

// Codes the client object makes up itself.
constexpr int kErrQueueEmpty = 170004;
constexpr int kErrLoggedOut = 170006;
constexpr int kErrCallInProgress = 170486;

// The receive-message thread's states.
constexpr int32_t kRecvThreadStopped = 0;  // asked to stop
constexpr int32_t kRecvThreadRunning = 1;
constexpr int32_t kRecvThreadEnded = 2;

// Uninitialisation waits for the receive-message thread to end in this many
// polls of this interval (about 3 s).
constexpr int kRecvThreadStopPolls = 3000;
constexpr int kRecvThreadStopPollIntervalMs = 1;

// At most this many threads deliver callback-queue records at once.
constexpr int kMaxCallBackDeliveryThreads = 16;
// A pool thread steps in for one whose delivery has run this long while
// records wait.
constexpr int kCallBackWatchIntervalUs = 1000;

// The reason of the most recent connection result (200 connected); 0 before
// the first one, after logout and after uninitialisation. Read by the
// connectivity listener on its own thread.
extern std::atomic<int32_t> g_nLoginReason;

// Delivers one record to the application: a procedure of the event code.
using EventProc = void (*)(CClientQor* client, CCallBackEvent& event);

class CClientQor {
 public:
  static CClientQor& instance();

  CClientQor(const CClientQor&) = delete;
  CClientQor& operator=(const CClientQor&) = delete;

  // --- message versions: one pair per process, whatever the key ---
  uint64_t GetNewestVersion(const std::string& key);
  void SetNewestVersion(const std::string& key, uint64_t version);
  uint64_t GetLocalVersion(const std::string& key);
  void SetLocalVersion(const std::string& key, uint64_t version);

  // --- the call flag ---
  bool GetInCall() const { return m_bInCall.load() != 0; }
  void SetInCall(bool inCall) { m_bInCall.store(inCall ? 1 : 0); }
  // Sets the flag when it was clear; false when a call is already in
  // progress. Two racing callers cannot both win.
  bool TryEnterCall();

  // --- texts ---
  void SetUserId(const std::string& userId) { m_sUserId = userId; }
  std::string GetUserId() const { return m_sUserId; }
  void SetLinkId(const std::string& linkId) { m_sLinkId = linkId; }
  std::string GetLinkId() const { return m_sLinkId; }
  void SetCurrentMeetingMember(const std::string& member) { m_sCurrentMeetingMember = member; }
  std::string GetCurrentMeetingMember() const { return m_sCurrentMeetingMember; }
  // "sandbox_" + appKey + "_" + userId in the sandbox environment (type 1),
  // else appKey + "_" + userId.
  void SetVersionKey(const std::string& appKey, const std::string& userId);
  std::string GetVersionKey() const { return m_sVersionKey; }

  void SetScreenView(int32_t left, int32_t top, int32_t width, int32_t height);

  // The logged-in account and this device's number (text): written at
  // login, read by the converters on the callback threads.
  void SetAccount(const std::string& account);
  std::string GetAccount();
  void SetLocalDeviceNo(const std::string& deviceNo);
  std::string GetLocalDeviceNo();

  // --- queues (the adapters' road to the application) ---
  // The first two append a copy; the moving forms take the record itself
  // (what the adapters use: their record is not needed afterwards).
  int InsertCallBackQueue(const CCallBackEvent& event);
  int InsertReceiveMsgCallbackQueue(const CCallBackEvent& event);
  int InsertCallBackQueue(CCallBackEvent&& event);
  int InsertReceiveMsgCallbackQueue(CCallBackEvent&& event);
  // 0 with the front record moved into out; kErrQueueEmpty when empty.
  int GetCallBackQueue(CCallBackEvent& out);
  int GetReceiveMsgCallbackQueue(CCallBackEvent& out);
  // Hands one queued callback record to a delivery thread: what an adapter
  // does after InsertCallBackQueue.
  void StartCallBackDelivery();

  // Delivery thread procedures. Each takes a heap CallBackThreadParam and
  // frees it; null gives 0 at once.
  static unsigned CallBackDispatchProc(void* param);
  static unsigned ReceiveMsgCallbackProc(void* param);

  // The receive-message thread: started with state 1 by QUVSDK_Initialize;
  // QUVSDK_UnInitialize asks it to stop (state 0, event set) and then waits
  // for state 2. The wait returns false when the thread has not ended
  // within its polls (a member still blocked in its call): the thread is
  // then left to end by itself and never delivers again.
  void StartReceiveThread();
  void RequestReceiveThreadStop();
  bool WaitReceiveThreadStopped();
  // Stops the current thread and joins it and every thread left behind by a
  // wait that gave up: the library is going away.
  void JoinReceiveThreadsAtUnload();

  // --- adapters installed in the service core's tables ---
  static void onShareDesktopCaptureErrCode(const char* callId, const char* conferenceId, int errCode);

  // --- call and media adapters (ClientQorCallAdapters.cpp) ---
  static void onIncomingCallReceived(int callType, int confType, const char* callId, const char* caller);
  static void onCallProceeding(const char* callId);
  static void onCallAlerting(const char* callId);
  static void onCallAnswered(const char* callId);
  static void onCallReleased(const char* callId, int reason, int state, int callEvent);
  static void onCallPaused(const char* callId, int type, int reason);
  static void onCallResumed(const char* callId, int type, int reason);
  static void onNoCamera(const char* callId);
  static void onNoMicRecording(const char* callId, int reason);
  static void onStartRecordP2P(uint32_t matchKey, const char* callId, int reason, const char* jsonContent);
  static void onStopRecordP2P(uint32_t matchKey, const char* callId, int reason, const char* jsonContent);
  static void onRecordP2pSwitchMember(uint32_t matchKey, const char* callId, int reason, const char* jsonContent);
  static void onRecordP2pGetFileList(uint32_t matchKey, const char* callId, int reason, const char* jsonContent);
  static void onRecordP2pDelete(uint32_t matchKey, const char* callId, int reason, const char* jsonContent);
  static void onMakeCallBack(uint32_t clientNo, int reason);
  static void onDtmfReceived(const char* callId, int digit);
  static void onAudioData(const char* callId, const void* data, int length, int sampleRate, int channels, int flag);
  static void onVideoData(const char* callId, const void* data, int length, int width, int height, int flag);
  static void onAudioCaptureData(const char* callId, const int16_t* samples, int length, int sampleRate, int channels,
                                 int flag);
  static void onVideoCaptureData(const char* callId, const void* data, int length, int width, int height, int stride,
                                 int flag);
  static void onAudioEnergyFeedback(int averageEnergy);
  static void onRemoteVideoRatio(const char* id, int width, int height, int isVideoConference, const char* member,
                                 const char* ip, int port);
  static void onFloorStatusNotify(const char* callId, int reason);
  static void onPlayLiveStreamNetworkStatus(int status);
  static void onPushLiveStreamNetworkStatus(int status);
  static void onCallPausedProc(CClientQor* client, CCallBackEvent& event);
  static void onCallResumedProc(CClientQor* client, CCallBackEvent& event);
  static void onNoCameraProc(CClientQor* client, CCallBackEvent& event);
  static void onNoMicRecordingProc(CClientQor* client, CCallBackEvent& event);
  static void onStartRecordP2PProc(CClientQor* client, CCallBackEvent& event);
  static void onStopRecordP2PProc(CClientQor* client, CCallBackEvent& event);
  static void onRecordP2pSwitchMemberProc(CClientQor* client, CCallBackEvent& event);
  static void onRecordP2pGetFileListProc(CClientQor* client, CCallBackEvent& event);
  static void onRecordP2pDeleteProc(CClientQor* client, CCallBackEvent& event);

  // --- ring tones and screen capture ---
  // The ring file (or the ring-back file) in a loop on the engine's ring
  // channel; "\\" in the names is taken as a path separator.
  void PlayRing();
  void PlayRingback();
  int StopPlay();
  // Captures the screen rectangle into m_pScreenImage (replacing the last
  // one); 1 on success, 0 without a display or for an empty rectangle.
  int PrintScreen(int x, int y, int width, int height);
  // Saves the last capture; nothing without one.
  void SaveAsPic(const char* fileName, const char* filePath, int type);

  // --- the call fields, changed together under m_callLock ---
  // Makes callId the current call unless its release already came; false
  // then.
  bool SetCurrentCall(const char* callId);
  std::string GetCurrentCall();
  std::mutex m_callLock;
  std::atomic<int32_t> m_nRefusedBusy{0};  // 1 once an incoming call was refused as busy

  // --- connection, logout and telemetry adapters (service core handlers) ---
  static void onConnect(uint32_t clientNo, int reason, const char* json, int autoReconnect);
  static void onLogInfo(const char* text);
  static void onLogOut(uint32_t clientNo, int reason);
  static void onSendCmdToRest(uint32_t clientNo, int reason);
  static void onReportDevice(uint32_t clientNo, int reason);
  static void onReceiveServerEnableTrace(int enable, int level, int policy, int64_t timeOutStamp);
  static void onPulvarReport(const char* tag, int level, int code, const char* msg, const char* exData);

  // --- instant-message adapters (service core handlers) ---
  static void onSendTextMessage(uint32_t clientNo, int reason, const char* json);
  static void onSendGroupMessage(uint32_t clientNo, int reason, const char* json);
  static void onSendMcmMessage(uint32_t clientNo, int reason, const char* text);
  static void onReceiveMessage(uint64_t version, const char* json);
  static void onSyncMessage(uint32_t clientNo, int reason, const char* json);
  static void onReceiveNoVersionMessage(const char* json);
  static void onReceiveMcmMessage(uint64_t version, const char* json);
  static void onReceiveMcmCmdMessage(uint64_t event, const char* json);
  static void onReceiveMsgVersion(uint64_t version);
  static void onGetMsgVersion(uint64_t* version);
  static void onOperateMessage(uint32_t clientNo, int reason);
  static void onUploadFile(uint32_t clientNo, int reason, uint64_t offset, const char* fileUrl, const char* extension,
                           const char* further);
  static void onDownloadFile(uint32_t clientNo, int reason, uint64_t offset);
  static void onRateOfProgressAttach(uint32_t clientNo, uint64_t doneSize, uint64_t fileSize);
  static void onUploadVTMFileOrBuf(uint32_t clientNo, int reason, const char* fileUrl);
  // A pushed message delivered ahead of a gap: the local version reaches it
  // once the gap is filled, and it is not delivered again.
  void NotePushedAhead(uint64_t version);
  bool IsPushedAhead(uint64_t version);
  // Raises the local version through the pushed-ahead versions that follow
  // it; the new local version.
  uint64_t AdvancePastPushedAhead();
  // The last version a fetch starting after local may ask for: the one
  // before the first pushed-ahead version, else end.
  uint64_t FetchEndBeforePushedAhead(uint64_t local, uint64_t end);
  // The wait before a sync that the server asked to retry (1000 ms).
  static void SetSyncRetryWaitForTest(int milliseconds);
  // Tests: no version pushed ahead of a gap.
  void ClearPushedAheadForTest();

  // Test seams: a procedure for a code that has none (or replaces one), and
  // the number of stop polls.
  static void SetEventProcForTest(uint32_t code, EventProc proc);
  static void SetRecvStopPollsForTest(int polls);

  // --- message version sync (on the service manager's response thread) ---
  // Delivers the waiting synced messages that follow the local version in
  // order and requests what is missing up to version.
  void HandleVersion(uint64_t version);
  // Requests at most ten versions from begin on; 1 (nothing sent) while a
  // request is outstanding, else 0.
  int SyncFetchMessage(uint64_t beginVersion, uint64_t endVersion);
  void SaveLastFetchedVersion(uint64_t version);
  // Where a synced message comes from: the drain of the sync-message map
  // reads the login state of types 1, 5, 11, 26 and 29; a sync answer's
  // batch takes them as ordinary messages. Each logs under its own name.
  enum class SyncedFrom { kDrain, kBatch };
  // Hands one in-order synced message to its handler or queue; false when
  // the drain must stop here (a conference invitation nobody takes).
  bool DeliverSyncedMessage(MessageInfo* message, uint64_t version, int32_t mcmEvent, SyncedFrom from);
  // Queues event 431 once per backlog: the offline backlog a login opened
  // ends with version (its gap version).
  void EndOfflineBacklogAt(uint64_t version);

  // --- message-type handlers ---
  using GroupResultMember = void (*)(unsigned int clientNo, int reason, const char* groupId);
  void GroupOpResult(GroupResultMember member, uint32_t clientNo, int reason);
  void HandleFileMessage(MessageInfo* message);
  void HandleGroupNtyMsg(const MessageInfo* message);
  void HandleFriendsMsg(const MessageInfo* message);
  void HandleOperateMsg(const MessageInfo* message);
  void HandleServerUndefineNsg(const MessageInfo* message);
  void HandleUserLoginStateChange(MessageInfo* message);
  static void HandleRobotMsgNew(MessageInfo* message);
  static void HandleRobotMsgDel(MessageInfo* message);

  // --- shared call steps ---
  int HandleJoinMeeting(int32_t meetingType, const char* meetingId, const char* password, int32_t handleType);
  // The meeting member the local side currently speaks as.
  void SetMeetingMemberStep(const char* memberId);
  int AlertingCall(const char* callId);

  // --- fields, in declaration order ---
  std::atomic<uint8_t> m_bInCall{0};
  std::string m_sUserId;
  std::string m_sVersionKey;
  std::string m_sLinkId;
  std::string m_sCurrentMeetingMember;
  uint64_t m_nSyncGapVersion = 0;
  // Set by a login with the gap version, cleared when the backlog's end is
  // told: a gap version of 0 would otherwise end it on every drain.
  uint8_t m_bOfflineBacklogOpen = 0;
  int32_t m_nSyncMessageMaxTimes = 0;
  uint8_t m_bFetchMessageFromLast = 1;
  CSyncEvent m_hRecvEvent;
  std::string m_sSelfName;
  std::string m_sSelfPhoneNumber;
  std::string m_sRingFileName;
  std::string m_sRingbackFileName;
  std::string m_sUserCustomData;
  int32_t m_nMeetingCreateMode = 0;
  std::string m_sMeetingPreCreate[4];
  int32_t m_nMeetingPrivate = 0;
  uint8_t m_bInterphoneAutoDelete = 1;
  int32_t m_nServerEnvType = 0;
  std::string m_AppPath;
  uint8_t m_bSyncing = 0;
  uint8_t m_bLoggedOut = 0;
  uint64_t m_nLastFetchedVersion = 0;
  qor::gdi::ScreenImage* m_pScreenImage = nullptr;  // the last capture; owned

 private:
  CClientQor();

  void DeliverOneCallBack();
  void CallBackWorker(bool watcher);
  static unsigned CallBackWorkerProc(void* param);
  void ReceiveLoop(uint64_t generation);

  std::mutex m_identityLock;
  std::string m_sAccount;   // guarded by m_identityLock
  std::string m_sDeviceNo;  // guarded by m_identityLock

  std::mutex m_pushedAheadLock;
  std::set<uint64_t> m_pushedAhead;  // guarded by m_pushedAheadLock

  CallBackRecords m_callBackQueue;
  std::mutex m_callBackQueueLock;
  CallBackRecords m_receiveMsgQueue;
  std::mutex m_receiveMsgQueueLock;

 public:
  std::atomic<int32_t> m_nRecvThreadState{kRecvThreadRunning};
  std::mutex m_cameraLock;

 private:
  uint64_t m_nNewestVersion = 0;
  uint64_t m_nLocalVersion = 0;
  std::mutex m_newestVersionLock;
  std::mutex m_localVersionLock;

  // Delivery pool of the callback queue, guarded by m_callBackQueueLock.
  // A pool thread takes the whole queue at once into its own batch and
  // delivers it record by record under the batch's lock only, so a burst
  // runs on one thread with no wake-up or shared lock per record. One idle
  // thread, the watcher, stands by for a member that blocks: when no
  // delivery has begun for a watch interval while threads are busy, it
  // takes back what their batches still hold and delivers it itself, and
  // another thread becomes the watcher.
  struct DeliveryBatch {
    std::mutex lock;  // taken after m_callBackQueueLock, never before
    CallBackRecords records;
  };
  enum class PoolStart { kNone, kWorker, kWatcher };
  std::condition_variable m_poolCond;   // idle threads
  std::condition_variable m_watchCond;  // the watcher
  // One per pool thread; held here rather than on the thread's stack, as
  // the threads never end and what they hold belongs to the client.
  std::vector<std::unique_ptr<DeliveryBatch>> m_poolBatches;
  int m_poolThreads = 0;
  int m_poolIdle = 0;          // waiting on m_poolCond, signalled or not
  int m_poolSignalled = 0;     // wake-ups to work sent and not yet taken
  int m_poolWatcherCalls = 0;  // wake-ups to watch sent and not yet taken
  int m_poolDelivering = 0;    // holding a batch
  int m_poolWatchWork = 0;     // wake-ups of the watcher to work
  bool m_poolWatcher = false;  // the role is held or promised
  bool m_poolWatchTimed = false;  // the watcher checks progress on a timer
  std::atomic<uint64_t> m_poolProgress{0};  // deliveries begun
  // A thread is busy and the watcher's timer runs: a record queued now is
  // sure to be taken, and starting delivery need not take the lock.
  // Written under the lock whenever its parts change.
  std::atomic<bool> m_poolCovered{false};
  void PublishCoverLocked();
  // Threads awake and outside a batch, the watcher only when told to work.
  int FreeDeliveryThreadsLocked() const;
  // With m_callBackQueueLock held: wakes a waiting thread when one is
  // needed; says which thread to start instead (counted already).
  PoolStart NeedDeliveryThreadLocked();
  PoolStart EnsureWatcherLocked();
  PoolStart HandOnWatcherLocked();
  // The watcher's wait; returns once it is to deliver (role given up).
  void WatchLocked(std::unique_lock<std::mutex>& guard);
  // Moves what the batches still hold to the front of the queue.
  bool TakeBackBatchesLocked();
  void DeliverBatch(DeliveryBatch& batch);
  void StartDeliveryThread(PoolStart kind);
  void QueueReceiveLocked(CCallBackEvent&& event);

  // The receive-message thread and its generation. Threads whose stop wait
  // gave up are kept by generation until they end (the generations that
  // ended are noted here) and are joined then, never detached.
  std::mutex m_recvThreadLock;
  std::thread m_recvThread;
  std::atomic<uint64_t> m_recvGeneration{0};
  std::map<uint64_t, std::thread> m_recvStragglers;  // guarded by m_recvThreadLock
  std::set<uint64_t> m_recvEndedGenerations;         // guarded by m_recvThreadLock
  void JoinEndedStragglersLocked();

 public:
  int32_t m_nTraceLevel = 0;
  std::string m_sIncomingUserData;
  std::string m_AnsweredUserData;
  // What the last three-party notification told (the room id is the
  // conference the three-party exports ask for); written on the response
  // thread, read by the exports and the member-video results.
  std::mutex m_threePartyLock;
  std::string m_sThreePartRoomId;          // guarded by m_threePartyLock
  std::string m_sThreePartWho;             // guarded by m_threePartyLock
  std::string m_sThreePartCrypto;          // guarded by m_threePartyLock
  std::string m_sThreePartCryptoKey;       // guarded by m_threePartyLock
  std::string m_sThreePartVideoSource;     // guarded by m_threePartyLock
  std::string m_sThreePartReceiverPrefix;  // guarded by m_threePartyLock
  std::atomic<uint8_t> m_bThreePartRequestPending{0};
  std::atomic<uint8_t> m_bThreePartCancelPending{0};
  std::string m_sCurrentCallId;
  std::string m_sVideoConferenceId;  // guarded by m_callLock
  std::string m_sPeerCaller;
  std::string m_sPeerCalled;
  std::string m_sPeerDisplay;
  std::string m_sAppKey;
  uint8_t m_bBuiltInServerList = 1;
  int32_t m_nJoinedMeetingType = 0;
  std::string m_sJoinedMeetingText;
  // Conference state written by the conference adapters and read on other
  // threads (the incoming-call adapter, the remote-control export): use the
  // calls below.
  std::string m_sJoinedConfId;
  std::string m_sLastConfNotification;  // the member steering our shared screen
  mutable std::mutex m_confStateLock;
  void SetJoinedConfId(const char* confId) {
    std::lock_guard<std::mutex> guard(m_confStateLock);
    m_sJoinedConfId = confId != nullptr ? confId : "";
  }
  bool InJoinedConference() const {
    std::lock_guard<std::mutex> guard(m_confStateLock);
    return !m_sJoinedConfId.empty();
  }
  void SetLastConfNotification(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_confStateLock);
    m_sLastConfNotification = text;
  }
  std::string GetLastConfNotification() const {
    std::lock_guard<std::mutex> guard(m_confStateLock);
    return m_sLastConfNotification;
  }
  int32_t m_screenView[4] = {0, 0, 0, 0};

  void ForgetReleasedCallsForTest() {
    std::lock_guard<std::mutex> guard(m_callLock);
    m_releasedCalls.clear();
  }

 private:
  // Calls released lately (guarded by m_callLock): an answer that arrives
  // after its release does not make the call current again.
  std::deque<std::string> m_releasedCalls;
};

}  // namespace quvsdk
