// SRTP of the voice and video channels per direction, over VoEEncryption
// and ViEEncryption. Lines name the channel and the suite, never the key.
#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"

using namespace quvmedia;
using vantor_rtc::ViEEncryption;
using vantor_rtc::VoEEncryption;

namespace {

// Runs one encryption call on the voice engine, or returns kQuvMediaNotInitialised before op is
// touched. The fn and line come from the export's QM_AT, so log lines name the export and not this
// helper.
template <class Op>
int Voice(const char* fn, int line, const char* action, Op&& op) {
  if (!VoiceReady(fn, line)) return kQuvMediaNotInitialised;
  return Call<VoEEncryption>(fn, line, Voe(), action, std::forward<Op>(op));
}

// The video twin: it checks the video engine instead, so one medium can be set up without the
// other being ready.
template <class Op>
int Video(const char* fn, int line, const char* action, Op&& op) {
  if (!VideoReady(fn, line)) return kQuvMediaNotInitialised;
  return Call<ViEEncryption>(fn, line, Vie(), action, std::forward<Op>(op));
}

}  // namespace

extern "C" {

int QuvMedia_init_srtp_audio(int channel) {
  QM_BEGIN("channel:%d", channel);
  // The lambda holds channel by reference, so it must run before the export returns.
  return Voice(QM_AT, "init srtp", [&](VoEEncryption* e) { return e->InitSrtp(channel); });
}

int QuvMedia_shutdown_srtp_audio(int channel) {
  QM_BEGIN("channel:%d", channel);
  return Voice(QM_AT, "shutdown srtp", [&](VoEEncryption* e) { return e->ShutdownSrtp(channel); });
}

// Suite and key go to the engine as given, and its result decides.
int QuvMedia_enable_srtp_send_audio(int channel, int suite, const char* key) {
  QM_BEGIN("channel:%d, crypt type:%d", channel, suite);
  return Voice(QM_AT, "enable srtp send", [&](VoEEncryption* e) { return e->EnableSRTPSend(channel, suite, key); });
}

// Each direction has its own call, so sending and receiving can use different suites and keys.
int QuvMedia_enable_srtp_recv_audio(int channel, int suite, const char* key) {
  QM_BEGIN("channel:%d, crypt type:%d", channel, suite);
  return Voice(QM_AT, "enable srtp receive",
               [&](VoEEncryption* e) { return e->EnableSRTPReceive(channel, suite, key); });
}

// Ends SRTP for sending only; the receiving direction has its own export.
int QuvMedia_disable_srtp_send_audio(int channel) {
  QM_BEGIN("channel:%d", channel);
  return Voice(QM_AT, "disable srtp send", [&](VoEEncryption* e) { return e->DisableSRTPSend(channel); });
}

int QuvMedia_disable_srtp_recv_audio(int channel) {
  QM_BEGIN("channel:%d", channel);
  return Voice(QM_AT, "disable srtp receive", [&](VoEEncryption* e) { return e->DisableSRTPReceive(channel); });
}

// The channel is a video engine id here; the same number in the voice engine names a different
// channel.
int QuvMedia_init_srtp_video(int channel) {
  QM_BEGIN("channel:%d", channel);
  return Video(QM_AT, "init srtp", [&](ViEEncryption* e) { return e->InitSrtp(channel); });
}

int QuvMedia_shutdown_srtp_video(int channel) {
  QM_BEGIN("channel:%d", channel);
  return Video(QM_AT, "shutdown srtp", [&](ViEEncryption* e) { return e->ShutdownSrtp(channel); });
}

// Covers only what the video channel sends; the voice channel of the same call is keyed by its own
// export.
int QuvMedia_enable_srtp_send_video(int channel, int suite, const char* key) {
  QM_BEGIN("channel:%d, crypt type:%d", channel, suite);
  return Video(QM_AT, "enable srtp send", [&](ViEEncryption* e) { return e->EnableSRTPSend(channel, suite, key); });
}

// Sets the receiving direction of the video channel and leaves the sending one to the export
// above.
int QuvMedia_enable_srtp_recv_video(int channel, int suite, const char* key) {
  QM_BEGIN("channel:%d, crypt type:%d", channel, suite);
  return Video(QM_AT, "enable srtp receive",
               [&](ViEEncryption* e) { return e->EnableSRTPReceive(channel, suite, key); });
}

// Takes no suite or key: the channel and the direction are enough to switch it off.
int QuvMedia_disable_srtp_send_video(int channel) {
  QM_BEGIN("channel:%d", channel);
  return Video(QM_AT, "disable srtp send", [&](ViEEncryption* e) { return e->DisableSRTPSend(channel); });
}

// Touches neither the sending direction nor the setup made by QuvMedia_init_srtp_video, which has
// its own shutdown export.
int QuvMedia_disable_srtp_recv_video(int channel) {
  QM_BEGIN("channel:%d", channel);
  return Video(QM_AT, "disable srtp receive", [&](ViEEncryption* e) { return e->DisableSRTPReceive(channel); });
}

}  // extern "C"
