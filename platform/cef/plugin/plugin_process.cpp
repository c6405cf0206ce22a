#include "plugin_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "plugin_wire.h"

extern char** environ;

namespace qor::cef {
namespace {

using namespace plugin;

constexpr auto kStartLimit = std::chrono::seconds(60);

std::string ProgramBesideThisOne() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "qor_plugin_process";
  std::string self(path, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/') + 1) + "qor_plugin_process";
}

}  // namespace

PluginProcess::~PluginProcess() { Stop(); }

bool PluginProcess::Start(const std::string& library, const std::string& program, bool paced) {
  if (pid_ > 0) return false;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  // The child's end alone crosses the exec.
  const int child = fcntl(fds[1], F_DUPFD, 3);
  close(fds[1]);
  if (child < 0) {
    close(fds[0]);
    return false;
  }
  const std::string path = program.empty() ? ProgramBesideThisOne() : program;
  const std::string fd_text = std::to_string(child);
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(library.c_str()),
                  const_cast<char*>(fd_text.c_str()), paced ? const_cast<char*>("--completions-by-browser") : nullptr,
                  nullptr};
  const int spawned = posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ);
  close(child);
  if (spawned != 0) {
    pid_ = -1;
    close(fds[0]);
    return false;
  }
  fd_ = fds[0];
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ready_ = -1;
    ended_ = false;
    stopping_ = false;
  }
  reader_ = std::thread([this] { ReadLoop(); });
  const bool answered = WaitUntil([this] { return ready_ >= 0 || ended_; }, kStartLimit);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return answered && ready_ == 1;
}

void PluginProcess::Stop() {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    stopping_ = true;
  }
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);  // the process ends on end of file
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

bool PluginProcess::running() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return pid_ > 0 && !ended_;
}

bool PluginProcess::Send(const std::string& record) {
  std::lock_guard<std::mutex> guard(send_lock_);
  return fd_ >= 0 && WriteAll(fd_, record);
}

bool PluginProcess::Create(int32_t id) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    elements_[id].created = -1;
  }
  if (!Send(Record(kCreate).Put(id).Sealed())) return false;
  WaitUntil([&] { return elements_[id].created >= 0 || ended_; }, kStartLimit);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return elements_[id].created == 1;
}

void PluginProcess::Destroy(int32_t id) {
  Send(Record(kDestroy).Put(id).Sealed());
  std::lock_guard<std::recursive_mutex> guard(lock_);
  elements_.erase(id);
}

void PluginProcess::SetView(int32_t id, uint64_t parent, int32_t x, int32_t y, int32_t width, int32_t height,
                            float scale) {
  Send(Record(kView).Put(id).Put(parent).Put(x).Put(y).Put(width).Put(height).Put(scale).Sealed());
}

void PluginProcess::SetFocus(int32_t id, bool focus) {
  Send(Record(kFocus).Put(id).Put<int32_t>(focus ? 1 : 0).Sealed());
}

bool PluginProcess::Input(int32_t id, const PP_QorInputEvent& event) {
  if (!Send(Record(kInput).Put(id).Put(event).Sealed())) return false;
  bool handled = false;
  WaitUntil([&] { return !elements_[id].handled.empty() || ended_; }, kStartLimit);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto& answers = elements_[id].handled;
  if (!answers.empty()) {
    handled = answers.front() != 0;
    answers.pop_front();
  }
  return handled;
}

void PluginProcess::PostMessage(int32_t id, const std::string& text) {
  Send(Record(kMessage).Put(id).Put<int32_t>(1).PutBytes(text.data(), text.size()).Sealed());
}

void PluginProcess::PostNonString(int32_t id) { Send(Record(kMessage).Put(id).Put<int32_t>(0).Sealed()); }

void PluginProcess::SetEndHandler(std::function<void()> handler) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  end_handler_ = std::move(handler);
}

void PluginProcess::SetMessageHandler(std::function<void(int32_t, const std::string&)> handler) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  handler_ = std::move(handler);
}

std::vector<std::string> PluginProcess::TakePosted(int32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto& posted = elements_[id].posted;
  std::vector<std::string> out(posted.begin(), posted.end());
  posted.clear();
  return out;
}

bool PluginProcess::WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  std::unique_lock<std::recursive_mutex> guard(lock_);
  return changed_.wait_for(guard, limit, ready);
}

bool PluginProcess::WaitPosted(int32_t id, size_t count, std::chrono::milliseconds limit) {
  return WaitUntil([&] { return elements_[id].posted.size() >= count; }, limit);
}

PluginProcess::Cursor PluginProcess::cursor(int32_t id) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = elements_.find(id);
  return it == elements_.end() ? Cursor() : it->second.cursor;
}

PluginProcess::Painted PluginProcess::painted(int32_t id) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = elements_.find(id);
  return it == elements_.end() ? Painted() : it->second.painted;
}

PluginProcess::Surface PluginProcess::surface(int32_t id, std::chrono::milliseconds limit) {
  int before;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    before = elements_[id].surfaces;
  }
  if (!Send(Record(kGetSurface).Put(id).Sealed())) return Surface();
  WaitUntil([&] { return elements_[id].surfaces > before || ended_; }, limit);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return elements_[id].surface;
}

int PluginProcess::RunCompletions(std::chrono::milliseconds limit) {
  int before;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    before = completion_rounds_;
  }
  if (!Send(Record(kRunCompletions).Put<int32_t>(0).Sealed())) return -1;
  if (!WaitUntil([&] { return completion_rounds_ > before || ended_; }, limit)) return -1;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return completion_rounds_ > before ? completions_ran_ : -1;
}

void PluginProcess::ReadLoop() {
  std::string buffer, body;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    bool bad = false;
    while (TakeRecord(&buffer, &body, &bad)) Received(body);
    if (bad) break;
  }
  std::function<void()> ended;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ended_ = true;
    if (!stopping_) ended = end_handler_;
    changed_.notify_all();
  }
  if (ended) ended();
}

void PluginProcess::Received(const std::string& body) {
  Reader in(body);
  std::function<void(int32_t, const std::string&)> handler;
  std::string posted;
  int32_t id = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (in.kind() == kCompleted) {
      int32_t zero = 0, ran = 0;
      in.Get(&zero), in.Get(&ran);
      completions_ran_ = ran;
      ++completion_rounds_;
      changed_.notify_all();
      return;
    }
    if (in.kind() == kReady) {
      int32_t loaded = 0;
      in.Get(&loaded);
      ready_ = loaded ? 1 : 0;
      changed_.notify_all();
      return;
    }
    in.Get(&id);
    // What an instance said before its Destroy reached the process does not
    // bring the element back.
    auto found = elements_.find(id);
    if (found == elements_.end()) return;
    Element& e = found->second;
    switch (in.kind()) {
      case kCreated: {
        int32_t made = 0;
        in.Get(&made);
        e.created = made ? 1 : 0;
        break;
      }
      case kPosted:
        posted = in.Rest();
        e.posted.push_back(posted);
        handler = handler_;
        break;
      case kCursor:
        in.Get(&e.cursor.type), in.Get(&e.cursor.width), in.Get(&e.cursor.height);
        in.Get(&e.cursor.hot_x), in.Get(&e.cursor.hot_y);
        {
          const std::string bytes = in.Rest();
          e.cursor.bgra.assign(bytes.begin(), bytes.end());
        }
        ++e.cursor.sets;
        break;
      case kPainted:
        in.Get(&e.painted.width), in.Get(&e.painted.height), in.Get(&e.painted.flushes), in.Get(&e.painted.window);
        break;
      case kSurface: {
        in.Get(&e.surface.width), in.Get(&e.surface.height);
        const std::string bytes = in.Rest();
        e.surface.rgba.assign(bytes.begin(), bytes.end());
        ++e.surfaces;
        break;
      }
      case kHandled: {
        int32_t handled = 0;
        in.Get(&handled);
        e.handled.push_back(handled);
        break;
      }
      default: break;
    }
    changed_.notify_all();
  }
  if (handler) handler(id, posted);
}

}  // namespace qor::cef
