#pragma once
// The video half of the adapter, as far as the kit uses it yet: choosing the
// back-end, leaving the media channel and adding a CDN publish address.

namespace vantor {

class IVideoSdk {
 public:
  // True when a leave was started; its end comes as the channel-left event.
  virtual bool LeaveChannel() = 0;
  // Publishes the local stream to an RTMP address as well; the kit ignores
  // the result.
  virtual int addPublishStreamUrl(const char* url, bool transcoding) = 0;

  // 0 the outside engine's back-end, 1 the own one; any other type selects
  // none. Always true.
  static bool SetSdkType(int type);
  static int GetSdkType();
  // The selected back-end's singleton, made on first use; null when the
  // type selects none or its engine is not present.
  static IVideoSdk* GetIVideoSdk();
  // Tests: the back-end GetIVideoSdk returns whatever the type (null
  // restores the selection).
  static void SetIVideoSdkForTesting(IVideoSdk* sdk);

 protected:
  IVideoSdk() = default;
  virtual ~IVideoSdk() = default;
};

}  // namespace vantor
