// Plays one RTMP stream: the thread "rtmpPullingThread_" connects
// (handshake, application connect, play), then in passes 10 ms apart reads
// every message that has arrived (for at most kReadBudgetUs a pass, so a
// stream of any rate is read at its rate) and demultiplexes FLV audio (AAC,
// as ADTS frames) and video (AVC, as parameter sets and pictures) into its
// AV cacher. Statuses go to the callback on that thread. A first connection
// that fails before it plays is reported as status 2 and ends the thread
// (state 5, no retry). A connection lost after it played (the server's
// close, no media message within the receive time-out, a message beyond
// the client's bounds) is connected again kReconnectDelayMs later, until
// stop. Each status is told as it changes: a stream whose media flowed and
// then stopped is told 0 once (at its first connection again), 1 and 6
// when it plays again; connections that play no media (a viewer before
// the publisher) tell nothing again. The log has one line when an outage
// begins and one with its failed attempts when media flows again (or at
// stop). A retry that the server's own answer refuses (connect, create
// stream or play) ends the thread with status 2, as before it played. A
// stream whose pictures cannot be shown is told in the log while its sound
// plays on: a parameter set whose picture is beyond the decoder's size
// limit while the stream has no sets within it (the stream's pictures are
// dropped until a set within it comes; with sets within it, a sequence
// header that does not read or lies beyond it is refused, and a unit with
// such a set dropped alone, nothing told),
// or kNoPictureMs of video without a key picture (none that can start
// decoding; a stream without video is never told). The stamps of media
// tags go through the stream's clock (stream_clock.h), started anew by
// each connection, before anything else sees them; sequence headers stay
// off it (their parameter sets wait for the stream's first picture when
// they come before it). Video is queued from a key picture that can begin
// decoding on (h264_key_gate.h); a sequence header with other sets waits
// for the new key picture, the pictures queued before it decoded under
// their own sets (a sequence of a lone key picture is dropped); a
// picture re-based by the clock drops the queued ones stamped after it.
//
// start and stop come from the live engine's thread; everything else runs
// on the pull thread. The status callback must outlive the puller.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Quv_AVCacher.h"
#include "Quv_MediaPullerBase.h"
#include "stream_clock.h"
#include "srs_librtmp.h"
#include "webrtc/system_wrappers.h"

namespace vantor_rtc {

using qor_media::StreamClock;

// One ADTS frame being put together.
class DemuxData {
 public:
  static constexpr int kCapacity = 1024;
  // Appends nothing when the bytes do not fit.
  void append(const uint8_t* bytes, int size);
  void reset() { fill_ = 0; }
  const uint8_t* data() const { return buffer_; }
  int size() const { return fill_; }

 private:
  uint8_t buffer_[kCapacity] = {};
  int fill_ = 0;
};

class Quv_RtmpPuller : public Quv_MediaPullerBase {
 public:
  static constexpr int kTimeoutMs = 3000;
  static constexpr int64_t kPassSleepUs = 10000;
  // Reading within one pass: what has arrived, for at most this long.
  static constexpr int64_t kReadBudgetUs = 5000;
  // As the live kit's guest: a failed stream is connected again a second on.
  static constexpr int kReconnectDelayMs = 1000;
  static constexpr int kMaxAacFrame = 8191;
  // Beyond a class stream's key frame interval (libx264's default is 10 s).
  static constexpr uint32_t kNoPictureMs = 12000;

  // 4: lost after it played, waiting to connect again; 5: failed before
  // it played, the thread has ended.
  enum State {
    kStateIdle = 0,
    kStateHandshaken = 1,
    kStateConnected = 2,
    kStatePlaying = 3,
    kStateLost = 4,
    kStateFailed = 5
  };

  // Tests: shorter reconnect delay and receive time-out (0 restores each).
  static void setTimingsForTest(int reconnectDelayMs, int timeoutMs);

  explicit Quv_RtmpPuller(LiveStatusCallback callback);
  ~Quv_RtmpPuller() override;
  Quv_RtmpPuller(const Quv_RtmpPuller&) = delete;
  Quv_RtmpPuller& operator=(const Quv_RtmpPuller&) = delete;

  int start(const std::string& url) override;
  void stop() override;
  void setReceiverCallback(Quv_ReceiverCallback* receiver) override;
  Quv_AVCacher* getCacher() override { return cacher_.get(); }

  // The message handlers of the pull thread (tests call them directly):
  // the stamp as it came, `arrivalMs` on the live clock (negative: now).
  int handleMessage(char type, char* data, int size, uint32_t timestamp, int64_t arrivalMs = -1);
  void handleAudioPacket(char* data, int size, uint32_t timestamp);
  void handleVideoPacket(char* data, int size, uint32_t timestamp);
  int pushAacFrames(uint32_t timestamp, SrsCodecSample* sample);
  int state() const { return state_; }
  // The pull thread ended by itself (its first connection failed).
  bool ended() const { return ended_; }
  // Messages read since start.
  uint64_t messagesRead() const { return messagesRead_; }
  // The client's error of the last failed connect or read, 0 before one.
  int lastError() const { return lastError_; }
  // Connections made again after a lost one.
  int reconnects() const { return reconnects_; }
  // Audio and video tags whose time stamp was a discontinuity (re-based).
  uint64_t discontinuities() const { return discontinuities_; }
  // The pull thread's; tests set it up before start.
  StreamClock& clock() { return clock_; }
  // The stream's pictures were told as not playable since start (in the
  // log), and of those, for a size beyond the limit.
  int picturesRefused() const { return picturesRefused_; }
  int sizesRefused() const { return sizesRefused_; }
  // Sequence headers and units dropped for their parameter sets while the
  // stream's last good sets stayed in force (nothing told).
  int setsRefused() const { return setsRefused_; }

  // The AAC profile of ADTS for an object type.
  static int AdtsProfile(int objectType);
  static void WriteAdtsHeader(uint8_t out[7], int profile, int frequencyIndex, int channels, int frameSize);
  // AVC decoder configuration record into SPS and PPS (each appended back
  // to back without start codes); false for version other than 1.
  static bool parseAvcConfig(const uint8_t* record, int size, std::string* sps, std::string* pps);
  // Length-prefixed NAL units into one unit: the first without start code,
  // the others behind 00 00 00 01; false when a length runs past the body.
  static bool unpackNalu(const uint8_t* body, int size, std::string* out);

 private:
  static bool Run(void* self);
  bool pullProcess();
  // Reads the messages of one pass; false when the thread ends.
  bool readPackets();
  int readPacket();
  // A failed connect or read; false when the thread ends.
  bool fail(const char* step, int error);
  // Waits out the reconnect delay (stop ends the wait) and connects anew.
  bool reconnect();
  // Judges a new connection's stream anew.
  void beginConnection();
  void report(int status);
  // Reports a status other than the last told.
  void tell(int status);
  void endOutage(const char* how);
  // A media tag's stamp on the stream's clock; the parameter sets held
  // for the stream's beginning go before its first picture. `*repeated`:
  // the tag repeats a lie already undone and is dropped.
  uint32_t continuous(StreamClock::Track track, uint32_t timestamp, bool* repeated);
  // The live clock in 64 bits.
  int64_t arrivalNow();
  // A video unit arrived (`keyFlagged`: its tag says a key picture): tells
  // a stream without playable pictures once; whether the unit can begin
  // decoding.
  bool notePicture(const uint8_t* unit, int size, bool keyFlagged = true);
  // A unit carrying a parameter set beyond the decoder's limit while the
  // stream's own sets lie within it.
  bool oversizedInBand(const uint8_t* unit, int size) const;
  void noteVideo();
  void refusePictures(const char* why);

  std::unique_ptr<ThreadWrapper> thread_;
  std::atomic<bool> running_{false};
  std::string url_;
  // Guards the handle against the pull thread replacing it while stop
  // closes its socket.
  std::mutex connectionLock_;
  std::condition_variable stopped_;
  srs_rtmp_t connection_ = nullptr;
  std::atomic<int> lastError_{0};
  std::atomic<int> reconnects_{0};
  std::atomic<int> state_{kStateIdle};
  std::atomic<bool> ended_{false};
  bool played_ = false;  // the pull thread's: a connection of this start played
  // The pull thread's: the status last told (-1 none since start); the
  // connection lost had media flowing; failed attempts since the outage
  // began (0: none).
  int told_ = -1;
  bool lostPlaying_ = false;
  int outageAttempts_ = 0;
  std::unique_ptr<Quv_AVCacher> cacher_;
  LiveStatusCallback callback_;
  std::atomic<bool> firstMessageReported_{false};
  std::atomic<uint64_t> messagesRead_{0};
  SrsAvcAacCodec codec_;
  DemuxData assembly_;
  // The pull thread's: started anew by each connection, with the arrival
  // of the tag being handled and the parameter sets of a sequence header
  // that came before the stream began.
  StreamClock clock_;
  int64_t arrival_ = 0;
  uint32_t lastLiveMs_ = 0;
  int64_t liveMs_ = 0;
  bool pendingSets_ = false;
  bool keySeen_ = false;  // a key picture came on this connection, since its last sets
  uint64_t sequenceUnits_ = 0;  // units queued since then
  std::string streamSps_, streamPps_;  // of the connection's last sequence header
  std::string pendingSps_, pendingPps_;
  std::atomic<uint64_t> discontinuities_{0};
  // The pull thread's: since when video came without a key picture (0:
  // none yet), and whether that was told; a refused size until a set
  // within the limit comes.
  uint32_t noPictureSince_ = 0;
  bool noPictureTold_ = false;
  bool sizeRefused_ = false;
  std::atomic<int> picturesRefused_{0};
  std::atomic<int> sizesRefused_{0};
  std::atomic<int> setsRefused_{0};
};

}  // namespace vantor_rtc
