// Public groups, microphone recording, encoder and live-stream settings,
// and the console pair.
#include <cstdint>

#include "QorClient/FlatCallShape.h"
#include "call/QuvCallStateMachine.h"

using vantor::ERR_FLAT_NO_CORE;
using vantor::flatcall::ClientNo;
using vantor::flatcall::Level;
using vantor::flatcall::StrictLevel;
using vantor::flatcall::Text;

int getPublicGroups(uint32_t* clientno, const char* lastUpdateTime, int count) {
  QOR_FLAT_CORE(core);
  const int ret = core->parlix_getPublicGroups(clientno, lastUpdateTime, count);
  QUV_LOG(Level(ret), "ret=%d,clientno=%u,lastUpdateTime=%s,count=%d\n", ret, ClientNo(clientno), Text(lastUpdateTime),
          count);
  return ret;
}

// Without a core nothing records: false.
bool getRecordingStatus() {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core == nullptr) {
    QUV_LOG_ERR("ret=%d", ERR_FLAT_NO_CORE);
    return false;
  }
  const bool recording = core->callStateMachine()->getRecordingStatus();
  QUV_LOG_INFO("ret=%d \n", recording ? 1 : 0);
  return recording;
}

int startRecordiOS() {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  return machine->startMicRecording();
}

int stopRecordiOS() {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  return machine->stopMicRecording();
}

int resetAudioDevice() {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  return machine->resetAudioDevice();
}

int enableH264HardEncode(bool encoder, bool decoder) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  return machine->enableH264HardEncode(encoder, decoder);
}

int selectLiveStreamShareWindow(void* handle, int type, int windowid) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->selectLiveStreamShareWindow(handle, type, windowid);
  QUV_LOG(StrictLevel(ret), "ret=%d,handle=%p,type=%d,windowid=%d\n", ret, handle, type, windowid);
  return ret;
}

int setLiveStreamVideoSource(void* handle, int videoSource) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setLiveStreamVideoSource(handle, videoSource);
  QUV_LOG(StrictLevel(ret), "ret=%d,handle=%p,videoSource=%d\n", ret, handle, videoSource);
  return ret;
}

int setLiveStreamBeauty(void* handle, uint8_t enable) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setLiveStreamBeauty(handle, enable != 0);
  QUV_LOG(StrictLevel(ret), "ret=%d,handle=%p,enable=%d\n", ret, handle, enable);
  return ret;
}

// A Linux process already has its standard streams; there is no console
// window to open or release.
void openConsole() {}

void closeConsole() {}
