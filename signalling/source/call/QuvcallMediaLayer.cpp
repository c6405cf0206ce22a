/*
 * Runs media engine calls on one dedicated thread while callers keep a plain blocking interface. A
 * QuvML_ method packs its arguments into a heap record, hands it to Queue with a numeric id,
 * waits, and reads the result back from that same record. On the media thread QuvMediaProcess pops
 * the message, and RunCase switches on the id, casts the record to its real type and calls the
 * engine. Id and record type are a pair that method and case must agree on. The destructor ends
 * the thread with a null message.
 */
#include "call/QuvcallMediaLayer.h"

#include <cstring>

#include "Utility/common/TraceLog.h"

namespace vantor {
namespace {

// Counts the terminator too, so the longest device name that fits has 511 characters.
constexpr size_t kDeviceNameField = 512;
constexpr unsigned char kUninitialisedByte = 0xCC;
// QuvML_start_capture records this size whatever width and height its caller passes.
constexpr int kCaptureWidth = 640;
constexpr int kCaptureHeight = 480;
constexpr int kVadMode = 3;

// The layer's lines carry the media thread's function name.
#define ML_LOG(...) \
  WriteTraceLog(__FILE__, __LINE__, "vantor::QuvcallMediaLayer::QuvMediaProcess", kTraceInfo, __VA_ARGS__)

// Holds the arguments in the order of the operation method, which is not always the order the
// engine function takes. Pointer fields keep the pointer and not what it points at, so a caller's
// string or buffer has to stay valid until the case has run. The result starts at 0, which is what
// comes back for an id that has no case.
template <typename... Fields>
struct Record {
  std::tuple<Fields...> args;
  int32_t result = 0;
};

// Keeps the device name by value. The field starts zero-filled, so a shorter name copied in stays
// terminated, and a zero first byte means that index chooses the device.
struct DeviceRecord {
  int32_t index = 0;
  int32_t result = 0;
  char name[kDeviceNameField] = {};
};

// Owns copies of its texts, unlike a Record with const char* fields, so the caller's strings are
// needed just while the record is being filled.
struct ConferenceFlagRecord {
  int channel = 0;
  std::string selfUserId, memberAccount, conferenceNo, password;
  int serverPort = 0;
  std::string serverIp;
  int32_t result = 0;
};

struct WatermarkRecord {
  int captureId = 0;
  WaterMarkInfo watermark;
  int width = 0;
  int height = 0;
  int32_t result = 0;
};

// Stores the pointer the engine returned; the text behind it is not copied.
struct VersionRecord {
  const char* result = nullptr;
};
struct FlagResultRecord {
  bool result = false;
};
struct HandleRecord {
  void* result = nullptr;
};

// The cast from void* is unchecked: R must be exactly the type the operation method created for
// this id. Changing a field type in a Make call therefore means changing the matching case as
// well, or the case reads the wrong bytes.
template <typename R>
R* As(QuvMediaCallMsg& message) {
  return static_cast<R*>(message.m_param.get());
}

}  // namespace

// Both operation lists expand into one switch, so an id that appears twice, in one list or across
// the two, does not compile. The names are string literals and stay valid for the life of the
// program; an id in neither list gives null.
const char* QuvcallMediaLayer::OperationName(int32_t id) {
  switch (id) {
#define QUV_ML_NAME3(id, name, fn) \
  case id:                         \
    return "QuvML_" #name;
#define QUV_ML_NAME2(id, name) \
  case id:                     \
    return "QuvML_" #name;
    QUV_ML_STANDARD_OPS(QUV_ML_NAME3)
    QUV_ML_SPECIAL_OPS(QUV_ML_NAME2)
#undef QUV_ML_NAME3
#undef QUV_ML_NAME2
    default:
      return nullptr;
  }
}

// The thread may enter QuvMediaProcess before this constructor returns. The members it uses,
// m_callQueue and m_desktopCaptureStarted, must therefore be declared ahead of m_mediaThread in
// the class, as members are initialised in declaration order.
QuvcallMediaLayer::QuvcallMediaLayer() : m_mediaThread(&QuvcallMediaLayer::QuvMediaProcess, this) {}

QuvcallMediaLayer::~QuvcallMediaLayer() {
  // A null message is the stop signal for QuvMediaProcess. The join after it keeps the queue and
  // the other members alive until the thread has left its loop.
  m_callQueue.Push(nullptr);
  if (m_mediaThread.joinable()) m_mediaThread.join();
}

// Hands one record to the media thread and waits for its m_done. Caller and message share
// ownership of the record, so it lives until the last of them lets go, and shared_ptr<void> still
// runs the destructor of the real type. It must not be called on the media thread itself, for
// example from a callback running there: that thread would be waiting for a case that it alone can
// run.
void QuvcallMediaLayer::Queue(int32_t id, std::shared_ptr<void> record) {
  auto message = std::make_shared<QuvMediaCallMsg>(id);
  // The record has to be in place before Push, because the media thread may run the case at once.
  message->m_param = std::move(record);
  // Pushed as a copy and not moved, since m_done is still needed for the wait below.
  m_callQueue.Push(message);
  message->m_done.Wait(kMediaLayerWaitMs);
}

// Loop of the media thread. Messages run one after another, so the cases in RunCase never overlap
// and need no lock between themselves.
void QuvcallMediaLayer::QuvMediaProcess() {
  std::shared_ptr<QuvMediaCallMsg> message;
  for (;;) {
    // A Pop that delivers nothing just starts another round; the loop ends on a null message and
    // not on an idle queue.
    if (!m_callQueue.Pop(message, kMediaLayerWaitMs)) continue;
    if (!message) break;
    RunCase(*message);
    // Set after RunCase, so a caller woken by it finds the result already written.
    message->m_done.Set();
  }
}

// Standard operations go through RunStandardCase with the engine function as template argument.
// The cases written out below reorder, convert or add arguments, keep state, or call no engine
// function. Most of them first store kMediaLayerNoEngineCall, so that leaving early reports that
// the engine was not reached.
void QuvcallMediaLayer::RunCase(QuvMediaCallMsg& m) {
  switch (m.m_id) {
#define QUV_ML_CASE(id, name, fn)            \
  case id:                                   \
    RunStandardCase<&fn>(m.m_param.get());   \
    break;
    QUV_ML_STANDARD_OPS(QUV_ML_CASE)
#undef QUV_ML_CASE

    case 2: {
      auto* r = As<VersionRecord>(m);
      r->result = nullptr;
      r->result = QuvMedia_get_Version();
      break;
    }
    // The log line comes after the engine call, so it prints what *channel holds then. A null
    // pointer is logged as -1.
    case 5: {
      auto* r = As<Record<int*, bool>>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_audio_create_channel(std::get<0>(r->args), std::get<1>(r->args));
      ML_LOG("QuvML_audio_create_channel(%d, %d)\n", std::get<0>(r->args) ? *std::get<0>(r->args) : -1,
             std::get<1>(r->args) ? 1 : 0);
      break;
    }
    // Logged before the engine call, so the line shows the channel as the caller passed it; its
    // first number is the pointer cut down to an int. A null pointer or a channel of -1 skips the
    // engine, and the caller gets kMediaLayerNoEngineCall.
    case 6: {
      auto* r = As<Record<int*, bool>>(m);
      int* channel = std::get<0>(r->args);
      r->result = kMediaLayerNoEngineCall;
      ML_LOG("QuvML_delete_channel(%d, %d, %d)\n", static_cast<int>(reinterpret_cast<intptr_t>(channel)),
             channel ? *channel : -1, std::get<1>(r->args) ? 1 : 0);
      if (channel == nullptr || *channel == -1) break;
      r->result = QuvMedia_delete_channel(channel, std::get<1>(r->args));
      break;
    }
    case 22: {
      auto* r = As<FlagResultRecord>(m);
      r->result = false;
      r->result = QuvMedia_get_recording_status();
      break;
    }
    // The engine takes the payload type last, while the operation takes it second: (3, 100, true,
    // 15) reaches the engine as (3, true, 15, 100).
    case 25: {
      auto* r = As<Record<int, int, bool, int>>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_set_audio_rtp_keepalive(std::get<0>(r->args), std::get<2>(r->args), std::get<3>(r->args),
                                                   std::get<1>(r->args));
      break;
    }
    // Without an RTCP address of its own, RTCP goes to the RTP address, still with the separate
    // rtcp_port. The engine wants each address followed by its port, so the record's fields are
    // not passed in order.
    case 32: {
      auto* r = As<Record<int, const char*, uint16_t, uint16_t, const char*>>(m);
      const char* rtcp_address = std::get<4>(r->args) != nullptr ? std::get<4>(r->args) : std::get<1>(r->args);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_video_set_send_destination(std::get<0>(r->args), std::get<1>(r->args),
                                                      std::get<2>(r->args), rtcp_address, std::get<3>(r->args));
      break;
    }
    case 46: {
      auto* r = As<Record<int, void*, QuvMediaRenderSizeCallback>>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_add_render_ex(std::get<0>(r->args), std::get<1>(r->args), 0, std::get<2>(r->args));
      break;
    }
    // Width and height in this record are already the fixed capture size, put there by
    // QuvML_start_capture.
    case 55: {
      auto* r = As<Record<int, int, int, int>>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_start_capture(std::get<0>(r->args), std::get<1>(r->args), std::get<2>(r->args),
                                         std::get<3>(r->args));
      break;
    }
    // Flag and callback change places here: the engine takes the flag before the callback.
    case 59: {
      auto* r = As<Record<int, QuvMediaKeyFrameRequestCallback, bool>>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_set_key_frame_request_cb(std::get<0>(r->args), std::get<2>(r->args), std::get<1>(r->args));
      break;
    }
    // The operation has no on/off flag, so the engine's second argument is always true. Interval
    // and payload type swap places: (4, 96, 20) arrives as (4, true, 20, 96).
    case 60: {
      auto* r = As<Record<int, int, int>>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_set_video_rtp_keepalive(std::get<0>(r->args), true, std::get<2>(r->args),
                                                   std::get<1>(r->args));
      break;
    }
    // The flag is inverted for the engine: a caller passing true makes the last argument false.
    // The mode is kVadMode in both cases.
    case 68: {
      auto* r = As<Record<int, bool>>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_set_VAD_status(std::get<0>(r->args), kVadMode, !std::get<1>(r->args));
      break;
    }
    // The engine takes the network type as text, so the bool is turned into a string here; true
    // gives "wifi".
    case 77: {
      auto* r = As<Record<int, int, bool>>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_set_network_type(std::get<0>(r->args), std::get<1>(r->args),
                                            std::get<2>(r->args) ? "wifi" : "", false);
      break;
    }
    // The int rtcp becomes a bool: 0 gives false, any other value, such as 2, gives true.
    case 88: {
      auto* r = As<Record<int, const void*, int, int, uint16_t, const char*>>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_sendRaw(std::get<0>(r->args), std::get<1>(r->args), std::get<2>(r->args),
                                   std::get<3>(r->args) != 0, std::get<4>(r->args), std::get<5>(r->args));
      break;
    }
    case 94:
    case 97: {
      auto* r = As<DeviceRecord>(m);
      r->result = kMediaLayerNoEngineCall;
      const bool speaker = m.m_id == 94;
      // A name takes precedence over the index: with one present, the engine gets 0 as index
      // whatever the caller passed. Without one, the index goes through and the name pointer is
      // null.
      if (r->name[0] != '\0') {
        r->result = speaker ? QuvMedia_select_playout_device(0, r->name) : QuvMedia_select_record_device(0, r->name);
        if (speaker) {
          ML_LOG("Select speaker, deviceID %s", r->name);
        } else {
          ML_LOG("Select Microphone, deviceID %s", r->name);
        }
      } else {
        r->result = speaker ? QuvMedia_select_playout_device(r->index, nullptr)
                            : QuvMedia_select_record_device(r->index, nullptr);
      }
      break;
    }
    // The text is last in the operation but second for the engine, ahead of the buffer and length
    // pointers.
    case 102: {
      auto* r = As<Record<int, void**, int*, const char*>>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_getStatsReports(std::get<0>(r->args), std::get<3>(r->args), std::get<1>(r->args),
                                           std::get<2>(r->args));
      break;
    }
    case 103:
      QuvMedia_deletePbData(std::get<0>(As<Record<void*>>(m)->args));
      break;
    // The three sound values are set before the effect is switched, so enabling starts with the
    // new values. They are set even when the flag is false. The result comes from the enable call
    // alone.
    case 117: {
      auto* r = As<Record<int, bool, int, int, int>>(m);
      r->result = kMediaLayerNoEngineCall;
      QuvMedia_audio_set_magic_sound(std::get<0>(r->args), std::get<2>(r->args), std::get<3>(r->args),
                                     std::get<4>(r->args));
      r->result = QuvMedia_audio_enable_magic_sound(std::get<0>(r->args), std::get<1>(r->args));
      break;
    }
    // Same order as for 117: first the mode, then the switch, whose answer is the result.
    case 118: {
      auto* r = As<Record<int, bool, int>>(m);
      r->result = kMediaLayerNoEngineCall;
      QuvMedia_select_magic_sound_mode(std::get<0>(r->args), std::get<2>(r->args));
      r->result = QuvMedia_audio_enable_magic_sound(std::get<0>(r->args), std::get<1>(r->args));
      break;
    }
    case 130: {
      auto* r = As<ConferenceFlagRecord>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_setVideoConferenceFlag(r->channel, r->selfUserId.c_str(), r->memberAccount.c_str(),
                                                  r->conferenceNo.c_str(), r->password.c_str(), r->serverPort,
                                                  r->serverIp.c_str());
      break;
    }
    case 142: {
      auto* r = As<Record<int, int>>(m);
      r->result = kMediaLayerNoEngineCall;
      // Just the value 1 enables the filter; 0, 2 or a negative value passes false.
      r->result = Quvmedia_enable_EnableBeautyFilter(std::get<0>(r->args), std::get<1>(r->args) == 1);
      break;
    }
    case 143: {
      auto* r = As<WatermarkRecord>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_set_watermark(r->captureId, r->watermark, r->width, r->height);
      break;
    }
    case 144: {
      auto* r = As<Record<int, unsigned>>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_video_set_local_ssrc(std::get<0>(r->args), std::get<1>(r->args), false);
      break;
    }
    case 152: {
      auto* r = As<Record<int*, const char*>>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_allocate_capture_file(std::get<0>(r->args), std::get<1>(r->args), nullptr);
      break;
    }
    // m_desktopCaptureStarted is a single flag for the whole layer and not one per capture id.
    // Allocating a desktop capture clears it, so that a following start reaches the engine.
    case 153: {
      auto* r = As<Record<int*, int>>(m);
      r->result = kMediaLayerNoEngineCall;
      m_desktopCaptureStarted = false;
      r->result = QuvMedia_allocate_desktopShare_capture(std::get<0>(r->args), std::get<1>(r->args));
      break;
    }
    // The flag is cleared before the engine answers and whatever it answers, so a later start is
    // passed on to the engine even if this call reports an error.
    case 154:
    case 165: {
      auto* r = As<Record<int>>(m);
      r->result = kMediaLayerNoEngineCall;
      m_desktopCaptureStarted = false;
      r->result = m.m_id == 154 ? QuvMedia_release_desktop_capture(std::get<0>(r->args))
                                : QuvMedia_stop_desktop_capture(std::get<0>(r->args));
      break;
    }
    case 161:
    case 162: {
      auto* r = As<Record<int, int64_t>>(m);
      r->result = kMediaLayerNoEngineCall;
      // The engine is given an int, so the 64-bit id is cut to its low 32 bits: 0x100000005
      // arrives as 5.
      const int low = static_cast<int>(static_cast<uint32_t>(std::get<1>(r->args)));
      const bool answer = m.m_id == 161 ? QuvMedia_select_screen(std::get<0>(r->args), low)
                                        : QuvMedia_select_window(std::get<0>(r->args), low);
      // The engine answers with a bool here, so 1 stands for true and 0 for false. This differs
      // from 164, where 0 is the value that counts as started.
      r->result = answer ? 1 : 0;
      break;
    }
    // A second start while the flag is set never reaches the engine and returns
    // kMediaLayerDesktopCaptureRunning, even for another capture id. Stop, release or a new
    // allocation clears the flag.
    case 164: {
      auto* r = As<Record<int, int>>(m);
      if (m_desktopCaptureStarted) {
        r->result = kMediaLayerDesktopCaptureRunning;
        break;
      }
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_start_desktop_capture(std::get<0>(r->args), std::get<1>(r->args));
      // A refused start leaves nothing running.
      m_desktopCaptureStarted = r->result == 0;
      break;
    }
    case 182: {
      auto* r = As<HandleRecord>(m);
      r->result = nullptr;
      r->result = QuvMedia_createLiveStream();
      break;
    }
    case 185:
      QuvMedia_stopLiveStream(std::get<0>(As<Record<void*>>(m)->args));
      break;
    case 186:
      QuvMedia_releaseLiveStream(std::get<0>(As<Record<void*>>(m)->args));
      break;
    // The last two arguments swap places: a resolution of 2 and a frame degree of 90 are passed as
    // 90, then 2.
    case 188: {
      auto* r = As<Record<void*, int, int, bool, int, int>>(m);
      r->result = kMediaLayerNoEngineCall;
      r->result = QuvMedia_ConfigLiveVideoStream(std::get<0>(r->args), std::get<1>(r->args), std::get<2>(r->args),
                                                 std::get<3>(r->args), std::get<5>(r->args), std::get<4>(r->args));
      break;
    }
    // The engine's answer is not kept here nor in 192 and 193. The operations for these ids return
    // void, so the result field goes unread.
    case 191: {
      auto* r = As<Record<void*, int>>(m);
      r->result = kMediaLayerNoEngineCall;
      QuvMedia_SetLiveVideoSource(std::get<0>(r->args), std::get<1>(r->args));
      break;
    }
    case 192:
    case 193: {
      auto* r = As<Record<void*>>(m);
      r->result = kMediaLayerNoEngineCall;
      if (m.m_id == 192) {
        QuvMedia_enableLiveStreamBeauty(std::get<0>(r->args));
      } else {
        QuvMedia_disableLiveStreamBeauty(std::get<0>(r->args));
      }
      break;
    }
    case 198: {
      auto* r = As<Record<void*, void*, void*>>(m);
      QuvMedia_set_android_objects(std::get<0>(r->args), std::get<1>(r->args), std::get<2>(r->args));
      break;
    }
    case 199: {
      auto* r = As<Record<const char*, int, int, int, unsigned, int>>(m);
      r->result = kMediaLayerNoEngineCall;
      // Spreads the tuple in its stored order, so the field order in QuvML_network_check has to
      // match the engine function's parameters one for one.
      r->result = std::apply(QuvMedia_network_check, r->args);
      break;
    }
    // No engine function: the result says none ran.
    case 44:
      As<Record<bool, bool>>(m)->result = kMediaLayerNoEngineCall;
      break;
    case 83:
      As<Record<const char*, int>>(m)->result = kMediaLayerNoEngineCall;
      break;
    case 89:
    case 135:
      As<Record<int, bool>>(m)->result = kMediaLayerNoEngineCall;
      break;
    case 119:
    case 120:
      As<Record<int, float>>(m)->result = kMediaLayerNoEngineCall;
      break;
    case 150:
      As<Record<int, int>>(m)->result = kMediaLayerNoEngineCall;
      break;
    case 169:
      As<Record<int, void*>>(m)->result = kMediaLayerNoEngineCall;
      break;
    // 157, 158 and any unknown id: no case; the record stays as made.
    default:
      break;
  }
}

// ------------------------------------------------------------ operations

namespace {

// Fields is spelled out by the caller and A is deduced. Deduction alone would not do: the record
// type has to be exactly the one named in the As call for this id, and an argument's own type may
// differ from it.
template <typename... Fields, typename... A>
std::shared_ptr<Record<Fields...>> Make(A&&... args) {
  auto record = std::make_shared<Record<Fields...>>();
  record->args = std::tuple<Fields...>(std::forward<A>(args)...);
  return record;
}

}  // namespace

// Returns null if the engine gives no version text.
const char* QuvcallMediaLayer::QuvML_get_Version() {
  auto r = std::make_shared<VersionRecord>();
  Queue(2, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_audio_create_channel(int* channel, bool video) {
  auto r = Make<int*, bool>(channel, video);
  Queue(5, r);
  return r->result;
}

// Takes a pointer because the engine function does too; the case reads *channel before deciding
// whether to call it.
int QuvcallMediaLayer::QuvML_delete_channel(int* channel, bool video) {
  auto r = Make<int*, bool>(channel, video);
  Queue(6, r);
  return r->result;
}

bool QuvcallMediaLayer::QuvML_get_recording_status() {
  auto r = std::make_shared<FlagResultRecord>();
  Queue(22, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_set_audio_rtp_keepalive(int channel, int payload_type, bool on, int interval) {
  auto r = Make<int, int, bool, int>(channel, payload_type, on, interval);
  Queue(25, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_video_set_send_destination(int channel, const char* rtp_address, uint16_t rtp_port,
                                                        uint16_t rtcp_port, const char* rtcp_address) {
  auto r = Make<int, const char*, uint16_t, uint16_t, const char*>(channel, rtp_address, rtp_port, rtcp_port,
                                                                    rtcp_address);
  Queue(32, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_enable_h264_hard_encode(bool encoder, bool decoder) {
  auto r = Make<bool, bool>(encoder, decoder);
  Queue(44, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_add_render(int channel, void* window, QuvMediaRenderSizeCallback size_callback) {
  auto r = Make<int, void*, QuvMediaRenderSizeCallback>(channel, window, size_callback);
  Queue(46, r);
  return r->result;
}

// The two unnamed parameters are the width and height, which stay in the signature but have no
// effect: a request for 1280 by 720 at 15 frames is recorded as 640, 480, 15.
int QuvcallMediaLayer::QuvML_start_capture(int capture_id, int, int, int max_frame_rate) {
  auto r = Make<int, int, int, int>(capture_id, kCaptureWidth, kCaptureHeight, max_frame_rate);
  Queue(55, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_set_key_frame_request_cb(int channel, QuvMediaKeyFrameRequestCallback callback,
                                                      bool flag) {
  auto r = Make<int, QuvMediaKeyFrameRequestCallback, bool>(channel, callback, flag);
  Queue(59, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_set_video_rtp_keepalive(int channel, int payload_type, int interval) {
  auto r = Make<int, int, int>(channel, payload_type, interval);
  Queue(60, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_set_VAD_status(int channel, bool flag) {
  auto r = Make<int, bool>(channel, flag);
  Queue(68, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_set_network_type(int audio_channel, int video_channel, bool wifi) {
  auto r = Make<int, int, bool>(audio_channel, video_channel, wifi);
  Queue(77, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_prepare_ring_file(const char* file, int value) {
  auto r = Make<const char*, int>(file, value);
  Queue(83, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_sendRaw(int channel, const void* data, int length, int rtcp, uint16_t port,
                                     const char* ip) {
  auto r = Make<int, const void*, int, int, uint16_t, const char*>(channel, data, length, rtcp, port, ip);
  Queue(88, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_EnableIPV6(int channel, bool flag) {
  auto r = Make<int, bool>(channel, flag);
  Queue(89, r);
  return r->result;
}

// Shared by playout (94) and record (97) selection. A null or empty name leaves the record's name
// empty, so the case falls back to the index. A name that is refused returns -1 at once, without
// queueing anything.
int QuvcallMediaLayer::SelectDevice(int32_t id, int index, const char* name) {
  auto r = std::make_shared<DeviceRecord>();
  r->index = index;
  if (name != nullptr) {
    static const unsigned char kMarker[4] = {kUninitialisedByte, kUninitialisedByte, kUninitialisedByte,
                                             kUninitialisedByte};
    // An uninitialised buffer handed over as a name.
    if (strnlen(name, 4) == 4 && std::memcmp(name, kMarker, 4) == 0) return -1;
    // strnlen stops at 512, so a name with no terminator in that range is refused and not
    // truncated: 511 characters pass, 512 do not. The terminator need not be copied, as the record
    // is zero-filled.
    const size_t length = strnlen(name, kDeviceNameField);
    if (length >= kDeviceNameField) return -1;
    std::memcpy(r->name, name, length);
  }
  Queue(id, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_select_playout_device(int index, const char* name) { return SelectDevice(94, index, name); }

int QuvcallMediaLayer::QuvML_select_record_device(int index, const char* name) { return SelectDevice(97, index, name); }

int QuvcallMediaLayer::QuvML_getStatsReports(int kind, void** buffer, int* length, const char* text) {
  auto r = Make<int, void**, int*, const char*>(kind, buffer, length, text);
  Queue(102, r);
  return r->result;
}

// Waits like the other operations, so the media thread normally has handled the buffer by the time
// this returns.
void QuvcallMediaLayer::QuvML_deletePbData(void* buffer) { Queue(103, Make<void*>(buffer)); }

int QuvcallMediaLayer::QuvML_audio_set_magic_sound(int channel, bool enable, int pitch, int tempo, int rate) {
  auto r = Make<int, bool, int, int, int>(channel, enable, pitch, tempo, rate);
  Queue(117, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_select_magic_sound_mode(int channel, bool enable, int mode) {
  auto r = Make<int, bool, int>(channel, enable, mode);
  Queue(118, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_audio_set_playout_gain(int channel, float gain) {
  auto r = Make<int, float>(channel, gain);
  Queue(119, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_audio_set_microphone_gain(int channel, float gain) {
  auto r = Make<int, float>(channel, gain);
  Queue(120, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_setVideoConferenceFlag(int channel, const char* self_user_id, const char* member_account,
                                                    const char* conference_no, const char* password, int server_port,
                                                    const char* server_ip) {
  auto r = std::make_shared<ConferenceFlagRecord>();
  // A std::string must not be built from a null pointer, so null becomes an empty text, and the
  // engine gets a valid C string for each field.
  const auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
  r->channel = channel;
  r->selfUserId = text(self_user_id);
  r->memberAccount = text(member_account);
  r->conferenceNo = text(conference_no);
  r->password = text(password);
  r->serverPort = server_port;
  r->serverIp = text(server_ip);
  Queue(130, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_video_EnableIPV6(int channel, bool enable) {
  auto r = Make<int, bool>(channel, enable);
  Queue(135, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_enable_EnableBeautyFilter(int capture_id, int filter) {
  auto r = Make<int, int>(capture_id, filter);
  Queue(142, r);
  return r->result;
}

// The watermark is assigned into the record, so the media thread works on the record's object and
// not on the caller's reference.
int QuvcallMediaLayer::QuvML_set_watermark(int capture_id, const WaterMarkInfo& watermark, int width, int height) {
  auto r = std::make_shared<WatermarkRecord>();
  r->captureId = capture_id;
  r->watermark = watermark;
  r->width = width;
  r->height = height;
  Queue(143, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_video_set_local_ssrc(int channel, unsigned ssrc) {
  auto r = Make<int, unsigned>(channel, ssrc);
  Queue(144, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_reserved_150(int first, int second) {
  auto r = Make<int, int>(first, second);
  Queue(150, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_allocate_capture_file(int* capture_id, const char* file) {
  auto r = Make<int*, const char*>(capture_id, file);
  Queue(152, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_allocate_desktopShare_capture(int* capture_id, int type) {
  auto r = Make<int*, int>(capture_id, type);
  Queue(153, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_release_desktop_capture(int capture_id) {
  auto r = Make<int>(capture_id);
  Queue(154, r);
  return r->result;
}

// No case handles 157, so the record's initial result of 0 is returned; 158 behaves the same way.
int QuvcallMediaLayer::QuvML_reserved_157(int value) {
  auto r = Make<int>(value);
  Queue(157, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_reserved_158(int value) {
  auto r = Make<int>(value);
  Queue(158, r);
  return r->result;
}

// Returns 1 or 0 from the engine's bool, not an error code where 0 means success.
int QuvcallMediaLayer::QuvML_select_screen(int capture_id, int64_t screen_id) {
  auto r = Make<int, int64_t>(capture_id, screen_id);
  Queue(161, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_select_window(int capture_id, int64_t window_id) {
  auto r = Make<int, int64_t>(capture_id, window_id);
  Queue(162, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_start_desktop_capture(int capture_id, int max_frame_rate) {
  auto r = Make<int, int>(capture_id, max_frame_rate);
  Queue(164, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_stop_desktop_capture(int capture_id) {
  auto r = Make<int>(capture_id);
  Queue(165, r);
  return r->result;
}

int QuvcallMediaLayer::QuvML_set_screen_share_activity(int capture_id, void* activity) {
  auto r = Make<int, void*>(capture_id, activity);
  Queue(169, r);
  return r->result;
}

// The handle is what the other live stream operations take as their first argument. It is null
// when the engine created no stream.
void* QuvcallMediaLayer::QuvML_createLiveStream() {
  auto r = std::make_shared<HandleRecord>();
  Queue(182, r);
  return r->result;
}

void QuvcallMediaLayer::QuvML_stopLiveStream(void* handle) { Queue(185, Make<void*>(handle)); }

void QuvcallMediaLayer::QuvML_releaseLiveStream(void* handle) { Queue(186, Make<void*>(handle)); }

int QuvcallMediaLayer::QuvML_ConfigLiveVideoStream(void* handle, int frame_rate, int camera_index, bool auto_bitrate,
                                                   int resolution, int frame_degree) {
  auto r = Make<void*, int, int, bool, int, int>(handle, frame_rate, camera_index, auto_bitrate, resolution,
                                                 frame_degree);
  Queue(188, r);
  return r->result;
}

void QuvcallMediaLayer::QuvML_SetLiveVideoSource(void* handle, int source) { Queue(191, Make<void*, int>(handle, source)); }

void QuvcallMediaLayer::QuvML_enableLiveStreamBeauty(void* handle) { Queue(192, Make<void*>(handle)); }

void QuvcallMediaLayer::QuvML_disableLiveStreamBeauty(void* handle) { Queue(193, Make<void*>(handle)); }

void QuvcallMediaLayer::QuvML_set_android_objects(void* vm, void* env, void* context) {
  Queue(198, Make<void*, void*, void*>(vm, env, context));
}

int QuvcallMediaLayer::QuvML_network_check(const char* ip, int port, int seconds, int kbps, unsigned ssrc,
                                           int value) {
  auto r = Make<const char*, int, int, int, unsigned, int>(ip, port, seconds, kbps, ssrc, value);
  Queue(199, r);
  return r->result;
}

}  // namespace vantor
