// Cameras, capture devices, image effects and snapshots over ViECapture,
// ViEImageProcess, ViENetwork and ViEFile.
#include <cstdlib>
#include <cstring>

#include "QuvViECaptureObserver.h"
#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"

using namespace quvmedia;
using vantor_rtc::CaptureCapability;
using vantor_rtc::ViECapture;
using vantor_rtc::ViEFile;
using vantor_rtc::ViEImageProcess;
using vantor_rtc::ViENetwork;
using vantor_rtc::ViEPicture;

namespace {

void CopyCapability(const CaptureCapability& from, QuvMediaCaptureCapability* to) {
  if (to == nullptr) return;
  to->width = from.width;
  to->height = from.height;
  to->maxfps = from.maxFPS;
}

// Steps 2 to 4 of a snapshot into memory: the engine's JPEG picture moves
// into the one snapshot buffer; a failure leaves buffer and outputs alone.
template <class Take>
int Snapshot(const char* fn, int line, const char* failure, Take&& take, unsigned char** data, int* length,
             int* width, int* height) {
  Part<ViEFile> file(Vie());
  if (!file) return End(fn, line, kQuvMediaRefused);
  ViEPicture picture;
  picture.type = vantor_rtc::kVideoUnknown;
  if (take(file.get(), picture) < 0) {
    ErrorLine(failure, fn, line);
    return End(fn, line, kQuvMediaRefused);
  }
  auto* copy = static_cast<unsigned char*>(std::malloc(picture.size > 0 ? picture.size : 1));
  if (copy == nullptr || data == nullptr || length == nullptr || width == nullptr || height == nullptr) {
    std::free(copy);
    file->FreePicture(picture);
    ErrorLine(failure, fn, line);
    return End(fn, line, kQuvMediaRefused);
  }
  std::memcpy(copy, picture.data, picture.size);
  EngineState& s = State();
  std::free(s.snapshot);
  s.snapshot = copy;
  s.snapshotSize = picture.size;
  *data = copy;
  *length = static_cast<int>(picture.size);
  *width = static_cast<int>(picture.width);
  *height = static_cast<int>(picture.height);
  file->FreePicture(picture);
  return End(fn, line, 0);
}

}  // namespace

namespace quvmedia {

vantor_rtc::WaterMarkInfo ToKit(const WaterMarkInfo& from) {
  vantor_rtc::WaterMarkInfo to{};
  std::memcpy(to.fontfile, from.fontfile, sizeof(to.fontfile));
  std::memcpy(to.fontcolor, from.fontcolor, sizeof(to.fontcolor));
  to.fontsize = from.fontsize;
  std::memcpy(to.text, from.text, sizeof(to.text));
  to.x = from.x;
  to.y = from.y;
  std::memcpy(to.imagepath, from.imagepath, sizeof(to.imagepath));
  std::memcpy(to.startposition, from.startposition, sizeof(to.startposition));
  to.flag = from.flag;
  return to;
}

WaterMarkInfo FromKit(const vantor_rtc::WaterMarkInfo& from) {
  WaterMarkInfo to{};
  std::memcpy(to.fontfile, from.fontfile, sizeof(to.fontfile));
  std::memcpy(to.fontcolor, from.fontcolor, sizeof(to.fontcolor));
  to.fontsize = from.fontsize;
  std::memcpy(to.text, from.text, sizeof(to.text));
  to.x = from.x;
  to.y = from.y;
  std::memcpy(to.imagepath, from.imagepath, sizeof(to.imagepath));
  std::memcpy(to.startposition, from.startposition, sizeof(to.startposition));
  to.flag = from.flag;
  return to;
}

}  // namespace quvmedia

extern "C" {

int QuvMdeia_num_of_capture_devices() {
  QM_BEGIN();
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<ViECapture> capture(Vie());
  if (!capture) {
    MissingPartLine(QM_AT, "ViECapture", false);
    QM_RETURN(kQuvMediaNoPart);
  }
  const int count = capture->NumberOfCaptureDevices();
  ApiLine("%s:%d ends... with capture num: %d ", QM_AT, count);
  return count;
}

int QuvMedia_get_capture_device(int index, char* name, int name_length, char* unique_id, int id_length) {
  if (name == nullptr || unique_id == nullptr) {
    ApiLine("%s:%d begins... param is NULL", QM_AT);
    return kQuvMediaNoPart;
  }
  QM_BEGIN("index:%d", index);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViECapture>(QM_AT, Vie(), "get capture device", [&](ViECapture* c) {
    if (index < 0 || name_length <= 0 || id_length <= 0) return -1;
    return c->GetCaptureDevice(static_cast<unsigned>(index), name, static_cast<unsigned>(name_length), unique_id,
                               static_cast<unsigned>(id_length));
  });
}

int QuvMedia_allocate_capture_device(const char* unique_id, int id_length, int* capture_id) {
  QM_BEGIN("unique id:%.*s", id_length > 0 && unique_id != nullptr ? id_length : 0, Txt(unique_id));
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  if (capture_id == nullptr) QM_RETURN(kQuvMediaRefused);
  const int ret = Call<ViECapture>(QM_AT, Vie(), "allocate capture device", [&](ViECapture* c) {
    if (unique_id == nullptr || id_length <= 0) return -1;
    return c->AllocateCaptureDevice(unique_id, static_cast<unsigned>(id_length), *capture_id);
  });
  if (StatsCollector* stats = State().stats.load()) stats->SetCaptureId(*capture_id, true);
  return ret;
}

int QuvMedia_allocate_capture_file(int* capture_id, const char* file, const char* file_split) {
  QM_BEGIN("file:%s, split:%s", Txt(file), Txt(file_split));
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<ViECapture> capture(Vie());
  if (!capture) {
    WarningLine("%s:%d failed to get ViECapture", QM_AT);
    return kQuvMediaNoPart;
  }
  int id = -1;
  const int ret = capture_id != nullptr ? capture->AllocateCaptureFile(id, file, file_split) : -1;
  if (ret == 0) *capture_id = id;
  if (ret != 0) ErrorLine("%s:%d failed to allocate capture file", QM_AT);
  ApiLine("%s:%d end with code: %d, deviceid: %d", QM_AT, ret, capture_id != nullptr ? *capture_id : -1);
  return ret;
}

int QuvMedia_num_of_capabilities(const char* unique_id, int id_length) {
  QM_BEGIN("unique id:%.*s", id_length > 0 && unique_id != nullptr ? id_length : 0, Txt(unique_id));
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<ViECapture> capture(Vie());
  if (!capture) {
    MissingPartLine(QM_AT, "ViECapture", false);
    QM_RETURN(kQuvMediaNoPart);
  }
  if (unique_id == nullptr || id_length <= 0) QM_RETURN(kQuvMediaRefused);
  QM_RETURN(capture->NumberOfCapabilities(unique_id, static_cast<unsigned>(id_length)));
}

int QuvMedia_get_capture_capability(const char* unique_id, int id_length, int index,
                                    QuvMediaCaptureCapability* capability) {
  QM_BEGIN("index:%d", index);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  CaptureCapability engine;
  const int ret = Call<ViECapture>(QM_AT, Vie(), "get capture capability", [&](ViECapture* c) {
    if (unique_id == nullptr || id_length <= 0 || index < 0) return -1;
    return c->GetCaptureCapability(unique_id, static_cast<unsigned>(id_length), static_cast<unsigned>(index), engine);
  });
  if (ret != kQuvMediaNoPart) CopyCapability(engine, capability);
  return ret;
}

int QuvMedia_get_file_capture_capability(int capture_id, QuvMediaCaptureCapability* capability) {
  QM_BEGIN("capture id:%d", capture_id);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<ViECapture> capture(Vie());
  if (!capture) {
    WarningLine("%s:%d failed to get ViECapture", QM_AT);
    return kQuvMediaNoPart;
  }
  CaptureCapability engine;
  const int ret = capture->GetCaptureDeviceCapability(capture_id, engine);
  CopyCapability(engine, capability);
  ApiLine("%s:%d end with code: %d ", QM_AT, ret);
  return ret;
}

int QuvMedia_getOrientation(const char* unique_id, int* orientation) {
  QM_BEGIN("unique id:%s", Txt(unique_id));
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  vantor_rtc::RotateCapturedFrame value = vantor_rtc::RotateCapturedFrame_0;
  const int ret = Call<ViECapture>(QM_AT, Vie(), "get orientation",
                                   [&](ViECapture* c) { return c->GetOrientation(unique_id, value); });
  if (ret != kQuvMediaNoPart && orientation != nullptr) *orientation = value;
  return ret;
}

int QuvMedia_set_rotate_captured_frames(int capture_id, int rotation) {
  QM_BEGIN("capture id:%d, rotation:%d", capture_id, rotation);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViECapture>(QM_AT, Vie(), "rotate captured frames", [&](ViECapture* c) {
    return c->SetRotateCapturedFrames(capture_id, static_cast<vantor_rtc::RotateCapturedFrame>(rotation));
  });
}

int QuvMedia_start_capture(int capture_id, int width, int height, int max_frame_rate) {
  QM_BEGIN("capture id:%d, %dx%d, max fps:%d", capture_id, width, height, max_frame_rate);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<ViECapture> capture(Vie());
  if (!capture) {
    MissingPartLine(QM_AT, "ViECapture", false);
    return kQuvMediaNoPart;
  }
  if (QuvViECaptureObserver* observer = CaptureObserverRegistry::Instance().Attach(capture_id)) {
    capture->RegisterObserver(capture_id, *observer);
  }
  CaptureCapability capability;
  capability.width = width;
  capability.height = height;
  capability.maxFPS = max_frame_rate;
  capture->EnableBrightnessAlarm(capture_id, true);
  const int ret = capture->StartCapture(capture_id, capability);
  if (ret != 0) ErrorLine("%s:%d failed to start capture", QM_AT);
  QM_RETURN(ret);
}

int QuvMedia_stop_capture(int capture_id) {
  QM_BEGIN("capture id:%d", capture_id);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<ViECapture> capture(Vie());
  if (!capture) {
    MissingPartLine(QM_AT, "ViECapture", false);
    return kQuvMediaNoPart;
  }
  capture->DeregisterObserver(capture_id);
  CaptureObserverRegistry::Instance().Release(capture_id);
  if (capture->StopCapture(capture_id) != 0) ErrorLine("%s:%d failed to stop capture", QM_AT);
  QM_RETURN(0);
}

int QuvMedia_release_capture_device(int capture_id) {
  QM_BEGIN("capture id:%d", capture_id);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  const int ret = Call<ViECapture>(QM_AT, Vie(), "release capture device",
                                   [&](ViECapture* c) { return c->ReleaseCaptureDevice(capture_id); });
  return ret;
}

int QuvMedia_connect_capture_device(int capture_id, int video_channel) {
  QM_BEGIN("capture id:%d, channel:%d", capture_id, video_channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViECapture>(QM_AT, Vie(), "connect capture device",
                          [&](ViECapture* c) { return c->ConnectCaptureDevice(capture_id, video_channel); });
}

int QuvMedia_disconnect_capture_device(int video_channel) {
  QM_BEGIN("channel:%d", video_channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViECapture>(QM_AT, Vie(), "disconnect capture device",
                          [&](ViECapture* c) { return c->DisconnectCaptureDevice(video_channel); });
}

int QuvMedia_set_CaptureDeviceID(int capture_id) {
  QM_BEGIN("capture id:%d", capture_id);
  QM_RETURN(0);
}

int Quvmedia_enable_EnableBeautyFilter(int capture_id, bool on) {
  QM_BEGIN("capture id:%d, on:%d", capture_id, on);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViECapture>(QM_AT, Vie(), "enable beauty filter",
                          [&](ViECapture* c) { return c->EnableBeautyFilter(capture_id, on); });
}

int Quvmedia_enable_EnableBrightnessAlarm(int capture_id, bool on) {
  QM_BEGIN("capture id:%d, on:%d", capture_id, on);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViECapture>(QM_AT, Vie(), "enable brightness alarm",
                          [&](ViECapture* c) { return c->EnableBrightnessAlarm(capture_id, on); });
}

int Quvmedia_enable_EnableColorEnhancement(int video_channel, bool on) {
  QM_BEGIN("channel:%d, on:%d", video_channel, on);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEImageProcess>(QM_AT, Vie(), "enable colour enhancement",
                               [&](ViEImageProcess* i) { return i->EnableColorEnhancement(video_channel, on); });
}

int Quvmedia_enable_EnableDenoising(int capture_id, bool on) {
  QM_BEGIN("capture id:%d, on:%d", capture_id, on);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEImageProcess>(QM_AT, Vie(), "enable denoising",
                               [&](ViEImageProcess* i) { return i->EnableDenoising(capture_id, on) == 0 ? 0 : -1; });
}

int Quvmedia_enable_deflickering(int capture_id, bool on) {
  QM_BEGIN("capture id:%d, on:%d", capture_id, on);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViEImageProcess>(QM_AT, Vie(), "enable deflickering",
                               [&](ViEImageProcess* i) { return i->EnableDeflickering(capture_id, on); });
}

int QuvMedia_setBeautyFace(int capture_id, bool on) {
  QM_BEGIN("capture id:%d, on:%d", capture_id, on);
  return Call<ViECapture>(QM_AT, Vie(), "set beauty face",
                          [&](ViECapture* c) { return c->setBeautyFace(capture_id, on); });
}

int QuvMedia_iOS_SetVideoFilter(int capture_id, int filter_type) {
  ApiLine("%s:%d begins, deviceid:%d, image filter type:%d ", QM_AT, capture_id, filter_type);
  return Call<ViECapture>(QM_AT, Vie(), "set video filter",
                          [&](ViECapture* c) { return c->SetVideoFilter(capture_id, filter_type); });
}

int Quvmedia_set_shield_mosaic(int video_channel, bool on) {
  QM_BEGIN("channel:%d, on:%d", video_channel, on);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<ViENetwork>(
      QM_AT, Vie(), "set shield mosaic", [&](ViENetwork* n) { return n->setShieldMosaic(video_channel, on); },
      Result::kZeroAnyway);
}

int QuvMedia_set_watermark(int capture_id, WaterMarkInfo watermark, int width, int height) {
  QM_BEGIN("capture id:%d, %dx%d", capture_id, width, height);
  Part<ViECapture> capture(Vie());
  if (!capture) {
    WarningLine("%s:%d failed to get ViECapture", QM_AT);
    return kQuvMediaNoPart;
  }
  watermark.text[sizeof(watermark.text) - 1] = '\0';
  const int ret = capture->AllocateWaterMark(capture_id, ToKit(watermark), width, height);
  ApiLine("%s:%d end with code: %d", QM_AT, ret);
  return ret;
}

int QuvMedia_SetLocalRenderWatermark() {
  QM_BEGIN();
  QM_RETURN(kQuvMediaNoPart);
}

int QuvMedia_get_local_video_snapshot(int capture_id, unsigned char** data, int* length, int* width, int* height) {
  QM_BEGIN("capture id:%d", capture_id);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Snapshot(
      QM_AT, "%s:%d GetCaptureDeviceSnapshot failed",
      [&](ViEFile* f, ViEPicture& p) { return f->GetCaptureDeviceSnapshot(capture_id, p, vantor_rtc::kVideoMJPEG); },
      data, length, width, height);
}

int QuvMedia_get_remote_video_snapshot(int video_channel, unsigned char** data, int* length, int* width,
                                       int* height) {
  QM_BEGIN("channel:%d", video_channel);
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  return Snapshot(
      QM_AT, "%s:%d  GetCaptureDeviceSnapshot failed",
      [&](ViEFile* f, ViEPicture& p) { return f->GetRenderSnapshot(video_channel, p, vantor_rtc::kVideoMJPEG); },
      data, length, width, height);
}

int QuvMedia_save_local_video_snapshot(int capture_id, const char* file_path) {
  QM_BEGIN("capture id:%d, file:%s", capture_id, Txt(file_path));
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<ViEFile> file(Vie());
  if (!file) {
    ErrorLine("%s:%d  get ViEFile failed", QM_AT);
    QM_RETURN(kQuvMediaRefused);
  }
  if (file->GetCaptureDeviceSnapshot(capture_id, file_path) < 0) {
    ErrorLine("%s:%d  GetCaptureDeviceSnapshot failed.", QM_AT);
    QM_RETURN(kQuvMediaRefused);
  }
  QM_RETURN(0);
}

int QuvMedia_save_remote_video_snapshot(int video_channel, const char* file_path) {
  QM_BEGIN("channel:%d, file:%s", video_channel, Txt(file_path));
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<ViEFile> file(Vie());
  if (!file) {
    ErrorLine("%s:%d get ViEFile failed.", QM_AT);
    QM_RETURN(kQuvMediaRefused);
  }
  if (file->GetRenderSnapshot(video_channel, file_path) < 0) {
    ErrorLine("%s:%d  GetRenderSnapshot failed", QM_AT);
    QM_RETURN(kQuvMediaRefused);
  }
  QM_RETURN(0);
}

}  // extern "C"
