/*
 * Owns the single core object and the three callback tables behind the flat C-style interface.
 * servicecoreInitialize copies the application's table and creates the core; the other two tables
 * can be registered only after that, and unInitialize logs out, stops and deletes the core. In
 * between, flat functions fetch the core, return 171003 when there is none, and pass their
 * arguments to the service manager, the call state machine, the conference part or the core
 * itself. Trace settings are kept apart from the core, so tracing can be set up before it exists.
 */
#include "QorClient/QorClient.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "QorClient/CoreCallbackHandlers.h"
#include "QorClient/TrampolineCommon.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/BrokenPipe.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "http/FileClient.h"
#include "serviceConference/serviceConference.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

// The empty braces make all members null, so a report that arrives before registration finds
// nothing to call.
QorGeneralCallbacks g_cbInterface{};
QorConferenceCallbacks g_conference_cbInterface{};
QorChatroomCallbacks g_chatroom_cbInterface{};

// These four callbacks stand outside the tables, each in an atomic of its own. Neither
// servicecoreInitialize nor unInitialize resets them, so they carry over from one core to the
// next.
std::atomic<RestCommonFunctionCallback> g_restCommonFunctionCallback{nullptr};
std::atomic<VideoRemoteDataCallback> g_onVideoRemoteData{nullptr};
std::atomic<LiveStreamNetworkStatusCallback> g_onPlayLiveStreamNetworkStatus_Qor{nullptr};
std::atomic<LiveStreamNetworkStatusCallback> g_onPushLiveStreamNetworkStatus_Qor{nullptr};

namespace {

constexpr const char* kSdkName = "vantor_native_sdk v0.1.10.6";
constexpr const char* kPlatformWord = "Linux";
constexpr const char* kArchitectureWord = "arm";
constexpr size_t kTraceFileNameLimit = 512;
// Lowest trace level at which the media trace is switched on as well: 19 leaves it alone, 20
// starts it.
constexpr int kMediaTraceLevel = 20;
// The largest uint32_t, shown in result lines where the caller passed no client-number pointer.
constexpr unsigned kNullClientNo = 4294967295u;

// Null means not initialized. It is set only once the core has been created, and set back to null
// before the core is deleted.
std::atomic<ServiceCore*> g_core{nullptr};
std::atomic<int> g_unInitializeWaitMs{kUnInitializeLogoutWaitMs};
// Gives the time in seconds; null means the system clock. A test sets it to get a fixed date in
// the log file name.
std::atomic<int64_t (*)()> g_traceClock{nullptr};
std::atomic<void (*)(CoreCallbackTable*)> g_tableHook{nullptr};

// Held just for copying settings in or out, never while a log line is written: logging can run the
// application's logLine, and a handler that asked for the trace settings would then wait for a
// lock its own thread holds.
std::mutex g_traceLock;
TraceSettings g_trace;  // guarded by g_traceLock

std::once_flag g_versionOnce;
char g_version[256] = "";

// Counts 200 as success as well as 0, while StrictLevel puts 200 at ERR. Which of the two a
// function uses decides how its result line shows, not what it returns.
int ResultLevel(int ret) { return ret == 0 || ret == 200 ? kTraceInfo : kTraceErr; }
int StrictLevel(int ret) { return ret == 0 ? kTraceInfo : kTraceErr; }
unsigned ClientNoOf(const uint32_t* clientno) { return clientno != nullptr ? *clientno : kNullClientNo; }
// Keeps a null text away from %s, where passing null is undefined.
const char* EmptyText(const char* text) { return text != nullptr ? text : ""; }

// Passes every trace line on to the application; runs under the trace
// log's lock and must not log.
void TraceLineHook(const char* line) {
  // The pointer is loaded once, so the function tested is also the one called, even if the table
  // is being replaced.
  if (auto fn = LoadMember(g_cbInterface.logLine)) fn(line);
}

// Converts UTF-8 into a buffer of twice the length plus a terminator: 3 bytes of input get 7. The
// result is cut at 512 bytes; when the conversion reports a negative value the text comes back
// unconverted and at full length.
std::string ToAnsi(const std::string& text) {
  std::vector<char> converted(text.size() * 2 + 1);
  if (Utf8ToAnsi(text.c_str(), converted.data(), static_cast<int>(converted.size())) >= 0) {
    return std::string(converted.data(), strnlen(converted.data(), kTraceFileNameLimit));
  }
  return text;
}

// The path's characters are read from the caller's TraceSettings, so callers pass a local snapshot
// and not the shared settings, which another thread could change meanwhile.
void ApplyMediaTrace(ServiceCore* core, const TraceSettings& trace) {
  core->callStateMachine()->SetMediaTrace(true, trace.mediaConsoleLogPath.c_str(), &TraceLineHook, trace.level,
                                          trace.maxSize);
}

}  // namespace

ServiceCore* FlatLayerCore() { return g_core.load(); }

// Returns a copy, so the caller can read it without the lock. Policy and time stamp live in cells
// of their own and are filled in afterwards; the fields of the same name in the shared settings
// are not written by setTraceFlag.
TraceSettings GetTraceSettings() {
  TraceSettings settings;
  {
    std::lock_guard<std::mutex> guard(g_traceLock);
    settings = g_trace;
  }
  settings.policy = LogUploadPolicyCell();
  settings.timeOutStamp = LogUploadStampCell();
  return settings;
}

void SetUnInitializeWaitForTest(int milliseconds) { g_unInitializeWaitMs = milliseconds; }
void SetTraceClockForTest(int64_t (*now_seconds)()) { g_traceClock = now_seconds; }
// Restores just the guarded settings; the policy and stamp cells and the trace log itself keep
// their state.
void ResetTraceSettingsForTest() {
  std::lock_guard<std::mutex> guard(g_traceLock);
  g_trace = TraceSettings{};
}
void SetCoreCallbackTableHookForTest(void (*hook)(CoreCallbackTable* table)) { g_tableHook = hook; }

// Has to follow servicecoreInitialize, which needs to have created the core and which clears this
// table. So the registration must be repeated after each new initialization. A later call replaces
// the whole table, and a null member in it switches that report off.
int servicecoreConferenceInterface(const QorConferenceCallbacks* table) {
  if (table == nullptr) return ERR_FLAT_NULL_TABLE;
  if (g_core.load() == nullptr) {
    QUV_LOG_ERR("ret=%d", ERR_FLAT_NO_CORE);
    return ERR_FLAT_NO_CORE;
  }
  // Member by member, so a handler running now sees either pointer whole.
  auto* dst = reinterpret_cast<void**>(&g_conference_cbInterface);
  // Relies on the size check beside the struct: 61 pointers without padding can be walked as an
  // array.
  auto* src = reinterpret_cast<void* const*>(table);
  for (size_t i = 0; i < sizeof(QorConferenceCallbacks) / sizeof(void*); ++i) {
    __atomic_store_n(&dst[i], src[i], __ATOMIC_RELEASE);
  }
  QUV_LOG_INFO("g_conference_cbInterface onConferenceInviteMember=%p", HandlerAddress(table->onConferenceInviteMember));
  QUV_LOG_INFO("g_conference_cbInterface onConferenceMemberRejectInvitation=%p",
               HandlerAddress(table->onConferenceMemberRejectInvitation));
  QUV_LOG_INFO("g_conference_cbInterface onConferenceParticipant=%p", HandlerAddress(table->onConferenceParticipant));
  return 0;
}

namespace {

// Each send uses a serial variable of its own that starts at 0, so the
// service manager gives every message the next serial number; the caller
// never sees it.
int SendRawMessage(int32_t protoType, int32_t msgType, const std::string& body) {
  // A fresh 0 for each call: the manager writes the number it assigns into this variable, and a
  // shared one would be written by several threads at once.
  uint32_t clientno = 0;
  // The length goes along explicitly, so a body with zero bytes inside is sent whole. The result
  // of the send is passed back to the caller unchanged.
  return qorSendRouteMessage(&clientno, protoType, msgType, body.data(), static_cast<uint32_t>(body.size()), nullptr,
                             true, -1, false);
}

}  // namespace

int sendRawMsgToServer(int32_t protoType, int32_t msgType, const std::string& body) {
  if (g_core.load() == nullptr) {
    QUV_LOG_ERR("ret=%d", ERR_FLAT_NO_CORE);
    return ERR_FLAT_NO_CORE;
  }
  return SendRawMessage(protoType, msgType, body);
}

// Performs the same check and the same send as sendRawMsgToServer; the two differ in no argument
// they pass on.
int sendRawMsgToUser(int32_t protoType, int32_t msgType, const std::string& body) {
  if (g_core.load() == nullptr) {
    QUV_LOG_ERR("ret=%d", ERR_FLAT_NO_CORE);
    return ERR_FLAT_NO_CORE;
  }
  return SendRawMessage(protoType, msgType, body);
}

// Needs no core and returns 0 even when the application has set no handler. The message pointer is
// handed over as it came, without a copy.
int recvRawMsgFromServer(int32_t protoType, int32_t msgType, const char* message) {
  auto fn = LoadMember(g_cbInterface.onRecvRawMsgFromServer);
  QUV_LOG_INFO("onRecvRawMsgFromServer=0x%p,protoType=%d,msgType=%d", reinterpret_cast<const void*>(fn), protoType,
               msgType);
  if (fn != nullptr) fn(protoType, msgType, message);
  return 0;
}

}  // namespace vantor

using vantor::g_cbInterface;
using vantor::g_chatroom_cbInterface;
using vantor::g_conference_cbInterface;
using vantor::ServiceCore;

// Writes the "ret=171003" line and returns from the calling function when
// there is no core.
#define QOR_REQUIRE_CORE(core)                          \
  ServiceCore* core = vantor::g_core.load();            \
  if (core == nullptr) {                                \
    QUV_LOG_ERR("ret=%d", vantor::ERR_FLAT_NO_CORE);    \
    return vantor::ERR_FLAT_NO_CORE;                    \
  }

// Refuses a null table and a second initialization before it touches any table, so a failed second
// call leaves the running core's callbacks alone. The broken-pipe handling and the trace hook are
// set up before these checks and stay in place even when the call fails.
int servicecoreInitialize(const vantor::QorGeneralCallbacks* table) {
  vantor::IgnoreBrokenPipe();
  SetTraceLogCallback(&vantor::TraceLineHook);
  if (table == nullptr) return vantor::ERR_FLAT_NULL_TABLE;
  if (vantor::g_core.load() != nullptr) return vantor::ERR_FLAT_CORE_EXISTS;
  {
    // The tables are changed before the core is created, so a handler that runs during creation
    // already finds the new members. The chatroom and conference tables are emptied because they
    // may still hold functions registered for an earlier core.
    auto* chat = reinterpret_cast<void**>(&g_chatroom_cbInterface);
    for (size_t i = 0; i < sizeof(g_chatroom_cbInterface) / sizeof(void*); ++i) {
      __atomic_store_n(&chat[i], nullptr, __ATOMIC_RELEASE);
    }
    auto* conf = reinterpret_cast<void**>(&g_conference_cbInterface);
    for (size_t i = 0; i < sizeof(g_conference_cbInterface) / sizeof(void*); ++i) {
      __atomic_store_n(&conf[i], nullptr, __ATOMIC_RELEASE);
    }
    auto* general = reinterpret_cast<void**>(&g_cbInterface);
    auto* src = reinterpret_cast<void* const*>(table);
    for (size_t i = 0; i < sizeof(g_cbInterface) / sizeof(void*); ++i) {
      __atomic_store_n(&general[i], src[i], __ATOMIC_RELEASE);
    }
  }
// #m turns the member's name into text that joins its neighbours: onConnect gives "g_cbInterface
// onConnect=%p". The selected members are logged so that a missing one can be seen as a null
// pointer in the trace.
#define QOR_LOG_MEMBER(m) QUV_LOG_INFO("g_cbInterface " #m "=%p", reinterpret_cast<void*>(table->m))
  QOR_LOG_MEMBER(onConnect);
  QOR_LOG_MEMBER(onLogOut);
  QOR_LOG_MEMBER(onWillCloseTcp);
  QOR_LOG_MEMBER(onSendMessage);
  QOR_LOG_MEMBER(onReceiveMessage);
  QOR_LOG_MEMBER(onReceiveMsgVersion);
  QOR_LOG_MEMBER(onReceiveNoVersionMessage);
  QOR_LOG_MEMBER(onSyncMessage);
  QOR_LOG_MEMBER(onUploadFile);
  QOR_LOG_MEMBER(onDownloadFile);
  QOR_LOG_MEMBER(onRateOfProgressAttach);
  QOR_LOG_MEMBER(onMakeCallBack);
  QOR_LOG_MEMBER(onIncomingCallReceived);
  QOR_LOG_MEMBER(onCallProceeding);
  QOR_LOG_MEMBER(onCallAlerting);
  QOR_LOG_MEMBER(onCallAnswered);
  QOR_LOG_MEMBER(onCallReleased);
  QOR_LOG_MEMBER(onDtmfReceived);
  QOR_LOG_MEMBER(onCallPaused);
  QOR_LOG_MEMBER(onCallResumed);
  QOR_LOG_MEMBER(onSwitchCallMediaTypeRequest);
  QOR_LOG_MEMBER(onSwitchCallMediaTypeResponse);
  QOR_LOG_MEMBER(onRemoteVideoRatio);
  QOR_LOG_MEMBER(onRequestConferenceMemberVideo);
  QOR_LOG_MEMBER(onCancelConferenceMemberVideo);
  QOR_LOG_MEMBER(onAudioData);
  QOR_LOG_MEMBER(onVideoData);
  QOR_LOG_MEMBER(onAudioCaptureData);
  QOR_LOG_MEMBER(onVideoCaptureData);
  QOR_LOG_MEMBER(onShareWindowSizeChange);
  QOR_LOG_MEMBER(onShareDesktopCaptureErrCode);
  QOR_LOG_MEMBER(onAudioEnergyFeedback);
  QOR_LOG_MEMBER(onMediaDestinationChanged);
  QOR_LOG_MEMBER(onFloorStatusNotify);
  QOR_LOG_MEMBER(onReceiveThreePartConfNotification);
  QOR_LOG_MEMBER(onInviteJoinThreePartConf);
  QOR_LOG_MEMBER(onReceiveMultimediaMeetingMessage);
  QOR_LOG_MEMBER(onSendCmdToRest);
#undef QOR_LOG_MEMBER

  vantor::CoreCallbackTable core_table;
  vantor::BuildCoreCallbackTable(&core_table);
  // The hook gets the finished table before the core sees it, so a test can replace single
  // handlers.
  if (auto hook = vantor::g_tableHook.load()) hook(&core_table);
  ServiceCore* core = vantor::parlix_core_new(&core_table, 0, 0, 0);
  // g_core is still null here, so initialization can be tried again; the application's callbacks
  // stay in the table.
  if (core == nullptr) return vantor::ERR_FLAT_CORE_CREATE;
  vantor::g_core = core;

  const char* version = getSDKVersion();
  QUV_LOG_INFO("initialize, version[%s]\n", version);
  QUV_CATEGORY_LOG("sdk", spdlog::level::info, "Initialize SDK, version [{}]", version);
  const vantor::TraceSettings trace = vantor::GetTraceSettings();
  // Catches up on a setTraceFlag call made before there was a core, which could open the log but
  // had no state machine to pass the media trace to.
  if (IsTraceLogEnabled() && trace.level >= vantor::kMediaTraceLevel) vantor::ApplyMediaTrace(core, trace);
  // Comes last, so the media trace settings are already in place when the state machine starts.
  core->callStateMachine()->Init();
  return 0;
}

// The order matters: the logout needs a live connection, the transfers are stopped while the core
// still exists, and g_core becomes null before the delete, so a flat call that starts afterwards
// gets 171003. A second call gets the same code. The wait makes this function block the calling
// thread.
int unInitialize() {
  QOR_REQUIRE_CORE(core);
  QUV_LOG_INFO(" unInitialize\n");
  QUV_CATEGORY_LOG("sdk", spdlog::level::info, "unInitialize");
  // Skipped when there is no connection, for instance after the application has already called
  // disConnectToQor, which clears the flag.
  if (vantor::g_bConnected) {
    uint32_t clientno = 0;
    disConnectToQor(&clientno);
  }
  core->fileClient()->StopAllTransfers();
  // Gives the queued logout its chance to leave before the connection stops.
  std::this_thread::sleep_for(std::chrono::milliseconds(vantor::g_unInitializeWaitMs.load()));
  core->parlix_core_uninit();
  vantor::g_core = nullptr;
  delete core;
  CloseTraceLog();
  {
    std::lock_guard<std::mutex> guard(vantor::g_traceLock);
    // Forgets just the file name. Level, paths and the server-managed flag remain for the next
    // core.
    vantor::g_trace.fileName.clear();
  }
  vantor::g_bConnected = false;
  vantor::g_bLoggedOut = true;
  QUV_LOG_INFO("unInitialize finished\n");
  return 0;
}

int servicecoreChatroomInterface(const vantor::QorChatroomCallbacks* table) {
  if (table == nullptr) return vantor::ERR_FLAT_NULL_TABLE;
  QOR_REQUIRE_CORE(core);
  (void)core;
  static constexpr const char* kMembers[] = {
      "on_wob_sendChatRoomMessage",      "on_wob_enterChatroom",
      "on_wob_exitChatroom",             "on_wob_fetchChatroomInfo",
      "on_wob_fetchChatroomMembers",     "on_wob_kickMember",
      "on_wob_updateChatroomInfo",       "on_wob_updateChatRoomMemberRole",
      "on_wob_updateMemberOption",       "on_wob_updateMyChatroomMemberInfo",
      "on_wob_Chatroom_ReceiveNoVersionMessage",
  };
  // Fails the build when a member is added without its name; it cannot detect names in the wrong
  // order.
  static_assert(sizeof kMembers / sizeof kMembers[0] == sizeof(vantor::QorChatroomCallbacks) / sizeof(void*),
                "one name per member");
  auto* dst = reinterpret_cast<void**>(&g_chatroom_cbInterface);
  auto* src = reinterpret_cast<void* const*>(table);
  for (size_t i = 0; i < sizeof(vantor::QorChatroomCallbacks) / sizeof(void*); ++i) {
    __atomic_store_n(&dst[i], src[i], __ATOMIC_RELEASE);
  }
  for (size_t i = 0; i < sizeof(vantor::QorChatroomCallbacks) / sizeof(void*); ++i) {
    QUV_LOG_INFO("g_chatroom_cbInterface %s=%p", kMembers[i], src[i]);
  }
  return 0;
}

// Both flags change before the logout is sent and stay changed whatever it returns, so a failed
// logout still counts as disconnected here. clientno may be read after the call for the result
// line, where a null pointer shows as 4294967295.
int disConnectToQor(uint32_t* clientno) {
  QOR_REQUIRE_CORE(core);
  QUV_LOG_INFO("[network] Disconnect to Qor\n");
  QUV_CATEGORY_LOG("Network", spdlog::level::info, "Disconnect to Qor");
  vantor::g_bConnected = false;
  vantor::g_bLoggedOut = true;
  const int ret = core->parlix_logout(clientno);
  QUV_CATEGORY_LOG("Network", spdlog::level::info, "Disconnect to Qor, ret=({}), clientno=({})", ret,
                   vantor::ClientNoOf(clientno));
  QUV_LOG(vantor::ResultLevel(ret), "[network] ret=%d,clientno=%u\n", ret, vantor::ClientNoOf(clientno));
  return ret;
}

// Stores the settings under the lock, then works from a snapshot, so neither the trace log nor the
// core is called with the lock held. Works without a core: the log is opened or closed either way,
// and servicecoreInitialize applies the media trace later.
void setTraceFlag(bool enable, const char* fileName, int32_t level, const char* secondLogFile,
                  const char* thirdLogFile, int32_t policy, int64_t timeOutStamp, int32_t zipMode, int32_t maxSize) {
  time_t now = std::time(nullptr);
  // The replacement clock comes after the system time and simply overrides it.
  if (auto clock = vantor::g_traceClock.load()) now = static_cast<time_t>(clock());
  struct tm local;
  localtime_r(&now, &local);
  char suffix[32];
  // tm_mon counts from 0, hence the + 1. On 5 March the name "/var/log/app" becomes
  // "/var/log/app_3_5.log". The date is taken at the call, so the name does not change at midnight
  // by itself. The longest suffix, "_12_31.log", is 10 characters and fits easily.
  std::snprintf(suffix, sizeof suffix, "_%d_%d.log", local.tm_mon + 1, local.tm_mday);
  std::string name = std::string(fileName != nullptr ? fileName : "") + suffix;
  // The 512-byte limit covers the whole name, date suffix included.
  if (name.size() > vantor::kTraceFileNameLimit) name.resize(vantor::kTraceFileNameLimit);
  name = vantor::ToAnsi(name);

  vantor::TraceSettings trace;
  {
    std::lock_guard<std::mutex> guard(vantor::g_traceLock);
    vantor::TraceSettings& t = vantor::g_trace;
    t.level = level;
    t.maxSize = static_cast<int64_t>(maxSize);
    t.zipMode = zipMode;
    t.fileName = name;
    t.mainLogPath = name;
    // A null or empty path keeps the one from an earlier call; it does not clear it. The same
    // holds for the third path.
    if (secondLogFile != nullptr && secondLogFile[0] != '\0') t.secondLogPath = vantor::ToAnsi(secondLogFile);
    if (thirdLogFile != nullptr && thirdLogFile[0] != '\0') t.thirdLogPath = vantor::ToAnsi(thirdLogFile);
    // Keeps the separator: "/var/log/app_3_5.log" gives "/var/log/", and a bare file name gives
    // "./". Backslashes count as separators too.
    const size_t slash = name.find_last_of("/\\");
    t.logDirectory = slash == std::string::npos ? std::string("./") : name.substr(0, slash + 1);
    t.mediaConsoleLogPath = name + "_quvmediaConsole.log";
    trace = t;
  }
  SetTraceLogLevel(level);
  SetTraceLogSizeLimitMb(maxSize);
  ServiceCore* core = vantor::g_core.load();
  if (enable) {
    // Level, size limit and name are all set before the log is opened, so its first lines already
    // follow them.
    SetTraceLogFileName(name.c_str());
    OpenTraceLog();
    if (core != nullptr && level >= vantor::kMediaTraceLevel) vantor::ApplyMediaTrace(core, trace);
    QUV_LOG_INFO(" version[%s] \n", getSDKVersion());
  } else {
    CloseTraceLog();
    if (core != nullptr) core->callStateMachine()->SetMediaTrace(false, nullptr, nullptr, vantor::kMediaTraceLevel, -1);
  }
  // Stored whether tracing is being enabled or disabled; GetTraceSettings reads them back from
  // these cells.
  vantor::LogUploadPolicyCell() = policy;
  vantor::LogUploadStampCell() = timeOutStamp;
  // Uploads only by a policy of the caller's and while the server leaves
  // them to it.
  if (core != nullptr && policy > 0 && trace.serverManaged) {
    ServiceCore::LogUploadPaths paths;
    paths.mainLog = trace.mainLogPath;
    paths.secondLog = trace.secondLogPath;
    paths.thirdLog = trace.thirdLogPath;
    paths.mediaLog = trace.mediaConsoleLogPath;
    paths.directory = trace.logDirectory;
    paths.zipMode = zipMode;
    core->parlix_core_log_timeout_trigger(paths);
    core->parlix_core_log_policy_trigger(paths);
  }
}

// Takes effect at the next setTraceFlag call and starts no upload itself. The line is logged
// before the lock is taken, because logging can run the application's handler.
void setServerManageTraceFlag(bool enable) {
  QUV_LOG_INFO("enable=%d \n", enable ? 1 : 0);
  std::lock_guard<std::mutex> guard(vantor::g_traceLock);
  vantor::g_trace.serverManaged = enable;
}

// Built on the first call and then shared: several threads may call it, and the pointer stays
// valid for the life of the process. The parts are joined with '#', and the date and time are
// those at which this source was compiled.
const char* getSDKVersion() {
  std::call_once(vantor::g_versionOnce, [] {
    std::snprintf(vantor::g_version, sizeof vantor::g_version, "%s#%s#%s#%s %s", vantor::kSdkName,
                  vantor::kPlatformWord, vantor::kArchitectureWord, __DATE__, __TIME__);
  });
  return vantor::g_version;
}

int qorSendRouteMessage(uint32_t* clientno, int32_t protoType, int32_t msgType, const char* data, uint32_t length,
                        const char* router, bool checkTimeOut, int32_t unused, bool front) {
  QOR_REQUIRE_CORE(core);
  // The manager counts in int; a larger length cannot be a real payload.
  if (length > static_cast<uint32_t>(INT_MAX)) return vantor::ERR_FLAT_BAD_ARGUMENT;
  return core->serviceManager()->PacketSerializeMsgDataToReq(reinterpret_cast<int32_t*>(clientno), protoType,
                                                             msgType, data, static_cast<int>(length), router,
                                                             checkTimeOut, unused, front);
}

// Passes the manager's own result back. It needs an existing core, so modules are registered after
// servicecoreInitialize and not before.
int registerRouteMessageModule(int32_t protoType, vantor::RouteMessageHandler handler) {
  QOR_REQUIRE_CORE(core);
  return core->serviceManager()->registerRouteMessageModule(protoType, handler);
}

int sendMessage(uint32_t* clientno, int32_t protoType, const char* data, uint32_t length, int32_t, bool) {
  QOR_REQUIRE_CORE(core);
  // The serial is read and written through the pointer: a null one is refused.
  if (clientno == nullptr) {
    QUV_LOG_ERR("ret=%d,clientno is NULL", vantor::ERR_FLAT_BAD_ARGUMENT);
    return vantor::ERR_FLAT_BAD_ARGUMENT;
  }
  return core->serviceManager()->MsgLiteProtobufAndPutReqMessage(reinterpret_cast<int32_t*>(clientno), protoType,
                                                                 data, length, 0, 0, 0);
}

// Returns 0 whenever there is a core; setProductCode does the same. The two sync timestamp
// functions return the manager's answer instead.
int setClassId(int64_t userClassId, int64_t mainClassId) {
  QOR_REQUIRE_CORE(core);
  core->serviceManager()->setClassId(userClassId, mainClassId);
  return 0;
}

int setProductCode(int32_t productCode) {
  QOR_REQUIRE_CORE(core);
  core->serviceManager()->setProductCode(productCode);
  return 0;
}

int setEnableSyncTimestamp(bool on) {
  QOR_REQUIRE_CORE(core);
  return core->serviceManager()->setEnableSyncTimestamp(on);
}

int setSyncTimestamp(uint64_t playPositionMs) {
  QOR_REQUIRE_CORE(core);
  return core->serviceManager()->setSyncTimestamp(playPositionMs);
}

// Uses the strict level: a result of 200 is returned as it is but logged at ERR. The line is
// written after the call, so it shows the client number as the call left it.
int operateMessage(uint32_t* clientno, const char* version, const char* messageId, int32_t type) {
  QOR_REQUIRE_CORE(core);
  const int ret = core->parlix_operateMessage(clientno, version, messageId, type);
  QUV_LOG(vantor::StrictLevel(ret), "ret=%d,clientno=%u,version=%s,messageId=%s,type=%d\n", ret,
          vantor::ClientNoOf(clientno), vantor::EmptyText(version), vantor::EmptyText(messageId), type);
  return ret;
}

int sendCmdToRest(uint32_t* clientno, int32_t cmdid, const char* cmdData, const char* userData) {
  QOR_REQUIRE_CORE(core);
  const int ret = core->parlix_sendCmdToRest(clientno, cmdid, cmdData, userData);
  QUV_LOG(vantor::StrictLevel(ret), "ret=%d,clientno=%u,cmdid=%d,cmdData=%s,userData=%s\n", ret,
          vantor::ClientNoOf(clientno), cmdid, vantor::EmptyText(cmdData), vantor::EmptyText(userData));
  return ret;
}

// Either pointer may be null when the caller wants just one of the ids. The texts belong to the
// calling thread: they stay valid until that thread calls this function again or ends, so a caller
// that hands them to another thread should copy them first.
int getCallMemberUUID(const char** selfUuid, const char** partnerUuid) {
  QOR_REQUIRE_CORE(core);
  // Per-thread copies: a call event on another thread replaces the
  // machine's texts while the caller still reads these.
  thread_local std::string self_copy, partner_copy;
  core->callStateMachine()->GetRecordIds(nullptr, &self_copy, &partner_copy, nullptr);
  if (selfUuid != nullptr) *selfUuid = self_copy.c_str();
  if (partnerUuid != nullptr) *partnerUuid = partner_copy.c_str();
  return 0;
}

// The result line does not name the return value; its level shows it, INFO for 0 and ERR for
// anything else. The other four recording functions below log in the same way.
int startRecordP2P(uint32_t* clientno, const char* callid, const char* recordType, const char* outputPath,
                   const char* outputFilename, const char* layoutIdx, const char* resolutionIdx, const char* model,
                   const char* members, const char* rtmpPushUrl) {
  QOR_REQUIRE_CORE(core);
  const int ret = core->conference()->AsynStartRecordP2P(clientno, callid, recordType, outputPath, outputFilename,
                                                         layoutIdx, resolutionIdx, model, members, rtmpPushUrl);
  using vantor::EmptyText;
  QUV_LOG(vantor::StrictLevel(ret),
          "clientno=%u,callid=%s,recordType=%s,outputPath=%s,outputFilename=%s,layoutIdx=%s,resolutionIdx=%s,"
          "model=%s,members=%s,rtmpPushUrl=%s",
          vantor::ClientNoOf(clientno), EmptyText(callid), EmptyText(recordType), EmptyText(outputPath),
          EmptyText(outputFilename), EmptyText(layoutIdx), EmptyText(resolutionIdx), EmptyText(model),
          EmptyText(members), EmptyText(rtmpPushUrl));
  return ret;
}

int stopRecordP2P(uint32_t* clientno, const char* callid, const char* sessionId) {
  QOR_REQUIRE_CORE(core);
  const int ret = core->conference()->AsynStopRecordP2P(clientno, callid, sessionId);
  QUV_LOG(vantor::StrictLevel(ret), "clientno=%u, callid=%s,sessionId=%s", vantor::ClientNoOf(clientno),
          vantor::EmptyText(callid), vantor::EmptyText(sessionId));
  return ret;
}

int recordP2pSwitchMember(uint32_t* clientno, const char* callid, const char* sessionId, const char* layoutIdx,
                          const char* model, const char* members) {
  QOR_REQUIRE_CORE(core);
  const int ret = core->conference()->AsynRecordP2pSwitchMember(clientno, callid, sessionId, layoutIdx, model, members);
  using vantor::EmptyText;
  QUV_LOG(vantor::StrictLevel(ret), "clientno=%u, callid=%s,sessionId=%s,layoutIdx=%s,model=%s,members=%s",
          vantor::ClientNoOf(clientno), EmptyText(callid), EmptyText(sessionId), EmptyText(layoutIdx),
          EmptyText(model), EmptyText(members));
  return ret;
}

int recordP2pGetFileList(uint32_t* clientno, const char* callid, const char* sessionId) {
  QOR_REQUIRE_CORE(core);
  const int ret = core->conference()->AsynRecordP2pGetFileList(clientno, callid, sessionId);
  QUV_LOG(vantor::StrictLevel(ret), "clientno=%u, callid=%s,sessionId=%s", vantor::ClientNoOf(clientno),
          vantor::EmptyText(callid), vantor::EmptyText(sessionId));
  return ret;
}

// fileName and prefix go to the conference part but are left out of the result line.
int recordP2pDelete(uint32_t* clientno, const char* callid, const char* sessionId, const char* fileName,
                    const char* prefix) {
  QOR_REQUIRE_CORE(core);
  const int ret = core->conference()->AsynRecordP2pDelete(clientno, callid, sessionId, fileName, prefix);
  QUV_LOG(vantor::StrictLevel(ret), "clientno=%u,callid=%s,sessionId=%s", vantor::ClientNoOf(clientno),
          vantor::EmptyText(callid), vantor::EmptyText(sessionId));
  return ret;
}
