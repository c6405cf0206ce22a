/*
 * Answers the media API from in-memory state, without opening a device or moving any media. The
 * QuvMediaHost_ calls fill the tables of cameras, audio devices, screens and windows; the API
 * calls check their arguments against these tables and against the channels, captures and shares
 * allocated earlier. Everything sits in one Engine behind one mutex. The audio and video parts are
 * switched on separately, and most calls need their part to be on first. Taking a part down drops
 * the channels that belong to it.
 */
#include "QuvMedia.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// One camera from the host table. Captures refer to it by uniqueId, and of two cameras with the
// same id the first one is found.
struct Camera {
  std::string name;
  std::string uniqueId;
  std::vector<QuvMediaCaptureCapability> capabilities;
};
struct AudioDevice {
  std::string name;
  std::string guid;
};

// An allocated capture. It holds a copy of the camera's id and no pointer, so it stays valid when
// the host replaces the camera table.
struct CaptureDevice {
  std::string uniqueId;
  bool capturing = false;
  int filter = 0;
  // Tells a capture without a watermark from one whose watermark is all zero.
  bool hasWatermark = false;
  WaterMarkInfo watermark{};
};

// Voice and video channels share one map; the video flag decides which part owns a channel and
// which lookups find it.
struct Channel {
  bool video = false;
  bool playoutRecording = false;
};

// Playing and pushing exclude each other, so one callback slot serves both.
struct LiveEngine {
  bool playing = false;
  bool pushing = false;
  LiveStatusCallback callback = nullptr;
};

// The mutex is not recursive: a function holding it must not call another API function that locks,
// nor run a caller's callback.
struct Engine {
  std::mutex lock;
  bool voice = false;
  bool video = false;
  std::vector<Camera> cameras;
  std::vector<AudioDevice> playout, record;
  std::vector<int32_t> screens;
  int screenWidth = 0, screenHeight = 0;
  std::vector<std::pair<int32_t, std::string>> windows;
  // Range 0 to 255, enforced by the setters. The volumes survive an uninit, unlike mute and
  // loudspeaker.
  unsigned speakerVolume = 128, micVolume = 128;
  bool mute = false, loudspeaker = false;
  std::map<int, CaptureDevice> captures;
  std::map<int, Channel> channels;
  std::map<int, int> shares;  // capture id -> selected kind (-1 none, 0 screen, 1 window)
  LiveEngine* live = nullptr;
  // One counter numbers channels, captures and shares alike, for example channel 1, capture 2,
  // share 3. An id is not given out again after a release, so a stale one finds nothing.
  int nextId = 1;
  // This buffer and the next two back the pointers handed to callers. They must outlive the call
  // that fills them, and the next call of the same kind overwrites them.
  std::vector<int> screenList;
  std::vector<QuvMediaWindowEntry> windowList;
  std::vector<unsigned char> snapshot;
  bool recordingMicrophone = false, recordingSendVoice = false, recordingScreen = false;
  std::set<int> recordingLocal, recordingRemote;  // video channel ids
};

Engine& E() {
  // Initialising a function-local static is thread-safe, so the first calls may come from
  // different threads.
  static Engine* engine = new Engine();  // lives for the process: reports may outlast any owner
  return *engine;
}

// Cuts the text to fit and always terminates it when there is room for a byte: "abcd" into size 4
// gives "abc". A null buffer or a size of 0 or less writes nothing.
void CopyText(char* out, int size, const std::string& text) {
  if (out == nullptr || size <= 0) return;
  const size_t n = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Tests the path by opening it for append, which creates a missing file but keeps the contents of
// an existing one. Callers put this test last, so a call refused for another reason creates no
// file.
bool Writable(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  FILE* f = std::fopen(name, "ab");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// Read mode, unlike the append above, does not create a missing file.
bool Readable(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// A channel of the other kind is treated like an unknown id. The pointer refers into the map, so
// use it only under the lock and before the channel is erased.
Channel* FindChannel(Engine& e, int id, bool video) {
  auto it = e.channels.find(id);
  return it != e.channels.end() && it->second.video == video ? &it->second : nullptr;
}

const Camera* CameraById(Engine& e, const char* id, int length) {
  if (id == nullptr || length <= 0) return nullptr;
  // The id may lack a terminator within the given length, and the length may also exceed the text.
  // With "cam0" and length 2 the key is "ca", which does not match camera "cam0".
  const std::string key(id, strnlen(id, static_cast<size_t>(length)));
  for (const auto& c : e.cameras) {
    if (c.uniqueId == key) return &c;
  }
  return nullptr;
}

// The caller passes its own verdict in ok. The picture stays owned by the engine and is valid
// until the next snapshot or the video uninit, so callers must not free it.
int TakeSnapshot(Engine& e, bool ok, unsigned char** data, int* length, int* width, int* height) {
  if (!ok || data == nullptr || length == nullptr || width == nullptr || height == nullptr) return -1;
  // No frame source here: a black I420 picture.
  const int w = 320, h = 240;
  // A full luma plane plus two quarter-size chroma planes: 320 * 240 * 3 / 2 = 115200 bytes.
  e.snapshot.assign(static_cast<size_t>(w) * h * 3 / 2, 0);
  *data = e.snapshot.data();
  *length = static_cast<int>(e.snapshot.size());
  *width = w;
  *height = h;
  return 0;
}

// Both buffers must hold 128 bytes, as no size is passed. Either may be null, and CopyText then
// skips it.
int DeviceInfo(const std::vector<AudioDevice>& list, int index, char* name, char* guid) {
  if (index < 0 || index >= static_cast<int>(list.size())) return kQuvMediaIndexRange;
  CopyText(name, 128, list[index].name);
  CopyText(guid, 128, list[index].guid);
  return 0;
}

// Replaces the whole list; the caller holds the lock. Null devices or a count of 0 leave it empty,
// and a null text becomes an empty one, since a string cannot be built from null.
void SetAudio(std::vector<AudioDevice>* list, const QuvMediaHostAudioDevice* devices, int count) {
  list->clear();
  for (int i = 0; devices != nullptr && i < count; ++i) {
    list->push_back({devices[i].name ? devices[i].name : "", devices[i].guid ? devices[i].guid : ""});
  }
}

}  // namespace

// Declares e and guard in the calling function's scope, so the lock is held until that function
// returns. It expands to several statements: use it once, at function level, and not under an if
// without braces.
#define QM_VOICE()                           \
  Engine& e = E();                           \
  std::lock_guard<std::mutex> guard(e.lock); \
  if (!e.voice) return kQuvMediaNotInitialised
// The same for the video part, with the same limits on use.
#define QM_VIDEO()                           \
  Engine& e = E();                           \
  std::lock_guard<std::mutex> guard(e.lock); \
  if (!e.video) return kQuvMediaNotInitialised

extern "C" {

int QuvMedia_init_audio() {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  // A second init answers 1 and changes nothing. Inits are not counted, so a single uninit ends
  // the part.
  if (e.voice) return 1;
  e.voice = true;
  return 0;
}

int QuvMedia_init_video() {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  if (e.video) return 1;
  e.video = true;
  return 0;
}

int QuvMedia_uninit_audio() {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  if (!e.voice) return kQuvMediaNoPart;
  e.voice = false;
  for (auto it = e.channels.begin(); it != e.channels.end();) {
    // Erasing invalidates the iterator, so the loop continues from the one erase returns. With
    // voice channel 1 and video channel 2, only 2 remains.
    it = it->second.video ? std::next(it) : e.channels.erase(it);
  }
  // These return to their defaults, while the host's device tables stay for the next init.
  e.mute = e.loudspeaker = false;
  e.recordingMicrophone = e.recordingSendVoice = false;
  return 0;
}

int QuvMedia_uninit_video() {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  if (!e.video) return kQuvMediaNoPart;
  e.video = false;
  for (auto it = e.channels.begin(); it != e.channels.end();) {
    it = it->second.video ? e.channels.erase(it) : std::next(it);
  }
  // Captures and shares exist only with the video part. Clearing the buffers also ends the
  // validity of snapshot and list pointers handed out before.
  e.captures.clear();
  e.shares.clear();
  e.snapshot.clear();
  e.screenList.clear();
  e.windowList.clear();
  e.recordingLocal.clear();
  e.recordingRemote.clear();
  e.recordingScreen = false;
  return 0;
}

int QuvMedia_set_android_objects(void*, void*, void*) { return 0; }

// ------------------------------------------------------------ audio devices

int QuvMedia_get_record_device_num(int* count) {
  // The part is checked before the pointer, so a null count before init gets the not-initialised
  // answer and not -1.
  QM_VOICE();
  if (count == nullptr) return -1;
  *count = static_cast<int>(e.record.size());
  return 0;
}

int QuvMedia_get_playout_device_num(int* count) {
  QM_VOICE();
  if (count == nullptr) return -1;
  *count = static_cast<int>(e.playout.size());
  return 0;
}

int QuvMedia_get_specified_record_device_info(int index, char* name, char* guid) {
  QM_VOICE();
  return DeviceInfo(e.record, index, name, guid);
}

int QuvMedia_get_specified_playout_device_info(int index, char* name, char* guid) {
  QM_VOICE();
  return DeviceInfo(e.playout, index, name, guid);
}

// Checks the index against the host table only; the choice is not stored and the text argument is
// ignored.
int QuvMedia_select_record_device(int index, const char*) {
  QM_VOICE();
  return index >= 0 && index < static_cast<int>(e.record.size()) ? 0 : kQuvMediaIndexRange;
}

int QuvMedia_select_playout_device(int index, const char*) {
  QM_VOICE();
  return index >= 0 && index < static_cast<int>(e.playout.size()) ? 0 : kQuvMediaIndexRange;
}

int QuvMedia_get_loudpeaker_status(bool* on) {
  QM_VOICE();
  if (on == nullptr) return -1;
  *on = e.loudspeaker;
  return 0;
}

int QuvMedia_set_loudspeaker_status(bool on) {
  QM_VOICE();
  e.loudspeaker = on;
  return 0;
}

int QuvMedia_get_mic_volume(unsigned* volume) {
  QM_VOICE();
  if (volume == nullptr) return -1;
  *volume = e.micVolume;
  return 0;
}

int QuvMedia_set_mic_volume(unsigned volume) {
  QM_VOICE();
  // The argument is unsigned, so a negative number passed by a caller arrives as a huge one and is
  // refused too. 255 is the highest value accepted.
  if (volume > 255) return -1;
  e.micVolume = volume;
  return 0;
}

int QuvMedia_get_speaker_volume(unsigned* volume) {
  QM_VOICE();
  if (volume == nullptr) return -1;
  *volume = e.speakerVolume;
  return 0;
}

int QuvMedia_set_speaker_volume(unsigned volume) {
  QM_VOICE();
  if (volume > 255) return -1;
  e.speakerVolume = volume;
  return 0;
}

int QuvMedia_get_mute_status(bool* muted) {
  QM_VOICE();
  if (muted == nullptr) return -1;
  *muted = e.mute;
  return 0;
}

int QuvMedia_set_mute_status(bool muted) {
  QM_VOICE();
  e.mute = muted;
  return 0;
}

// The settings are accepted without being kept; the answer depends only on the voice part being
// on. The next two calls work alike.
int QuvMedia_set_AgcStatus(bool, int) {
  QM_VOICE();
  return 0;
}

int QuvMedia_set_EcStatus(bool, int) {
  QM_VOICE();
  return 0;
}

int QuvMedia_set_NsStatus(bool, int) {
  QM_VOICE();
  return 0;
}

int QuvMedia_audio_start_record() {
  QM_VOICE();
  // Needs at least one record device in the host table. No running state is kept, so the stop
  // below has nothing to undo.
  return e.record.empty() ? -1 : 0;
}

int QuvMedia_audio_stop_record() { return 0; }

int QuvMedia_audio_enable_magic_sound(int channel, bool) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  // No check of the voice part is needed: its uninit erases the voice channels, so the lookup
  // fails by itself and the answer is -1.
  return FindChannel(e, channel, false) != nullptr ? 0 : -1;
}

int QuvMedia_audio_set_magic_sound(int channel, int, int, int) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  return FindChannel(e, channel, false) != nullptr ? 0 : -1;
}

int QuvMedia_select_magic_sound_mode(int channel, int) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  return FindChannel(e, channel, false) != nullptr ? 0 : -1;
}

// ------------------------------------------------------------ channels

int QuvMedia_audio_create_channel(int* channel, bool video) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  // The flag selects which part must be on: video channels need the video part, voice channels the
  // voice part.
  if (video ? !e.video : !e.voice) return kQuvMediaNotInitialised;
  if (channel == nullptr) return -1;
  // An id is taken only after the checks, so a refused call uses none up.
  const int id = e.nextId++;
  e.channels[id].video = video;
  *channel = id;
  return 0;
}

int QuvMedia_delete_channel(int* channel, bool video) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  if (video ? !e.video : !e.voice) return kQuvMediaNotInitialised;
  if (channel == nullptr || FindChannel(e, *channel, video) == nullptr) return -1;
  e.channels.erase(*channel);
  // Dropped with the channel, or a later stop would still report success for a channel that is
  // gone.
  e.recordingLocal.erase(*channel);
  e.recordingRemote.erase(*channel);
  *channel = -1;
  // The caller's variable now holds -1, which is not a valid id, so deleting through it again
  // answers -1.
  return 0;
}

// Failures of these are only logged by the engine: 0 whatever.
int QuvMedia_audio_start_send(int) { return 0; }
int QuvMedia_audio_stop_send(int) { return 0; }
int QuvMedia_audio_start_receive(int) { return 0; }
int QuvMedia_audio_stop_receive(int) { return 0; }
int QuvMedia_audio_start_playout(int) { return 0; }
int QuvMedia_audio_stop_playout(int) { return 0; }

int QuvMedia_audio_set_send_destination(int channel, int rtp_port, const char* rtp_address, int, int,
                                        const char*) {
  QM_VOICE();
  // Ports 1 to 65535 pass. The address is checked for null only, not parsed, and nothing is
  // stored.
  return FindChannel(e, channel, false) != nullptr && rtp_address != nullptr && rtp_port > 0 && rtp_port < 65536
             ? 0
             : -1;
}

int QuvMedia_set_local_receiver(int channel, int rtp_port, int, bool) {
  QM_VOICE();
  return FindChannel(e, channel, false) != nullptr && rtp_port > 0 && rtp_port < 65536 ? 0 : -1;
}

int QuvMedia_send_dtmf(int channel, char key) {
  QM_VOICE();
  // strchr also finds the terminator, so a zero key must be refused first or it would count as a
  // valid digit. The channel is not checked.
  if (key == '\0' || std::strchr("0123456789*#", key) == nullptr) return kQuvMediaIndexRange;
  (void)channel;
  return 0;
}

// Answers 0 even when no ring starts, in which case *channel is left as it was. A caller that
// needs to know should preset it, for example to -1, and look at it afterwards.
int QuvMedia_ring_start(int* channel, const char* file_name, bool) {
  if (!Readable(file_name)) return 0;
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  if (!e.voice || channel == nullptr) return 0;
  // A ring is an ordinary voice channel in the same map, so the audio uninit removes it as well.
  const int id = e.nextId++;
  e.channels[id].video = false;
  *channel = id;
  return 0;
}

int QuvMedia_ring_stop(int* channel) {
  QM_VOICE();
  // An unknown or already stopped ring is no error: the answer is 0 and the variable stays
  // unchanged.
  if (channel != nullptr && FindChannel(e, *channel, false) != nullptr) {
    e.channels.erase(*channel);
    *channel = -1;
  }
  return 0;
}

int QuvMedia_start_rtp_dump(int channel, bool video, const char* file, int) {
  // The invalid id is refused before the part is checked, so it gives -1 even before init.
  if (channel == -1) return -1;
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  if (video ? !e.video : !e.voice) return kQuvMediaNotInitialised;
  // The channel is looked up first, so an unknown one leaves no file behind.
  return FindChannel(e, channel, video) != nullptr && Writable(file) ? 0 : -1;
}

int QuvMedia_stop_rtp_dump(int channel, bool video, int) {
  if (channel == -1) return -1;
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  if (video ? !e.video : !e.voice) return kQuvMediaNotInitialised;
  return FindChannel(e, channel, video) != nullptr ? 0 : -1;
}

// Starting again while recording succeeds, and a single stop ends it, because the state is a flag
// and not a count.
int QuvMedia_start_record_microphone(const char* file) {
  QM_VOICE();
  if (!Writable(file)) return -1;
  e.recordingMicrophone = true;
  return 0;
}

int QuvMedia_stop_record_microphone() {
  QM_VOICE();
  if (!e.recordingMicrophone) return -1;
  e.recordingMicrophone = false;
  return 0;
}

int QuvMedia_start_record_playout(int channel, const char* file) {
  QM_VOICE();
  Channel* c = FindChannel(e, channel, false);
  if (c == nullptr || !Writable(file)) return -1;
  // Kept per channel, so several channels can record at once and deleting a channel ends its
  // recording.
  c->playoutRecording = true;
  return 0;
}

int QuvMedia_stop_record_playout(int channel) {
  QM_VOICE();
  Channel* c = FindChannel(e, channel, false);
  if (c == nullptr || !c->playoutRecording) return -1;
  c->playoutRecording = false;
  return 0;
}

int QuvMedia_start_record_send_voice(const char* file) {
  QM_VOICE();
  if (!Writable(file)) return -1;
  e.recordingSendVoice = true;
  return 0;
}

int QuvMedia_stop_record_send_voice() {
  QM_VOICE();
  if (!e.recordingSendVoice) return -1;
  e.recordingSendVoice = false;
  return 0;
}

// ------------------------------------------------------------ cameras

int QuvMdeia_num_of_capture_devices() {
  QM_VIDEO();
  return static_cast<int>(e.cameras.size());
}

int QuvMedia_get_capture_device(int index, char* name, int name_length, char* unique_id, int id_length) {
  // This comes before the lock and the part check, so null buffers give the no-part answer
  // whatever the engine's state.
  if (name == nullptr || unique_id == nullptr) return kQuvMediaNoPart;
  QM_VIDEO();
  if (index < 0 || index >= static_cast<int>(e.cameras.size())) return -1;
  CopyText(name, name_length, e.cameras[index].name);
  CopyText(unique_id, id_length, e.cameras[index].uniqueId);
  return 0;
}

int QuvMedia_allocate_capture_device(const char* unique_id, int id_length, int* capture_id) {
  QM_VIDEO();
  const Camera* camera = CameraById(e, unique_id, id_length);
  if (camera == nullptr || capture_id == nullptr) return -1;
  // Each call makes a new capture, even for a camera already in use; each keeps its own running
  // state, filter and watermark.
  const int id = e.nextId++;
  e.captures[id].uniqueId = camera->uniqueId;
  *capture_id = id;
  return 0;
}

int QuvMedia_num_of_capabilities(const char* unique_id, int id_length) {
  QM_VIDEO();
  const Camera* c = CameraById(e, unique_id, id_length);
  // A camera without capabilities answers 0, an unknown one -1.
  return c == nullptr ? -1 : static_cast<int>(c->capabilities.size());
}

int QuvMedia_get_capture_capability(const char* unique_id, int id_length, int index,
                                    QuvMediaCaptureCapability* capability) {
  QM_VIDEO();
  const Camera* c = CameraById(e, unique_id, id_length);
  if (c == nullptr || capability == nullptr || index < 0 || index >= static_cast<int>(c->capabilities.size())) {
    return -1;
  }
  *capability = c->capabilities[index];
  return 0;
}

int QuvMedia_start_capture(int capture_id, int width, int height, int max_frame_rate) {
  QM_VIDEO();
  auto it = e.captures.find(capture_id);
  // The format must be positive but is not compared with the camera's capabilities, nor stored.
  if (it == e.captures.end() || width <= 0 || height <= 0 || max_frame_rate <= 0) return -1;
  it->second.capturing = true;
  return 0;
}

int QuvMedia_stop_capture(int capture_id) {
  QM_VIDEO();
  auto it = e.captures.find(capture_id);
  // Stopping is repeatable: an unknown or idle capture also answers 0.
  if (it != e.captures.end()) it->second.capturing = false;
  return 0;
}

int QuvMedia_release_capture_device(int capture_id) {
  QM_VIDEO();
  // A running capture can be released without a stop. Its filter and watermark go with it, and a
  // second release answers -1.
  return e.captures.erase(capture_id) == 1 ? 0 : -1;
}

int QuvMedia_connect_capture_device(int capture_id, int video_channel) {
  QM_VIDEO();
  // Only checks that both ends exist; the connection itself is not recorded.
  return e.captures.count(capture_id) == 1 && FindChannel(e, video_channel, true) != nullptr ? 0 : -1;
}

int QuvMedia_iOS_SetVideoFilter(int capture_id, int filter_type) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  // The video flag is not tested, but the uninit empties the captures, so the lookup then fails
  // with -1.
  auto it = e.captures.find(capture_id);
  if (it == e.captures.end()) return -1;
  it->second.filter = filter_type;
  return 0;
}

int QuvMedia_set_watermark(int capture_id, WaterMarkInfo watermark, int, int) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  if (!e.video) return kQuvMediaNoPart;
  auto it = e.captures.find(capture_id);
  if (it == e.captures.end()) return -1;
  // Any other flag still answers 0, and an earlier watermark stays in place.
  if (watermark.flag != 0 && watermark.flag != 1) return 0;  // sets nothing
  // The structure came by value, so this changes our copy only. It makes sure the stored text
  // ends, even if the caller filled the whole array.
  watermark.text[sizeof(watermark.text) - 1] = '\0';
  it->second.watermark = watermark;
  it->second.hasWatermark = true;
  return 0;
}

int QuvMedia_get_local_video_snapshot(int capture_id, unsigned char** data, int* length, int* width, int* height) {
  QM_VIDEO();
  auto it = e.captures.find(capture_id);
  // An allocated capture that has not been started, or has been stopped, gives no picture.
  return TakeSnapshot(e, it != e.captures.end() && it->second.capturing, data, length, width, height);
}

int QuvMedia_get_remote_video_snapshot(int video_channel, unsigned char** data, int* length, int* width,
                                       int* height) {
  QM_VIDEO();
  return TakeSnapshot(e, FindChannel(e, video_channel, true) != nullptr, data, length, width, height);
}

int QuvMedia_save_local_video_snapshot(int capture_id, const char* file_path) {
  QM_VIDEO();
  auto it = e.captures.find(capture_id);
  return it != e.captures.end() && it->second.capturing && Writable(file_path) ? 0 : -1;
}

int QuvMedia_save_remote_video_snapshot(int video_channel, const char* file_path) {
  QM_VIDEO();
  return FindChannel(e, video_channel, true) != nullptr && Writable(file_path) ? 0 : -1;
}

// ------------------------------------------------------------ rendering

int QuvMedia_add_render(int channel, void* window, int) {
  QM_VIDEO();
  return FindChannel(e, channel, true) != nullptr && window != nullptr ? 0 : -1;
}

int QuvMedia_stop_render(int, int) { return 0; }

int QuvMedia_set_local_video_window(int capture_id, void*) {
  QM_VIDEO();
  // Unlike add_render, a null window is accepted here.
  return e.captures.count(capture_id) == 1 ? 0 : -1;
}

// ------------------------------------------------------------ statistics

int QuvMedia_get_media_statistics(int channel, bool video, void* statistics) {
  if (channel == -1) return -1;
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  if (video ? !e.video : !e.voice) return kQuvMediaNotInitialised;
  if (FindChannel(e, channel, video) == nullptr || statistics == nullptr) return -1;
  // The caller's block must have at least 36 bytes, for voice and video alike, because its size is
  // not passed.
  std::memset(statistics, 0, 36);  // no packets flow here
  return 0;
}

int QuvMedia_get_network_statistic(int, int, int64_t* elapsed, uint64_t* total2, uint64_t* total3,
                                   uint64_t* total4, uint64_t* total5) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  // The one statistics call that needs both parts on. Each output is optional and a null one is
  // skipped.
  if (!e.voice || !e.video) return kQuvMediaNotInitialised;
  if (elapsed != nullptr) *elapsed = 0;
  for (uint64_t* p : {total2, total3, total4, total5}) {
    if (p != nullptr) *p = 0;
  }
  return 0;
}

// Leaves its outputs untouched, so there is nothing for the delete call below to free.
int QuvMedia_getStatsReports(int, const char*, void**, int*) { return kQuvMediaNoPart; }

void QuvMedia_deletePbData(void*) {}

// ------------------------------------------------------------ live stream

void* QuvMedia_createLiveStream() {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  if (!e.video || !e.voice) return nullptr;  // the live engine needs both engines
  // There is one live engine. Repeated calls return the same handle, and a single release ends it
  // for every holder.
  if (e.live == nullptr) e.live = new LiveEngine();
  return e.live;
}

void QuvMedia_releaseLiveStream(void* handle) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  // Only the current handle is accepted, so null or a foreign pointer is ignored without being
  // dereferenced.
  if (handle == nullptr || handle != e.live) return;
  delete e.live;
  e.live = nullptr;
}

static bool IsRtmpUrl(const char* url) { return url != nullptr && std::strncmp(url, "rtmp://", 7) == 0 && url[7]; }

// Expects a parameter named handle and compares it with the stored pointer without dereferencing
// it. The audio and video flags are not checked, since they only matter when the handle is
// created.
#define QM_LIVE()                            \
  Engine& e = E();                           \
  std::lock_guard<std::mutex> guard(e.lock); \
  if (handle == nullptr || handle != e.live) return -1

int QuvMedia_ConfigLiveVideoStream(void* handle, int frame_rate, int, bool, int, int) {
  QM_LIVE();
  return frame_rate > 0 ? 0 : -1;
}

int QuvMedia_SwitchLiveCamera(void* handle, int camera_index) {
  QM_LIVE();
  return camera_index >= 0 && camera_index < static_cast<int>(e.cameras.size()) ? 0 : -1;
}

int QuvMedia_playLiveStream(void* handle, const char* url, LiveStatusCallback callback) {
  QM_LIVE();
  // A push must be stopped before playing. Playing again while already playing is allowed and
  // replaces the callback.
  if (!IsRtmpUrl(url) || e.live->pushing) return -1;
  e.live->playing = true;
  e.live->callback = callback;
  return 0;
}

int QuvMedia_pushLiveStream(void* handle, const char* url, LiveStatusCallback callback) {
  QM_LIVE();
  if (!IsRtmpUrl(url) || e.live->playing) return -1;
  e.live->pushing = true;
  e.live->callback = callback;
  return 0;
}

void QuvMedia_stopLiveStream(void* handle) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  if (handle == nullptr || handle != e.live) return;
  // The callback stays stored, but with both flags down a status report no longer reaches it.
  e.live->playing = e.live->pushing = false;
}

int QuvMedia_setLiveVideoFrameDegree(void* handle, int degrees) {
  QM_LIVE();
  return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270 ? 0 : -1;
}

int QuvMedia_setVideoPreviewViewer(void* handle, void* window) {
  QM_LIVE();
  return window != nullptr ? 0 : -1;
}

#undef QM_LIVE

// ------------------------------------------------------------ recording

int QuvMedia_start_record_local_video(int, int video_channel, const char* file) {
  QM_VIDEO();
  if (FindChannel(e, video_channel, true) == nullptr || !Writable(file)) return -1;
  // A set holds the channel once, so starting twice still needs just one stop. Local and remote
  // recordings are separate sets, and a channel can be in both.
  e.recordingLocal.insert(video_channel);
  return 0;
}

int QuvMedia_start_record_remote_video(int, int video_channel, const char* file) {
  QM_VIDEO();
  if (FindChannel(e, video_channel, true) == nullptr || !Writable(file)) return -1;
  e.recordingRemote.insert(video_channel);
  return 0;
}

int QuvMedia_start_record_screen(int audio_channel, const char* file, int bitrate, int frame_rate, int screen) {
  // No lock is taken here, because the function called takes the same non-recursive mutex.
  return QuvMedia_start_record_screen_ex(audio_channel, file, bitrate, frame_rate, screen, 0, 0, 0, 0);
}

int QuvMedia_start_record_screen_ex(int, const char* file, int, int, int screen, int, int, int, int) {
  QM_VIDEO();
  // The screen is an index into the host's list, not an id: with screens 10 and 20, the value 1 is
  // accepted and 10 refused. QuvMedia_select_screen matches ids instead.
  if (screen < 0 || screen >= static_cast<int>(e.screens.size()) || !Writable(file)) return -1;
  e.recordingScreen = true;
  return 0;
}

int QuvMedia_stop_record_local_video(int, int video_channel) {
  QM_VIDEO();
  return e.recordingLocal.erase(video_channel) == 1 ? 0 : -1;
}

int QuvMedia_stop_record_remote_video(int, int video_channel) {
  QM_VIDEO();
  return e.recordingRemote.erase(video_channel) == 1 ? 0 : -1;
}

int QuvMedia_stop_record_screen(int) {
  QM_VIDEO();
  if (!e.recordingScreen) return -1;
  e.recordingScreen = false;
  return 0;
}

// ------------------------------------------------------------ desktop share

int QuvMedia_allocate_desktopShare_capture(int* capture_id, int) {
  QM_VIDEO();
  if (capture_id == nullptr) return -1;
  const int id = e.nextId++;
  // A new share has nothing selected, and its size cannot be asked for until a screen or window is
  // chosen.
  e.shares[id] = -1;
  *capture_id = id;
  return 0;
}

int QuvMedia_release_desktop_capture(int capture_id) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  // Repeatable, and 0 even for an unknown id.
  e.shares.erase(capture_id);
  return 0;
}

int QuvMedia_get_desktop_capture_size(int capture_id, int* width, int* height) {
  QM_VIDEO();
  auto it = e.shares.find(capture_id);
  // Refuses a share without a selection and a host that gave no screen size. The size answered is
  // the host's screen size, for a selected window too.
  if (it == e.shares.end() || it->second < 0 || width == nullptr || height == nullptr || e.screenWidth <= 0) {
    return kQuvMediaNoPart;
  }
  *width = e.screenWidth;
  *height = e.screenHeight;
  return 0;
}

int QuvMedia_get_screen_list(int capture_id, int** list) {
  QM_VIDEO();
  if (list == nullptr || e.shares.count(capture_id) == 0) return -1;
  // The host table is copied, so the caller's pointer survives a change of screens. It lasts until
  // the next call here, whichever share makes it.
  e.screenList.assign(e.screens.begin(), e.screens.end());
  *list = e.screenList.empty() ? nullptr : e.screenList.data();
  return static_cast<int>(e.screenList.size());
}

int QuvMedia_get_window_list(int capture_id, QuvMediaWindowEntry** list) {
  QM_VIDEO();
  if (list == nullptr || e.shares.count(capture_id) == 0) return -1;
  e.windowList.clear();
  for (const auto& w : e.windows) {
    // Zeroed first, so a title shorter than 32 bytes is padded with zeros.
    QuvMediaWindowEntry entry{};
    entry.id = w.first;
    // A byte field, not a C text: a 32-byte title keeps no NUL.
    std::memcpy(entry.title, w.second.data(), w.second.size() < 32 ? w.second.size() : 32);
    e.windowList.push_back(entry);
  }
  *list = e.windowList.empty() ? nullptr : e.windowList.data();
  return static_cast<int>(e.windowList.size());
}

bool QuvMedia_select_screen(int capture_id, int screen_id) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  auto it = e.shares.find(capture_id);
  if (!e.video || it == e.shares.end()) return false;
  // The selection changes only on a match; an unknown screen id leaves the earlier choice in
  // place.
  for (int32_t s : e.screens) {
    if (s == screen_id) {
      it->second = 0;
      return true;
    }
  }
  return false;
}

bool QuvMedia_select_window(int capture_id, int window_id) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  auto it = e.shares.find(capture_id);
  if (!e.video || it == e.shares.end()) return false;
  // Windows are matched by id in the same way. A success replaces an earlier screen selection, as
  // a share holds one kind at a time.
  for (const auto& w : e.windows) {
    if (w.first == window_id) {
      it->second = 1;
      return true;
    }
  }
  return false;
}

int QuvMedia_stop_desktop_capture(int) { return 0; }

// ------------------------------------------------------------ host table

void QuvMediaHost_SetCameras(const QuvMediaHostCamera* cameras, int count) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  // The new table replaces the old one entirely. Captures already allocated keep running, even if
  // their camera is no longer listed.
  e.cameras.clear();
  for (int i = 0; cameras != nullptr && i < count; ++i) {
    Camera c;
    c.name = cameras[i].name ? cameras[i].name : "";
    c.uniqueId = cameras[i].uniqueId ? cameras[i].uniqueId : "";
    // A null capability array counts as empty whatever its stated count, and the camera is still
    // added.
    for (int k = 0; cameras[i].capabilities != nullptr && k < cameras[i].capabilityCount; ++k) {
      c.capabilities.push_back(cameras[i].capabilities[k]);
    }
    e.cameras.push_back(std::move(c));
  }
}

void QuvMediaHost_SetPlayoutDevices(const QuvMediaHostAudioDevice* devices, int count) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  SetAudio(&e.playout, devices, count);
}

void QuvMediaHost_SetRecordDevices(const QuvMediaHostAudioDevice* devices, int count) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  SetAudio(&e.record, devices, count);
}

void QuvMediaHost_SetScreens(const int32_t* ids, int count, int width, int height) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  // Null ids or a count of 0 or less give an empty range, which clears the list.
  e.screens.assign(ids, ids + (ids != nullptr && count > 0 ? count : 0));
  e.screenWidth = width;
  e.screenHeight = height;
}

void QuvMediaHost_SetWindows(const QuvMediaHostWindow* windows, int count) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  e.windows.clear();
  for (int i = 0; windows != nullptr && i < count; ++i) {
    // Titles are kept at full length here and cut to 32 bytes only when a window list is built.
    e.windows.emplace_back(windows[i].id, windows[i].title ? windows[i].title : "");
  }
}

void QuvMediaHost_ReportLiveStatus(int status) {
  LiveStatusCallback callback = nullptr;
  {
    Engine& e = E();
    std::lock_guard<std::mutex> guard(e.lock);
    if (e.live == nullptr || (!e.live->playing && !e.live->pushing)) return;
    // The callback is copied under the lock and called after the scope releases it. Called inside,
    // it would deadlock as soon as it used the API, for example to stop the stream.
    callback = e.live->callback;
  }
  if (callback != nullptr) callback(status);
}

bool QuvMediaHost_CaptureState(int capture_id, bool* capturing, int* filter, WaterMarkInfo* watermark) {
  Engine& e = E();
  std::lock_guard<std::mutex> guard(e.lock);
  auto it = e.captures.find(capture_id);
  if (it == e.captures.end()) return false;
  if (capturing != nullptr) *capturing = it->second.capturing;
  if (filter != nullptr) *filter = it->second.filter;
  if (watermark != nullptr) {
    // Asking for a watermark that was never set answers false, although capturing and filter have
    // already been written. Pass null for the watermark to read just those two.
    if (!it->second.hasWatermark) return false;
    *watermark = it->second.watermark;
  }
  return true;
}

}  // extern "C"
