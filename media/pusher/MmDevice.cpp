// "mmdevice": one audio endpoint in shared mode through the shared-mode
// surface of the virtual devices (devices/SharedAudio.h): a microphone, or
// the loopback of what is played into a speaker (with a silent stream
// played on it so that loopback keeps running; silence otherwise). The endpoint's mix format is captured
// as 16-bit PCM; a capture thread cuts 100-ms packets into a locked queue
// that reads take from.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
}

#include "GdiGrab.h"
#include "devices/SharedAudio.h"

namespace nimboLivePusher {
namespace {

namespace sa = devices::shared;

constexpr int kFifoSamples = 8388608;
constexpr int64_t kBufferDuration100ns = 200000000;  // 20 s
constexpr int64_t kEmptyStreakUs = 1000000;
constexpr int64_t kStatisticsIntervalUs = 20000000;
constexpr int64_t kPtsGapWarning = 10000000;  // 1 s in 100-ns units

std::atomic<int> g_openFailures{0};
std::atomic<int> g_micWaitMs{3000};
std::atomic<int> g_loopbackWaitMs{50};
std::atomic<int64_t (*)()> g_clock{nullptr};

int64_t Now() {
  auto clock = g_clock.load();
  return clock ? clock() : av_gettime_relative();
}

// A manual-reset event.
class Event {
 public:
  void Set() {
    std::lock_guard<std::mutex> g(lock_);
    set_ = true;
    cv_.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> g(lock_);
    set_ = false;
  }
  bool Wait(int ms) {
    std::unique_lock<std::mutex> g(lock_);
    return cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return set_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool set_ = false;
};

struct PacketNode {
  AVPacket* pkt;
  PacketNode* next;
};

struct Device {
  std::string name;
  sa::DeviceEnumerator enumerator;
  std::unique_ptr<sa::Endpoint> endpoint;
  std::unique_ptr<sa::AudioClient> captureAudio;
  sa::CaptureClient* capture = nullptr;
  std::unique_ptr<sa::AudioClient> renderAudio;
  sa::RenderClient* render = nullptr;
  sa::WaveFormat format;
  sa::AudioEvent bufferEvent;
  std::atomic<bool> stopRequested{false};
  Event packetEvent;
  std::timed_mutex queueMutex;
  PacketNode* head = nullptr;
  PacketNode* tail = nullptr;
  std::atomic<bool> ended{false};
  std::atomic<bool> active{false};
  bool firstPacket = true;
  AVIOInterruptCB interrupt{nullptr, nullptr};
  AVAudioFifo* fifo = nullptr;
  std::atomic<int64_t> totalWrite{0};  // the capture thread's, read for the statistics line
  int64_t totalRead = 0;
  int64_t firstPts = 0, lastPts = 0;
  int64_t lastWarning = 0, lastStatistics = 0;
  int64_t emptyPolls = 0, emptySince = 0;
  std::thread thread;
  AVFormatContext* s = nullptr;

  bool Interrupted() const { return interrupt.callback && interrupt.callback(interrupt.opaque); }
  int framesPerPacket() const { return static_cast<int>(format.sampleRate * 100 / 1000); }
};

struct MmDevice {
  const AVClass* avclass;
  int is_input_device;
  int is_default_device;
  int max_fifo_buffer;
  Device* device;
};

#define OFFSET(x) offsetof(MmDevice, x)
#define DEC AV_OPT_FLAG_DECODING_PARAM
const AVOption kOptions[] = {
    {"is_input_device", "capture a microphone (else what a speaker plays)", OFFSET(is_input_device), AV_OPT_TYPE_INT,
     {.i64 = 0}, 0, INT_MAX, DEC, nullptr},
    {"is_default_device", "use the default endpoint", OFFSET(is_default_device), AV_OPT_TYPE_INT, {.i64 = 1}, 0,
     INT_MAX, DEC, nullptr},
    {"max_fifo_buffer", "fifo size", OFFSET(max_fifo_buffer), AV_OPT_TYPE_INT, {.i64 = 3840000}, 0, INT_MAX, DEC,
     nullptr},
    {nullptr, nullptr, 0, AV_OPT_TYPE_INT, {.i64 = 0}, 0, 0, 0, nullptr},
};

const AVClass kClass = [] {
  AVClass c{};
  c.class_name = "mmdevice indev";
  c.item_name = av_default_item_name;
  c.option = kOptions;
  c.version = LIBAVUTIL_VERSION_INT;
  c.category = AV_CLASS_CATEGORY_DEVICE_AUDIO_INPUT;
  return c;
}();

unsigned Hex(int32_t hr) { return static_cast<unsigned>(hr); }

void FreeQueue(Device* d) {
  for (PacketNode* n = d->head; n != nullptr;) {
    PacketNode* next = n->next;
    av_packet_free(&n->pkt);
    delete n;
    n = next;
  }
  d->head = d->tail = nullptr;
}

// Shared-mode float becomes 16-bit PCM at the mix's rate and channels.
int32_t AdjustFormatTo16Bits(sa::WaveFormat* f) {
  if (f->tag == sa::kFormatFloat) {
    f->tag = sa::kFormatPcm;
  } else if (f->tag == sa::kFormatExtensible && f->subFormat == sa::kFormatFloat) {
    f->subFormat = sa::kFormatPcm;
    f->validBits = 16;
  } else {
    return -1;
  }
  f->bitsPerSample = 16;
  f->blockAlign = static_cast<uint16_t>(f->channels * 2);
  f->avgBytesPerSec = f->blockAlign * f->sampleRate;
  return 0;
}

int32_t InitAudioDevice(AVFormatContext* s, MmDevice* m, Device* d) {
  const sa::Flow flow = m->is_input_device ? sa::Flow::kCapture : sa::Flow::kRender;
  if (m->is_default_device) {
    return d->enumerator.GetDefaultAudioEndpoint(flow, m->is_input_device ? sa::Role::kCommunications : sa::Role::kConsole,
                                                 &d->endpoint);
  }
  if (d->name.empty()) {
    av_log(s, AV_LOG_ERROR, "Failed to get device id\n");
    return -1;
  }
  std::vector<std::unique_ptr<sa::Endpoint>> list;
  int32_t hr = d->enumerator.EnumAudioEndpoints(flow, &list);
  if (hr != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Failed to enumerate devices 0x%x", Hex(hr));
    return hr;
  }
  std::string id;
  for (const auto& e : list) {
    av_log(s, AV_LOG_WARNING, "MMdevices device name \"%s\", id:%s\n", e->FriendlyName().c_str(), e->Id().c_str());
    if (id.empty() && (e->Id() == d->name || e->FriendlyName() == d->name)) {
      id = e->Id();
      av_log(s, AV_LOG_WARNING, "MMdevices find device name \"%s\", id:%s\n", e->FriendlyName().c_str(), id.c_str());
    }
  }
  if (id.empty()) {
    av_log(s, AV_LOG_ERROR, "Failed to get device new_id (device_id = %s)\n", d->name.c_str());
    return -1;
  }
  hr = d->enumerator.GetDevice(flow, id, &d->endpoint);
  if (hr != sa::kOk) av_log(s, AV_LOG_ERROR, "Failed to get device  %s, 0x%x\n", id.c_str(), Hex(hr));
  return hr;
}

// The silent stream on a loopback endpoint.
int32_t InitAudioRender(AVFormatContext* s, Device* d) {
  int32_t hr = d->endpoint->Activate(&d->renderAudio);
  if (hr != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Failed to activate client context render 0x%x\n", Hex(hr));
    return hr;
  }
  sa::WaveFormat mix;
  if ((hr = d->renderAudio->GetMixFormat(&mix)) != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Failed to get mix format 0x%x of render\n", Hex(hr));
    return hr;
  }
  if ((hr = d->renderAudio->Initialize(0, kBufferDuration100ns, mix)) != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Failed to get initialize audio client of render 0x%x\n", Hex(hr));
    return hr;
  }
  uint32_t frames = 0;
  if ((hr = d->renderAudio->GetBufferSize(&frames)) != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Failed to get buffer size of render 0x%x\n", Hex(hr));
    return hr;
  }
  if ((hr = d->renderAudio->GetRenderClient(&d->render)) != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Failed to get audio service of render 0x%x\n", Hex(hr));
    return hr;
  }
  uint8_t* buffer = nullptr;
  if ((hr = d->render->GetBuffer(frames, &buffer)) != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Failed to get audio buffer of render 0x%x\n", Hex(hr));
    return hr;
  }
  d->renderAudio->Start();
  std::memset(buffer, 0, static_cast<size_t>(mix.blockAlign) * frames);
  d->render->ReleaseBuffer(frames, 0);
  return sa::kOk;
}

int32_t InitAudioClient(AVFormatContext* s, MmDevice* m, Device* d) {
  int32_t hr = d->endpoint->Activate(&d->captureAudio);
  if (hr != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Failed to activate client context 0x%x\n", Hex(hr));
    return hr;
  }
  if ((hr = d->captureAudio->GetMixFormat(&d->format)) != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Failed to get mix format 0x%x\n", Hex(hr));
    return hr;
  }
  if ((hr = AdjustFormatTo16Bits(&d->format)) != 0) {
    av_log(s, AV_LOG_ERROR, "Failed toadjust_format_to16bits 0x%x\n", Hex(hr));
    return hr;
  }
  const uint32_t flags = sa::kStreamFlagsEventCallback | (m->is_input_device ? 0 : sa::kStreamFlagsLoopback);
  if ((hr = d->captureAudio->Initialize(flags, kBufferDuration100ns, d->format)) != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Failed to get initialize audio client 0x%x\n", Hex(hr));
  }
  return hr;
}

int32_t OpenCaptureDevice(AVFormatContext* s, MmDevice* m, Device* d) {
  int32_t hr = InitAudioDevice(s, m, d);
  if (hr != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Unable to init_audio_device 0x%x\n", Hex(hr));
    return hr;
  }
  if (!m->is_input_device && (hr = InitAudioRender(s, d)) != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Unable to init_audio_render 0x%x\n", Hex(hr));
    return hr;
  }
  if ((hr = InitAudioClient(s, m, d)) != sa::kOk) av_log(s, AV_LOG_ERROR, "Unable to init_audio_client 0x%x\n", Hex(hr));
  return hr;
}

// Takes the queue mutex in 50 ms tries; false when interrupted meanwhile.
bool LockForCapture(Device* d) {
  while (!d->queueMutex.try_lock_for(std::chrono::milliseconds(50))) {
    av_log(d->s, AV_LOG_WARNING, "mmdevice wait for mutex capture new packet\n");
    if (d->Interrupted()) {
      av_log(d->s, AV_LOG_WARNING, "interrupted from mmdevice\n");
      return false;
    }
  }
  return true;
}

int CutPacket(Device* d, uint32_t frames, uint64_t position) {
  if (!LockForCapture(d)) {
    d->packetEvent.Set();
    return AVERROR_EXIT;
  }
  std::unique_lock<std::timed_mutex> queue(d->queueMutex, std::adopt_lock);
  if (!d->active.load()) {
    av_log(d->s, AV_LOG_WARNING, "mmdevices process_capture_data not active\n");
    d->packetEvent.Set();
    return 0;
  }
  if (d->Interrupted()) {
    av_log(d->s, AV_LOG_ERROR, "mmdevices interrupted from callback\n");
    d->packetEvent.Set();
    return AVERROR_EXIT;
  }
  const int perPacket = d->framesPerPacket();
  AVPacket* pkt = av_packet_alloc();
  if (pkt == nullptr || av_new_packet(pkt, perPacket * d->format.channels * 2) < 0) {
    av_packet_free(&pkt);
    av_log(d->s, AV_LOG_ERROR, "interrupted from mmdevice, because memory malloc\n");
    d->packetEvent.Set();
    return AVERROR_EXIT;
  }
  const int64_t pts = Now() * 10;
  if (d->firstPacket) {
    d->firstPacket = false;
    d->firstPts = pts;
    d->totalRead = 0;
    d->lastPts = pts;
  }
  av_log(d->s, AV_LOG_DEBUG, "mmdevices pkt time ts=%12lld, lst_pts=%12lldu, frames=%6d, pos=%12lld, diff=%12lld\n",
         static_cast<long long>(pts), static_cast<long long>(d->lastPts), static_cast<int>(frames),
         static_cast<long long>(position), static_cast<long long>(pts - d->lastPts));
  if (pts - d->lastPts > kPtsGapWarning && Now() - d->lastWarning > kStatisticsIntervalUs) {
    av_log(d->s, AV_LOG_WARNING,
           "mmdevices pkt time warning ts=%12lld, lst_pts=%12lldu, frames=%6d, pos=%12lld, diff=%12lld\n",
           static_cast<long long>(pts), static_cast<long long>(d->lastPts), static_cast<int>(frames),
           static_cast<long long>(position), static_cast<long long>(pts - d->lastPts));
    d->lastWarning = Now();
  }
  d->lastPts = pts;
  void* planes[1] = {pkt->data};
  const int got = av_audio_fifo_read(d->fifo, planes, perPacket);
  if (got < perPacket) {
    av_log(d->s, AV_LOG_ERROR, "mmdevice error, because av_audio_fifo_read %d\n", got);
    av_packet_free(&pkt);
    d->packetEvent.Set();
    return AVERROR_EXIT;
  }
  pkt->pts = pts;
  pkt->stream_index = 0;
  d->totalRead += pkt->size;
  auto* node = new PacketNode{pkt, nullptr};
  if (d->tail) {
    d->tail->next = node;
  } else {
    d->head = node;
  }
  d->tail = node;
  d->packetEvent.Set();
  return 0;
}

int Drain(Device* d) {
  for (;;) {
    uint32_t frames = 0;
    int32_t hr = d->capture->GetNextPacketSize(&frames);
    if (hr != sa::kOk) {
      if (hr != sa::kDeviceInvalidated) {
        av_log(d->s, AV_LOG_ERROR, "[WASAPISource::GetCaptureData] capture->GetNextPacketSize failed: 0x%x\n", Hex(hr));
      }
      av_log(d->s, AV_LOG_ERROR, "capture->GetNextPacketSize failed: 0x%x\n", Hex(hr));
      return -1;
    }
    if (frames == 0) {
      if (d->Interrupted()) {
        av_log(d->s, AV_LOG_WARNING, "interrupted from mmdevice\n");
        return AVERROR_EXIT;
      }
      if (d->emptyPolls == 0) d->emptySince = Now();
      if (Now() - d->emptySince > kEmptyStreakUs) {
        av_log(d->s, AV_LOG_WARNING, "mmdevice wait for capture new packet, captureSize == 0\n");
        if (d->queueMutex.try_lock()) {
          d->packetEvent.Set();
          d->queueMutex.unlock();
        }
      }
      ++d->emptyPolls;
      return 0;
    }
    d->emptyPolls = 0;
    uint8_t* data = nullptr;
    uint32_t flags = 0;
    uint64_t position = 0, qpc = 0;
    hr = d->capture->GetBuffer(&data, &frames, &flags, &position, &qpc);
    if (hr != sa::kOk) {
      if (hr != sa::kDeviceInvalidated) {
        av_log(d->s, AV_LOG_ERROR, "[WASAPISource::GetCaptureData] capture->GetBuffer failed: 0x%x\n", Hex(hr));
      }
      av_log(d->s, AV_LOG_ERROR, "capture->GetBuffer failed: 0x%x\n", Hex(hr));
      return -2;
    }
    const int bytesPerFrame = d->format.channels * 2;
    if (bytesPerFrame != d->format.blockAlign) {
      av_log(d->s, AV_LOG_WARNING, "mmdevice error nBlockAlign,nBlockAlign = %d, bytes_per_frame = %d\n",
             d->format.blockAlign, bytesPerFrame);
    }
    if (av_audio_fifo_space(d->fifo) < static_cast<int>(frames)) {
      const int fill = av_audio_fifo_size(d->fifo);
      av_log(d->s, AV_LOG_WARNING, "mmdevice av_audio_fifo_space small %d !\n", fill);
      const int ret = av_audio_fifo_realloc(d->fifo, fill + static_cast<int>(frames));
      if (ret < 0) {
        av_log(d->s, AV_LOG_ERROR, "mmdevice error, because memory av_audio_fifo_realloc\n");
        d->capture->ReleaseBuffer(frames);
        return ret;
      }
    }
    void* planes[1] = {data};
    const int written = av_audio_fifo_write(d->fifo, planes, static_cast<int>(frames));
    if (written < static_cast<int>(frames)) {
      av_log(d->s, AV_LOG_ERROR, "mmdevice error, because  av_audio_fifo_write %d\n", written);
      d->capture->ReleaseBuffer(frames);
      return written;
    }
    if (av_audio_fifo_size(d->fifo) > static_cast<int>(d->format.sampleRate) * 10) {
      av_log(d->s, AV_LOG_WARNING, "mmdevices memory overflow %d, %d\n", av_audio_fifo_size(d->fifo),
             static_cast<int>(d->format.sampleRate));
    }
    d->totalWrite += static_cast<int64_t>(frames) * bytesPerFrame;
    d->capture->ReleaseBuffer(frames);
    if (av_audio_fifo_size(d->fifo) >= d->framesPerPacket()) {
      const int ret = CutPacket(d, frames, static_cast<int64_t>(position));
      if (ret != 0) return ret;
    }
  }
}

void CaptureThread(Device* d, bool microphone) {
  // The first-packet flag and the totals start as a new device has them
  // (the reader may already look at them under the queue mutex).
  d->ended = false;
  d->active = true;
  d->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, d->format.channels, kFifoSamples);
  if (d->fifo == nullptr) {
    av_log(d->s, AV_LOG_WARNING, "mmdevice allocate audio_fifo error!\n");
  } else {
    const int waitMs = microphone ? g_micWaitMs.load() : g_loopbackWaitMs.load();
    for (;;) {
      d->bufferEvent.Wait(waitMs);  // data ready, or the wait's end
      if (d->stopRequested.load()) break;
      const int ret = Drain(d);
      if (ret != 0) {
        av_log(d->s, AV_LOG_WARNING, "process_capture_data break %d\n", ret);
        break;
      }
      if (d->Interrupted()) {
        av_log(d->s, AV_LOG_ERROR, "interrupted from mmdevices\n");
        break;
      }
      if (!d->active.load()) {
        av_log(d->s, AV_LOG_WARNING, "process_capture_data not active\n");
        break;
      }
    }
    d->captureAudio->Stop();
    if (d->renderAudio) d->renderAudio->Stop();
    av_audio_fifo_free(d->fifo);
    d->fifo = nullptr;
  }
  d->ended = true;
  d->packetEvent.Set();  // a waiting read sees the end
}

int32_t StartAudioCapture(AVFormatContext* s, Device* d, bool microphone) {
  int32_t hr = d->captureAudio->GetCaptureClient(&d->capture);
  if (hr != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Failed to create capture context 0x%x\n", Hex(hr));
    return hr;
  }
  if ((hr = d->captureAudio->SetEventHandle(&d->bufferEvent)) != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Failed to set event handle 0x%x\n", Hex(hr));
    return hr;
  }
  try {
    d->thread = std::thread(CaptureThread, d, microphone);
  } catch (...) {
    av_log(s, AV_LOG_ERROR, "Failed to create capture thread");
    return -1;
  }
  if ((hr = d->captureAudio->Start()) != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Unable to get new capture client: 0x%x.\n", Hex(hr));
  }
  return hr;
}

int ReadClose(AVFormatContext* s) {
  auto* m = static_cast<MmDevice*>(s->priv_data);
  if (!m || !m->device) return 0;
  Device* d = m->device;
  d->stopRequested = true;
  d->bufferEvent.Set();
  if (d->active.load()) {
    d->active = false;
    av_log(s, AV_LOG_ERROR, "WASAPI: Device Terminated");
  }
  if (d->thread.joinable()) d->thread.join();
  FreeQueue(d);
  if (d->captureAudio) d->captureAudio->Stop();
  if (d->renderAudio) d->renderAudio->Stop();
  delete d;
  m->device = nullptr;
  return 0;
}

int ReadHeader(AVFormatContext* s) {
  auto* m = static_cast<MmDevice*>(s->priv_data);
  if (g_openFailures.load() > 0) {
    g_openFailures--;
    av_log(s, AV_LOG_ERROR, "Failed to activate device (device_id = %s)\n", s->url ? s->url : "");
    return AVERROR(EIO);
  }
  auto* d = new Device();
  m->device = d;
  d->s = s;
  std::string url = s->url ? s->url : "";
  if (url.rfind("\xEF\xBB\xBF", 0) == 0) url = url.substr(3);
  if (!url.empty()) {
    d->name = url;
    m->is_default_device = 0;
  }
  AVStream* st = avformat_new_stream(s, nullptr);
  if (!st) return AVERROR(ENOMEM);
  // COM set-up has nothing to do here; the events cannot fail.
  int32_t hr = OpenCaptureDevice(s, m, d);
  if (hr != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Failed to open_capture_device 0x%x\n", Hex(hr));
    return -1;
  }
  st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  st->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
  st->codecpar->format = AV_SAMPLE_FMT_S16;
  st->codecpar->sample_rate = static_cast<int>(d->format.sampleRate);
  // The mix's default layout for its channel count: the pusher's filter
  // graphs are built from the stream's layout.
  av_channel_layout_default(&st->codecpar->ch_layout, d->format.channels);
  st->time_base = AVRational{1, 10000000};
  // Clock stamps use all 64 bits: the library must not take them for 33-bit
  // stamps and "correct" a wrap (it does when the first falls in the last
  // minute of a 33-bit cycle).
  st->pts_wrap_bits = 64;
  d->interrupt = s->interrupt_callback;
  hr = StartAudioCapture(s, d, m->is_input_device != 0);
  if (hr != sa::kOk) {
    av_log(s, AV_LOG_ERROR, "Failed to start_audio_capture 0x%x\n", Hex(hr));
    return -1;
  }
  return 0;
}

int ReadPacket(AVFormatContext* s, AVPacket* pkt) {
  auto* m = static_cast<MmDevice*>(s->priv_data);
  Device* d = m->device;
  // While the reader asks for it (before the start gate), only fresh audio.
  if (s->opaque) {
    while (!d->queueMutex.try_lock_for(std::chrono::seconds(2))) {
      av_log(s, AV_LOG_WARNING, "mmdevice wait for mutex for before flush packet\n");
    }
    FreeQueue(d);
    d->packetEvent.Reset();
    d->queueMutex.unlock();
  }
  for (;;) {
    if (d->Interrupted()) {
      av_log(s, AV_LOG_WARNING, "interrupted from mmdevice\n");
      return AVERROR_EXIT;
    }
    if (d->ended.load()) break;
    {
      std::lock_guard<std::timed_mutex> queue(d->queueMutex);
      if (d->head != nullptr) break;
    }
    if (d->packetEvent.Wait(1000)) {
      av_log(s, AV_LOG_DEBUG, "mmdevice wait event\n");
      break;
    }
    av_log(s, AV_LOG_WARNING, "mmdevice wait for event for next packet\n");
  }
  while (!d->queueMutex.try_lock_for(std::chrono::seconds(1))) {
    av_log(s, AV_LOG_WARNING, "mmdevice wait for mutex for before read packet\n");
  }
  av_log(s, AV_LOG_DEBUG, "mmdevice read packet\n");
  bool moved = false;
  if (PacketNode* node = d->head) {
    d->head = node->next;
    if (d->head == nullptr) d->tail = nullptr;
    av_packet_move_ref(pkt, node->pkt);
    av_packet_free(&node->pkt);
    delete node;
    moved = true;
  }
  d->packetEvent.Reset();
  if (d->head != nullptr) d->packetEvent.Set();  // more waiting
  const bool first = !d->firstPacket;
  const int64_t firstPts = d->firstPts;
  const int64_t totalWrite = d->totalWrite.load(), totalRead = d->totalRead;
  d->queueMutex.unlock();
  const bool ended = d->ended.load();
  if (ended) av_log(s, AV_LOG_WARNING, "mmdevice eof\n");
  if (first && Now() - d->lastStatistics > kStatisticsIntervalUs) {
    d->lastStatistics = Now();
    const double rate = static_cast<double>(d->format.channels) * 2 * d->format.sampleRate;
    av_log(s, AV_LOG_WARNING,
           "mmdevices, %s, sample pts:%f, pkt_pts:%f,total_write_bytes =%lld, total_read_bytes= %lld\n",
           d->name.c_str(), totalRead / rate, (Now() * 10 - firstPts) / 1e7, static_cast<long long>(totalWrite),
           static_cast<long long>(totalRead));
  }
  if (ended) {
    if (moved) av_packet_unref(pkt);
    return AVERROR(EIO);
  }
  if (!moved) {
    // The empty-streak wake-up: an empty packet instead of blocking on.
    const int ret = av_new_packet(pkt, 0);
    if (ret < 0) return ret;
    pkt->pts = Now() * 10;
    return 0;
  }
  return pkt->size;
}

int ReadHeaderClean(AVFormatContext* s) {
  int ret = ReadHeader(s);
  if (ret < 0) ReadClose(s);
  return ret;
}

AVInputFormat MakeMmDevice() {
  AVInputFormat f{};
  f.name = "mmdevice";
  f.flags = AVFMT_NOFILE;
  f.priv_class = &kClass;
  f.priv_data_size = sizeof(MmDevice);
  f.read_header = ReadHeaderClean;
  f.read_packet = ReadPacket;
  f.read_close = ReadClose;
  return f;
}

}  // namespace

void SetMmDeviceOpenFailuresForTest(int count) { g_openFailures = count; }

void SetMmDeviceWaitsForTest(int microphoneMs, int loopbackMs) {
  g_micWaitMs = microphoneMs > 0 ? microphoneMs : 3000;
  g_loopbackWaitMs = loopbackMs > 0 ? loopbackMs : 50;
}

void SetMmDeviceClockForTest(int64_t (*clock)()) { g_clock = clock; }

const AVInputFormat* MmDeviceInputFormat() {
  static const AVInputFormat format = MakeMmDevice();
  return &format;
}

}  // namespace nimboLivePusher
