#pragma once
// The plug-in elements of one page, in the browser process: the web
// extension names each element of a registered type (web_plugins.h); the
// registered library runs in a plug-in process of its own, started on the
// page's first element of it, with one instance per element, its view (the
// element's rectangle inside the page's X11 window, at the device scale)
// and the page's messages. What an instance posts goes back to its element.
//
// Calls come from the UI thread. The plug-in processes are driven from a
// thread of this object's, in the order of the calls, so a starting
// process never holds up the page.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "plugin_registry.h"

namespace qor::cef {

class PluginProcess;

class PagePlugins {
 public:
  // Where an instance's texts go: (element id, text), on a thread of the
  // plug-in process's.
  using ToPage = std::function<void(int32_t id, const std::string& text)>;
  // Where a plug-in process that ended by itself is told (its library).
  using Crashed = std::function<void(const std::string& library)>;
  // `registered` is the "--register-pepper-plugins" value; relative paths
  // are beside the program.
  PagePlugins(const std::string& registered, ToPage to_page, Crashed crashed);
  // The instances end, and their processes with them.
  ~PagePlugins();
  PagePlugins(const PagePlugins&) = delete;
  PagePlugins& operator=(const PagePlugins&) = delete;

  // The registered plug-in of the type; null when none is.
  const RegisteredPlugin* Find(const std::string& mime_type) const;
  // A new element of a registered type shown inside X11 window `parent`
  // (0: no window, for a page drawn off screen); false when no plug-in is
  // registered for the type.
  bool Add(int32_t id, const std::string& mime_type, uint64_t parent, float scale);
  // A rectangle whose device pixels no surface can hold is refused with a
  // logged error; the element keeps its last view.
  void Place(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
  // The page's keyboard focus came to the element, or left it.
  void Focus(int32_t id, bool focused);
  void Post(int32_t id, bool is_string, const std::string& text);
  void Remove(int32_t id);
  // Every element goes (the page's web process ended).
  void Clear();

  // Test driver: the process that runs the page's plug-in of the type once
  // it started (element ids are the page's, from 1), null before.
  PluginProcess* process(const std::string& mime_type);

 private:
  struct Element {
    std::string library;
    uint64_t parent = 0;
    float scale = 1.0f;
  };
  void Queue(std::function<void()> work);
  void Work();
  // Worker thread: the running process of the library, started now.
  PluginProcess* ProcessFor(const std::string& library);

  std::vector<RegisteredPlugin> plugins_;
  ToPage to_page_;
  Crashed crashed_;
  std::map<int32_t, Element> elements_;  // UI thread

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  bool stopping_ = false;
  // Started on the worker thread, read by the test driver under the lock.
  std::map<std::string, std::unique_ptr<PluginProcess>> processes_;
  std::map<std::string, bool> failed_;  // worker thread: libraries that did not start
  std::map<int32_t, PluginProcess*> instances_;  // worker thread
  std::thread worker_;
};

}  // namespace qor::cef
