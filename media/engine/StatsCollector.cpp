#include "StatsCollector.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>

#include <google/protobuf/io/coded_stream.h>

#include "MediaStatisticsData.pb.h"
#include "QuvMediaEngine.h"
#include "webrtc/trace.h"
#include "webrtc/video_engine.h"
#include "webrtc/voice_engine.h"

using namespace vantor_rtc;

namespace {

template <class T>
bool Get(const StatsCollector::Table& t, int name, T* out) {
  auto it = t.find(name);
  if (it == t.end()) return false;
  if (const T* v = std::get_if<T>(&it->second)) {
    *out = *v;
    return true;
  }
  return false;
}

// Copies every value the table holds into the message's field of the same
// number; absent values leave their fields unset.
#define I32(n, field) \
  if (int32_t v; Get(t, n, &v)) m->set_##field(v);
#define I64(n, field) \
  if (int64_t v; Get(t, n, &v)) m->set_##field(v);
#define U64(n, field) \
  if (uint64_t v; Get(t, n, &v)) m->set_##field(v);
#define F32(n, field) \
  if (float v; Get(t, n, &v)) m->set_##field(v);
#define TXT(n, field) \
  if (std::string v; Get(t, n, &v)) m->set_##field(v);
#define COMMON() \
  I32(1, stats_type) I32(2, channel_id) I64(3, timestamp_ms) TXT(4, codec_name)

void Fill(const StatsCollector::Table& t, AudioSenderStatisticsInner* m) {
  COMMON()
  I32(5, audio_level) I32(6, rtt_ms) I32(7, fraction_lost) I32(8, packets_sent) I32(9, echo_delay_median_ms)
  I32(10, echo_delay_std_ms) I32(11, echo_return_loss) I32(12, echo_return_loss_enhancement) I32(13, ssrc)
  I32(14, jitter)
}

void Fill(const StatsCollector::Table& t, AudioReceiverStatisticsInner* m) {
  COMMON()
  I32(5, audio_level) I32(6, delay_estimate_ms) I32(7, jitter_buffer_ms) F32(8, preemptive_rate)
  F32(9, expand_rate) F32(10, speech_expand_rate) I32(11, decoded_normal) I32(12, decoded_plc)
  I32(13, decoded_cng) I32(14, decoded_plc_cng) I32(15, fraction_lost) I32(16, packets_lost) I32(17, jitter_ms)
  I32(18, bytes_received) I32(19, ssrc)
}

void Fill(const StatsCollector::Table& t, VideoReceiverStatisticsInner* m) {
  COMMON()
  I32(5, width) I32(6, height) I32(7, frame_rate) I32(8, bitrate) I32(9, jitter_buffer_ms) I32(10, figure_10)
  I32(11, decode_ms) I32(12, max_decode_ms) I32(13, figure_13) I32(14, current_delay_ms) I32(15, render_delay_ms)
  I32(16, ssrc) I32(17, payload_bytes_received) I32(18, packets_received) I32(19, fir_packets)
  I32(20, nack_packets) I32(21, nack_requests) I32(22, unique_nack_requests) U64(23, zero_23) U64(24, zero_24)
  U64(25, zero_25) U64(26, zero_26) I32(27, loss_percent) I32(28, packets_lost) I32(29, jitter)
}

void Fill(const StatsCollector::Table& t, VideoSenderStatisticsInner* m) {
  COMMON()
  I32(5, target_bitrate_bps) I32(6, encoder_bitrate) I32(7, figure_7) I32(8, figure_8) I32(9, rtt_ms)
  I32(10, figure_10) I32(11, ssrc) I32(12, transmit_bitrate) I32(13, retransmit_bitrate) I32(14, zero_14)
  I32(15, figure_15) I32(16, figure_16) I32(17, fir_packets) I32(18, nack_packets) I32(19, nack_requests)
  I32(20, unique_nack_requests) I32(21, loss_percent) I32(22, avg_encode_time_ms) I32(23, encode_usage_percent)
  I32(24, capture_width) I32(25, capture_height) I32(26, capture_frame_rate) I32(27, width) I32(28, height)
  I32(29, target_frame_rate) I32(30, codec_width) I32(31, codec_height) I32(32, codec_max_frame_rate)
  I32(33, simulcast_streams) I32(34, codec_start_bitrate) I32(35, codec_min_bitrate) I32(36, codec_max_bitrate)
  I32(37, codec_target_bitrate) I32(38, figure_38) I32(39, frame_rate)
}

#undef I32
#undef I64
#undef U64
#undef F32
#undef TXT
#undef COMMON

int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int32_t Low32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

StatsCollector::StatsCollector(int64_t periodMs) : periodMs_(periodMs) {
  sampled_[0] = sampled_[1] = StatisticsClockMs();
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "StatsCollectorT");
    Run();
  });
}

StatsCollector::~StatsCollector() {
  {
    std::lock_guard<std::mutex> guard(wakeLock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  } else {
    VANTOR_TRACE(kTraceError, kTraceMediaApi, 0, "~StatsCollector() failed to stop thread");
  }
  std::vector<int> channels;
  for (auto& e : audioSend_) channels.push_back(e.first);
  for (int c : channels) RemoveAudioSendChannel(c);
  channels.clear();
  for (auto& e : audioReceive_) channels.push_back(e.first);
  for (int c : channels) RemoveAudioReceiveChannel(c);
  channels.clear();
  for (auto& e : videoSend_) channels.push_back(e.first);
  for (int c : channels) RemoveVideoSendChannel(c);
  channels.clear();
  for (auto& e : videoReceive_) channels.push_back(e.first);
  for (int c : channels) RemoveVideoReceiveChannel(c);
  std::lock_guard<std::mutex> guard(lock_);
  for (uint8_t* b : handedOut_) delete[] b;
  handedOut_.clear();
}

void StatsCollector::Run() {
  std::unique_lock<std::mutex> wake(wakeLock_);
  while (!stop_) {
    wake_.wait_for(wake, std::chrono::milliseconds(kWakeMs), [this] { return stop_; });
    if (stop_) break;
    wake.unlock();
    const int64_t now = StatisticsClockMs();
    for (int series : {1, 0}) {
      std::lock_guard<std::mutex> guard(lock_);
      if (now > sampled_[series] + periodMs_) {
        sampled_[series] = now;
        SampleLocked(series);
      }
    }
    wake.lock();
  }
}

bool StatsCollector::SetVoiceEngine(VoiceEngine* engine) {
  std::lock_guard<std::mutex> guard(lock_);
  voe_ = engine;
  return true;
}

bool StatsCollector::SetVideoEngine(VideoEngine* engine) {
  std::lock_guard<std::mutex> guard(lock_);
  vie_ = engine;
  return true;
}

VoiceEngine* StatsCollector::voiceEngine() {
  std::lock_guard<std::mutex> guard(lock_);
  return voe_;
}

VideoEngine* StatsCollector::videoEngine() {
  std::lock_guard<std::mutex> guard(lock_);
  return vie_;
}

void StatsCollector::SetCaptureId(int id, bool camera) {
  captureId_ = id;
  if (camera) cameraId_ = id;
}

void StatsCollector::SetCameraId(int id) { cameraId_ = id; }

void StatsCollector::Put(Table* table, int name, Value value) {
  auto it = table->find(name);
  if (it == table->end()) {
    table->emplace(name, std::move(value));
  } else if (!(it->second == value)) {
    it->second = std::move(value);
  }
}

StatsCollector::Report* StatsCollector::FindLocked(int series, int kind, int channel) {
  const uint64_t key = Key(series == 0 ? kind : kind + kSecondSeries, channel);
  for (Report& r : series_[series]) {
    if (r.key == key) return &r;
  }
  return nullptr;
}

void StatsCollector::AddReportsLocked(int kind, int channel) {
  for (int series : {0, 1}) {
    const int k = series == 0 ? kind : kind + kSecondSeries;
    series_[series].push_back(Report{Key(k, channel), k, channel, {}});
  }
}

void StatsCollector::DeleteReportsLocked(int kind, int channel) {
  for (int series : {0, 1}) {
    const uint64_t key = Key(series == 0 ? kind : kind + kSecondSeries, channel);
    auto& list = series_[series];
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Report& r) { return r.key == key; }), list.end());
  }
}

bool StatsCollector::AddAudioSendChannel(int channel) {
  std::lock_guard<std::mutex> guard(lock_);
  if (voe_ == nullptr) return false;
  if (audioSend_.count(channel) != 0) return true;
  auto stream = std::make_unique<AudioSendStream>(voe_, channel);
  stream->SetEventCallback(&quvmedia::PulvarForwarder);
  if (VoEBase* base = VoEBase::GetInterface(voe_)) {
    base->RegisterAudioSendStatistics(channel, stream.get());
    base->Release();
  }
  audioSend_[channel] = std::move(stream);
  AddReportsLocked(kAudioSend, channel);
  return true;
}

bool StatsCollector::AddAudioReceiveChannel(int channel) {
  std::lock_guard<std::mutex> guard(lock_);
  if (voe_ == nullptr) return false;
  if (audioReceive_.count(channel) != 0) return true;
  auto stream = std::make_unique<AudioRecvStream>(voe_, channel);
  stream->SetEventCallback(&quvmedia::PulvarForwarder);
  if (VoEBase* base = VoEBase::GetInterface(voe_)) {
    base->RegisterAudioRecvStatistics(channel, stream.get());
    base->Release();
  }
  audioReceive_[channel] = std::move(stream);
  AddReportsLocked(kAudioReceive, channel);
  return true;
}

bool StatsCollector::AddVideoSendChannel(int channel) {
  std::lock_guard<std::mutex> guard(lock_);
  if (vie_ == nullptr) return false;
  if (videoSend_.count(channel) != 0) return true;
  ViEBase* base = ViEBase::GetInterface(vie_);
  if (base == nullptr) return false;
  auto proxy = base->GetSendStatisticsProxy(channel);
  if (!proxy) {
    base->Release();
    return false;
  }
  proxy->SetEventCallback(&quvmedia::PulvarForwarder);
  base->RegisterSendStatisticsProxy(channel, proxy);
  base->RegisterCpuOveruseObserver(channel, proxy->OveruseObserver());
  base->Release();
  const int camera = cameraId_;
  if (camera >= 0) {
    ViECapture* capture = ViECapture::GetInterface(vie_);
    if (capture != nullptr) {
      if (capture->RegisterStatisticsObserver(camera, *proxy->CaptureObserver()) == 0) {
        observedCamera_[channel] = camera;
      }
      capture->Release();
    }
  }
  videoSend_[channel] = std::move(proxy);
  AddReportsLocked(kVideoSend, channel);
  return true;
}

bool StatsCollector::AddVideoReceiveChannel(int channel) {
  std::lock_guard<std::mutex> guard(lock_);
  if (vie_ == nullptr) return false;
  if (videoReceive_.count(channel) != 0) return true;
  ViEBase* base = ViEBase::GetInterface(vie_);
  if (base == nullptr) return false;
  auto proxy = base->GetReceiveStatisticsProxy(channel);
  if (!proxy) {
    base->Release();
    return false;
  }
  proxy->SetEventCallback(&quvmedia::PulvarForwarder);
  // The engine's renderers tell the proxy what they show; the channel what
  // it decodes.
  if (ViERender* render = ViERender::GetInterface(vie_)) {
    render->SetRenderStatisticsCallback(channel, proxy->RenderCallback());
    render->Release();
  }
  base->RegisterReceiveStatisticsProxy(channel, proxy);
  base->Release();
  videoReceive_[channel] = std::move(proxy);
  AddReportsLocked(kVideoReceive, channel);
  return true;
}

void StatsCollector::RemoveAudioSendChannel(int channel) {
  std::unique_ptr<AudioSendStream> gone;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = audioSend_.find(channel);
    if (it == audioSend_.end()) return;
    DeleteReportsLocked(kAudioSend, channel);
    gone = std::move(it->second);
    audioSend_.erase(it);
    if (VoEBase* base = VoEBase::GetInterface(voe_)) {
      base->DeregisterAudioSendStatistics(channel, gone.get());
      base->Release();
    }
  }
  // Stops the stream's thread, outside the lock.
  gone.reset();
}

void StatsCollector::RemoveAudioReceiveChannel(int channel) {
  std::unique_ptr<AudioRecvStream> gone;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = audioReceive_.find(channel);
    if (it == audioReceive_.end()) return;
    DeleteReportsLocked(kAudioReceive, channel);
    gone = std::move(it->second);
    audioReceive_.erase(it);
    if (VoEBase* base = VoEBase::GetInterface(voe_)) {
      base->DeregisterAudioRecvStatistics(channel, gone.get());
      base->Release();
    }
  }
  gone.reset();
}

void StatsCollector::RemoveVideoSendChannel(int channel) {
  std::shared_ptr<SendStatisticsProxy> gone;
  VideoEngine* vie = nullptr;
  int camera = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = videoSend_.find(channel);
    if (it == videoSend_.end()) return;
    DeleteReportsLocked(kVideoSend, channel);
    gone = std::move(it->second);
    videoSend_.erase(it);
    auto observed = observedCamera_.find(channel);
    if (observed != observedCamera_.end()) {
      camera = observed->second;
      observedCamera_.erase(observed);
    }
    vie = vie_;
  }
  if (vie == nullptr) return;
  // Outside the lock: these wait for a call into the proxy in flight.
  if (ViEBase* base = ViEBase::GetInterface(vie)) {
    base->DeregisterCpuOveruseObserver(channel);
    base->Release();
  }
  if (camera < 0) return;
  if (ViECapture* capture = ViECapture::GetInterface(vie)) {
    capture->DeregisterStatisticsObserver(camera, *gone->CaptureObserver());
    capture->Release();
  }
}

void StatsCollector::RemoveVideoReceiveChannel(int channel) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = videoReceive_.find(channel);
  if (it == videoReceive_.end()) return;
  DeleteReportsLocked(kVideoReceive, channel);
  videoReceive_.erase(it);
}

void StatsCollector::SampleNow(int series) {
  std::lock_guard<std::mutex> guard(lock_);
  SampleLocked(series);
}

void StatsCollector::SampleLocked(int series) {
  auto common = [&](Report* r, int64_t time) {
    Put(&r->values, 1, static_cast<int32_t>(r->kind));
    Put(&r->values, 2, static_cast<int32_t>(r->channel));
    Put(&r->values, 3, static_cast<int64_t>(time));
  };
  for (auto& e : videoSend_) {
    int64_t time = 0;
    const VideoSendRecord s = series == 0 ? e.second->GetWindow(&time) : e.second->GetLatest(&time);
    Report* r = FindLocked(series, kVideoSend, e.first);
    if (r == nullptr) break;
    Table& t = r->values;
    const VideoCodec& c = s.codec;
    if (c.numberOfSimulcastStreams == 0) {
      Put(&t, 5, s.targetBitrateBps);
      Put(&t, 6, s.encoderBitrateBps);
      Put(&t, 7, s.framesEncoded);
      Put(&t, 8, s.keyFramesEncoded);
      auto main = s.streams.find(s.ssrcs.empty() ? 0 : s.ssrcs.front());
      if (main != s.streams.end()) {
        Put(&t, 17, static_cast<int32_t>(main->second.rtcp.firPackets));
        Put(&t, 18, static_cast<int32_t>(main->second.rtcp.nackPackets));
        Put(&t, 19, static_cast<int32_t>(main->second.rtcp.nackRequests));
        Put(&t, 20, static_cast<int32_t>(main->second.rtcp.uniqueNackRequests));
        Put(&t, kUnmapped, main->second.cumulativeLost);
      }
    }
    Put(&t, 38, s.framesDropped);
    Put(&t, 39, s.encoderFrameRate);
    Put(&t, 22, s.avgEncodeTimeMs);
    Put(&t, 23, s.encodeUsagePercent);
    Put(&t, 24, s.captureWidth);
    Put(&t, 25, s.captureHeight);
    Put(&t, 26, e.second->CaptureFrameRate());
    Put(&t, 27, s.resolutionWidth);
    Put(&t, 28, s.resolutionHeight);
    Put(&t, 29, s.resolutionFrameRate);
    Put(&t, 9, Low32(s.rttMs));
    Put(&t, 10, Low32(s.retransmittedPackets));
    if (s.haveCodec) {
      Put(&t, 4, std::string(c.plName));
      Put(&t, 30, static_cast<int32_t>(c.width));
      Put(&t, 31, static_cast<int32_t>(c.height));
      Put(&t, 32, static_cast<int32_t>(c.maxFramerate));
      Put(&t, 33, static_cast<int32_t>(c.numberOfSimulcastStreams));
      Put(&t, 34, static_cast<int32_t>(c.startBitrate));
      Put(&t, 35, static_cast<int32_t>(c.minBitrate));
      Put(&t, 36, static_cast<int32_t>(c.maxBitrate));
      Put(&t, 37, static_cast<int32_t>(c.targetBitrate));
    } else {
      Put(&t, 4, std::string("unknown"));
    }
    uint32_t transmit = 0, retransmit = 0, f15 = 0, f16 = 0, ssrc = 0;
    float loss = 0;
    uint32_t jitter = 0;
    int streams = 0;
    for (uint32_t id : s.ssrcs) {
      auto it = s.streams.find(id);
      if (it == s.streams.end()) continue;
      transmit += it->second.totalBitrateBps;
      retransmit += it->second.retransmitBitrateBps;
      f15 += it->second.packets;
      f16 += it->second.payloadBytes;
      ssrc = id;
      loss += static_cast<float>(it->second.fractionLost * 100.0 / 255.0 + 0.5);
      jitter += it->second.jitter;
      ++streams;
    }
    Put(&t, 11, static_cast<int32_t>(ssrc));
    Put(&t, 12, static_cast<int32_t>(transmit));
    Put(&t, 13, static_cast<int32_t>(retransmit));
    Put(&t, 14, int32_t{0});
    Put(&t, 15, static_cast<int32_t>(f15));
    Put(&t, 16, static_cast<int32_t>(f16));
    Put(&t, 21, static_cast<int32_t>(static_cast<uint32_t>(streams >= 2 ? loss / streams : loss)));
    Put(&t, kUnmapped + 1, jitter);
    common(r, time);
  }
  for (auto& e : videoReceive_) {
    int64_t time = 0;
    const VideoRecvRecord s = e.second->GetRecord(&time);
    Report* r = FindLocked(series, kVideoReceive, e.first);
    if (r == nullptr) break;
    Table& t = r->values;
    Put(&t, 5, s.width);
    Put(&t, 6, s.height);
    Put(&t, 7, s.frameRate);
    Put(&t, 8, s.bitrateBps);
    Put(&t, 9, s.jitterBufferMs);
    Put(&t, 10, s.framesDecoded);
    Put(&t, 11, s.decodeMs);
    Put(&t, 12, s.maxDecodeMs);
    Put(&t, 13, s.framesRendered);
    Put(&t, 14, s.currentDelayMs);
    Put(&t, 15, s.renderDelayMs);
    Put(&t, 16, static_cast<int32_t>(s.ssrc));
    Put(&t, 17, Low32(s.payloadBytes));
    Put(&t, 18, static_cast<int32_t>(s.packets));
    Put(&t, 19, static_cast<int32_t>(s.rtcp.firPackets));
    Put(&t, 20, static_cast<int32_t>(s.rtcp.nackPackets));
    Put(&t, 21, static_cast<int32_t>(s.rtcp.nackRequests));
    Put(&t, 22, static_cast<int32_t>(s.rtcp.uniqueNackRequests));
    for (int zero = 23; zero <= 26; ++zero) Put(&t, zero, uint64_t{0});
    Put(&t, 27, static_cast<int32_t>(s.fractionLost * 100 / 255));
    Put(&t, 28, s.cumulativeLost);
    Put(&t, 29, static_cast<int32_t>(s.jitter));
    Put(&t, 4, s.codecName);
    common(r, time);
  }
  for (auto& e : audioSend_) {
    int64_t time = 0;
    const AudioSendRecord s = e.second->GetRecord(&time);
    Report* r = FindLocked(series, kAudioSend, e.first);
    if (r == nullptr) break;
    Table& t = r->values;
    Put(&t, 5, s.speechInputLevel);
    Put(&t, 6, Low32(s.rttMs));
    Put(&t, 7, static_cast<int32_t>(s.fractionLost));
    Put(&t, 8, static_cast<int32_t>(s.packetsSent));
    Put(&t, 9, s.echoDelayMedian);
    Put(&t, 10, s.echoDelayStd);
    Put(&t, 11, s.echoReturnLoss);
    Put(&t, 12, s.echoReturnLossEnhancement);
    Put(&t, 13, static_cast<int32_t>(s.localSsrc));
    Put(&t, 14, s.jitter);
    Put(&t, 4, s.codecName);
    common(r, time);
  }
  for (auto& e : audioReceive_) {
    int64_t time = 0;
    const AudioRecvRecord s = e.second->GetRecord(&time);
    Report* r = FindLocked(series, kAudioReceive, e.first);
    if (r == nullptr) break;
    Table& t = r->values;
    Put(&t, 5, s.speechOutputLevel);
    Put(&t, 6, s.delayEstimateMs);
    Put(&t, 7, s.currentBufferMs);
    Put(&t, 8, s.preemptiveRate);
    Put(&t, 9, s.expandRate);
    Put(&t, 10, s.speechExpandRate);
    Put(&t, 11, s.decodingNormal);
    Put(&t, 12, s.decodingPlc);
    Put(&t, 13, s.decodingCng);
    Put(&t, 14, s.decodingPlcCng);
    Put(&t, 15, static_cast<int32_t>(s.fractionLost));
    Put(&t, 16, s.cumulativeLost);
    if (s.sampleRate >= 1000) Put(&t, 17, s.jitterMs);
    Put(&t, 18, Low32(s.bytesReceived));
    Put(&t, 19, static_cast<int32_t>(s.remoteSsrc));
    Put(&t, 4, s.codecName);
    common(r, time);
  }
}

int StatsCollector::GetStatsReports(int kind, const char* text, uint8_t** buffer, int* size) {
  std::lock_guard<std::mutex> guard(lock_);
  if ((kind != 0 && kind != 1) || series_[kind].empty()) return kNoReports;
  MediaStatisticsDataInner data;
  MediaStatisticsInner* all = data.add_media_statistics();
  data.set_caller_text(text != nullptr ? text : "");
  for (const Report& r : series_[kind]) {
    switch (r.kind) {
      case kAudioReceive:
      case kAudioReceive + kSecondSeries:
        Fill(r.values, all->add_audio_receiver());
        break;
      case kVideoSend:
      case kVideoSend + kSecondSeries:
        Fill(r.values, all->add_video_sender());
        break;
      case kVideoReceive:
      case kVideoReceive + kSecondSeries:
        Fill(r.values, all->add_video_receiver());
        break;
      default:
        Fill(r.values, all->add_audio_sender());
        break;
    }
  }
  const size_t length = data.ByteSizeLong();
  auto* out = new uint8_t[length + 8]();
  uint8_t* end = google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(static_cast<uint32_t>(length), out);
  const bool ok = length <= static_cast<size_t>(INT32_MAX) && data.SerializeToArray(end, static_cast<int>(length));
  if (size != nullptr) *size = ok ? static_cast<int>(end - out) + static_cast<int>(length) : -1;
  if (buffer != nullptr) *buffer = out;
  handedOut_.push_back(out);
  return 0;
}

void StatsCollector::DeletePbData(uint8_t* buffer) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = std::find(handedOut_.begin(), handedOut_.end(), buffer);
  if (it == handedOut_.end()) return;
  delete[] *it;
  handedOut_.erase(it);
}

size_t StatsCollector::BuffersOutstanding() {
  std::lock_guard<std::mutex> guard(lock_);
  return handedOut_.size();
}
