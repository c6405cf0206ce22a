#pragma once
// The kit's handler of the adapter's video events: each becomes a page
// event of every live media module ("qorMediaModule"), with the business
// data and telemetry kept up to date. Any thread may call in; the observer
// keeps no state of its own and never waits for delivery.

#include <log4cplus/logger.h>

#include <cstdint>
#include <memory>
#include <string>

#include "IVideoSdk.h"

namespace client {

class V8VideoEventObserver : public vantor::IVideoSdkEventHandler {
 public:
  V8VideoEventObserver();

  void onWarning(int code, const char* text) override;
  void onError(int code, const char* text) override;
  void onJoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) override;
  void onRejoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) override;
  void onLeaveChannel(const vantor::RtcStats_& stats) override;
  void onClientRoleChanged(vantor::CLIENT_ROLE_TYPE oldRole, vantor::CLIENT_ROLE_TYPE newRole) override;
  void onUserJoined(unsigned int uid, int elapsed, int role) override;
  void onUserOffline(unsigned int uid, vantor::USER_OFFLINE_REASON_TYPE_ reason) override;
  void onUserEnableLocalVideo(unsigned int uid, bool enabled) override;
  void onUserMuteVideo(unsigned int uid, bool muted) override;
  void onUserMuteAudio(unsigned int uid, bool muted) override;
  void onAudioInputVolumeIndication(const vantor::AudioVolumeInfo* speakers, unsigned int speakerNumber,
                                    int totalVolume) override;
  // onClientRoleChange stays the base's: the kit ignores it.
  void onNetworkQuality(int quality) override;
  void onLastmileProbeResult(int state, int bandwidth, int lossPercent, int rtt) override;
  void onUserResolution(unsigned int uid) override;

  // The process-wide observer that initV8VideoSDK makes (null before).
  static std::shared_ptr<V8VideoEventObserver> Instance();
  static std::shared_ptr<V8VideoEventObserver> CreateInstance();

  // The network-state text of a last-mile probe.
  static std::string LastmileText(int bandwidth, int lossPercent, int rtt);

 private:
  log4cplus::Logger logger_;
};

// An audio device change: "onMediaDeviceChangedNtf" (id as UTF-8, state,
// device type) in every media page.
void sonMediaDeviceChangedNtf(const wchar_t* deviceId, int state, int deviceType);

// The camera manager's network-test result: "onTestNetworkStateRsp" with
// the text (null taken as empty) in every media page.
void onTestNetworkCb(const char* json);

}  // namespace client
