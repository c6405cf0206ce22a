#pragma once
// The browser side of a plug-in process: starts qor_plugin_process for one
// plug-in library, makes an instance per page element, and hands it the
// element's rectangle, device scale, focus, input and the page's messages.
// What the instances post, the cursors they set and what they paint (shown
// in an X11 window over the element) come back on a reader thread and stay
// readable, so the page side and tests can wait for them.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ppapi/ppapi.h"

namespace qor::cef {

class PluginProcess {
 public:
  struct Cursor {
    int32_t type = PP_MOUSECURSOR_TYPE_POINTER;
    int32_t width = 0;
    int32_t height = 0;
    int32_t hot_x = 0;
    int32_t hot_y = 0;
    std::vector<uint8_t> bgra;
    int sets = 0;
  };
  struct Painted {
    int32_t width = 0;
    int32_t height = 0;
    int flushes = 0;
    uint64_t window = 0;  // the X11 window that shows the element
  };
  struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
  };

  PluginProcess() = default;
  ~PluginProcess();
  PluginProcess(const PluginProcess&) = delete;
  PluginProcess& operator=(const PluginProcess&) = delete;

  // Starts the process (the program beside this one, or `program`) and
  // waits until it has loaded `library`; false when either fails. With
  // `paced`, flush completions wait for RunCompletions instead of the
  // frame interval.
  bool Start(const std::string& library, const std::string& program = std::string(), bool paced = false);
  // Runs the flush completions pending now (paced processes); how many ran,
  // -1 when the process did not answer.
  int RunCompletions(std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Ends the process; instances end with it.
  void Stop();
  bool running() const;

  // An instance for element `id`; false when the plug-in refused it.
  bool Create(int32_t id);
  void Destroy(int32_t id);
  // The element's rectangle in logical pixels inside `parent` (an X11
  // window; 0 for the screen, ~0 for none: a page drawn off screen) at the
  // device scale. A rectangle without a size hides the window.
  void SetView(int32_t id, uint64_t parent, int32_t x, int32_t y, int32_t width, int32_t height, float scale);
  void SetFocus(int32_t id, bool focus);
  // Whether the instance handled the event.
  bool Input(int32_t id, const PP_QorInputEvent& event);
  void PostMessage(int32_t id, const std::string& text);
  void PostNonString(int32_t id);

  // Each text the instance posted, in order, to the page's "message"
  // listener (on the reader thread).
  void SetMessageHandler(std::function<void(int32_t id, const std::string& text)> handler);
  // Called once, on the reader thread, when the process ended by itself
  // (it crashed or was killed), not when Stop ended it.
  void SetEndHandler(std::function<void()> handler);
  pid_t pid() const { return pid_; }
  // Texts posted and not taken yet.
  std::vector<std::string> TakePosted(int32_t id);
  // Waits until `ready` holds (under the lock, after every record) or the
  // time is up. `ready` may read the accessors below.
  bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit);
  // Waits for `count` posted texts not taken yet.
  bool WaitPosted(int32_t id, size_t count, std::chrono::milliseconds limit);
  Cursor cursor(int32_t id) const;
  Painted painted(int32_t id) const;
  // The instance's last flushed surface, fetched from the process.
  Surface surface(int32_t id, std::chrono::milliseconds limit = std::chrono::seconds(30));

 private:
  struct Element {
    std::deque<std::string> posted;
    Cursor cursor;
    Painted painted;
    Surface surface;
    int surfaces = 0;
    int created = -1;  // -1 unanswered, 0 refused, 1 made
    std::deque<int> handled;
  };
  bool Send(const std::string& record);
  void ReadLoop();
  void Received(const std::string& body);

  int fd_ = -1;
  pid_t pid_ = -1;
  std::thread reader_;
  // Recursive: a wait's condition may read the accessors, which lock too.
  mutable std::recursive_mutex lock_;
  std::condition_variable_any changed_;
  int ready_ = -1;
  int completion_rounds_ = 0;
  int completions_ran_ = 0;
  bool ended_ = false;
  std::map<int32_t, Element> elements_;
  std::function<void(int32_t, const std::string&)> handler_;
  std::function<void()> end_handler_;
  bool stopping_ = false;
  std::mutex send_lock_;
};

}  // namespace qor::cef
