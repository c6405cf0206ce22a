// The play cache of a pulled live stream. The pull thread hands it ADTS
// AAC frames (decoded here into 10 ms PCM chunks) and H.264 units; the
// audio device's playout thread takes one chunk per NeedMorePlayData; the
// thread "playnetworkThread_" decides when playing starts (prebuffering),
// releases video units to the receiver when the audio clock (or, without
// audio, the wall clock since the first unit) reaches them, and rebuffers
// after an underrun, waiting 1, 2, 4, 8, 8 ... s.
//
// What a peer can fill is bounded: the audio queue drops its oldest chunks
// beyond kMaxAudioQueueBytes; a video unit that would take the video queue
// beyond kMaxVideoQueueBytes empties it, and units are then dropped up to
// the next key frame (which gets the stream's parameter sets again); both
// are counted. Audio that stops, or stops decoding, for kAudioGoneMs while
// video comes no longer holds the video: it plays on the wall clock until
// decoded audio comes again. Sooner than that, audio that has stopped
// coming and runs dry while pictures are queued hands the clock to the
// wall from its last chunk played, so the pictures keep their pace. A
// queue that ran low and rebuffers before the audio has been missing
// kPrebufferMs (a shallow queue at the start of a pause) keeps releasing
// the pictures on the wall clock until audio comes in the wait (then they
// wait as ever) or kPrebufferMs of silence tells the audio stopped (then
// the wall clock takes over from where the pictures stand). Audio
// that comes again plays once that clock reaches it (what the clock has
// passed goes), and is the clock again from there; a moment of sound that
// no more follows within kAudioGoneMs goes. Sound that started playing
// alone (half a second of it starts the clock) and whose first pictures
// then come stamped behind what it played waits for them once: the device
// takes silence while the pictures keep their pace from the first, until
// they reach the sound's clock, at most the gap and kPictureWaitMaxMs; a
// stream of sound alone so starts early, and one whose pictures travel
// behind plays in step after the wait. A frame whose ADTS
// configuration differs from the decoder's sets the decoder up anew; a
// frame the decoder refuses is tried once more on a new one, and passes as
// silence of its length when that refuses it too. A frame that gives no
// samples without an error (FAAD2's first after its set-up) is decoded
// again, so the frame a decoder opens on is heard. The
// puller hands on continuous stamps; a unit or chunk still more than
// kStreamRestartMs behind the newest of its queue begins another stream:
// both queues are emptied and the clock starts from it. Another sequence
// of the stream (dropQueuedVideo) and a picture the clock re-based
// (dropVideoAfter) drop the video that would hold its pictures back; a
// sound chunk it re-based drops the sound queued under the lie it undid
// (dropAudioAfter). Stamps
// are compared modulo 2^32.
//
// Threads: decoding, the PCM buffer and chunk cutting belong to the pull
// thread; each queue has its own lock, never held together with the
// other; state, clock and flags are atomic. run and shutdown come from the
// live engine's thread. The receiver must outlive the cacher's play thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "LiveStatus.h"
#include "srs_librtmp.h"
#include "webrtc/audio_device.h"
#include "webrtc/resampler.h"
#include "webrtc/system_wrappers.h"

namespace vantor_rtc {

struct PlyPacket {
  PlyPacket(const uint8_t* bytes, int length, bool video, uint32_t time);
  ~PlyPacket() { delete[] data; }
  PlyPacket(const PlyPacket&) = delete;
  PlyPacket& operator=(const PlyPacket&) = delete;
  uint8_t* data = nullptr;  // owned; a video packet's is 8 bytes longer than size
  int size = 0;
  bool isVideo = false;
  uint32_t timestamp = 0;
};

class Quv_AVCacher : public AudioTransport {
 public:
  // A decoded AAC frame: 1,024 samples a channel, twice as many with SBR;
  // the playout takes one or two channels.
  static constexpr int kAacFrameSamples = 1024;
  static constexpr int kSbrFactor = 2;
  static constexpr int kMaxPlayedChannels = 2;
  static constexpr uint32_t kPrebufferMs = 250;
  // Audio alone starts the clock once its queue spans kClockStartSpanMs.
  // Playing starts once the audio spans the rebuffering threshold and
  // twice the jitter of its arrival so far, within kMinStartSpanMs and
  // kMaxStartSpanMs.
  static constexpr uint32_t kMinStartSpanMs = 500;
  static constexpr uint32_t kClockStartSpanMs = 500;
  static constexpr uint32_t kMaxStartSpanMs = 1000;
  // Sound that started alone waits once, at most this long, for pictures
  // that first come behind it (pictures travelling up to about 3.5 s
  // behind their sound so play in step).
  static constexpr uint32_t kPictureWaitMaxMs = 3000;
  static constexpr uint32_t kVideoOnlyStartMs = 1000;
  static constexpr int kWaitUnitMs = 1000;
  static constexpr int kMaxMultiplier = 16;
  static constexpr int kStepMs = 10;
  static constexpr uint32_t kChunkMs = 10;  // of sound in a PCM chunk
  static constexpr size_t kMaxResampled = 3840;
  // Far beyond the longest rebuffering wait (8 s: 1.5 MB of 48 kHz stereo,
  // 4 MB of 4 Mbit/s video).
  static constexpr size_t kMaxAudioQueueBytes = 8 * 1024 * 1024;
  static constexpr size_t kMaxVideoQueueBytes = 32 * 1024 * 1024;
  static constexpr uint32_t kAudioGoneMs = 2000;
  static constexpr uint32_t kStreamRestartMs = 3600;

  enum State { kPrebuffering = 0, kPlaying = 1, kRebuffering = 2 };

  Quv_AVCacher();
  ~Quv_AVCacher() override;
  Quv_AVCacher(const Quv_AVCacher&) = delete;
  Quv_AVCacher& operator=(const Quv_AVCacher&) = delete;

  bool run();
  bool shutdown();
  void setReceiverCallback(Quv_ReceiverCallback* receiver);
  void clearCache();
  // The puller connected again: the queues go and playing starts as for a
  // first stream (prebuffering from the next media on).
  void newStream();
  void onAacDataComing(const uint8_t* frame, int size, uint32_t timestamp);
  void pushVideoUnit(const uint8_t* data, int size, uint32_t timestamp);
  // The video queued and never released goes (another sequence of the
  // stream begins: its pictures need its own parameter sets and key).
  void dropQueuedVideo();
  // The clock re-based a picture to `timestamp`: queued units stamped after
  // it would hold it back behind them, never to be shown before it; they go.
  void dropVideoAfter(uint32_t timestamp);
  // Likewise a sound frame, before it is decoded: the chunks stamped after
  // it were queued under a lie and would play before the true sound; the
  // PCM not yet cut goes with them, and a decoder that decoded the lie
  // starts again. From the pull thread.
  void dropAudioAfter(uint32_t timestamp);

  int32_t RecordedDataIsAvailable(const int16_t*, uint32_t, uint8_t, uint32_t) override { return 0; }
  int32_t NeedMorePlayData(uint32_t count, uint8_t channels, uint32_t samplesPerSec, int16_t* samples,
                           uint32_t& countOut) override;

  // One step of the play thread without its 10 ms sleep.
  void playProcess();

  // Tests: take media as after run, with no play thread (steps by playProcess).
  void runWithoutThreadForTest();
  // Tests: the longest the sound waits for the first pictures (0: never).
  void setPictureWaitMaxForTest(uint32_t ms) { pictureWaitMaxMs_ = ms; }
  // Tests, from the receiver's call: how long ago the clock reached the
  // unit it is handed. A play thread the machine held hands it late; the
  // cacher decided it then.
  int32_t releasedLateMs() const { return releasedLateMs_; }
  int state() const { return state_; }
  int waitMs() const { return wait_; }
  uint32_t clockBase() const { return clockBase_; }
  int chunkSize() const { return chunkSize_; }
  int pcmFill() const { return pcmFill_; }
  void setPcmFillForTest(int fill) { pcmFill_ = fill; }
  std::vector<uint32_t> audioTimestamps();
  size_t audioQueueLength();
  size_t videoQueueLength();
  size_t videoQueueBytes();
  // Units and chunks dropped at the bounds since construction.
  uint64_t droppedVideoUnits() const { return droppedVideo_; }
  uint64_t droppedAudioChunks() const { return droppedAudio_; }
  // Units that went queued but never released, by dropQueuedVideo.
  uint64_t unshownVideoUnits() const { return unshownVideo_; }
  // Chunks that went queued but never played, by dropAudioAfter.
  uint64_t unheardAudioChunks() const { return unheardAudio_; }
  // Times the queues went for another stream since construction.
  uint64_t restarts() const { return restarts_; }
  // H.264 units: the first NAL unit without start code, later ones behind
  // 00 00 00 01; a key unit holds an SPS first or an IDR slice.
  static bool IsKeyUnit(const uint8_t* data, int size);

 private:
  static bool Run(void* self);
  void pushAudioChunk(const uint8_t* data, int size, uint32_t timestamp);
  // Last minus first timestamp of a queue; the caller holds its lock.
  static uint32_t SpanLocked(const std::list<PlyPacket*>& queue);
  // Hands the front video unit to the receiver when `clock` has reached it.
  void releaseDue(uint32_t clock);
  // Rebuffering with audio and pictures queued: the pictures go on until
  // the audio comes, and take the wall clock when it has stopped; true
  // when they took it.
  bool awaitAudio(uint32_t now);
  // The audio span that starts playing, from the arrival of the chunk of
  // `timestamp` and those before it (the pull thread's, while prebuffering).
  uint32_t startSpanMs(uint32_t timestamp);
  // The first pictures came while the sound played alone: their stamp
  // behind its clock holds the sound until they catch up, at most the gap
  // and kPictureWaitMaxMs, once a stream.
  void waitForFirstPictures(uint32_t now);
  // The hold's step: the pictures keep their pace; false once it ended.
  bool holdForPictures(uint32_t now);
  // Audio went quiet: the video takes the wall clock from `now`.
  void audioGone(uint32_t now);
  void dropAudio();
  // `timestamp` far behind the newest of `queue` (its lock held).
  static bool restartedLocked(const std::list<PlyPacket*>& queue, uint32_t timestamp);
  void restart(uint32_t timestamp);
  // Opens the decoder from `frame`; false when FAAD2 cannot set itself up
  // from it.
  bool openDecoder(const uint8_t* frame, int size);
  // Decodes behind the PCM buffer's fill, twice when FAAD2 gives nothing
  // without an error; the bytes, 0 for none.
  int decodeFrame(const uint8_t* frame, int size, int* error);

  std::unique_ptr<ThreadWrapper> thread_;
  std::atomic<bool> running_{false};
  std::list<PlyPacket*> audio_;
  std::list<PlyPacket*> video_;
  std::unique_ptr<CriticalSectionWrapper> audioLock_;
  std::unique_ptr<CriticalSectionWrapper> videoLock_;
  std::atomic<int> state_{kPrebuffering};
  std::atomic<int> wait_{kWaitUnitMs};
  std::atomic<int> multiplier_{1};
  std::atomic<uint32_t> deadline_{0};
  std::atomic<uint32_t> playClock_{0};
  // Decoded audio arrives: video follows the audio clock.
  std::atomic<bool> audioSeen_{false};
  // Audio ran dry or was gone while pictures came: the video plays on the
  // wall clock, and audio that comes again plays once that clock reaches it.
  std::atomic<bool> audioReturning_{false};
  // The wall clock took over from audio that ran dry while pictures came
  // (not from audio gone before play): queued pictures hold play on.
  std::atomic<bool> bridged_{false};
  // When the device took the last chunk.
  std::atomic<uint32_t> lastChunkMs_{0};
  // The play thread's: when the last rebuffering began, the clock then, and
  // the multiplier before it.
  uint32_t rebufferAtMs_ = 0;
  uint32_t rebufferClock_ = 0;
  uint32_t heldClock_ = 0;  // where the pictures stand in the wait
  uint32_t stepMs_ = 0;     // when the step began, on which its clock stands
  std::atomic<int32_t> releasedLateMs_{0};
  int multiplierBefore_ = 1;
  // The pull thread's measure of the audio's arrival before playing starts.
  bool startMeasured_ = false;
  uint32_t firstArrivalMs_ = 0;
  uint32_t firstStamp_ = 0;
  int32_t earliest_ = 0, latest_ = 0;
  // The audio span that starts playing, measured while prebuffering.
  std::atomic<uint32_t> startNeedMs_{kMaxStartSpanMs};
  // Pictures came in this stream; the first came while the sound played
  // alone, with this stamp (the pull thread's, then the play thread's).
  std::atomic<bool> picturesSeen_{false};
  std::atomic<bool> firstPicturesLate_{false};
  std::atomic<uint32_t> firstPictureStamp_{0};
  // The device takes no sound while the first pictures catch up; the play
  // thread's: from when, how long at most, and the pictures' clock then.
  std::atomic<bool> holding_{false};
  uint32_t holdAtMs_ = 0;
  uint32_t holdForMs_ = 0;
  uint32_t holdFromStamp_ = 0;
  std::atomic<uint32_t> pictureWaitMaxMs_{kPictureWaitMaxMs};
  std::atomic<uint32_t> lastAudioMs_{0};
  std::atomic<uint32_t> lastVideoMs_{0};
  std::atomic<bool> audioOn_{false};
  std::atomic<uint32_t> clockBase_{0};
  std::atomic<uint32_t> baseTimestamp_{0};
  std::atomic<Quv_ReceiverCallback*> receiver_{nullptr};
  void* decoder_ = nullptr;
  int decoderKey_ = -1;
  size_t audioBytes_ = 0;  // under the audio lock
  size_t videoBytes_ = 0;  // under the video lock
  bool awaitingKey_ = false;  // under the video lock
  std::string sps_, pps_;    // the pull thread's: the stream's last parameter sets
  std::atomic<uint64_t> droppedVideo_{0};
  std::atomic<uint64_t> droppedAudio_{0};
  std::atomic<uint64_t> restarts_{0};
  std::atomic<uint64_t> unshownVideo_{0};
  std::atomic<uint64_t> unheardAudio_{0};
  // What dropAudioAfter took from a queue it left low, in ms of sound: the
  // next rebuffering waits that long (the pull thread's, then the play
  // thread's).
  std::atomic<int> refillMs_{0};
  std::atomic<uint32_t> decoderRate_{0};
  std::atomic<uint8_t> decoderChannels_{0};
  std::atomic<int> chunkSize_{0};
  // One decoded frame of the decoder's format and the part chunk before it.
  std::vector<uint8_t> pcm_;
  int frameBytes_ = 0;
  int lastFrameBytes_ = 0;  // of the last frame decoded
  uint32_t lastDecodedStamp_ = 0;  // the pull thread's
  std::atomic<int> pcmFill_{0};
  Resampler resampler_;  // the playout thread's
};

}  // namespace vantor_rtc
