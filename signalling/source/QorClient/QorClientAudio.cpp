// Flat audio test, volume, recording and effect functions.
#include "QorClient/FlatCallShape.h"
#include "call/QuvCallStateMachine.h"

using vantor::ERR_FLAT_NO_CORE;
using vantor::flatcall::Level;
using vantor::flatcall::Text;

int testMicroPhone() {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->testMicroPhone();
  QUV_LOG_INFO("ret=%d \n", ret);
  return ret;
}

int testMicroPhoneStop() {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->testMicroPhoneStop();
  QUV_LOG_INFO("ret=%d \n", ret);
  return ret;
}

int startPlayWaveFile(const char* fileName, bool bLoop) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->startPlayWaveFile(fileName, bLoop);
  QUV_LOG(Level(ret), "ret=%d,fileName=%s,bLoop=%d \n", ret, Text(fileName), bLoop ? 1 : 0);
  return ret;
}

int stopPlayWaveFile() {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->stopPlayWaveFile();
  QUV_LOG(Level(ret), "ret=%d \n", ret);
  return ret;
}

int getNetworkStatistic(const char* callid, int64_t* duration, int64_t* sendTotalSim, int64_t* recvTotalSim,
                        int64_t* sendTotalWifi, int64_t* recvTotalWifi) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getNetworkStatistic(callid, duration, sendTotalSim, recvTotalSim, sendTotalWifi,
                                               recvTotalWifi);
  auto shown = [](const int64_t* p) { return p != nullptr ? static_cast<long long>(*p) : -1LL; };
  QUV_LOG(Level(ret),
          "ret=%d,callid=%s,duration=%lld,sendTotalSim=%lld,recvTotalSim=%lld,sendTotalWifi=%lld,recvTotalWifi=%lld\n",
          ret, Text(callid), shown(duration), shown(sendTotalSim), shown(recvTotalSim), shown(sendTotalWifi),
          shown(recvTotalWifi));
  return ret;
}

int getSpeakerVolume(uint32_t* volume) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getSpeakerVolume(volume);
  QUV_LOG(Level(ret), "ret=%d,volume=%d\n", ret, volume != nullptr ? static_cast<int>(*volume) : -1);
  return ret;
}

int setSpeakerVolume(uint32_t volume) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setSpeakerVolume(volume);
  QUV_LOG(Level(ret), "ret=%d,volume=%d\n", ret, static_cast<int>(volume));
  return ret;
}

int getMicVolume(uint32_t* volume) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->getMicVolume(volume);
  QUV_LOG(Level(ret), "ret=%d,volume=%d\n", ret, volume != nullptr ? static_cast<int>(*volume) : -1);
  return ret;
}

int setMicVolume(uint32_t volume) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setMicVolume(volume);
  QUV_LOG(Level(ret), "ret=%d,volume=%d\n", ret, static_cast<int>(volume));
  return ret;
}

void setSrtpEnabled(int32_t transportType, int32_t cryptoType) {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core != nullptr) core->callStateMachine()->setSRTP(transportType, cryptoType);
}

void setDtxEnabled(bool enable) {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core != nullptr) core->callStateMachine()->setDtxEnabled(enable);
}

int setProcessDataEnabled(bool bAudio, bool bVideo) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setProcessDataEnabled(bAudio, bVideo);
  QUV_LOG(Level(ret), "ret=%d,bAudio=%d,bVideo=%d\n", ret, bAudio ? 1 : 0, bVideo ? 1 : 0);
  return ret;
}

int setCaptureDataCallbackEnabled(bool bAudio, bool bVideo) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setCaptureDataCallbackEnabled(bAudio, bVideo);
  QUV_LOG(Level(ret), "ret=%d,bAudio=%d,bVideo=%d\n", ret, bAudio ? 1 : 0, bVideo ? 1 : 0);
  return ret;
}

int setRemoteDataCallbackEnabled(vantor::VideoRemoteDataCallback callback) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  if (callback != nullptr) vantor::g_onVideoRemoteData = callback;
  const int ret = machine->setRemoteDataCallbackEnabled(callback != nullptr);
  QUV_LOG(Level(ret), "ret=%d,callback=%p\n", ret, reinterpret_cast<void*>(callback));
  return ret;
}

void setMediaPacketTimeout(int32_t seconds) {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core != nullptr) core->callStateMachine()->setMediaPacketTimeout(seconds);
}

int setRtpKeepaliveInterval(int32_t audioInterval, int32_t videoInterval) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setRtpKeepaliveInterval(audioInterval, videoInterval);
  QUV_LOG(Level(ret), "ret=%d,audioInterval=%d,videoInterval=%d\n", ret, audioInterval, videoInterval);
  return ret;
}

int setAudioSpeakerGain(const char* callid, float gain) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setAudioSpeakerGain(callid, gain);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,gain=%f\n", ret, Text(callid), static_cast<double>(gain));
  return ret;
}

int setAudioMicrophoneGain(const char* callid, float gain) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setAudioMicrophoneGain(callid, gain);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,gain=%f\n", ret, Text(callid), static_cast<double>(gain));
  return ret;
}

int setMTU(int32_t mtu) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setMTU(mtu);
  QUV_LOG(Level(ret), "ret=%d,mtu=%d\n", ret, mtu);
  return ret;
}

int setAudiolevelStatus(bool sendStatus, bool recvStatus) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setAudiolevelStatus(sendStatus, recvStatus);
  QUV_LOG(Level(ret), "sendStatus=%d,recvStatus=%d, ret=%d\n", sendStatus ? 1 : 0, recvStatus ? 1 : 0, ret);
  return ret;
}

int startRecordPlayout(const char* callid, const char* filename) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->startRecordPlayout(callid, filename);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,filename=%s\n", ret, Text(callid), Text(filename));
  return ret;
}

int stopRecordPlayout(const char* callid) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->stopRecordPlayout(callid);
  QUV_LOG(Level(ret), "ret=%d,callid=%s\n", ret, Text(callid));
  return ret;
}

int startRecordMicrophone(const char* filename) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->startRecordMicrophone(filename);
  QUV_LOG(Level(ret), "ret=%d,filename=%s\n", ret, Text(filename));
  return ret;
}

int stopRecordMicrophone() {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->stopRecordMicrophone();
  QUV_LOG(Level(ret), "ret=%d\n", ret);
  return ret;
}

int startRecordSendVoice(const char* filename) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->startRecordSendVoice(filename);
  QUV_LOG(Level(ret), "ret=%d,filename=%s\n", ret, Text(filename));
  return ret;
}

int stopRecordSendVoice() {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->stopRecordSendVoice();
  QUV_LOG(Level(ret), "ret=%d\n", ret);
  return ret;
}

int startRtpDump(const char* callid, int32_t mediaType, const char* filename, int32_t direction) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->startRtpDump(callid, mediaType, filename, direction);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,mediaType=%d,filename=%s,direction=%d\n", ret, Text(callid), mediaType,
          Text(filename), direction);
  return ret;
}

int stopRtpDump(const char* callid, int32_t mediaType, int32_t direction) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->stopRtpDump(callid, mediaType, direction);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,mediaType=%d,direction=%d\n", ret, Text(callid), mediaType, direction);
  return ret;
}

int setMagicSound(const char* callid, bool enable, int32_t pitch, int32_t tempo) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setMagicSound(callid, enable, pitch, tempo, 0);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,enable=%d,pitch=%d,tempo=%d\n", ret, Text(callid), enable ? 1 : 0, pitch,
          tempo);
  return ret;
}

int setEasyMagicSound(const char* callid, bool enable, int32_t mode) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setEasyMagicSound(callid, enable, mode);
  QUV_LOG(Level(ret), "ret=%d,callid=%s,enable=%d,mode=%d\n", ret, Text(callid), enable ? 1 : 0, mode);
  return ret;
}

int setBeautyFilter(bool enable) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setVideoFilter(enable ? 1 : 0);
  QUV_LOG(Level(ret), "ret=%d,enable=%d\n", ret, enable ? 1 : 0);
  return ret;
}

int setFilter(int32_t enable) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setVideoFilter(enable);
  QUV_LOG(Level(ret), "ret=%d,enable=%d\n", ret, enable);
  return ret;
}

int setVideoWatermark(vantor::VideoWatermarkInfo watermark, int32_t width, int32_t height) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->set_Video_Watermark(watermark, width, height);
  QUV_LOG(Level(ret), "ret=%d,width=%d, height:=%d\n", ret, width, height);
  return ret;
}

int setShieldMosaic(bool bShieldMosaic) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  machine->setShieldMosaic(bShieldMosaic);
  QUV_LOG_INFO("bShieldMosaic=%d", bShieldMosaic ? 1 : 0);
  return 0;
}

int setVideoEncoderConfiguration(int32_t width, int32_t height, int32_t unused) {
  QOR_FLAT_MACHINE(machine, ERR_FLAT_NO_CORE);
  const int ret = machine->setVideoEncoderConfiguration(width, height, unused);
  QUV_LOG_INFO("[VideoLive]: width:%d, height:%d", width, height);
  return ret;
}
