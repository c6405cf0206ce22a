// Flat device functions: cameras and preview, shareable screens and windows,
// the capture source, speakers with their test, microphones.
#include <vector>

#include "QorClient/FlatCallShape.h"
#include "Utility/common/LogManager.h"
#include "call/QuvCallStateMachine.h"

using vantor::ERR_FLAT_NO_CORE;
using vantor::flatcall::Level;
using vantor::flatcall::Text;

namespace {

constexpr int kNoCoreList = -vantor::ERR_FLAT_NO_CORE;

// The calling thread's copies of the device lists.
thread_local vantor::QuvCallStateMachine::CameraListCopy t_cameras;
thread_local std::vector<vantor::ScreenInfo> t_screens;
thread_local std::vector<vantor::WindowInfo> t_windows;
thread_local std::vector<vantor::ShareDeviceInfo> t_shareDevices;
thread_local std::vector<vantor::SpeakerInfo> t_speakers;
thread_local std::vector<vantor::MicroPhoneInfo> t_microphones;

template <typename T>
T* DataOrNull(std::vector<T>& list) {
  return list.empty() ? nullptr : list.data();
}

}  // namespace

int setLocalShareDevice(const char* callid, bool enable) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_setLocalShareDevice(callid, enable);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,enable=%d \n", ret, Text(callid), enable ? 1 : 0);
  return ret;
}

int getLocalShareDevice(bool* enable) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getLocalShareDevice(enable);
  QUV_LOG(Level(ret), "ret=%d,enable=%d \n", ret, enable != nullptr ? (*enable ? 1 : 0) : -1);
  return ret;
}

int getCameraInfo(vantor::CameraInfo** info) {
  QOR_FLAT_MACHINE(machine, kNoCoreList);
  vantor::QuvCallStateMachine::CameraListCopy copy;
  const int ret = machine->getCameraInfoCopy(&copy);
  // Unchanged lists keep their storage, so the pointer stays the same.
  if (copy.items.size() != t_cameras.items.size()) {
    t_cameras = std::move(copy);
  } else {
    for (size_t i = 0; i < copy.items.size(); ++i) {
      t_cameras.capabilities[i] = copy.capabilities[i];
      t_cameras.items[i] = copy.items[i];
      t_cameras.items[i].capability = DataOrNull(t_cameras.capabilities[i]);
    }
  }
  if (info != nullptr) *info = ret > 0 ? DataOrNull(t_cameras.items) : nullptr;
  QUV_LOG(Level(ret), "ret=%d,info=%p \n", ret, static_cast<void*>(info));
  return ret;
}

int selectCamera(int32_t cameraIndex, int32_t capabilityIndex, int32_t fps, int32_t rotate, bool force, float scale) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_selectCamera(cameraIndex, capabilityIndex, fps, rotate, force, scale);
  QUV_LOG(Level(ret), "ret=%d,cameraIndex=%d,capabilityIndex=%d,fps=%d,rotate=%d,force=%d,scale=%f \n", ret,
          cameraIndex, capabilityIndex, fps, rotate, force ? 1 : 0, static_cast<double>(scale));
  return ret;
}

int startCameraPreview(int32_t cameraIndex, int32_t videoW, int32_t videoH, int32_t rotate, int32_t videoWnd) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_startCameraPreview(cameraIndex, videoW, videoH, rotate, videoWnd);
  QUV_LOG(Level(ret), "ret=%d,cameraIndex=%d,videoW=%d,videoH=%d,rotate=%d,videoWnd=%d \n", ret, cameraIndex, videoW,
          videoH, rotate, videoWnd);
  return ret;
}

int stopCameraPreview() {
  QOR_FLAT_CORE(core);
  return core->parlix_stopCameraPreview();
}

int getShareScreenInfo(vantor::ScreenInfo** info) {
  QOR_FLAT_MACHINE(machine, kNoCoreList);
  const int ret = machine->getShareScreenInfoCopy(&t_screens);
  if (info != nullptr && ret > 0) *info = t_screens.data();
  QUV_LOG(Level(ret), "ret=%d,screenId=%lld \n", ret,
          ret > 0 && info != nullptr ? static_cast<long long>(t_screens[0].id) : -1LL);
  return ret;
}

int getShareWindowInfo(vantor::WindowInfo** info) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getShareWindowInfoCopy(&t_windows);
  if (info != nullptr && ret > 0) *info = t_windows.data();
  QUV_LOG(Level(ret), "ret=%d,info=%p \n", ret, static_cast<void*>(info));
  return ret;
}

int getShareDeviceInfo(vantor::ShareDeviceInfo** info) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getShareDeviceInfoCopy(&t_shareDevices);
  if (info != nullptr && ret > 0) *info = t_shareDevices.data();
  QUV_LOG(Level(ret), "ret=%d,info=%p \n", ret, static_cast<void*>(info));
  return ret;
}

int getShareDeviceSize(int32_t type, int64_t id, int32_t* width, int32_t* height) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getShareDeviceSize(type, id, width, height);
  QUV_LOG(Level(ret), "ret=%d,type=%d,id=%lld,width=%d,height=%d \n", ret, type, static_cast<long long>(id),
          width != nullptr ? *width : -1, height != nullptr ? *height : -1);
  return ret;
}

int setShareDeviceCodecDivision(int32_t div) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setShareDeviceCodecDivision(div);
  QUV_LOG(Level(ret), "ret=%d,div=%d \n", ret, div);
  return ret;
}

int setShareScaleMode(int32_t mode, int32_t width, int32_t height) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setShareScaleMode(mode, width, height);
  QUV_LOG(Level(ret), "ret=%d,mode=%d,width=%d,height=%d \n", ret, mode, width, height);
  return ret;
}

int selectShareDevice(int32_t type, int64_t id, int32_t maxFps, float scale) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->selectShareDevice(type, id, maxFps, scale);
  QUV_LOG(Level(ret), "ret=%d,type=%d,id=%lld,maxFps=%d,scale=%f \n", ret, type, static_cast<long long>(id), maxFps,
          static_cast<double>(scale));
  return ret;
}

int setCaptureSource(int32_t mode, const char* file) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  return machine->setCaptureSource(mode, file);
}

int getSpeakerInfo(vantor::SpeakerInfo** info) {
  QOR_FLAT_MACHINE(machine, kNoCoreList);
  const int ret = machine->getSpeakerInfoCopy(&t_speakers);
  if (info != nullptr) *info = ret > 0 ? t_speakers.data() : nullptr;
  QUV_LOG(Level(ret), "ret=%d,info=%p \n", ret, static_cast<void*>(info));
  QUV_CATEGORY_LOG("sdk", spdlog::level::debug, "Get speak info, ret=({})", ret);
  return ret;
}

int selectSpeaker(int32_t speakerIndex, const char* deviceID) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->selectSpeaker(speakerIndex, deviceID);
  QUV_LOG(Level(ret), "ret=%d,speakerIndex=%d deviceID=%s\n", ret, speakerIndex, Text(deviceID));
  QUV_CATEGORY_LOG("sdk", spdlog::level::debug, "Select speaker, ret=({}), speakerIndex=({})", ret, speakerIndex);
  return ret;
}

int selectSpeakerDeviceID(const char* deviceID) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  if (deviceID == nullptr) return -1;
  const int ret = machine->selectSpeakerDeviceID(deviceID);
  QUV_LOG(Level(ret), "ret=%d,deviceID=%s \n", ret, deviceID);
  return ret;
}

int testSpeakerStart(const char* filename, int32_t interval, int32_t ringmode, int32_t reserved, bool loop) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->testSpeakerStart(filename, interval, ringmode, reserved, loop);
  QUV_LOG(Level(ret), "ret=%d,filename=%s,interval=%d,ringmode=%d \n", ret, Text(filename), interval, ringmode);
  return ret;
}

int testSpeakerStop(int32_t ringmode) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->testSpeakerStop(ringmode);
  QUV_LOG(Level(ret), "ret=%d,ringmode=%d \n", ret, ringmode);
  return ret;
}

int getMicroPhoneInfo(vantor::MicroPhoneInfo** info) {
  QOR_FLAT_MACHINE(machine, kNoCoreList);
  const int ret = machine->getMicroPhoneInfoCopy(&t_microphones);
  if (info != nullptr) *info = ret > 0 ? t_microphones.data() : nullptr;
  QUV_LOG(Level(ret), "ret=%d,info=%p \n", ret, static_cast<void*>(info));
  QUV_CATEGORY_LOG("sdk", spdlog::level::debug, "Get microphone info");
  return ret;
}

int selectMicroPhone(int32_t microphoneIndex, const char* deviceID) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->selectMicroPhone(microphoneIndex, deviceID);
  QUV_LOG(Level(ret), "ret=%d,microphoneIndex=%d \n", ret, microphoneIndex);
  QUV_CATEGORY_LOG("sdk", spdlog::level::info, "Select microphone, ret=({}), microphoneIndex=({})", ret,
                   microphoneIndex);
  return ret;
}
