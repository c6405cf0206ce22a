/*
 * Pulls a live stream on a thread that moves a small state machine one step per pass, with fail()
 * deciding whether an error ends the thread or leads to reconnect(). Once playing, readPacket()
 * passes each message to handleMessage(), which notes its arrival and sends it down the audio or
 * video path. Both paths take their stamps from continuous() before they queue into the cacher,
 * and video must also pass the parameter set checks and the key picture gate. stop() and
 * reconnect() share connectionLock_, because one closes the handle that the other replaces.
 */
#include "Quv_RtmpPuller.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "LiveClock.h"
#include "srs_librtmp_error.h"
#include "SpsReader.h"
#include "h264_key_gate.h"
#include "h264_stream_sets.h"
#include "webrtc/h264_coder.h"

namespace vantor_rtc {
namespace {

// Shared by all pullers of the process and read at each use, so a change applies from the next
// connection or the next reconnect wait.
std::atomic<int> g_reconnectDelayMs{Quv_RtmpPuller::kReconnectDelayMs};
std::atomic<int> g_timeoutMs{Quv_RtmpPuller::kTimeoutMs};

srs_rtmp_t Connect(const std::string& url) {
  srs_rtmp_t connection = srs_rtmp_create(url.c_str());
  srs_rtmp_set_timeout(connection, g_timeoutMs, g_timeoutMs);
  return connection;
}

}  // namespace

void Quv_RtmpPuller::setTimingsForTest(int reconnectDelayMs, int timeoutMs) {
  g_reconnectDelayMs = reconnectDelayMs > 0 ? reconnectDelayMs : kReconnectDelayMs;
  g_timeoutMs = timeoutMs > 0 ? timeoutMs : kTimeoutMs;
}

void DemuxData::append(const uint8_t* bytes, int size) {
  if (bytes == nullptr || size <= 0 || fill_ + size > kCapacity) return;
  std::memcpy(buffer_ + fill_, bytes, static_cast<size_t>(size));
  fill_ += size;
}

Quv_RtmpPuller::Quv_RtmpPuller(LiveStatusCallback callback)
    : thread_(ThreadWrapper::CreateThread(&Run, this, kNormalPriority, "rtmpPullingThread_")),
      cacher_(new Quv_AVCacher),
      callback_(callback) {}

// The pull thread pushes into the cacher, so the thread must be gone before the cacher is
// released.
Quv_RtmpPuller::~Quv_RtmpPuller() {
  stop();
  thread_.reset();
  cacher_.reset();
}

// Each connection's stream on a clock of its own, its pictures awaited anew.
void Quv_RtmpPuller::beginConnection() {
  noPictureSince_ = 0;
  noPictureTold_ = false;
  sizeRefused_ = false;
  clock_.Reset();
  // The pending strings may keep old bytes; this flag alone decides whether they are used.
  pendingSets_ = false;
  keySeen_ = false;
  sequenceUnits_ = 0;
  streamSps_.clear();
  streamPps_.clear();
}

// While running_ is set a second call returns 0 and ignores its url. A pull thread that ended
// itself leaves running_ set, so stop() has to come before the next start(). The state is reset
// ahead of the thread's start, as it belongs to that thread afterwards.
int Quv_RtmpPuller::start(const std::string& url) {
  if (running_) return 0;
  running_ = true;
  url_ = url;
  state_ = kStateIdle;
  played_ = false;
  ended_ = false;
  told_ = -1;
  lostPlaying_ = false;
  outageAttempts_ = 0;
  beginConnection();
  {
    std::lock_guard<std::mutex> guard(connectionLock_);
    connection_ = Connect(url);
  }
  unsigned int id = 0;
  thread_->Start(id);
  return cacher_->run() ? 0 : -1;
}

void Quv_RtmpPuller::stop() {
  if (!running_) return;
  {
    std::lock_guard<std::mutex> guard(connectionLock_);
    // Cleared under the lock, so reconnect() either sees it after its wait and gives up, or has
    // already stored the new handle, which is then the one closed below.
    running_ = false;
    // Only the socket is closed here: the pull thread may be inside a call on this handle, which
    // has to stay valid until that thread has stopped. The closed socket makes a blocking call
    // return.
    srs_rtmp_close_socket(connection_);
  }
  stopped_.notify_all();
  cacher_->shutdown();
  thread_->Stop();
  // The attempt count belongs to the pull thread, so it is touched only after that thread has
  // stopped.
  endOutage("stopped");
  std::lock_guard<std::mutex> guard(connectionLock_);
  srs_rtmp_destroy(connection_);
  connection_ = nullptr;
  firstMessageReported_ = false;
}

void Quv_RtmpPuller::setReceiverCallback(Quv_ReceiverCallback* receiver) {
  if (!cacher_) cacher_.reset(new Quv_AVCacher);
  cacher_->setReceiverCallback(receiver);
}

bool Quv_RtmpPuller::Run(void* self) { return static_cast<Quv_RtmpPuller*>(self)->pullProcess(); }

void Quv_RtmpPuller::report(int status) {
  if (callback_ != nullptr) callback_(status);
}

// Compares with the last status told, not with all earlier ones. A viewer who is accepted but gets
// no media hears connecting and accepted once; each retry is accepted again, matches told_ and
// stays silent.
void Quv_RtmpPuller::tell(int status) {
  if (status == told_) return;
  told_ = status;
  report(status);
}

void Quv_RtmpPuller::endOutage(const char* how) {
  if (outageAttempts_ == 0) return;
  WriteLogToFile("[RTMP] %s %s after %d failed attempts\n", "vantor_rtc::Quv_RtmpPuller::pullProcess", how,
                 outageAttempts_);
  outageAttempts_ = 0;
}

// A true return has the thread call this again, false ends it. A pass makes at most one connection
// step, so running_ is looked at between any two of them.
bool Quv_RtmpPuller::pullProcess() {
  srs_utils_usleep(kPassSleepUs);
  if (!running_) return false;
  if (connection_ == nullptr) return true;
  int ret = SRS_SUCCESS;
  switch (state_) {
    case kStateIdle:
      // Once for the stream's first connection and once for a stream whose
      // media stopped; not for every attempt while it is away.
      if (!played_ || lostPlaying_) tell(kLiveStatusConnecting);
      // Cleared once told, so further attempts in the same outage stay quiet; fail() sets it again
      // only after a connection that delivered a message.
      lostPlaying_ = false;
      if ((ret = srs_rtmp_handshake(connection_)) != SRS_SUCCESS) return fail("handshake", ret);
      WriteLogToFile("SRS: simple handshake ok.");
      state_ = kStateHandshaken;
      return true;
    case kStateHandshaken:
      if ((ret = srs_rtmp_connect_app(connection_)) != SRS_SUCCESS) return fail("connect", ret);
      WriteLogToFile("SRS: connect vhost/app ok.");
      state_ = kStateConnected;
      return true;
    case kStateConnected:
      if ((ret = srs_rtmp_play_stream(connection_)) != SRS_SUCCESS) return fail("play", ret);
      WriteLogToFile("SRS: play stream ok.");
      // From here on a failure leads to a reconnect instead of ending the thread, unless the
      // server itself refuses. It stays set over reconnects until the next start().
      played_ = true;
      state_ = kStatePlaying;
      tell(kLiveStatusAccepted);
      return true;
    case kStatePlaying:
      return readPackets();
    case kStateLost:
      return reconnect();
    default:
      return false;
  }
}

// The first read comes without asking whether data is there, so on a quiet stream the pass waits
// in it until a message or the time-out. Further reads need data at hand and time left in the
// budget. With passes 10 ms apart, one message per pass would cap the stream below 100 messages a
// second.
bool Quv_RtmpPuller::readPackets() {
  const auto start = std::chrono::steady_clock::now();
  do {
    if (const int ret = readPacket(); ret != SRS_SUCCESS) return fail("read packet", ret);
    // Whatever type the message has, it counts as the first one and closes the outage.
    if (!firstMessageReported_) {
      firstMessageReported_ = true;
      endOutage("playing again");
      tell(kLiveStatusFirstMessage);
    }
  } while (running_ && std::chrono::steady_clock::now() - start < std::chrono::microseconds(kReadBudgetUs) &&
           srs_rtmp_readable(connection_));
  return true;
}

int Quv_RtmpPuller::readPacket() {
  char type = 0;
  uint32_t timestamp = 0;
  char* data = nullptr;
  int size = 0;
  if (const int ret = srs_rtmp_read_packet(connection_, &type, &timestamp, &data, &size); ret != SRS_SUCCESS) {
    return ret;
  }
  ++messagesRead_;
  handleMessage(type, data, size, timestamp);
  // The buffer is released here, so a handler must not keep a pointer into it beyond its call.
  std::free(data);
  return SRS_SUCCESS;
}

bool Quv_RtmpPuller::fail(const char* step, int error) {
  // stop() makes the call in progress fail by closing its socket; that error is no outage and is
  // neither stored nor told.
  if (!running_) return false;
  lastError_ = error;
  if (!played_) {
    // Refused before it ever played: the stream is not to be had.
    state_ = kStateFailed;
    WriteLogToFile("[RTMP ERROR] %s %s failed, error %d\n", "vantor_rtc::Quv_RtmpPuller::pullProcess", step, error);
    ended_ = true;
    report(kLiveStatusConnectFailed);
    return false;
  }
  const bool answered = error == ERROR_RTMP_CONNECT_REFUSED || error == ERROR_RTMP_PLAY_REFUSED ||
                        error == ERROR_RTMP_CREATE_STREAM;
  if (answered) {
    // The server itself refuses the stream now: asking on gets the same.
    state_ = kStateFailed;
    WriteLogToFile("[RTMP ERROR] %s %s refused, error %d, after %d failed attempts\n",
                   "vantor_rtc::Quv_RtmpPuller::pullProcess", step, error, outageAttempts_);
    outageAttempts_ = 0;
    // Ended before it is told, for whoever the status wakes.
    ended_ = true;
    tell(kLiveStatusConnectFailed);
    return false;
  }
  // Lost after it played: taken again; a stream whose media flowed is told
  // by the next connection's 0.
  state_ = kStateLost;
  if (firstMessageReported_) lostPlaying_ = true;
  // Logs the first failure only, while the count goes on for endOutage(): a loss followed by two
  // failed retries gives one line here and "after 3 failed attempts" later.
  if (outageAttempts_++ == 0) {
    WriteLogToFile("[RTMP ERROR] %s %s failed, error %d, connecting again in %d ms\n",
                   "vantor_rtc::Quv_RtmpPuller::pullProcess", step, error, g_reconnectDelayMs.load());
  }
  return true;
}

bool Quv_RtmpPuller::reconnect() {
  std::unique_lock<std::mutex> guard(connectionLock_);
  // Waiting releases the lock, so stop() can take it and end the delay early. The predicate covers
  // spurious wake-ups and a stop() that came before the wait. The lock is held again afterwards,
  // so the handle is replaced without stop() seeing a destroyed one.
  stopped_.wait_for(guard, std::chrono::milliseconds(g_reconnectDelayMs.load()), [this] { return !running_; });
  if (!running_) return false;
  srs_rtmp_destroy(connection_);
  connection_ = Connect(url_);
  firstMessageReported_ = false;
  // The time without a connection is no time without pictures.
  beginConnection();
  // Another connection's stream, on a clock of its own: what the stream
  // before left goes.
  cacher_->newStream();
  ++reconnects_;
  state_ = kStateIdle;
  return true;
}

int64_t Quv_RtmpPuller::arrivalNow() {
  const uint32_t now = liveClockNowMs();
  // The 32-bit difference survives the clock's wrap: from 4294967290 to 10 it adds 16, so the
  // 64-bit time never steps back.
  liveMs_ += static_cast<uint32_t>(now - lastLiveMs_);
  lastLiveMs_ = now;
  return liveMs_;
}

uint32_t Quv_RtmpPuller::continuous(StreamClock::Track track, uint32_t timestamp, bool* repeated) {
  bool jumped = false;
  const uint32_t mapped = clock_.Map(track, timestamp, arrival_, &jumped, repeated);
  // Audio does not release the held sets, since they take the first picture's mapped stamp. The
  // caller queues that picture after this method returns, so SPS and PPS stand ahead of it.
  if (pendingSets_ && track == StreamClock::kVideo) {
    pendingSets_ = false;
    cacher_->pushVideoUnit(reinterpret_cast<const uint8_t*>(pendingSps_.data()), static_cast<int>(pendingSps_.size()),
                           mapped);
    cacher_->pushVideoUnit(reinterpret_cast<const uint8_t*>(pendingPps_.data()), static_cast<int>(pendingPps_.size()),
                           mapped);
  }
  // Entries queued with later stamps would now stand before an earlier one, so they go, on the
  // affected track only. Sets queued just above carry the mapped stamp itself, not a later one.
  if (jumped) {
    if (track == StreamClock::kVideo) {
      cacher_->dropVideoAfter(mapped);
    } else {
      cacher_->dropAudioAfter(mapped);
    }
    const uint64_t n = ++discontinuities_;
    // A stream stamped at random jumps at every tag: the first ten, then
    // every hundredth.
    if (n <= 10 || n % 100 == 0) {
      WriteLogToFile("[RTMP WARNING] %s %s timestamp discontinuity %llu: %u re-based to %u\n",
                     "vantor_rtc::Quv_RtmpPuller::readPacket", track == StreamClock::kVideo ? "video" : "audio",
                     static_cast<unsigned long long>(n), timestamp, mapped);
    }
  }
  return mapped;
}

void Quv_RtmpPuller::refusePictures(const char* why) {
  // No status: 2 tells an ended stream, and this one plays its sound on.
  ++picturesRefused_;
  WriteLogToFile("[RTMP ERROR] %s %s: the stream's pictures cannot be played\n",
                 "vantor_rtc::Quv_RtmpPuller::handleVideoPacket", why);
}

// Runs after handleVideoPacket(), so a key picture has already zeroed the start and the wait
// begins anew at its tag. Waiting since 1000, a tag at 13000 reaches the 12000 ms limit and is
// told once. Zero means not waiting, hence a clock reading of 0 is stored as 1.
void Quv_RtmpPuller::noteVideo() {
  const uint32_t now = liveClockNowMs();
  if (noPictureSince_ == 0) noPictureSince_ = now == 0 ? 1 : now;
  if (!noPictureTold_ && !sizeRefused_ && now - noPictureSince_ >= kNoPictureMs) {
    noPictureTold_ = true;
    refusePictures("no key picture in the video of the last seconds");
  }
}

namespace {

constexpr qor_media::H264PictureLimit kDecoderLimit{kMaxDecodedWidth, kMaxDecodedHeight, kMaxDecodedPixels};

}  // namespace

bool Quv_RtmpPuller::oversizedInBand(const uint8_t* unit, int size) const {
  // With no sets of its own within the limit, the stream has nothing to fall back on, and
  // notePicture() judges the size instead.
  if (!qor_media::H264SpsFits(streamSps_, kDecoderLimit)) return false;
  for (const auto& nal : qor_media::SplitH264Units(unit, static_cast<size_t>(size))) {
    if ((nal.first[0] & 0x1F) != 7) continue;
    int width = 0, height = 0;
    SpsReader reader(nal.first, nal.second);
    // An SPS that does not read is passed over, not counted as oversized. The product is taken in
    // 64 bits, so large dimensions cannot overflow it.
    if (reader.read_sps(&width, &height) && (width > kMaxDecodedWidth || height > kMaxDecodedHeight ||
                                              int64_t{width} * height > kMaxDecodedPixels)) {
      return true;
    }
  }
  return false;
}

// Judges size and decodability together, so its result also depends on earlier calls: sizeRefused_
// holds from an oversized SPS until a readable one within the limit. Only an SPS at the very front
// of the unit is looked at here.
bool Quv_RtmpPuller::notePicture(const uint8_t* unit, int size, bool keyFlagged) {
  if (unit == nullptr || size < 1) return false;
  if ((unit[0] & 0x1F) == 7) {
    int width = 0, height = 0;
    SpsReader reader(unit, static_cast<size_t>(size));
    if (reader.read_sps(&width, &height)) {
      const bool beyond = width > kMaxDecodedWidth || height > kMaxDecodedHeight ||
                          int64_t{width} * height > kMaxDecodedPixels;
      // Counted and logged on the change only, so an oversized SPS repeated with each key picture
      // adds one entry.
      if (beyond && !sizeRefused_) {
        ++sizesRefused_;
        WriteLogToFile("[RTMP ERROR] %s picture %dx%d beyond %dx%d, its pictures are dropped\n",
                       "vantor_rtc::Quv_RtmpPuller::handleVideoPacket", width, height, kMaxDecodedWidth,
                       kMaxDecodedHeight);
        refusePictures("picture size beyond the decoder's limit");
      }
      sizeRefused_ = beyond;
    }
  }
  if (sizeRefused_ || !qor_media::OpensH264KeyGate(unit, static_cast<size_t>(size), streamSps_, keyFlagged)) {
    return false;
  }
  // Both are reset, so a later stretch without key pictures can be told again.
  noPictureSince_ = 0;
  noPictureTold_ = false;
  return true;
}

int Quv_RtmpPuller::handleMessage(char type, char* data, int size, uint32_t timestamp, int64_t arrivalMs) {
  // Set before the handlers run, as continuous() gives it to the clock beside the tag's own stamp.
  // A handler called directly works with the arrival of the message before.
  arrival_ = arrivalMs < 0 ? arrivalNow() : arrivalMs;
  if (type == SRS_RTMP_TYPE_VIDEO) {
    handleVideoPacket(data, size, timestamp);
    noteVideo();
  } else if (type == SRS_RTMP_TYPE_AUDIO) {
    handleAudioPacket(data, size, timestamp);
  } else if (type == SRS_RTMP_TYPE_SCRIPT) {
    if (!srs_rtmp_is_onMetaData(type, data, size)) WriteLogToFile("drop message type=%#x, size=%dB", type, size);
  }
  return 0;
}

void Quv_RtmpPuller::handleAudioPacket(char* data, int size, uint32_t timestamp) {
  SrsCodecSample sample;
  if (codec_.audio_aac_demux(data, size, &sample) != SRS_SUCCESS) {
    if (sample.acodec == SrsCodecAudioMP3) codec_.audio_mp3_demux(data, size, &sample);
    return;
  }
  if (codec_.audio_codec_id != SrsCodecAudioAAC && codec_.audio_codec_id != SrsCodecAudioMP3) return;
  // A sequence header carries the codec's settings, which codec_ keeps for the ADTS headers of
  // later frames. It holds no sound, so it must not reach the clock.
  if (codec_.audio_codec_id == SrsCodecAudioAAC && sample.aac_packet_type == SrsCodecAudioTypeSequenceHeader) return;
  // Without a known object type AdtsProfile() would fall to its default and label the frames
  // wrongly.
  if (codec_.aac_object == SrsAacObjectTypeReserved) return;
  bool repeated = false;
  const uint32_t at = continuous(StreamClock::kAudio, timestamp, &repeated);
  if (!repeated) pushAacFrames(at, &sample);
}

// ADTS counts profiles one below the object type, with two bits to hold them. Both HE variants are
// therefore written as LC, their core layer, and the decoder finds the extension in the data.
int Quv_RtmpPuller::AdtsProfile(int objectType) {
  switch (objectType) {
    case SrsAacObjectTypeAacMain:
      return 0;
    case SrsAacObjectTypeAacLC:
    case SrsAacObjectTypeAacHE:
    case SrsAacObjectTypeAacHEV2:
      return 1;
    case SrsAacObjectTypeAacSSR:
      return 2;
    default:
      return 3;
  }
}

// The length field includes the header's own 7 bytes. Profile 1, frequency index 4, 2 channels and
// a 100-byte frame give length 107 and the bytes FF F9 50 80 0D 7F FC.
void Quv_RtmpPuller::WriteAdtsHeader(uint8_t out[7], int profile, int frequencyIndex, int channels, int frameSize) {
  const int length = frameSize + 7;
  out[0] = 0xFF;
  out[1] = 0xF9;
  out[2] = static_cast<uint8_t>(((profile & 3) << 6) | ((frequencyIndex & 15) << 2) | ((channels >> 2) & 1));
  out[3] = static_cast<uint8_t>(((channels & 3) << 6) | ((length >> 11) & 3));
  out[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
  out[5] = static_cast<uint8_t>(((length & 7) << 5) | 0x1F);
  out[6] = 0xFC;
}

int Quv_RtmpPuller::pushAacFrames(uint32_t timestamp, SrsCodecSample* sample) {
  // Each unit gets a header of its own, and all units of the tag share one stamp. A bad unit ends
  // the loop with -1, but those before it have already been handed over.
  for (int i = 0; i < sample->nb_sample_units; ++i) {
    const SrsCodecSampleUnit& unit = sample->sample_units[i];
    if (unit.bytes == nullptr || unit.size < 1 || unit.size > kMaxAacFrame) return -1;
    uint8_t header[7];
    WriteAdtsHeader(header, AdtsProfile(codec_.aac_object), codec_.aac_sample_rate, codec_.aac_channels, unit.size);
    assembly_.append(header, sizeof header);
    assembly_.append(reinterpret_cast<const uint8_t*>(unit.bytes), unit.size);
    if (cacher_) cacher_->onAacDataComing(assembly_.data(), assembly_.size(), timestamp);
    assembly_.reset();
  }
  return 0;
}

// An FLV video tag has the frame type and codec in byte 0, the AVC packet type in byte 1 and a
// composition time in bytes 2 to 4, which is not used. The payload therefore starts at byte 5.
void Quv_RtmpPuller::handleVideoPacket(char* data, int size, uint32_t timestamp) {
  if (data == nullptr || size < 1) return;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  if ((p[0] & 0x0F) != SrsCodecVideoAVC) return;
  if (size < 5) return;
  const int type = p[1];
  if (type == SrsCodecVideoAVCTypeSequenceHeader) {
    std::string sps, pps;
    if (!parseAvcConfig(p + 5, size - 5, &sps, &pps) || qor_media::RefuseH264Sets(sps, pps, streamSps_, kDecoderLimit)) {
      // A peer may send them at every tag: the first ten, then every
      // hundredth.
      if (const int n = ++setsRefused_; n <= 10 || n % 100 == 0) {
        WriteLogToFile("[RTMP WARNING] %s sequence header of %d bytes refused (%d), the stream's last sets stay\n",
                       "vantor_rtc::Quv_RtmpPuller::handleVideoPacket", size, n);
      }
      return;
    }
    // Called for its size check, so the result is not needed; a set within the limit also lifts an
    // earlier refusal.
    notePicture(reinterpret_cast<const uint8_t*>(sps.data()), static_cast<int>(sps.size()));
    if (sizeRefused_) return;
    if (qor_media::TakeH264Sets(sps, pps, &streamSps_, &streamPps_)) {
      // Another sequence: what waits of the one before decodes under its
      // own sets, which stay ahead of the new ones in the queue. A sequence
      // of its key picture alone (noise that passed the gate, one behind
      // each header) is dropped, never shown ahead of the new one.
      if (sequenceUnits_ <= 1) cacher_->dropQueuedVideo();
      // The new sets cannot decode pictures that refer to the old sequence, so queueing waits for
      // another key picture. A header that repeats the current sets does not come here and leaves
      // the sequence running.
      keySeen_ = false;
      sequenceUnits_ = 0;
    }
    if (!clock_.begun()) {
      // No stamp of the stream yet to give them: they go with its first
      // picture.
      pendingSets_ = true;
      // Another header before the first picture replaces these. Both strings are moved from, so
      // the method must return without using them again.
      pendingSps_ = std::move(sps);
      pendingPps_ = std::move(pps);
      return;
    }
    // The sets need a stamp to be queued, but the header's own must not move the clock the
    // pictures run on.
    const uint32_t at = clock_.OffClock(StreamClock::kVideo, timestamp);
    cacher_->pushVideoUnit(reinterpret_cast<const uint8_t*>(sps.data()), static_cast<int>(sps.size()), at);
    cacher_->pushVideoUnit(reinterpret_cast<const uint8_t*>(pps.data()), static_cast<int>(pps.size()), at);
  } else if (type == SrsCodecVideoAVCTypeNALU) {
    std::string unit;
    if (!unpackNalu(p + 5, size - 5, &unit)) {
      WriteLogToFile("[RTMP ERROR] %s unpack nalu error\n", "vantor_rtc::Quv_RtmpPuller::handleVideoPacket");
      return;
    }
    if (oversizedInBand(reinterpret_cast<const uint8_t*>(unit.data()), static_cast<int>(unit.size()))) {
      // Its own pictures only: the stream's sets stay, and so do the
      // pictures after it.
      if (const int n = ++setsRefused_; n <= 10 || n % 100 == 0) {
        WriteLogToFile("[RTMP WARNING] %s a unit's parameter set beyond %dx%d dropped with its unit (%d)\n",
                       "vantor_rtc::Quv_RtmpPuller::handleVideoPacket", kMaxDecodedWidth, kMaxDecodedHeight, n);
      }
      return;
    }
    const bool opens =
        notePicture(reinterpret_cast<const uint8_t*>(unit.data()), static_cast<int>(unit.size()), (p[0] >> 4) == 1);
    bool repeated = false;
    // The clock gets the stamp ahead of the drops below, so pictures held back by the gate still
    // take part in its mapping.
    const uint32_t at = continuous(StreamClock::kVideo, timestamp, &repeated);
    if (sizeRefused_ || repeated) return;
    // Pictures before the sequence's first key picture cannot be decoded,
    // nor can a "key" whose slice or sets do not read: queued, they would
    // only hold the stream's first key picture back.
    if (!keySeen_ && !opens) return;
    keySeen_ = true;
    // Counts queued units only. A key picture and one more make 2, enough for the next change of
    // sets to keep them in the queue.
    ++sequenceUnits_;
    cacher_->pushVideoUnit(reinterpret_cast<const uint8_t*>(unit.data()), static_cast<int>(unit.size()), at);
  } else {
    WriteLogToFile("[RTMP ERROR] %s codec %d not supported\n", "vantor_rtc::Quv_RtmpPuller::handleVideoPacket", type);
  }
}

// Sets start at byte 6, each behind a 16-bit big-endian length. With one SPS of length 00 19, its
// 25 bytes fill 8 to 32 and the PPS count is byte 33. A record cut short still returns true with
// the whole sets read so far, perhaps none, and the caller judges those.
bool Quv_RtmpPuller::parseAvcConfig(const uint8_t* record, int size, std::string* sps, std::string* pps) {
  sps->clear();
  pps->clear();
  if (record == nullptr || size < 1 || record[0] != 1) return false;
  if (size < 7) return true;
  int pos = 6;
  const int spsCount = record[5] & 0x1F;
  for (int i = 0; i < spsCount; ++i) {
    if (size - pos < 2) return true;
    const int length = (record[pos] << 8) | record[pos + 1];
    pos += 2;
    if (size - pos < length) return true;
    sps->append(reinterpret_cast<const char*>(record + pos), static_cast<size_t>(length));
    pos += length;
  }
  if (pos >= size) return true;
  const int ppsCount = record[pos++];
  for (int i = 0; i < ppsCount; ++i) {
    if (size - pos < 2) return true;
    const int length = (record[pos] << 8) | record[pos + 1];
    pos += 2;
    if (size - pos < length) return true;
    pps->append(reinterpret_cast<const char*>(record + pos), static_cast<size_t>(length));
    pos += length;
  }
  return true;
}

// The first NAL unit goes without a start code because notePicture() reads the type from the first
// byte. Lengths are taken as 4 bytes: 00 00 00 02 65 88 00 00 00 01 41 becomes 65 88 00 00 00 01
// 41. On false, out may hold the units before the bad one.
bool Quv_RtmpPuller::unpackNalu(const uint8_t* body, int size, std::string* out) {
  out->clear();
  if (body == nullptr || size <= 0) return false;
  int64_t pos = 0;
  bool first = true;
  while (pos < size) {
    if (size - pos < 4) return false;
    const uint32_t length = (static_cast<uint32_t>(body[pos]) << 24) | (body[pos + 1] << 16) | (body[pos + 2] << 8) |
                            body[pos + 3];
    pos += 4;
    // Compared in 64 bits, a length such as FF FF FF FF stays a large positive number and is
    // refused, where a signed 32-bit value would turn negative and pass.
    if (static_cast<int64_t>(length) > size - pos) return false;
    if (!first) out->append("\x00\x00\x00\x01", 4);
    first = false;
    out->append(reinterpret_cast<const char*>(body + pos), length);
    pos += length;
  }
  return pos == size;
}

}  // namespace vantor_rtc
