/*
 * Turns the video SDK's callbacks into process messages: each handler names a page event, fills
 * the arguments by position and passes the message to Broadcast, which reaches every live media
 * module. On the way some handlers also update the channel-joined flag, the network level or
 * telemetry. Handlers can run on any thread, because Broadcast picks the delivery route from the
 * current one. The observer is a process-wide object made by CreateInstance, while the two free
 * functions at the end send their events down the same path without it.
 */
#include "native/pages/V8VideoEventObserver.h"

#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>

#include "business/CBusiDataMgr.h"
#include "cef/cef_process_message.h"
#include "cef/cef_task.h"
#include "native/logging/ModuleLoggers.h"
#include "native/devices/NetStateListener.h"
#include "native/pages/V8MediaSDK.h"
#include "native/pulvar/CPulvarMgr.h"
#include "util/WideText.h"

namespace client {
namespace {

// First PulvarLog argument of the channel and user records; onError and onUserEnableLocalVideo
// pass their own.
constexpr char kInteractive[] = "zud_interactive";

// Allocated once and never freed, so the lock still works for a thread that calls in while static
// objects are being destroyed at exit.
std::mutex& InstanceLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
// Null until CreateInstance. The shared_ptr itself lives on the heap and is never deleted, so
// process exit does not drop the observer under a late callback.
std::shared_ptr<V8VideoEventObserver>* g_instance = nullptr;

// Used for device changes and network-test results, which are logged with the media module's lines
// instead of the observer's own.
log4cplus::Logger MediaLogger() { return log4cplus::Logger::getInstance(logger_names::kV8MediaSDK); }

// On the renderer thread the broadcast is posted: a caller there may hold
// a lock (the frame sink's) that a page function would take again. Off it
// each media object posts its own delivery.
void Broadcast(CefRefPtr<CefProcessMessage> message) {
  // The lambda's reference keeps the message alive until the task runs, after the current caller
  // has returned and let go of its locks.
  if (CefCurrentlyOn(TID_RENDERER)) {
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([message] { V8MediaSDK::BroadcastSDKMessage(message); }));
    return;
  }
  V8MediaSDK::BroadcastSDKMessage(message);
}

// The name is the contract with the page, so renaming an event here breaks its listeners.
CefRefPtr<CefProcessMessage> Event(const char* name) { return CefProcessMessage::Create(name); }

// User ids go to the page as 32-bit ints.
int Uid(unsigned int uid) { return static_cast<int>(uid); }

// For log and telemetry text only: streaming a null char pointer is undefined behaviour. Page
// arguments treat null in their own way, as an empty string or an unset argument.
const char* OrNull(const char* text) { return text ? text : "NULL"; }


// Shared by join and rejoin. A null channel becomes an empty string, so the page finds a string at
// index 0 in both events.
void ChannelEvent(const char* name, const char* channel, unsigned int uid, int elapsed) {
  CefRefPtr<CefProcessMessage> message = Event(name);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, channel ? channel : "");
  // An id above 2147483647 arrives negative: 4294967295 reaches the page as -1, and the page has
  // to convert it back to compare it with an unsigned id.
  args->SetInt(1, Uid(uid));
  args->SetInt(2, elapsed);
  Broadcast(message);
}

// Argument order is the user id, then the flag; the meaning of the flag (enabled or muted) depends
// on the event name.
void UserFlagEvent(const char* name, unsigned int uid, bool flag) {
  CefRefPtr<CefProcessMessage> message = Event(name);
  message->GetArgumentList()->SetInt(0, Uid(uid));
  message->GetArgumentList()->SetBool(1, flag);
  Broadcast(message);
}

}  // namespace

V8VideoEventObserver::V8VideoEventObserver()
    : logger_(log4cplus::Logger::getInstance(logger_names::kV8MediaSDKEventObserver)) {}

// Returns a copy of the shared_ptr taken under the lock, so the caller's reference stays valid
// afterwards. Callers must handle null, as the frame observer does.
std::shared_ptr<V8VideoEventObserver> V8VideoEventObserver::Instance() {
  std::lock_guard<std::mutex> guard(InstanceLock());
  return g_instance ? *g_instance : nullptr;
}

// The check and the creation happen under one lock, so two racing callers get the same observer;
// later calls return the existing one.
std::shared_ptr<V8VideoEventObserver> V8VideoEventObserver::CreateInstance() {
  std::lock_guard<std::mutex> guard(InstanceLock());
  if (!g_instance) g_instance = new std::shared_ptr<V8VideoEventObserver>(std::make_shared<V8VideoEventObserver>());
  return *g_instance;
}

// Warnings are dropped here: they reach neither the log nor the page.
void V8VideoEventObserver::onWarning(int, const char*) {}

void V8VideoEventObserver::onError(int code, const char* text) {
  LOG4CPLUS_DEBUG(logger_, "onError(err:" << code << ", msg:" << OrNull(text) << ")");
  CefRefPtr<CefProcessMessage> message = Event("onError");
  message->GetArgumentList()->SetInt(0, code);
  // With null text the list holds just the code, so the page must not count on a second argument.
  if (text) message->GetArgumentList()->SetString(1, text);
  Broadcast(message);
  pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_Video", 1, "V8VideoEventObserver::onError", __LINE__, code,
                                              OrNull(text));
}

void V8VideoEventObserver::onJoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) {
  // Set before the event goes out, so the flag is already up to date when a page reacts to the
  // join.
  CBusiDataMgr::GetInstance()->SetChannelJoined(true);
  LOG4CPLUS_DEBUG(logger_, "onJoinChannelSuccess(channel:" << OrNull(channel) << ", uid:" << uid
                                                           << ", elapsed:" << elapsed << ")");
  pulvar::CPulvarMgr::GetInstance()->PulvarLog(kInteractive, 3, "JoinChannel", __LINE__, 3020000,
                                              channel ? channel : "");
  ChannelEvent("onJoinChannelSuccess", channel, uid, elapsed);
}

// Treated as a join for the joined flag and the page, but without a telemetry record.
void V8VideoEventObserver::onRejoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) {
  CBusiDataMgr::GetInstance()->SetChannelJoined(true);
  LOG4CPLUS_DEBUG(logger_, "onRejoinChannelSuccess(channel:" << OrNull(channel) << ", uid:" << uid
                                                             << ", elapsed:" << elapsed << ")");
  ChannelEvent("onRejoinChannelSuccess", channel, uid, elapsed);
}

// The order matters: the joined flag is cleared first, then the event is sent, and the leave step
// is notified last.
void V8VideoEventObserver::onLeaveChannel(const vantor::RtcStats_& stats) {
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  busi->SetChannelJoined(false);
  pulvar::CPulvarMgr::GetInstance()->PulvarLog(kInteractive, 3, "OnLeaveChannel", __LINE__, 3020002, "");
  CefRefPtr<CefDictionaryValue> values = CefDictionaryValue::Create();
  std::ostringstream line;
  line << "onLeaveChannel(";
  // Writes each value to both the page dictionary and the log line, so the two cannot drift apart.
  // The first call leaves out the comma: duration 12 and txBytes 300 give
  // "onLeaveChannel(duration:12,txBytes:300".
  auto put = [&](const char* key, int value, bool first = false) {
    values->SetInt(key, value);
    line << (first ? "" : ",") << key << ":" << value;
  };
  // The dictionary's integers are 32-bit and signed, hence the casts on these fields.
  put("duration", static_cast<int>(stats.duration), true);
  put("txBytes", static_cast<int>(stats.txBytes));
  put("rxBytes", static_cast<int>(stats.rxBytes));
  put("txKBitRate", stats.txKBitRate);
  put("rxKBitRate", stats.rxKBitRate);
  put("rxAudioKBitRate", stats.rxAudioKBitRate);
  put("txAudioKBitRate", stats.txAudioKBitRate);
  put("rxVideoKBitRate", stats.rxVideoKBitRate);
  put("txVideoKBitRate", stats.txVideoKBitRate);
  put("lastmileDelay", stats.lastmileDelay);
  put("userCount", static_cast<int>(stats.userCount));
  // The CPU figures bypass put, whose int parameter would cut off their fractions.
  values->SetDouble("cpuAppUsage", stats.cpuAppUsage);
  values->SetDouble("cpuTotalUsage", stats.cpuTotalUsage);
  line << ",cpuAppUsage:" << stats.cpuAppUsage << ",cpuTotalUsage:" << stats.cpuTotalUsage << ")";
  CefRefPtr<CefProcessMessage> message = Event("onLeaveChannel");
  // All the statistics travel as one dictionary at index 0, so the page reads them by key, not by
  // position.
  message->GetArgumentList()->SetDictionary(0, values);
  LOG4CPLUS_DEBUG(logger_, line.str());
  Broadcast(message);
  // Comes after Broadcast, so the leave event is already on its way to the pages when this step is
  // reported.
  busi->NotifyLeaveStep();
  LOG4CPLUS_DEBUG(logger_, "LeaveSigal: onLeaveChannel ");
}

// Roles are sent as the numeric values of the enum, old before new, and telemetry gets the same
// numbers as text.
void V8VideoEventObserver::onClientRoleChanged(vantor::CLIENT_ROLE_TYPE oldRole, vantor::CLIENT_ROLE_TYPE newRole) {
  LOG4CPLUS_DEBUG(logger_, "onClientRoleChanged(oldRole:" << oldRole << ", newRole:" << newRole << ")");
  pulvar::CPulvarMgr::GetInstance()->PulvarLog(
      kInteractive, 3, "onClientRoleChanged", __LINE__, 3020002,
      "oldRole : " + std::to_string(oldRole) + ", newRole : " + std::to_string(newRole));
  CefRefPtr<CefProcessMessage> message = Event("onClientRoleChanged");
  message->GetArgumentList()->SetInt(0, oldRole);
  message->GetArgumentList()->SetInt(1, newRole);
  Broadcast(message);
}

void V8VideoEventObserver::onUserJoined(unsigned int uid, int elapsed, int role) {
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  // The teacher and assistant ids are read for this log line alone; they do not affect the event.
  LOG4CPLUS_DEBUG(logger_, "onUserJoined(uid:" << uid << ", elapsed:" << elapsed << ",role:" << role
                                               << "); now teacher " << busi->GetTeacherUserId() << ", assister "
                                               << busi->GetAssistantUserId());
  pulvar::CPulvarMgr::GetInstance()->PulvarLog(kInteractive, 3, "onUserJoined", __LINE__, 3020008,
                                              std::to_string(uid));
  CefRefPtr<CefProcessMessage> message = Event("onUserJoined");
  message->GetArgumentList()->SetInt(0, Uid(uid));
  message->GetArgumentList()->SetInt(1, elapsed);
  message->GetArgumentList()->SetInt(2, role);
  Broadcast(message);
}

void V8VideoEventObserver::onUserOffline(unsigned int uid, vantor::USER_OFFLINE_REASON_TYPE_ reason) {
  LOG4CPLUS_DEBUG(logger_, "onUserOffline(uid:" << uid << ", reason:" << reason << ")");
  pulvar::CPulvarMgr::GetInstance()->PulvarLog(kInteractive, 3, "onUserOffline", __LINE__, 3020009,
                                              std::to_string(uid));
  CefRefPtr<CefProcessMessage> message = Event("onUserOffline");
  message->GetArgumentList()->SetInt(0, Uid(uid));
  // The page receives the enum's number, so it depends on the SDK's numbering of reasons.
  message->GetArgumentList()->SetInt(1, reason);
  Broadcast(message);
}

void V8VideoEventObserver::onUserEnableLocalVideo(unsigned int uid, bool enabled) {
  LOG4CPLUS_DEBUG(logger_, "onUserEnableLocalVideo( uid: " << uid << ", enabled: " << enabled << ")");
  UserFlagEvent("onUserEnableLocalVideo", uid, enabled);
  // Name and number are chosen together: enabled gives the OPEN event with 6060518, disabled the
  // CLOSE event with 6060519.
  pulvar::CPulvarMgr::GetInstance()->PulvarLogEx(
      "camerastatus", enabled ? "EVENT_CLASS_OPEN_RENDER_VIDEO" : "EVENT_CLASS_CLOSE_RENDER_VIDEO",
      "V8VideoEventObserver::onUserEnableLocalVideo", __LINE__, enabled ? 6060518 : 6060519, "");
}

// The flag says muted, the opposite sense to onUserEnableLocalVideo: true means the video is
// stopped, and telemetry records that as "on".
void V8VideoEventObserver::onUserMuteVideo(unsigned int uid, bool muted) {
  LOG4CPLUS_DEBUG(logger_, "onUserMuteVideo( uid: " << uid << ", enabled: " << muted << ")");
  pulvar::CPulvarMgr::GetInstance()->PulvarLog(kInteractive, 3, "onUserMuteVideo", __LINE__, 3020005,
                                              muted ? "on" : "off");
  UserFlagEvent("onUserMuteVideo", uid, muted);
}

// Same sense as onUserMuteVideo: true, or "on" in telemetry, means the audio is muted.
void V8VideoEventObserver::onUserMuteAudio(unsigned int uid, bool muted) {
  LOG4CPLUS_DEBUG(logger_, "onUserMuteAudio( uid: " << uid << ", enabled: " << muted << ")");
  pulvar::CPulvarMgr::GetInstance()->PulvarLog(kInteractive, 3, "onUserMuteAudio", __LINE__, 3020006,
                                              muted ? "on" : "off");
  UserFlagEvent("onUserMuteAudio", uid, muted);
}

// Just the first speaker's id and volume are sent, along with the number of speakers and the total
// volume. A null array sends no event at all.
void V8VideoEventObserver::onAudioInputVolumeIndication(const vantor::AudioVolumeInfo* speakers,
                                                        unsigned int speakerNumber, int totalVolume) {
  if (!speakers) return;
  CefRefPtr<CefDictionaryValue> first = CefDictionaryValue::Create();
  first->SetInt("uid", Uid(speakers[0].uid));
  first->SetInt("volume", static_cast<int>(speakers[0].volume));
  CefRefPtr<CefProcessMessage> message = Event("onAudioInputVolumeIndication");
  message->GetArgumentList()->SetDictionary(0, first);
  message->GetArgumentList()->SetInt(1, static_cast<int>(speakerNumber));
  message->GetArgumentList()->SetInt(2, totalVolume);
  Broadcast(message);
}

// The page does not get the raw quality. The sample is added first, then the level is worked out
// and stored, and that level is what goes out.
void V8VideoEventObserver::onNetworkQuality(int quality) {
  Network* network = Network::GetInstance();
  network->AddSample(quality);
  const int level = network->CalcLevel();
  network->SetLevel(level);
  CefRefPtr<CefProcessMessage> message = Event("onNetworkQualityNtf");
  message->GetArgumentList()->SetInt(0, level);
  Broadcast(message);
}

// Builds the JSON text by hand. Bandwidth is multiplied by 1024, so 2, 1 and 30 give bandWidth
// 2048.000000, lossPercent 1.000000 and rtt 30.000000. A bandwidth of 2097152 wraps to
// -2147483648.
std::string V8VideoEventObserver::LastmileText(int bandwidth, int lossPercent, int rtt) {
  // 32-bit arithmetic, wrapping as the machine does rather than overflowing.
  const auto band = static_cast<std::int32_t>(static_cast<std::uint32_t>(bandwidth) * 1024u);
  // Large enough for any input: each number takes at most 18 characters ("-2147483648.000000"),
  // which with the fixed text makes about 100.
  char text[256] = {};
  std::snprintf(text, sizeof text, "{\"state\":1,\"bandWidth\":%f,\"lossPercent\":%f,\"rtt\":%f}",
                static_cast<double>(static_cast<float>(band)), static_cast<double>(static_cast<float>(lossPercent)),
                static_cast<double>(static_cast<float>(rtt)));
  return text;
}

// Sends the same event as onTestNetworkCb, so one page listener serves both sources. The probe's
// own state is not read; the text carries state 1.
void V8VideoEventObserver::onLastmileProbeResult(int, int bandwidth, int lossPercent, int rtt) {
  const std::string text = LastmileText(bandwidth, lossPercent, rtt);
  CefRefPtr<CefProcessMessage> message = Event("onTestNetworkStateRsp");
  message->GetArgumentList()->SetString(0, text);
  Broadcast(message);
  LOG4CPLUS_DEBUG(MediaLogger(), "onTestNetworkStateRsp(data:" << text << ")");
}

// Also called by the frame observer on a user's first rendered frame, while it holds its lock.
// This must therefore not run page code directly, which is why Broadcast posts on the renderer
// thread.
void V8VideoEventObserver::onUserResolution(unsigned int uid) {
  LOG4CPLUS_DEBUG(logger_, "onUserResolution  uid: " << uid);
  CefRefPtr<CefProcessMessage> message = Event("onUserResolution");
  message->GetArgumentList()->SetInt(0, Uid(uid));
  Broadcast(message);
}

// Relies on Broadcast and the media logger alone, so it works whether or not the observer has been
// created.
void sonMediaDeviceChangedNtf(const wchar_t* deviceId, int state, int deviceType) {
  const std::string id = WideToUtf8(deviceId);
  CefRefPtr<CefProcessMessage> message = Event("onMediaDeviceChangedNtf");
  message->GetArgumentList()->SetString(0, id);
  message->GetArgumentList()->SetInt(1, state);
  message->GetArgumentList()->SetInt(2, deviceType);
  Broadcast(message);
  LOG4CPLUS_DEBUG(MediaLogger(), "onMediaDeviceChangedNtf(devId:" << id << ",state:" << state
                                                                  << ",deviceType:" << deviceType << ")");
}

// The text is passed on unparsed. Null reaches the page as an empty string but is logged as
// "NULL".
void onTestNetworkCb(const char* json) {
  CefRefPtr<CefProcessMessage> message = Event("onTestNetworkStateRsp");
  message->GetArgumentList()->SetString(0, json ? json : "");
  Broadcast(message);
  LOG4CPLUS_DEBUG(MediaLogger(), "onTestNetworkStateRsp(data:" << (json ? json : "NULL") << ")");
}

}  // namespace client
