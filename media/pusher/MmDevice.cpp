// "mmdevice": a virtual microphone, or the loopback of a virtual speaker, as
// 100-ms packets of 16-bit PCM at the device's own rate and channels. A
// capture thread per open input fills a packet queue; reads wait for it.
// Here a virtual speaker's loopback hears the tone or file its device entry
// names.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/time.h>
}

#include "GdiGrab.h"
#include "devices/AudioStreams.h"
#include "devices/VirtualDevices.h"

namespace nimboLivePusher {
namespace {

// Waits of a read for the next packet, and the empty packet after 1 s.
constexpr int64_t kEmptyPacketUs = 1000000;
constexpr int64_t kPacketUs = 100000;

struct Capture {
  std::mutex mutex;
  std::condition_variable packetEvent;
  std::deque<std::vector<uint8_t>> packets;
  std::deque<int64_t> pts;
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  std::thread thread;
};

struct MmDevice {
  const AVClass* avclass;
  int is_input_device;
  int is_default_device;
  int max_fifo_buffer;
  Capture* capture;
  int rate, channels;
  // The interrupt test as it was when the device was opened: a test the
  // owner installs later does not cut the device's reads short.
  AVIOInterruptCB interrupt;
};

#define OFFSET(x) offsetof(MmDevice, x)
#define DEC AV_OPT_FLAG_DECODING_PARAM
const AVOption kOptions[] = {
    {"is_input_device", "microphone (1) or speaker loopback (0)", OFFSET(is_input_device), AV_OPT_TYPE_INT,
     {.i64 = 0}, 0, 1, DEC, nullptr},
    {"is_default_device", "default device", OFFSET(is_default_device), AV_OPT_TYPE_INT, {.i64 = 0}, 0, 1, DEC, nullptr},
    {"max_fifo_buffer", "fifo size", OFFSET(max_fifo_buffer), AV_OPT_TYPE_INT, {.i64 = 8388608}, 0, INT_MAX, DEC,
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

void CaptureLoop(Capture* c, devices::AudioDevice device) {
  devices::MicrophoneStream stream(device, device.sampleRate);
  const size_t frames = device.sampleRate / 10;
  std::vector<int16_t> samples(frames * device.channels);
  int64_t next = av_gettime_relative();
  while (!c->stop.load()) {
    next += kPacketUs;
    const int64_t wait = next - av_gettime_relative();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(wait, kPacketUs)));
    if (c->stop.load()) break;
    stream.ReadFrames(samples.data(), frames, device.channels);
    std::vector<uint8_t> bytes(samples.size() * 2);
    memcpy(bytes.data(), samples.data(), bytes.size());
    {
      std::lock_guard<std::mutex> lock(c->mutex);
      c->packets.push_back(std::move(bytes));
      c->pts.push_back(av_gettime_relative() * 10);
    }
    c->packetEvent.notify_all();
  }
  c->ended = true;
  c->packetEvent.notify_all();
}

int ReadClose(AVFormatContext* s) {
  auto* m = static_cast<MmDevice*>(s->priv_data);
  if (!m || !m->capture) return 0;
  m->capture->stop = true;
  if (m->capture->thread.joinable()) m->capture->thread.join();
  delete m->capture;
  m->capture = nullptr;
  return 0;
}

std::atomic<int> g_openFailures{0};

int ReadHeader(AVFormatContext* s) {
  auto* m = static_cast<MmDevice*>(s->priv_data);
  if (g_openFailures.load() > 0) {
    g_openFailures--;
    av_log(s, AV_LOG_ERROR, "Failed to activate device (device_id = %s)\n", s->url ? s->url : "");
    return AVERROR(EIO);
  }
  std::string url = s->url ? s->url : "";
  if (url.rfind("\xEF\xBB\xBF", 0) == 0) url = url.substr(3);
  const std::vector<devices::AudioDevice> list = m->is_input_device ? devices::Microphones() : devices::Speakers();
  const devices::AudioDevice* found = nullptr;
  if (url.empty() && !list.empty()) {
    found = &list[0];
  } else {
    for (const auto& d : list) {
      if (d.guid == url || d.name == url) {
        found = &d;
        break;
      }
    }
  }
  if (!found) {
    av_log(s, AV_LOG_ERROR, "Failed to get device new_id (device_id = %s)\n", url.c_str());
    return -1;
  }
  if (found->failsToOpen) {
    av_log(s, AV_LOG_ERROR, "Failed to activate device (device_id = %s)\n", url.c_str());
    return AVERROR(EIO);
  }
  AVStream* st = avformat_new_stream(s, nullptr);
  if (!st) return AVERROR(ENOMEM);
  m->rate = found->sampleRate;
  m->channels = std::max(1, found->channels);
  st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  st->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
  st->codecpar->sample_rate = m->rate;
  av_channel_layout_default(&st->codecpar->ch_layout, m->channels);
  st->time_base = AVRational{1, 10000000};
  m->interrupt = s->interrupt_callback;
  m->capture = new Capture();
  devices::AudioDevice device = *found;
  device.channels = m->channels;
  m->capture->thread = std::thread(CaptureLoop, m->capture, device);
  return 0;
}

int ReadPacket(AVFormatContext* s, AVPacket* pkt) {
  auto* m = static_cast<MmDevice*>(s->priv_data);
  Capture* c = m->capture;
  std::unique_lock<std::mutex> lock(c->mutex);
  // While the reader asks for it (before the start gate), only fresh audio.
  if (s->opaque) {
    c->packets.clear();
    c->pts.clear();
  }
  const int64_t start = av_gettime_relative();
  while (c->packets.empty()) {
    if (m->interrupt.callback && m->interrupt.callback(m->interrupt.opaque))
      return AVERROR_EXIT;
    if (c->ended.load()) {
      av_log(s, AV_LOG_ERROR, "mmdevice eof\n");
      return AVERROR(EIO);
    }
    if (av_gettime_relative() - start > kEmptyPacketUs) {
      int ret = av_new_packet(pkt, 0);
      if (ret < 0) return ret;
      pkt->pts = pkt->dts = av_gettime_relative() * 10;
      return 0;
    }
    c->packetEvent.wait_for(lock, std::chrono::milliseconds(10));
  }
  std::vector<uint8_t> bytes = std::move(c->packets.front());
  const int64_t pts = c->pts.front();
  c->packets.pop_front();
  c->pts.pop_front();
  lock.unlock();
  int ret = av_new_packet(pkt, static_cast<int>(bytes.size()));
  if (ret < 0) return AVERROR(ENOMEM);
  memcpy(pkt->data, bytes.data(), bytes.size());
  pkt->pts = pkt->dts = pts;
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
  f.long_name = "Windows mmdevice audio input";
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

const AVInputFormat* MmDeviceInputFormat() {
  static const AVInputFormat format = MakeMmDevice();
  return &format;
}

}  // namespace nimboLivePusher
