#include "page_plugins.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>

#include "cef/cef_app.h"
#include "plugin_process.h"
#include "ppapi/ppapi.h"

namespace qor::cef {
namespace {

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string self(path, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/') + 1);
}

// The plug-in process shows no window for an element without one.
constexpr uint64_t kNoWindow = ~uint64_t{0};

// Where the framework writes its own lines: its log file when one is set,
// else standard error.
void LogError(const std::string& line) {
  const CefSettings settings = GetSettings();
  FILE* log = nullptr;
  if (!settings.log_file.empty() && settings.log_severity != LOGSEVERITY_DISABLE) {
    log = std::fopen(settings.log_file.c_str(), "a");
  }
  std::fprintf(log ? log : stderr, "[ERROR:page_plugins] %s\n", line.c_str());
  if (log) std::fclose(log);
}

}  // namespace

PagePlugins::PagePlugins(const std::string& registered, ToPage to_page, Crashed crashed)
    : plugins_(ParseRegisteredPlugins(registered, ProgramFolder())),
      to_page_(std::move(to_page)),
      crashed_(std::move(crashed)) {
  worker_ = std::thread([this] { Work(); });
}

PagePlugins::~PagePlugins() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
  // No text goes to the page any more; the processes end with their socket.
  std::map<std::string, std::unique_ptr<PluginProcess>> processes;
  {
    std::lock_guard<std::mutex> guard(lock_);
    processes.swap(processes_);
  }
  for (auto& [library, process] : processes) {
    process->SetMessageHandler(nullptr);
    process->SetEndHandler(nullptr);
  }
  processes.clear();
}

const RegisteredPlugin* PagePlugins::Find(const std::string& mime_type) const {
  return FindPluginForType(plugins_, mime_type);
}

bool PagePlugins::Add(int32_t id, const std::string& mime_type, uint64_t parent, float scale) {
  const RegisteredPlugin* plugin = Find(mime_type);
  if (!plugin || elements_.count(id)) return false;
  Element& e = elements_[id];
  e.library = plugin->path;
  e.parent = parent ? parent : kNoWindow;
  e.scale = scale > 0.0f ? scale : 1.0f;
  const std::string library = e.library;
  Queue([this, id, library] {
    PluginProcess* process = ProcessFor(library);
    if (process && process->Create(id)) instances_[id] = process;
  });
  return true;
}

void PagePlugins::Place(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  auto it = elements_.find(id);
  if (it == elements_.end()) return;
  const Element e = it->second;
  if (!PP_QorSurfaceFits(static_cast<double>(width) * e.scale, static_cast<double>(height) * e.scale)) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "plug-in element %d: %dx%d at device scale %g is more than a surface holds (%d per side, %u "
                  "bytes); refused",
                  id, width, height, static_cast<double>(e.scale), PP_QOR_MAX_SURFACE_SIDE, PP_QOR_MAX_SURFACE_BYTES);
    LogError(line);
    return;
  }
  Queue([this, id, e, x, y, width, height] {
    auto found = instances_.find(id);
    if (found != instances_.end()) found->second->SetView(id, e.parent, x, y, width, height, e.scale);
  });
}

void PagePlugins::Focus(int32_t id, bool focused) {
  if (!elements_.count(id)) return;
  Queue([this, id, focused] {
    auto found = instances_.find(id);
    if (found != instances_.end()) found->second->SetFocus(id, focused);
  });
}

void PagePlugins::Post(int32_t id, bool is_string, const std::string& text) {
  if (!elements_.count(id)) return;
  Queue([this, id, is_string, text] {
    auto found = instances_.find(id);
    if (found == instances_.end()) return;
    if (is_string) found->second->PostMessage(id, text);
    else found->second->PostNonString(id);
  });
}

void PagePlugins::Remove(int32_t id) {
  if (!elements_.erase(id)) return;
  Queue([this, id] {
    auto found = instances_.find(id);
    if (found == instances_.end()) return;
    found->second->Destroy(id);
    instances_.erase(found);
  });
}

void PagePlugins::Clear() {
  std::vector<int32_t> ids;
  for (const auto& [id, e] : elements_) ids.push_back(id);
  for (int32_t id : ids) Remove(id);
}

PluginProcess* PagePlugins::process(const std::string& mime_type) {
  const RegisteredPlugin* plugin = Find(mime_type);
  if (!plugin) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = processes_.find(plugin->path);
  return it == processes_.end() ? nullptr : it->second.get();
}

void PagePlugins::Queue(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    work_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void PagePlugins::Work() {
  for (;;) {
    std::function<void()> next;
    {
      std::unique_lock<std::mutex> guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !work_.empty(); });
      if (stopping_) return;
      next = std::move(work_.front());
      work_.pop_front();
    }
    next();
  }
}

PluginProcess* PagePlugins::ProcessFor(const std::string& library) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = processes_.find(library);
    if (it != processes_.end()) return it->second->running() ? it->second.get() : nullptr;
  }
  if (failed_[library]) return nullptr;
  auto process = std::make_unique<PluginProcess>();
  process->SetMessageHandler(to_page_);
  if (!process->Start(library)) {
    std::fprintf(stderr, "qorcef: the plug-in %s did not load\n", library.c_str());
    failed_[library] = true;
    return nullptr;
  }
  // From now on an end is a crash.
  Crashed crashed = crashed_;
  process->SetEndHandler([crashed, library] {
    if (crashed) crashed(library);
  });
  std::lock_guard<std::mutex> guard(lock_);
  return (processes_[library] = std::move(process)).get();
}

}  // namespace qor::cef
