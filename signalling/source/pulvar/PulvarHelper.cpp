#include "pulvar/PulvarHelper.h"

#include <cstdio>
#include <memory>

#include "pulvar/PulvarEngineCallBack.h"
#include "pulvar/PulvarSDK.h"

namespace pulvarsdk {
namespace {

constexpr uint32_t kRemoteLogBits = 0x30;

void EnsureEngine() {
  if (!PulvarEngine::getInstance()) PulvarHelper::Create();
}

}  // namespace

void PulvarHelper::Create() {
  if (PulvarEngine::getInstance()) return;
  PulvarEngine::createEngine(std::make_shared<PulvarEngineCallBack>());
  PulvarEngine::setSDKLog(0);
}

void PulvarHelper::Start() {
  EnsureEngine();
  PulvarEngine::start();
}

void PulvarHelper::Stop() {
  EnsureEngine();
  PulvarEngine::stop();
}

void PulvarHelper::SetProductID(std::string id) {
  EnsureEngine();
  PulvarEngine::setProductId(id);
}

void PulvarHelper::SetUserID(std::string id) {
  EnsureEngine();
  PulvarEngine::setUserId(id);
}

void PulvarHelper::SetClassID(std::string id) {
  EnsureEngine();
  PulvarEngine::setClassId(id);
}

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

std::string PulvarHelper::CDN() { return BaseInfo::getString("cdn"); }

void PulvarHelper::InitPulvarLogger(int) {
  const uint32_t local = Logger::getLog2LocalMask();
  std::printf("local_mask = 0x%x\n", local);
  const uint32_t remote = Logger::getLog2PulvarMask() | kRemoteLogBits;
  Logger::enableLog2Pulvar(remote);
  std::printf("pulvar_mask = %u\n", remote);
  std::fflush(stdout);
}

void PulvarHelper::SendPulvarEvent(std::string module, std::string category, std::string function, int line,
                                   std::string event, int code, int level, std::string message, std::string extra) {
  EnsureEngine();
  KeyEvent::sendEvent(module, category, function, line, event, code, level, message, extra);
}

void PulvarHelper::SendPulvarLogger(std::string module, std::string tag, std::string function, int line,
                                    std::string message) {
  EnsureEngine();
  Logger::pulvar(module, tag, function, line, message);
}

}  // namespace pulvarsdk
