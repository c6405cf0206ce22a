// The shape every export shares: entry line, engine check, sub-interface,
// failure line, exit line. Lines go through the engine trace with module 25
// ("MEDIA API") and trace id 0.
//
//   QM_BEGIN("channel:%d", channel);
//   if (!quvmedia::VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
//   return quvmedia::Call<VoEBase>(QM_AT, Voe(), "start send", [&](VoEBase* b) { ... });
#pragma once

#include <utility>

#include "QuvMediaErrors.h"
#include "webrtc/video_engine.h"
#include "webrtc/vie_desktop_share.h"
#include "webrtc/voice_engine.h"

#define QM_AT __func__, __LINE__
#define QM_BEGIN(...) ::quvmedia::Begin(QM_AT, " " __VA_ARGS__)

namespace quvmedia {

void ApiLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WarningLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void InfoLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "<fn>:<line> begins..." followed by the export's arguments in its words.
void Begin(const char* fn, int line, const char* argsFormat, ...) __attribute__((format(printf, 3, 4)));
// "<fn>:<line> ends... with code: <ret> "; returns `ret`.
int End(const char* fn, int line, int ret);

// The process-wide engines (null while not initialised).
vantor_rtc::VoiceEngine* Voe();
vantor_rtc::VideoEngine* Vie();

// The engine checks: false after writing the "m_voe is null" or "m_vie is
// null" line; the export then returns kQuvMediaNotInitialised.
bool VoiceReady(const char* fn, int line);
bool VideoReady(const char* fn, int line);

// What a missing sub-interface writes and returns.
template <class I>
struct PartTraits;
template <>
struct PartTraits<vantor_rtc::VoEBase> {
  static constexpr const char* kName = "VoEBase";
  static constexpr int kMissing = kQuvMediaNoPart;
  static constexpr bool kGetFailedWording = false;
};
template <>
struct PartTraits<vantor_rtc::VoEVolumeControl> {
  static constexpr const char* kName = "VoEVolumeControl";
  static constexpr int kMissing = kQuvMediaNoPart;
  static constexpr bool kGetFailedWording = false;
};
template <>
struct PartTraits<vantor_rtc::ViEBase> {
  static constexpr const char* kName = "ViEBase";
  static constexpr int kMissing = kQuvMediaNoPart;
  static constexpr bool kGetFailedWording = false;
};

template <>
struct PartTraits<vantor_rtc::VoECodec> {
  static constexpr const char* kName = "VoECodec";
  static constexpr int kMissing = kQuvMediaNoPart;
  static constexpr bool kGetFailedWording = false;
};
template <>
struct PartTraits<vantor_rtc::VoERTP_RTCP> {
  static constexpr const char* kName = "VoERTP_RTCP";
  static constexpr int kMissing = kQuvMediaNoPart;
  static constexpr bool kGetFailedWording = false;
};
template <>
struct PartTraits<vantor_rtc::VoENetwork> {
  static constexpr const char* kName = "VoENetwork";
  static constexpr int kMissing = kQuvMediaNoPart;
  static constexpr bool kGetFailedWording = false;
};
template <>
struct PartTraits<vantor_rtc::VoEDtmf> {
  static constexpr const char* kName = "VoEDtmf";
  static constexpr int kMissing = kQuvMediaNoPart;
  static constexpr bool kGetFailedWording = false;
};
template <>
struct PartTraits<vantor_rtc::VoEHardware> {
  static constexpr const char* kName = "VoEHardware";
  static constexpr int kMissing = kQuvMediaNoPart;
  static constexpr bool kGetFailedWording = false;
};
template <>
struct PartTraits<vantor_rtc::VoEAudioProcessing> {
  static constexpr const char* kName = "VoEAudioProcessing";
  static constexpr int kMissing = kQuvMediaNoPart;
  static constexpr bool kGetFailedWording = false;
};
template <>
struct PartTraits<vantor_rtc::VoEFile> {
  static constexpr const char* kName = "VoEFile";
  static constexpr int kMissing = kQuvMediaRefused;
  static constexpr bool kGetFailedWording = true;
};

#define QM_VIE_PART(I, missing, wording)                      \
  template <>                                                  \
  struct PartTraits<vantor_rtc::I> {                           \
    static constexpr const char* kName = #I;                   \
    static constexpr int kMissing = missing;                   \
    static constexpr bool kGetFailedWording = wording;         \
  };
QM_VIE_PART(ViECapture, kQuvMediaNoPart, false)
QM_VIE_PART(ViEImageProcess, kQuvMediaNoPart, false)
QM_VIE_PART(ViEFile, kQuvMediaRefused, true)
QM_VIE_PART(ViENetwork, kQuvMediaNoPart, false)
QM_VIE_PART(ViERTP_RTCP, kQuvMediaNoPart, false)
QM_VIE_PART(ViECodec, kQuvMediaNoPart, false)
QM_VIE_PART(ViERender, kQuvMediaNoPart, false)
QM_VIE_PART(ViEEncryption, kQuvMediaRefused, true)
QM_VIE_PART(ViEDesktopShare, kQuvMediaNoPart, false)
QM_VIE_PART(VoEEncryption, kQuvMediaRefused, true)
#undef QM_VIE_PART

void MissingPartLine(const char* fn, int line, const char* name, bool getFailedWording);

// A sub-interface held for the span of one export.
template <class I>
class Part {
 public:
  template <class Engine>
  explicit Part(Engine* engine) : part_(engine != nullptr ? I::GetInterface(engine) : nullptr) {}
  ~Part() {
    if (part_ != nullptr) part_->Release();
  }
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;
  I* get() const { return part_; }
  I* operator->() const { return part_; }
  explicit operator bool() const { return part_ != nullptr; }

 private:
  I* part_;
};

enum class Result {
  kPassed,       // the operation's result is the export's result
  kZeroAnyway,   // the marked group: a failure is only logged, 0 returned
};

// Steps 3 to 6 of the shape: obtains `I` from `engine`, calls `op` with it,
// releases it, writes "failed to <action>" when `op` did not return 0, and
// the exit line.
template <class I, class Engine, class Op>
int Call(const char* fn, int line, Engine* engine, const char* action, Op&& op, Result mode = Result::kPassed) {
  int ret = 0;
  {
    Part<I> part(engine);
    if (!part) {
      MissingPartLine(fn, line, PartTraits<I>::kName, PartTraits<I>::kGetFailedWording);
      return End(fn, line, PartTraits<I>::kMissing);
    }
    ret = std::forward<Op>(op)(part.get());
  }
  if (ret != 0) ErrorLine("%s:%d failed to %s", fn, line, action);
  return End(fn, line, mode == Result::kZeroAnyway ? 0 : ret);
}

}  // namespace quvmedia
