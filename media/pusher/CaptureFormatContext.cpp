#include "CaptureFormatContext.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

#include "GdiGrab.h"
#include "PusherError.h"

namespace nimboLivePusher {
namespace {

constexpr size_t kTextBytes = 4096;
std::string Cut(const std::string& s) { return s.size() < kTextBytes ? s : s.substr(0, kTextBytes - 1); }

std::string ErrorText(int ret) {
  char err[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(ret, err, sizeof(err));
  return err;
}

// A failed step's text: written to the log, then sent as the source's
// error event (when events are sent).
template <class... Args>
void LogAndSend(LivePusher::RecordConfigOption& c, bool send, int module, int code, const char* fmt, Args... args) {
  char text[kTextBytes + 256];
  if constexpr (sizeof...(Args) == 0) {
    std::snprintf(text, sizeof text, "%s", fmt);
  } else {
    std::snprintf(text, sizeof text, fmt, args...);
  }
  av_log(nullptr, AV_LOG_ERROR, "%s", text);
  if (send) SendEvent(c, module, LIVE_PUSHER_EVENT_ERROR, code, 0, "%s", text);
}

}  // namespace

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

CaptureFormatContext* BuildCaptureInput(const std::string& format, const std::string& device, int width, int height,
                                        int fps, int enableScale) {
  auto* in = new CaptureFormatContext();
  in->formatName = Cut(format);
  in->deviceName = Cut(device);
  in->width = width;
  in->height = height;
  in->fps = fps;
  in->enableScale = enableScale;
  in->status = in->deviceName.empty() ? 0 : 1;
  in->frames = std::make_shared<FrameQueue>(kCaptureFrameQueueCapacity);
  return in;
}

int CaptureInterruptTest(void* p) {
  auto* in = static_cast<CaptureFormatContext*>(p);
  return (in->stopRequested.load() || in->finished.load()) ? 1 : 0;
}

int OpenAudioInput(LivePusher::RecordConfigOption& c, CaptureFormatContext* in, bool microphone, bool sendEvents) {
  const int m = microphone ? LIVE_PUSHER_MODULE_MICROPHONE : LIVE_PUSHER_MODULE_SPEAKER;
  auto send = [&](int code, const char* fmt, auto... args) {
    if (sendEvents) SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, code, 0, fmt, args...);
  };
  const AVInputFormat* fmt = FindInputFormat(in->formatName.c_str());
  if (!fmt || in->deviceName.empty()) {
    av_log(nullptr, AV_LOG_ERROR, "Parameter error, device name = %s\n", in->deviceName.c_str());
    send(-22, "Parameter error, device name = %d, %s\n", -22, in->deviceName.c_str());
    return -22;
  }
  AVDictionary* opts = nullptr;
  if (microphone && in->formatName == "mmdevice") av_dict_set(&opts, "is_input_device", "1", 0);
  int ret = avformat_open_input(&in->demuxer, in->deviceName.c_str(), fmt, &opts);
  av_dict_free(&opts);
  if (ret < 0) {
    av_log(nullptr, AV_LOG_ERROR, "Cannot open device = %s\n", in->deviceName.c_str());
    send(MapError(ret), "Cannot open device ret = %d, %s\n", ret, in->deviceName.c_str());
    return ret;
  }
  in->demuxer->interrupt_callback = AVIOInterruptCB{CaptureInterruptTest, in};
  ret = avformat_find_stream_info(in->demuxer, nullptr);
  if (ret < 0) {
    av_log(nullptr, AV_LOG_ERROR, "Cannot find stream infomation = %s\n", in->deviceName.c_str());
    send(MapError(ret), "Cannot find stream infomation = %d, %s\n", ret, in->deviceName.c_str());
    return ret;
  }
  av_dump_format(in->demuxer, 0, in->deviceName.c_str(), 0);
  in->decoder = avcodec_alloc_context3(nullptr);
  if (!in->decoder) {
    LogAndSend(c, sendEvents, m, -12, "Codec_context malloc error\n");
    return -12;
  }
  if (avcodec_parameters_to_context(in->decoder, in->demuxer->streams[0]->codecpar) < 0) {
    LogAndSend(c, sendEvents, m, -22, "Avcodec_parameters_to_context error\n");
    return -22;
  }
  if (in->decoder->codec_type != AVMEDIA_TYPE_AUDIO) {
    LogAndSend(c, sendEvents, m, -22, "Cannot find audio stram\n");
    return -22;
  }
  const AVCodec* codec = avcodec_find_decoder(in->decoder->codec_id);
  ret = codec ? avcodec_open2(in->decoder, codec, nullptr) : AVERROR_DECODER_NOT_FOUND;
  if (ret < 0) {
    LogAndSend(c, sendEvents, m, MapError(ret), "Open speaker/mic decoder codec error, %d\n", ret);
    return ret;
  }
  in->decoder->time_base = in->demuxer->streams[0]->time_base;
  in->status = 2;
  SendEvent(c, m, LIVE_PUSHER_EVENT_STATE, microphone ? LIVE_PUSHER_CODE_MIC_OPENED : LIVE_PUSHER_CODE_SPEAKER_OPENED, 0,
            microphone ? "Microphone opened" : "Speaker opened");
  return 0;
}

int OpenVideoInput(LivePusher::RecordConfigOption& c, CaptureFormatContext* in) {
  const int m = LIVE_PUSHER_MODULE_VIDEO;
  const AVInputFormat* fmt = FindInputFormat(in->formatName.c_str());
  AVDictionary* opts = nullptr;
  if (in->formatName == "gdigrab") {
    av_dict_set_int(&opts, "framerate", in->fps, 0);
    if (in->enableScale) {
      av_dict_set_int(&opts, "enable_scale", 1, 0);
      av_dict_set_int(&opts, "scale_width", in->width, 0);
      av_dict_set_int(&opts, "scale_height", in->height, 0);
    }
  }
  if (!fmt || in->deviceName.empty()) {
    av_dict_free(&opts);
    av_log(nullptr, AV_LOG_ERROR, "Video Parameter error, device name = %s\n", in->deviceName.c_str());
    SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, -22, 0, "Video Parameter error, device name = %s\n", in->deviceName.c_str());
    return -22;
  }
  int ret = avformat_open_input(&in->demuxer, in->deviceName.c_str(), fmt, &opts);
  av_dict_free(&opts);
  if (ret < 0) {
    LogAndSend(c, true, m, MapError(ret), "Cannot open video device =  %d, %s\n", ret, in->deviceName.c_str());
    return ret;
  }
  ret = avformat_find_stream_info(in->demuxer, nullptr);
  if (ret < 0) {
    LogAndSend(c, true, m, MapError(ret), "Cannot find video stream infomation = %d, %s\n", ret,
               in->deviceName.c_str());
    return ret;
  }
  av_dump_format(in->demuxer, 0, in->deviceName.c_str(), 0);
  in->decoder = avcodec_alloc_context3(nullptr);
  if (!in->decoder) {
    LogAndSend(c, true, m, -12, "Video codec_context malloc error\n");
    return -12;
  }
  ret = avcodec_parameters_to_context(in->decoder, in->demuxer->streams[0]->codecpar);
  if (ret < 0) {
    LogAndSend(c, true, m, MapError(ret), "Avcodec_parameters_to_context error ret = %d\n", ret);
    return ret;
  }
  if (in->decoder->codec_type != AVMEDIA_TYPE_VIDEO) {
    LogAndSend(c, true, m, -22, "Cannot find video stram\n");
    return -22;
  }
  const AVCodec* codec = avcodec_find_decoder(in->decoder->codec_id);
  ret = codec ? avcodec_open2(in->decoder, codec, nullptr) : AVERROR_DECODER_NOT_FOUND;
  if (ret < 0) {
    av_log(nullptr, AV_LOG_ERROR, "Open speaker decoder codec error\n");
    SendEvent(c, m, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "Open speaker decoder codec error ret = %d\n", ret);
    return ret;
  }
  in->decoder->time_base = in->demuxer->streams[0]->time_base;
  in->status = 2;
  SendEvent(c, m, LIVE_PUSHER_EVENT_STATE, LIVE_PUSHER_CODE_VIDEO_OPENED, 0, "Video opened");
  return 0;
}

int DecodeAndQueue(LivePusher::RecordConfigOption& c, CaptureFormatContext* in, AVPacket* pkt, bool microphone) {
  int ret = 0;
  bool gotFrame = false;
  bool first = true;
  while ((pkt->size > 0 || (!pkt->data && (first || gotFrame))) && ret >= 0) {
    const bool flush = !pkt->data;
    first = false;
    gotFrame = false;
    FramePtr frame = WrapFrame(av_frame_alloc());
    if (!frame) return AVERROR(ENOMEM);
    ret = avcodec_send_packet(in->decoder, flush ? nullptr : pkt);
    if (ret == 0) {
      pkt->size = 0;
    } else if (ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) {
      av_log(nullptr, AV_LOG_ERROR, "avcodec_send_packet error, ret = %d\n", ret);
      return ret;
    }
    ret = avcodec_receive_frame(in->decoder, frame.get());
    if (ret == 0) {
      gotFrame = true;
    } else if (ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) {
      av_log(nullptr, AV_LOG_ERROR, "avcodec_receive_frame error, ret = %d\n", ret);
    }
    if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) {
      av_log(nullptr, AV_LOG_ERROR, "decode_packet error,  %s\n", ErrorText(ret).c_str());
      return ret;
    }
    if (in->frames->aborted()) {
      av_log(nullptr, AV_LOG_DEBUG, "Abort decode_packet queue size = %d, sample rate = %d, pkt size = %d, pkt pts = %lld\n",
             in->frames->size(), in->decoder->sample_rate, pkt->size, static_cast<long long>(pkt->pts));
      return 0;
    }
    if (gotFrame) {
      if (microphone && c.micMute.load()) memset(frame->data[0], 0, frame->linesize[0]);
      av_log(nullptr, AV_LOG_DEBUG, "decode_packet queue size = %d, frame size = %d, pts = %lld\n", in->frames->size(),
             frame->nb_samples, static_cast<long long>(frame->pts));
      in->frames->push(frame);
    }
    if (flush && !gotFrame) break;
  }
  return ret;
}

void ReleaseCaptureInput(CaptureFormatContext* in) {
  if (!in) return;
  avcodec_free_context(&in->decoder);
  avformat_close_input(&in->demuxer);
  delete in;
}

}  // namespace nimboLivePusher
