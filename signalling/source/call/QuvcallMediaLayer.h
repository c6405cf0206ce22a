// The road from the call code to the media engine. Any thread except the
// media thread may call a QuvML_ operation: it packs its arguments into a
// record, queues a message and blocks until the media thread has run the
// engine function and written the result. So every engine call made here
// runs on the one media thread, one at a time, in queue order, and each
// caller still gets its answer synchronously.
//
// The media thread lives from the end of construction to destruction. The
// destructor queues a stop message behind whatever is queued, so every
// operation queued before it still runs and returns; it must not run on the
// media thread, and no operation may start once it has begun.
//
// A message shares ownership of its record with the operation, so a record
// outlives an operation whose wait ran out while the media thread still
// writes into it. Pointers in a record (texts, out-values, callbacks) are
// handed on unchanged and must stay valid until the operation returns;
// callbacks are called by the engine on its own threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

#include "QuvMedia.h"
#include "QuvMediaCallLeast.h"
#include "call/QuvcallMediaOps.h"
#include "helper/CEvent.h"
#include "helper/CEventBuffer.h"

namespace vantor {

// What an operation answers when its case ran no engine function.
constexpr int32_t kMediaLayerNoEngineCall = -171005;
// A desktop capture start while one runs.
constexpr int32_t kMediaLayerDesktopCaptureRunning = 171510;
// How long an operation and the media thread's Pop wait at most.
constexpr int64_t kMediaLayerWaitMs = 0x7fffffff;

static_assert(sizeof(WaterMarkInfo) == 2276, "the watermark description is 2276 bytes");
static_assert(offsetof(WaterMarkInfo, fontcolor) == 1024 && offsetof(WaterMarkInfo, fontsize) == 1036 &&
                  offsetof(WaterMarkInfo, text) == 1040 && offsetof(WaterMarkInfo, x) == 1140 &&
                  offsetof(WaterMarkInfo, y) == 1144 && offsetof(WaterMarkInfo, imagepath) == 1148 &&
                  offsetof(WaterMarkInfo, startposition) == 2172 && offsetof(WaterMarkInfo, flag) == 2272,
              "watermark description layout");

// One queued engine call.
struct QuvMediaCallMsg {
  explicit QuvMediaCallMsg(int32_t id) : m_id(id) {}
  int32_t m_id;
  std::shared_ptr<void> m_param;  // the operation's record
  helper::CEvent m_done;
};

namespace medialayer {

template <typename F>
struct EngineCall;
template <typename R, typename... A>
struct EngineCall<R (*)(A...)> {
  static_assert(std::is_same<R, int>::value, "a standard operation answers the engine's int");
  using Args = std::tuple<std::decay_t<A>...>;
  struct Record {
    Args args;
    int32_t result = 0;
  };
};

}  // namespace medialayer

class QuvcallMediaLayer {
 public:
  QuvcallMediaLayer();
  virtual ~QuvcallMediaLayer();
  QuvcallMediaLayer(const QuvcallMediaLayer&) = delete;
  QuvcallMediaLayer& operator=(const QuvcallMediaLayer&) = delete;

  // Messages queued and not yet taken by the media thread.
  size_t PendingOperationsForTest() { return m_callQueue.Size(); }
  // The operation's name ("QuvML_<name>"), or null for an id outside 0-200.
  static const char* OperationName(int32_t id);

#define QUV_ML_DECLARE_STANDARD(id, name, fn)                                 \
  template <typename... A>                                                    \
  int QuvML_##name(A&&... args) {                                             \
    return RunStandard<id, &fn>(std::forward<A>(args)...);                    \
  }
  QUV_ML_STANDARD_OPS(QUV_ML_DECLARE_STANDARD)
#undef QUV_ML_DECLARE_STANDARD

  const char* QuvML_get_Version();
  int QuvML_audio_create_channel(int* channel, bool video);
  int QuvML_delete_channel(int* channel, bool video);
  bool QuvML_get_recording_status();
  int QuvML_set_audio_rtp_keepalive(int channel, int payload_type, bool on, int interval);
  int QuvML_video_set_send_destination(int channel, const char* rtp_address, uint16_t rtp_port, uint16_t rtcp_port,
                                       const char* rtcp_address);
  int QuvML_enable_h264_hard_encode(bool encoder, bool decoder);
  // The size callback may be null.
  int QuvML_add_render(int channel, void* window, QuvMediaRenderSizeCallback size_callback);
  int QuvML_start_capture(int capture_id, int width, int height, int max_frame_rate);
  int QuvML_set_key_frame_request_cb(int channel, QuvMediaKeyFrameRequestCallback callback, bool flag);
  int QuvML_set_video_rtp_keepalive(int channel, int payload_type, int interval);
  int QuvML_set_VAD_status(int channel, bool flag);
  int QuvML_set_network_type(int audio_channel, int video_channel, bool wifi);
  int QuvML_prepare_ring_file(const char* file, int value);
  int QuvML_sendRaw(int channel, const void* data, int length, int rtcp, uint16_t port, const char* ip);
  int QuvML_EnableIPV6(int channel, bool flag);
  // -1 without queueing for a name of 512 characters or more, or one that
  // begins with four 0xCC bytes.
  int QuvML_select_playout_device(int index, const char* name);
  int QuvML_select_record_device(int index, const char* name);
  // The buffer is the engine's; give it back with QuvML_deletePbData.
  int QuvML_getStatsReports(int kind, void** buffer, int* length, const char* text);
  void QuvML_deletePbData(void* buffer);
  int QuvML_audio_set_magic_sound(int channel, bool enable, int pitch, int tempo, int rate);
  int QuvML_select_magic_sound_mode(int channel, bool enable, int mode);
  int QuvML_audio_set_playout_gain(int channel, float gain);
  int QuvML_audio_set_microphone_gain(int channel, float gain);
  // The texts are copied; the password reaches no line of this layer.
  int QuvML_setVideoConferenceFlag(int channel, const char* self_user_id, const char* member_account,
                                   const char* conference_no, const char* password, int server_port,
                                   const char* server_ip);
  int QuvML_video_EnableIPV6(int channel, bool enable);
  int QuvML_enable_EnableBeautyFilter(int capture_id, int filter);
  int QuvML_set_watermark(int capture_id, const WaterMarkInfo& watermark, int width, int height);
  int QuvML_video_set_local_ssrc(int channel, unsigned ssrc);
  int QuvML_reserved_150(int first, int second);
  int QuvML_allocate_capture_file(int* capture_id, const char* file);
  int QuvML_allocate_desktopShare_capture(int* capture_id, int type);
  int QuvML_release_desktop_capture(int capture_id);
  int QuvML_reserved_157(int value);
  int QuvML_reserved_158(int value);
  int QuvML_select_screen(int capture_id, int64_t screen_id);
  int QuvML_select_window(int capture_id, int64_t window_id);
  int QuvML_start_desktop_capture(int capture_id, int max_frame_rate);
  int QuvML_stop_desktop_capture(int capture_id);
  int QuvML_set_screen_share_activity(int capture_id, void* activity);
  void* QuvML_createLiveStream();
  void QuvML_stopLiveStream(void* handle);
  void QuvML_releaseLiveStream(void* handle);
  int QuvML_ConfigLiveVideoStream(void* handle, int frame_rate, int camera_index, bool auto_bitrate, int resolution,
                                  int frame_degree);
  void QuvML_SetLiveVideoSource(void* handle, int source);
  void QuvML_enableLiveStreamBeauty(void* handle);
  void QuvML_disableLiveStreamBeauty(void* handle);
  void QuvML_set_android_objects(void* vm, void* env, void* context);
  int QuvML_network_check(const char* ip, int port, int seconds, int kbps, unsigned ssrc, int value);

 private:
  template <int Id, auto Fn, typename... A>
  int RunStandard(A&&... args) {
    using Record = typename medialayer::EngineCall<decltype(Fn)>::Record;
    auto record = std::make_shared<Record>();
    record->args = typename medialayer::EngineCall<decltype(Fn)>::Args(std::forward<A>(args)...);
    Queue(Id, record);
    return record->result;
  }
  template <auto Fn>
  static void RunStandardCase(void* param) {
    auto* record = static_cast<typename medialayer::EngineCall<decltype(Fn)>::Record*>(param);
    record->result = kMediaLayerNoEngineCall;
    record->result = std::apply(Fn, record->args);
  }

  // Queues the message and waits for its completion.
  void Queue(int32_t id, std::shared_ptr<void> record);
  int SelectDevice(int32_t id, int index, const char* name);
  void QuvMediaProcess();
  void RunCase(QuvMediaCallMsg& message);

  helper::CEventBuffer<std::shared_ptr<QuvMediaCallMsg>> m_callQueue{helper::kEventBufferCapacity};
  bool m_desktopCaptureStarted = false;  // media thread only
  std::thread m_mediaThread;
};

}  // namespace vantor
