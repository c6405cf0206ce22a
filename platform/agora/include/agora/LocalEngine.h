#pragma once
// An engine without media: it keeps what it is told, answers every call
// (0 unless a caller set another answer), reports a join and a leave on
// its own event thread and raises the events and pictures a caller posts
// there. Device lists are given by the caller.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "agora/AgoraEngine.h"

namespace agora_engine {

class LocalEngine : public IEngine {
 public:
  enum DeviceKind { kRecording, kPlayback, kVideo };
  using Device = std::pair<std::string, std::string>;  // name, id

  LocalEngine();
  ~LocalEngine() override;

  int initialize(const EngineContext& context) override;
  int enableVideo() override;
  int disableVideo() override;
  int setChannelProfile(int profile) override;
  int setClientRole(int role) override;
  int joinChannel(const char* key, const char* channel, const char* info, unsigned int uid) override;
  int leaveChannel() override;
  int setVideoEncoderConfiguration(const EncoderConfiguration& configuration) override;
  int setupLocalVideo(const Canvas& canvas) override;
  int setupRemoteVideo(const Canvas& canvas) override;
  int startPreview() override;
  int stopPreview() override;
  int startScreenCaptureByWindow(void* window, const Rectangle& region, const CaptureParameters& p) override;
  int startScreenCaptureByScreen(const Rectangle& screen, const Rectangle& region,
                                 const CaptureParameters& p) override;
  int stopScreenCapture() override;
  int enableSecondStream() override;
  int disableSecondStream() override;
  int queryInterface(InterfaceId id, void** object) override;
  void release() override;

  // The answer of the operation named (as in Calls()); 0 restores success.
  void SetAnswer(const std::string& operation, int answer);
  void SetDevices(DeviceKind kind, std::vector<Device> devices);
  // What was called, one text each: the operation's name, then its
  // arguments in brackets.
  std::vector<std::string> TakeCalls();
  // Runs on the event thread with the handler given at initialise (not
  // run without one).
  void Post(std::function<void(IEventHandler&)> event);
  // A picture to the registered observer on the event thread (uid 0: the
  // local capture); the answer goes to `answered` when given.
  void PostPicture(unsigned int uid, const Picture& picture, std::function<void(bool)> answered = {});
  // Returns once everything posted so far has run.
  void Drain();
  IPictureObserver* Observer();
  int Answer(const std::string& operation);
  void Record(std::string call);
  std::vector<Device> Devices(DeviceKind kind);

 private:
  class AudioDevices;
  class VideoDevices;
  class Parameters;
  class Media;
  void Loop();

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;  // guarded by lock_
  bool busy_ = false;                        // guarded by lock_
  bool stopping_ = false;                    // guarded by lock_
  IEventHandler* handler_ = nullptr;         // guarded by lock_
  IPictureObserver* observer_ = nullptr;     // guarded by lock_
  std::map<std::string, int> answers_;       // guarded by lock_
  std::map<int, std::vector<Device>> devices_;  // guarded by lock_
  std::vector<std::string> calls_;           // guarded by lock_
  std::string channel_;                      // guarded by lock_
  std::unique_ptr<AudioDevices> audio_;
  std::unique_ptr<VideoDevices> video_;
  std::unique_ptr<Parameters> parameters_;
  std::unique_ptr<Media> media_;
  std::thread thread_;
};

}  // namespace agora_engine
