// The network probes of the function interface.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "NetworkEstimator.h"
#include "QuvMediaLeast.h"
#include "webrtc/vie_network_estimate.h"

using namespace quvmedia;

namespace {

void SleepSeconds(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

// Atomic because the host may swap the function while a check on another thread loads it.
std::atomic<void (*)(int)> g_sleep{&SleepSeconds};

}  // namespace

extern "C" {

// Null restores the real sleep, so the pointer called by the check is never null.
void QuvMediaHost_SetNetworkCheckSleep(void (*sleep)(int seconds)) { g_sleep = sleep != nullptr ? sleep : &SleepSeconds; }

// Probes over a temporary video channel: configure it, start the estimate, wait, stop, delete. The
// caller is blocked for the whole wait.
int QuvMedia_network_check(const char* ip, int port, int seconds, int kbps, unsigned ssrc, int value) {
  QM_BEGIN("addr:%s, port:%d, duration:%d, bitrate:%dk, ssrc:%u", Txt(ip), port, seconds, kbps, ssrc);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<vantor_rtc::ViEBase> base(Vie());
  if (!base) {
    MissingPartLine(QM_AT, "ViEBase", false);
    return End(QM_AT, kQuvMediaNoPart);
  }
  int channel = -1;
  if (base->CreateChannel(channel, 1) != 0) {
    ErrorLine("%s:%d failed to create channel", QM_AT);
    return End(QM_AT, -1);
  }
  // Each step's export logs its own failure.
  int ret = 0;
  // The chain ends at the first failing step, and the estimate starts only when all five
  // succeeded.
  if (QuvMedia_set_network_type(-1, channel, "wifi", true) != 0 ||
      QuvMedia_video_set_local_receiver(channel, kNetworkCheckRtpPort, kNetworkCheckRtcpPort, false) != 0 ||
      QuvMedia_set_MTU(channel, kNetworkCheckMtu) != 0 ||
      QuvMedia_video_set_send_destination(channel, ip, port, ip, port) != 0 ||
      QuvMedia_video_set_local_ssrc(channel, ssrc, true) != 0) {
    ret = -1;
  } else if (vantor_rtc::StartNetworkEstimate(base.get(), channel, seconds, kbps, value) != 0) {
    ErrorLine("%s:%d failed to start network estimate", QM_AT);
    ret = -1;
  }
  if (ret == 0) {
    // A negative duration counts as 0: the wait stays bounded.
    const int clamped = std::max(seconds, 0);
    // One second is added to the duration, so 0 waits 1 second. Comparing before adding keeps the
    // largest int from overflowing.
    g_sleep.load()(clamped < kNetworkCheckMaxWaitSeconds ? clamped + 1 : kNetworkCheckMaxWaitSeconds);
    // Reached only after a successful start; a failed stop turns the result into -1.
    if (vantor_rtc::StopNetworkEstimate(base.get(), channel) != 0) {
      ErrorLine("%s:%d failed to stop network estimate", QM_AT);
      ret = -1;
    }
  }
  // Runs on success and failure alike, so no path leaves the temporary channel behind.
  base->DeleteChannel(channel);
  // The probe's own exit line, not the uniform one.
  ApiLine("%s:%d ends... ret:%d", QM_AT, ret);
  return ret;
}

int QuvMedia_network_estimate(const char* address, int port, int interval, QuvMediaNetworkEstimateCallback callback) {
  QM_BEGIN("addr:%s, port:%d, interval:%d", Txt(address), port, interval);
  NetworkEstimator estimator;
  // No channel is made here; the estimator's own result is returned.
  QM_RETURN(estimator.Start(address, port, interval, callback));
}

}  // extern "C"
