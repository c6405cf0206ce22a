// The launcher's pipe as a controlling program (or anything that reaches
// the socket) may write to it: reads of any length through the form-feed
// cutter, each finished text through the channel's splitter and
// dispatcher, with a listener that records what would reach the kit.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "IpcChannel.h"
#include "IpcListener.h"
#include "PipeFrames.h"

namespace {

class Listener : public IpcListener {
 public:
  void Notify(std::int32_t) override {}
  void Initialize(const qor_config& config) override { seen_ += config.language.size() + config.reserver1.size(); }
  int EnterClassRoom(const _qor_authinfo*) override { return 0; }
  int EnterClassRoomEx(const char* json) override {
    // The kit gets a whole C string.
    seen_ += std::strlen(json);
    return 0;
  }
  void LeaveClassRoom() override {}

 private:
  size_t seen_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Listener listener;
  static bool ready = [] {
    // Replies and console lines go nowhere: there is no pipe.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    IpcChannel::GetInstance().SetListener(&listener);
    return true;
  }();
  (void)ready;
  // The first byte picks where the input is cut into reads.
  const size_t step = size > 0 ? 1 + data[0] % 64 : 1;
  liveqor::FormFeedCutter cutter(4096);
  IpcChannel& channel = IpcChannel::GetInstance();
  for (size_t at = 1; at < size; at += step) {
    std::string complete;
    const size_t n = std::min(step, size - at);
    if (!cutter.Append(reinterpret_cast<const char*>(data) + at, n, complete)) break;
    if (complete.empty()) continue;
    liveqor::RedactClassToken(complete);
    channel.split(complete, 1);
  }
  // Later classrooms' enter calls ran on threads of their own: join them.
  channel.Stop();
  return 0;
}
