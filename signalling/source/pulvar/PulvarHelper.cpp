/*
 * Passes the SDK's telemetry calls to the library, creating the library's engine on demand. Most
 * calls run EnsureEngine first, which goes to Create when the library reports no engine; Create
 * builds the callback bridge and gives it to the new engine. Settings then go to PulvarEngine or
 * BaseInfo, events to KeyEvent and log lines to Logger. No state is kept here apart from the mutex
 * inside Create.
 */
#include "pulvar/PulvarHelper.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "pulvar/PulvarEngineCallBack.h"
#include "pulvar/PulvarSDK.h"

namespace pulvarsdk {
namespace {

constexpr uint32_t kRemoteLogBits = 0x30;

// A quick check without the lock; Create repeats it under its mutex, so two threads that both see
// no engine still end up with one.
void EnsureEngine() {
  if (!PulvarEngine::getInstance()) PulvarHelper::Create();
}

using KeySender = void (*)(const std::string&, const std::string&, int, int, const std::string&,
                           const std::string&);

// Shared path of the open, close and init events: the caller picks the sender and the message,
// while the 0 and the empty text are the same for all of them.
void MediaKeyEvent(KeySender sender, const char* category, const std::string& function, int line,
                   const char* message) {
  EnsureEngine();
  sender(category, function, line, 0, "", message);
}

}  // namespace

PulvarHelper::PulvarHelper() = default;
PulvarHelper::PulvarHelper(const PulvarHelper&) = default;
PulvarHelper& PulvarHelper::operator=(const PulvarHelper&) = default;
PulvarHelper::~PulvarHelper() = default;

void PulvarHelper::Create() {
  // Held across the check and the creation: a second bridge would register
  // the media callbacks a second time.
  static std::mutex creating;
  // The mutex is not recursive, and the bridge's constructor registers callbacks that can lead
  // back here through SendPulvarEvent. One on another thread waits and then finds the engine;
  // nothing may call back on this thread while the bridge is being built.
  std::lock_guard<std::mutex> guard(creating);
  if (PulvarEngine::getInstance()) return;
  PulvarEngine::createEngine(std::make_shared<PulvarEngineCallBack>());
  // Reached just by the call that creates the engine, so a later Create does not reset a level
  // chosen in the meantime.
  PulvarEngine::setSDKLog(0);
}

void PulvarHelper::Start() {
  EnsureEngine();
  PulvarEngine::start();
}

// Like the setters, this creates the engine if there is none, even though it is then only told to
// stop.
void PulvarHelper::Stop() {
  EnsureEngine();
  PulvarEngine::stop();
}

void PulvarHelper::SetRole(int role) {
  EnsureEngine();
  PulvarEngine::setRole(role);
}

void PulvarHelper::SetDeviceID(std::string id) {
  EnsureEngine();
  PulvarEngine::setDeviceId(id);
}

void PulvarHelper::SetProductID(std::string id) {
  EnsureEngine();
  PulvarEngine::setProductId(id);
}

void PulvarHelper::SetServerClock(int64_t clock) {
  EnsureEngine();
  PulvarEngine::setServerClock(clock);
}

void PulvarHelper::SetUserID(std::string id) {
  EnsureEngine();
  PulvarEngine::setUserId(id);
}

void PulvarHelper::SetUserNick(std::string nick) {
  EnsureEngine();
  PulvarEngine::setUserNick(nick);
}

void PulvarHelper::SetSessionID(std::string id) {
  EnsureEngine();
  PulvarEngine::setSessionId(id);
}

void PulvarHelper::SetClassID(std::string id) {
  EnsureEngine();
  PulvarEngine::setClassId(id);
}

void PulvarHelper::SetMainClassID(std::string id) {
  EnsureEngine();
  PulvarEngine::setMainClassId(id);
}

// This setter and the other application, SDK and network ones write to BaseInfo instead of the
// engine, though the engine is still created first where EnsureEngine is called.
void PulvarHelper::SetAppName(std::string name) {
  EnsureEngine();
  BaseInfo::setAppName(name);
}

void PulvarHelper::SetAppType(std::string type) {
  EnsureEngine();
  BaseInfo::setAppType(type);
}

void PulvarHelper::SetAppVersion(std::string version) {
  EnsureEngine();
  BaseInfo::setAppVersion(version);
}

void PulvarHelper::SetAppBuildVersion(std::string version) {
  EnsureEngine();
  BaseInfo::setAppBuildVersion(version);
}

void PulvarHelper::SetSDKInfo(std::string module, std::string version, std::string product) {
  EnsureEngine();
  BaseInfo::setModuleVersion(module, version, product);
}

void PulvarHelper::SetCDN(std::string cdn) { BaseInfo::setString("cdn", cdn); }

void PulvarHelper::SetConnector(std::string connector) { BaseInfo::setString("connector", connector); }

void PulvarHelper::SetNetIp(std::string ip) {
  EnsureEngine();
  BaseInfo::setNetIp(ip);
}

void PulvarHelper::SetPulvarLoggerLevel(int level) {
  // Creation sets the level to 0, so it has to happen before the caller's level is applied; the
  // other way round, the level would be lost.
  EnsureEngine();
  PulvarEngine::setSDKLog(level);
}

void PulvarHelper::InitPulvarLogger(int) {
  const uint32_t local = Logger::getLog2LocalMask();
  std::printf("local_mask = 0x%x\n", local);
  // The bits are added to the current mask, so repeated calls change nothing more: a mask of 0x1
  // becomes 0x31 and is printed as 49. The local mask is read and printed, not changed.
  const uint32_t remote = Logger::getLog2PulvarMask() | kRemoteLogBits;
  Logger::enableLog2Pulvar(remote);
  std::printf("pulvar_mask = %u\n", remote);
  // Pushes both lines out at once, since stdout may be buffered when it is not a terminal.
  std::fflush(stdout);
}

void PulvarHelper::SetLocalVideo(std::string function, int line, bool on) {
  // The flag picks the sender and the message together; keep the two choices in step here and in
  // the methods below.
  MediaKeyEvent(on ? &KeyEvent::sendOpenLocalVideo : &KeyEvent::sendCloseLocalVideo, "camerastatus", function, line,
                on ? "open local video" : "close local video");
}

void PulvarHelper::SetLocalAudio(std::string function, int line, bool on) {
  MediaKeyEvent(on ? &KeyEvent::sendOpenLocalAudio : &KeyEvent::sendCloseLocalAudio, "camerastatus", function, line,
                on ? "open local audio" : "close local audio");
}

void PulvarHelper::SetRemoteVideo(std::string function, int line, bool on) {
  MediaKeyEvent(on ? &KeyEvent::sendOpenRenderVideo : &KeyEvent::sendCloseRenderVideo, "camerastatus", function,
                line, on ? "open render video" : "close render video");
}

void PulvarHelper::SetRemoteAudio(std::string function, int line, bool on) {
  MediaKeyEvent(on ? &KeyEvent::sendOpenRenderAudio : &KeyEvent::sendCloseRenderAudio, "camerastatus", function,
                line, on ? "open render audio" : "close render audio");
}

void PulvarHelper::InitMedia(std::string function, int line, bool begin) {
  MediaKeyEvent(begin ? &KeyEvent::sendInitAVBegin : &KeyEvent::sendInitAVEnd, "enterclass", function, line,
                begin ? "init meida begin" : "init meida end");
}

void PulvarHelper::SetMikeStatus(std::string function, int line, bool on) {
  // Calls sendEvent directly because this event carries its own name and code, 6060531 for on and
  // 6060532 for off, which MediaKeyEvent has no room for.
  EnsureEngine();
  KeyEvent::sendEvent("classroom", "interactive", function, line,
                      on ? "EVENT_CLASS_ON_WHEAT" : "EVENT_CLASS_DOWN_WHEAT", on ? 6060531 : 6060532, 0, "", "");
}

void PulvarHelper::SendPulvarEvent(std::string module, std::string category, std::string function, int line,
                                   std::string event, int code, int level, std::string message, std::string extra) {
  // The callback bridge also sends its key events through here, so they get the same engine check
  // as outside callers.
  EnsureEngine();
  KeyEvent::sendEvent(module, category, function, line, event, code, level, message, extra);
}

void PulvarHelper::SendPulvarLogger(std::string module, std::string tag, std::string function, int line,
                                    std::string message) {
  EnsureEngine();
  Logger::pulvar(module, tag, function, line, message);
}

}  // namespace pulvarsdk
