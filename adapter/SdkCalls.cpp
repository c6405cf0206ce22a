/*
 * Routes calls to the signalling SDK through a table of function pointers. SdkCalls returns the
 * replacement table when one is set, otherwise a table of the SDK's exports built on first need
 * and kept from then on.
 */
#include "SdkCalls.h"

#include <atomic>

#include "QuvsdkCallExports.h"
#include "QuvsdkConferenceExports.h"
#include "QuvsdkDeviceExports.h"
#include "QuvsdkLifecycleExports.h"
#include "QuvsdkLiveExports.h"

namespace vantor {
namespace {

// The export takes two arguments and the table's entry one, so this wrapper supplies the leading
// 0.
int SyncTimestamp(uint64_t time) { return ::SetSyncTimestamp(0, time); }

const VantorSdkCalls& Real() {
  static const VantorSdkCalls calls = RealSdkCalls();
  return calls;
}

std::atomic<const VantorSdkCalls*> g_calls{nullptr};

}  // namespace

VantorSdkCalls RealSdkCalls() {
  // Value-initialised, so an entry added to the struct but not assigned below is null instead of
  // indeterminate.
  VantorSdkCalls calls{};
  calls.SetVideoEncoderConfiguration = &::SetVideoEncoderConfiguration;
  calls.MemberJoinConference = &::MemberJoinConference;
  calls.MemberQuitConference = &::MemberQuitConference;
  calls.GetConferenceMemberInfoList = &::GetConferenceMemberInfoList;
  calls.SetConferenceLiveClientRole = &::SetConferenceLiveClientRole;
  calls.SetVideoView = &::SetVideoView;
  calls.EnableVideoFrameCallBack = &::EnableVideoFrameCallBack;
  calls.StartCameraPreview = &::StartCameraPreview;
  calls.StopCameraPreview = &::StopCameraPreview;
  calls.ConferenceStartPublishVideo = &::ConferenceStartPublishVideo;
  calls.ConferenceStopPublishVideo = &::ConferenceStopPublishVideo;
  calls.ConferenceMuteLocalAudio = &::ConferenceMuteLocalAudio;
  calls.ConferenceMuteLocalVideo = &::ConferenceMuteLocalVideo;
  calls.GetCurrentCall = &::GetCurrentCall;
  calls.SetSoftSpeak = &::SetSoftSpeak;
  calls.ConferenceRequestMemberVideo = &::ConferenceRequestMemberVideo;
  calls.ConferenceCancelMemberVideo = &::ConferenceCancelMemberVideo;
  calls.SetEnableSyncTimestamp = &::SetEnableSyncTimestamp;
  calls.SetSyncTimestamp = &SyncTimestamp;
  calls.SetConfCallBackFuction = &::SetConfCallBackFuction;
  calls.SetTraceFlag = &::SetTraceFlag;
  calls.SetPulvarCDN = &::SetPulvarCDN;
  calls.GetSDKVersion = &::GetSDKVersion;
  calls.AgoraStartLive = &::AgoraStartLive;
  return calls;
}

const VantorSdkCalls& SdkCalls() {
  // Loaded once, so the test and the dereference see the same pointer even if the table is
  // replaced in between.
  const VantorSdkCalls* calls = g_calls.load();
  return calls ? *calls : Real();
}

// Only the pointer is kept: the caller's table must outlive its use, including references SdkCalls
// has already returned.
void SetSdkCallsForTesting(const VantorSdkCalls* calls) { g_calls = calls; }

}  // namespace vantor
