/*
 * Records operations as text, answers them from a table of preset results and plays events back on
 * one thread. A typical operation calls Record and then Answer; joining and leaving also post an
 * event when the answer is 0. The objects handed out by queryInterface write to the same call list
 * through a pointer back to the engine. Posted work waits in one queue, which Loop empties in
 * order and outside lock_, so that callbacks may call the engine again. Record, Answer and Post
 * take lock_ themselves and must be called without it.
 */
#include "agora/LocalEngine.h"

#include <cstring>
#include <sstream>

namespace agora_engine {
namespace {

// The test for null has to come first, since building a std::string from a null pointer is
// undefined. A null argument shows up in the call list as the word null.
std::string Text(const char* text) { return text ? text : "null"; }

// The target must have room for kDeviceTextSize bytes, because all of them are written whatever
// the length of the text. At most kDeviceTextSize - 1 characters are copied, so the last byte
// stays 0 and a longer text arrives cut off but terminated.
void CopyText(const std::string& from, char* to) {
  std::memset(to, 0, kDeviceTextSize);
  std::strncpy(to, from.c_str(), kDeviceTextSize - 1);
}

// Owns its copy of one device list, so a later SetDevices does not change a collection that was
// already handed out.
class Collection : public IDeviceCollection {
 public:
  explicit Collection(std::vector<LocalEngine::Device> devices) : devices_(std::move(devices)) {}
  int getCount() override { return static_cast<int>(devices_.size()); }
  int getDevice(int index, char* name, char* id) override {
    // Valid indexes run from 0 to getCount() - 1. With two devices, index 2 gives -2 and leaves
    // both buffers as they were.
    if (index < 0 || index >= getCount()) return -2;
    CopyText(devices_[index].first, name);
    CopyText(devices_[index].second, id);
    return 0;
  }
  // The object frees itself, so it has to be made with new and must not be touched after this
  // call.
  void release() override { delete this; }

 private:
  std::vector<LocalEngine::Device> devices_;
};

}  // namespace

// Keeps the chosen devices and volumes in memory. The public methods hand a slot and an operation
// name to the private helpers, and a slot's value is read or written there, under this class's own
// lock_, which is not the engine's.
class LocalEngine::AudioDevices : public IAudioDeviceManager {
 public:
  explicit AudioDevices(LocalEngine* engine) : engine_(engine) {}
  IDeviceCollection* enumeratePlaybackDevices() override { return Enumerate(kPlayback, "enumeratePlaybackDevices"); }
  IDeviceCollection* enumerateRecordingDevices() override {
    return Enumerate(kRecording, "enumerateRecordingDevices");
  }
  int setPlaybackDevice(const char* id) override { return Set(&playback_, "setPlaybackDevice", id); }
  int getPlaybackDevice(char* id) override { return Get(playback_, "getPlaybackDevice", id); }
  int setPlaybackDeviceVolume(int volume) override { return SetVolume(&playback_volume_, "setPlaybackDeviceVolume", volume); }
  int getPlaybackDeviceVolume(int* volume) override { return GetVolume(playback_volume_, "getPlaybackDeviceVolume", volume); }
  int setRecordingDevice(const char* id) override { return Set(&recording_, "setRecordingDevice", id); }
  int getRecordingDevice(char* id) override { return Get(recording_, "getRecordingDevice", id); }
  int setRecordingDeviceVolume(int volume) override {
    return SetVolume(&recording_volume_, "setRecordingDeviceVolume", volume);
  }
  int getRecordingDeviceVolume(int* volume) override {
    return GetVolume(recording_volume_, "getRecordingDeviceVolume", volume);
  }
  int startPlaybackDeviceTest(const char* soundFile) override {
    engine_->Record("startPlaybackDeviceTest(" + Text(soundFile) + ")");
    return engine_->Answer("startPlaybackDeviceTest");
  }
  int stopPlaybackDeviceTest() override {
    engine_->Record("stopPlaybackDeviceTest()");
    return engine_->Answer("stopPlaybackDeviceTest");
  }
  int startRecordingDeviceTest(int intervalMs) override {
    engine_->Record("startRecordingDeviceTest(" + std::to_string(intervalMs) + ")");
    return engine_->Answer("startRecordingDeviceTest");
  }
  int stopRecordingDeviceTest() override {
    engine_->Record("stopRecordingDeviceTest()");
    return engine_->Answer("stopRecordingDeviceTest");
  }
  // Only leaves a text in the call list. The engine still owns the object, and queryInterface can
  // hand it out again.
  void release() override { engine_->Record("audio.release()"); }

 private:
  // The name serves both as the recorded text and as the key of the preset answer. A nonzero
  // answer gives a null collection, while an empty device list gives a collection whose count is
  // 0.
  IDeviceCollection* Enumerate(DeviceKind kind, const char* name) {
    engine_->Record(std::string(name) + "()");
    if (engine_->Answer(name) != 0) return nullptr;
    return new Collection(engine_->Devices(kind));
  }
  // Record and Answer run before lock_ is taken, so this lock and the engine's are not held
  // together. The slot changes only on answer 0, which leaves the earlier choice in place after a
  // failed call. A null id is stored as an empty text.
  int Set(std::string* slot, const char* name, const char* id) {
    engine_->Record(std::string(name) + "(" + Text(id) + ")");
    const int answer = engine_->Answer(name);
    std::lock_guard<std::mutex> guard(lock_);
    if (answer == 0) *slot = id ? id : "";
    return answer;
  }
  // Reading leaves no text in the call list, unlike setting. On a nonzero answer the caller's
  // buffer is not written.
  int Get(const std::string& slot, const char* name, char* id) {
    const int answer = engine_->Answer(name);
    std::lock_guard<std::mutex> guard(lock_);
    if (answer == 0) CopyText(slot, id);
    return answer;
  }
  int SetVolume(int* slot, const char* name, int volume) {
    engine_->Record(std::string(name) + "(" + std::to_string(volume) + ")");
    const int answer = engine_->Answer(name);
    std::lock_guard<std::mutex> guard(lock_);
    if (answer == 0) *slot = volume;
    return answer;
  }
  int GetVolume(const int& slot, const char* name, int* volume) {
    const int answer = engine_->Answer(name);
    std::lock_guard<std::mutex> guard(lock_);
    // A null pointer is accepted here: nothing is written and the answer is still returned.
    if (answer == 0 && volume) *volume = slot;
    return answer;
  }

  LocalEngine* engine_;
  std::mutex lock_;
  std::string playback_, recording_;  // guarded by lock_
  int playback_volume_ = 0;           // guarded by lock_
  int recording_volume_ = 0;          // guarded by lock_
};

class LocalEngine::VideoDevices : public IVideoDeviceManager {
 public:
  explicit VideoDevices(LocalEngine* engine) : engine_(engine) {}
  IDeviceCollection* enumerateVideoDevices() override {
    engine_->Record("enumerateVideoDevices()");
    if (engine_->Answer("enumerateVideoDevices") != 0) return nullptr;
    return new Collection(engine_->Devices(kVideo));
  }
  // The prefix belongs to the key as well: an answer for this call has to be stored under
  // video.setDevice.
  int setDevice(const char* id) override {
    engine_->Record("video.setDevice(" + Text(id) + ")");
    const int answer = engine_->Answer("video.setDevice");
    std::lock_guard<std::mutex> guard(lock_);
    if (answer == 0) current_ = id ? id : "";
    return answer;
  }
  int getDevice(char* id) override {
    const int answer = engine_->Answer("video.getDevice");
    std::lock_guard<std::mutex> guard(lock_);
    if (answer == 0) CopyText(current_, id);
    return answer;
  }
  void release() override { engine_->Record("video.release()"); }

 private:
  LocalEngine* engine_;
  std::mutex lock_;
  std::string current_;  // guarded by lock_
};

class LocalEngine::Parameters : public IParameterEngine {
 public:
  explicit Parameters(LocalEngine* engine) : engine_(engine) {}
  int setParameters(const char* json) override {
    engine_->Record("setParameters(" + Text(json) + ")");
    return engine_->Answer("setParameters");
  }
  int setParameter(const char* key, const char* value) override {
    engine_->Record("setParameter(" + Text(key) + ", " + Text(value) + ")");
    // The key of the parameter is part of the answer's name, so parameters can fail one by one. A
    // call with key a and value b is recorded as setParameter(a, b) and looks for its answer under
    // "setParameter a".
    return engine_->Answer(std::string("setParameter ") + Text(key));
  }
  void release() override {}

 private:
  LocalEngine* engine_;
};

class LocalEngine::Media : public IMediaEngine {
 public:
  explicit Media(LocalEngine* engine) : engine_(engine) {}
  // Record comes before the guard because it locks the same non-recursive mutex. The result is 0
  // whatever SetAnswer was given, and a null observer ends the delivery of pictures.
  int registerVideoFrameObserver(IPictureObserver* observer) override {
    engine_->Record(std::string("registerVideoFrameObserver(") + (observer ? "set" : "null") + ")");
    std::lock_guard<std::mutex> guard(engine_->lock_);
    engine_->observer_ = observer;
    return 0;
  }
  void release() override {}

 private:
  LocalEngine* engine_;
};

// The thread enters Loop at once, so thread_ is declared last: members are built in the order of
// declaration, and the queue, the lock and the flags exist by then.
LocalEngine::LocalEngine()
    : audio_(std::make_unique<AudioDevices>(this)),
      video_(std::make_unique<VideoDevices>(this)),
      parameters_(std::make_unique<Parameters>(this)),
      media_(std::make_unique<Media>(this)),
      thread_([this] { Loop(); }) {}

// The flag is set under lock_ so that Loop cannot miss it between testing its condition and going
// to sleep. The join waits for what is still queued, so the destructor must not run on the event
// thread.
LocalEngine::~LocalEngine() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void LocalEngine::Loop() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
    // Stopping alone does not end the loop. With two events queued when the destructor sets the
    // flag, both still run, and the thread returns once the queue is empty.
    if (queue_.empty()) return;
    std::function<void()> next = std::move(queue_.front());
    queue_.pop_front();
    // Set in the same locked stretch that takes the event out. Otherwise Drain could see an empty
    // queue while the last event has not run yet.
    busy_ = true;
    // The event runs without the lock, since it may call engine methods that take it.
    hold.unlock();
    next();
    hold.lock();
    busy_ = false;
    // Drain waits on the same condition variable as this loop and has to be woken when the last
    // event is done.
    changed_.notify_all();
  }
}

// The handler is looked up when the event runs, not when it is posted. An event posted before
// initialize still arrives if initialize has stored a handler by the time its turn comes;
// otherwise it is dropped.
void LocalEngine::Post(std::function<void(IEventHandler&)> event) {
  std::lock_guard<std::mutex> guard(lock_);
  queue_.push_back([this, event = std::move(event)] {
    IEventHandler* handler = nullptr;
    {
      std::lock_guard<std::mutex> inner(lock_);
      handler = handler_;
    }
    if (handler) event(*handler);
  });
  changed_.notify_all();
}

void LocalEngine::PostPicture(unsigned int uid, const Picture& picture, std::function<void(bool)> answered) {
  std::lock_guard<std::mutex> guard(lock_);
  queue_.push_back([this, uid, picture, answered = std::move(answered)] {
    IPictureObserver* observer = Observer();
    // The captured picture is const inside this lambda, so the observer gets a local copy.
    Picture copy = picture;
    bool answer = false;
    if (observer) answer = uid == 0 ? observer->onCaptureVideoFrame(copy) : observer->onRenderVideoFrame(uid, copy);
    // The answer is reported even without an observer, and is then false.
    if (answered) answered(answer);
  });
  changed_.notify_all();
}

// Must not be called from an event: busy_ stays true until that event returns, so the wait would
// never end.
void LocalEngine::Drain() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return queue_.empty() && !busy_; });
}

IPictureObserver* LocalEngine::Observer() {
  std::lock_guard<std::mutex> guard(lock_);
  return observer_;
}

void LocalEngine::SetAnswer(const std::string& operation, int answer) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_[operation] = answer;
}

int LocalEngine::Answer(const std::string& operation) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = answers_.find(operation);
  // An operation without an entry answers 0, the same as one set back to 0.
  return found == answers_.end() ? 0 : found->second;
}

void LocalEngine::SetDevices(DeviceKind kind, std::vector<Device> devices) {
  std::lock_guard<std::mutex> guard(lock_);
  devices_[kind] = std::move(devices);
}

std::vector<LocalEngine::Device> LocalEngine::Devices(DeviceKind kind) {
  std::lock_guard<std::mutex> guard(lock_);
  // A kind that was never set gets an empty list here.
  return devices_[kind];
}

void LocalEngine::Record(std::string call) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back(std::move(call));
}

std::vector<std::string> LocalEngine::TakeCalls() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string> taken;
  // The swap empties the list under the lock, so each text is returned by one call of TakeCalls
  // only.
  taken.swap(calls_);
  return taken;
}

// The result is 0 whatever SetAnswer was given for this name. A second call replaces the handler,
// also for events already queued.
int LocalEngine::initialize(const EngineContext& context) {
  Record("initialize(" + Text(context.appId) + ")");
  std::lock_guard<std::mutex> guard(lock_);
  handler_ = context.eventHandler;
  return 0;
}

int LocalEngine::enableVideo() {
  Record("enableVideo()");
  return Answer("enableVideo");
}

int LocalEngine::disableVideo() {
  Record("disableVideo()");
  return Answer("disableVideo");
}

int LocalEngine::setChannelProfile(int profile) {
  Record("setChannelProfile(" + std::to_string(profile) + ")");
  return Answer("setChannelProfile");
}

int LocalEngine::setClientRole(int role) {
  Record("setClientRole(" + std::to_string(role) + ")");
  return Answer("setClientRole");
}

int LocalEngine::joinChannel(const char* key, const char* channel, const char* info, unsigned int uid) {
  Record("joinChannel(" + Text(key) + ", " + Text(channel) + ", " + Text(info) + ", " + std::to_string(uid) + ")");
  const int answer = Answer("joinChannel");
  // A refused join keeps the earlier channel name and posts no event.
  if (answer != 0) return answer;
  const std::string name = Text(channel);
  {
    std::lock_guard<std::mutex> guard(lock_);
    channel_ = name;
  }
  // The name is captured by value because the caller's pointer may be gone when the event runs.
  Post([name, uid](IEventHandler& handler) { handler.onJoinChannelSuccess(name.c_str(), uid, 0); });
  return 0;
}

int LocalEngine::leaveChannel() {
  Record("leaveChannel()");
  const int answer = Answer("leaveChannel");
  if (answer != 0) return answer;
  Post([](IEventHandler& handler) {
    // Fixed figures, independent of how long the channel was joined or by how many.
    SessionStats stats;
    stats.duration = 1;
    stats.userCount = 1;
    handler.onLeaveChannel(stats);
  });
  return 0;
}

int LocalEngine::setVideoEncoderConfiguration(const EncoderConfiguration& c) {
  Record("setVideoEncoderConfiguration(" + std::to_string(c.width) + ", " + std::to_string(c.height) + ", " +
         std::to_string(c.frameRate) + ", " + std::to_string(c.bitrate) + ")");
  return Answer("setVideoEncoderConfiguration");
}

int LocalEngine::setupLocalVideo(const Canvas& canvas) {
  std::ostringstream call;
  call << "setupLocalVideo(" << canvas.view << ", " << canvas.renderMode << ", " << canvas.uid << ")";
  Record(call.str());
  return Answer("setupLocalVideo");
}

int LocalEngine::setupRemoteVideo(const Canvas& canvas) {
  std::ostringstream call;
  call << "setupRemoteVideo(" << canvas.view << ", " << canvas.renderMode << ", " << canvas.uid << ")";
  Record(call.str());
  return Answer("setupRemoteVideo");
}

int LocalEngine::startPreview() {
  Record("startPreview()");
  return Answer("startPreview");
}

int LocalEngine::stopPreview() {
  Record("stopPreview()");
  return Answer("stopPreview");
}

int LocalEngine::startScreenCaptureByWindow(void* window, const Rectangle& r, const CaptureParameters&) {
  // A stream is used because std::to_string takes no pointers. The capture parameters do not
  // appear in the text.
  std::ostringstream call;
  call << "startScreenCaptureByWindow(" << window << ", " << r.left << ", " << r.top << ", " << r.right << ", "
       << r.bottom << ")";
  Record(call.str());
  return Answer("startScreenCaptureByWindow");
}

// Only the region is recorded; neither the screen's rectangle nor the capture parameters appear in
// the text.
int LocalEngine::startScreenCaptureByScreen(const Rectangle&, const Rectangle& r, const CaptureParameters&) {
  Record("startScreenCaptureByScreen(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")");
  return Answer("startScreenCaptureByScreen");
}

int LocalEngine::stopScreenCapture() {
  Record("stopScreenCapture()");
  return Answer("stopScreenCapture");
}

int LocalEngine::enableSecondStream() {
  Record("enableSecondStream()");
  return Answer("enableSecondStream");
}

int LocalEngine::disableSecondStream() {
  Record("disableSecondStream()");
  return Answer("disableSecondStream");
}

int LocalEngine::queryInterface(InterfaceId id, void** object) {
  Record("queryInterface(" + std::to_string(static_cast<int>(id)) + ")");
  // Each interface can be refused by itself, as the number of its id is part of the key: id 4 is
  // looked up as "queryInterface 4".
  const int answer = Answer("queryInterface " + std::to_string(static_cast<int>(id)));
  // A preset failure wins over a null target; a null target alone gives -2, the same as an unknown
  // id.
  if (answer != 0 || object == nullptr) return answer != 0 ? answer : -2;
  switch (id) {
    // The cast to the interface comes before the pointer becomes void, because the caller casts it
    // back to that interface and needs the address of exactly that base.
    case kAudioDeviceManager:
      *object = static_cast<IAudioDeviceManager*>(audio_.get());
      return 0;
    case kVideoDeviceManager:
      *object = static_cast<IVideoDeviceManager*>(video_.get());
      return 0;
    case kParameterEngine:
      *object = static_cast<IParameterEngine*>(parameters_.get());
      return 0;
    case kMediaEngine:
      *object = static_cast<IMediaEngine*>(media_.get());
      return 0;
  }
  return -2;
}

// The caller owns this object; release only ends its use by the adapter.
void LocalEngine::release() { Record("release()"); }

}  // namespace agora_engine
