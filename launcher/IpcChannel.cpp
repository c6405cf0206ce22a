#include "IpcChannel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <memory>

#include "LogLine.h"
#include "PipeFrames.h"
#include "PipePath.h"

namespace {

constexpr int kReplyConfig = 10002;
constexpr int kReplyOpen = 10003;
// The system's usual backlog: clients that connect together all wait.
constexpr int kListenBacklog = SOMAXCONN;

using liveqor::RedactClassToken;
using liveqor::ThreadId;
using liveqor::WriteConsole;

std::string Tid() { return std::to_string(ThreadId()); }

struct WriteRequest {
  uv_write_t request;
  std::string bytes;  // owned until the write completes
};

// A member read as text, as the protocol reads "langue" and "reserver1";
// false for objects and arrays.
bool ReadText(const Json::Value& root, const char* key, std::string& out) {
  if (!root.isMember(key)) return false;
  const Json::Value& value = root[key];
  if (value.isObject() || value.isArray()) return false;
  out = value.asString();
  return true;
}

// "reserver2" as a 32-bit integer: a boolean gives 0 or 1, a fraction is cut
// toward zero; texts, containers and numbers outside the range are absent.
bool ReadInt32(const Json::Value& root, const char* key, std::int32_t& out) {
  if (!root.isMember(key)) return false;
  const Json::Value& value = root[key];
  if (value.isBool() || value.isNull()) {
    out = value.asBool() ? 1 : 0;
    return true;
  }
  if (value.isInt()) {
    out = value.asInt();
    return true;
  }
  if (value.isDouble()) {
    const double cut = std::trunc(value.asDouble());
    if (cut >= std::numeric_limits<std::int32_t>::min() && cut <= std::numeric_limits<std::int32_t>::max()) {
      out = static_cast<std::int32_t>(cut);
      return true;
    }
  }
  return false;
}

}  // namespace

struct IpcChannel::Client {
  uv_pipe_t pipe;
  std::uint64_t id = 0;
  liveqor::FormFeedCutter cutter;
  bool closing = false;
};

namespace {

// The classroom JSON must reach the kit whole: a text that is not a JSON
// object, or that a C string would cut at a NUL byte, cannot be entered.
bool CanBeEntered(const Json::Value& data, Json::CharReaderBuilder& builder) {
  if (!data.isString()) return false;
  const std::string text = data.asString();
  if (text.find('\0') != std::string::npos) return false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  try {
    return reader->parse(text.data(), text.data() + text.size(), &root, nullptr) && root.isObject() && !root.empty();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

IpcChannel& IpcChannel::GetInstance() {
  static IpcChannel instance;
  return instance;
}

IpcChannel::IpcChannel() = default;

IpcChannel::~IpcChannel() { Stop(); }

bool IpcChannel::InitIpc(const std::string& name) {
  WriteConsole("InitIpc threadId: " + Tid() + "\n");
  uv_async_init(uv_default_loop(), &main_async_, &IpcChannel::mainAsyncCb);
  main_async_.data = this;
  main_async_attached_ = true;
  pipe_thread_ = std::thread(&IpcChannel::ipcStart, this, name);
  std::unique_lock<std::mutex> lock(start_lock_);
  start_cv_.wait(lock, [this] { return started_ != 0; });
  if (started_ > 0) return true;
  lock.unlock();
  pipe_thread_.join();
  return false;
}

void IpcChannel::Stop() {
  {
    std::lock_guard<std::mutex> guard(reply_lock_);
    if (pipe_running_) uv_async_send(&stop_async_);
  }
  {
    std::lock_guard<std::mutex> guard(first_lock_);
    first_over_ = true;
  }
  first_cv_.notify_all();
  if (pipe_thread_.joinable() && std::this_thread::get_id() != pipe_thread_.get_id()) pipe_thread_.join();
  std::vector<std::thread> classrooms;
  {
    std::lock_guard<std::mutex> guard(classrooms_lock_);
    classrooms.swap(classrooms_);
  }
  for (std::thread& classroom : classrooms) {
    if (classroom.joinable()) classroom.join();
  }
  if (main_async_attached_) {
    main_async_attached_ = false;
    uv_close(reinterpret_cast<uv_handle_t*>(&main_async_), nullptr);
  }
}

void IpcChannel::ipcStart(std::string name) {
  WriteConsole("ipcStart threadID: " + Tid() + "\n");
  pipe_thread_id_ = std::this_thread::get_id();
  uv_loop_init(&pipe_loop_);
  uv_async_init(&pipe_loop_, &stop_async_, &IpcChannel::onStopAsync);
  uv_async_init(&pipe_loop_, &reply_async_, &IpcChannel::onReplyAsync);
  stop_async_.data = this;
  reply_async_.data = this;
  WriteConsole("start service\n");

  const bool listening = Listen(liveqor::PipeSocketPath(name));
  if (listening) {
    std::lock_guard<std::mutex> guard(reply_lock_);
    pipe_running_ = true;
  }
  {
    std::lock_guard<std::mutex> guard(start_lock_);
    started_ = listening ? 1 : -1;
  }
  start_cv_.notify_all();
  if (listening) uv_run(&pipe_loop_, UV_RUN_DEFAULT);
  CloseLoop();
}

bool IpcChannel::Listen(const std::string& path) {
  if (path.empty()) {
    LIVEQOR_LOG("uv_pipe_bind: no private runtime folder for the pipe");
    return false;
  }
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    LIVEQOR_LOG(std::string("uv_pipe_bind: ") + uv_strerror(UV_ENAMETOOLONG));
    return false;
  }
  int rc = uv_pipe_init(&pipe_loop_, &server_, 0);
  if (rc != 0) {
    LIVEQOR_LOG(std::string("uv_pipe_init ") + uv_strerror(rc));
    return false;
  }
  server_.data = this;
  // A named pipe goes with the process that serves it; a socket file does
  // not. The lock beside it tells a file left by a dead server (removed)
  // from one that a live server holds (bind fails).
  lock_fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0 || flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    LIVEQOR_LOG(std::string("uv_pipe_bind: ") + uv_strerror(UV_EADDRINUSE));
    return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
  rc = uv_pipe_bind(&server_, path.c_str());
  if (rc != 0) {
    LIVEQOR_LOG(std::string("uv_pipe_bind: ") + uv_strerror(rc));
    return false;
  }
  socket_path_ = path;
  // Only this user may connect; nobody can before listen.
  chmod(path.c_str(), 0600);
  rc = uv_listen(reinterpret_cast<uv_stream_t*>(&server_), kListenBacklog, &IpcChannel::onPipeConnection);
  if (rc != 0) LIVEQOR_LOG(std::string("listen error ") + uv_err_name(rc));
  return true;
}

void IpcChannel::CloseLoop() {
  {
    std::lock_guard<std::mutex> guard(reply_lock_);
    pipe_running_ = false;
    replies_.clear();
  }
  // Connections are shut down after their queued replies; the rest closes.
  uv_walk(
      &pipe_loop_,
      [](uv_handle_t* handle, void* arg) {
        auto* self = static_cast<IpcChannel*>(arg);
        if (uv_is_closing(handle)) return;
        if (handle->type == UV_NAMED_PIPE && handle != reinterpret_cast<uv_handle_t*>(&self->server_)) {
          self->CloseClient(static_cast<Client*>(handle->data));
        } else {
          uv_close(handle, nullptr);
        }
      },
      this);
  uv_run(&pipe_loop_, UV_RUN_DEFAULT);
  uv_loop_close(&pipe_loop_);
  if (!socket_path_.empty()) unlink(socket_path_.c_str());
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
}

void IpcChannel::onPipeConnection(uv_stream_t* server, int status) {
  auto* self = static_cast<IpcChannel*>(server->data);
  if (status < 0) {
    LIVEQOR_LOG(std::string("Connect error ") + uv_err_name(status));
    return;
  }
  auto* client = new Client;
  uv_pipe_init(&self->pipe_loop_, &client->pipe, 0);
  client->pipe.data = client;
  const int rc = uv_accept(server, reinterpret_cast<uv_stream_t*>(&client->pipe));
  if (rc != 0) {
    WriteConsole(std::string("accept error") + uv_strerror(rc) + "\n");
    client->closing = true;
    uv_close(reinterpret_cast<uv_handle_t*>(&client->pipe),
             [](uv_handle_t* handle) { delete static_cast<Client*>(handle->data); });
    return;
  }
  // The controlling program runs as the same user; anyone else is refused.
  uv_os_fd_t fd = -1;
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (uv_fileno(reinterpret_cast<uv_handle_t*>(&client->pipe), &fd) != 0 ||
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid()) {
    LIVEQOR_LOG("refused a client of user id " + std::to_string(peer.uid));
    client->closing = true;
    uv_close(reinterpret_cast<uv_handle_t*>(&client->pipe),
             [](uv_handle_t* handle) { delete static_cast<Client*>(handle->data); });
    return;
  }
  client->id = ++self->next_client_;
  self->clients_[client->id] = client;
  uv_read_start(
      reinterpret_cast<uv_stream_t*>(&client->pipe),
      [](uv_handle_t*, size_t suggested, uv_buf_t* buf) {
        buf->base = new char[suggested];
        buf->len = suggested;
      },
      &IpcChannel::onPipeRead);
}

void IpcChannel::onPipeRead(uv_stream_t* stream, ssize_t nread, const uv_buf_t* buf) {
  std::unique_ptr<char[]> buffer(buf->base);
  auto* client = static_cast<Client*>(stream->data);
  IpcChannel& self = GetInstance();
  if (nread > 0) {
    std::string complete;
    if (!client->cutter.Append(buf->base, static_cast<std::size_t>(nread), complete)) {
      LIVEQOR_LOG("message longer than " + std::to_string(liveqor::kMaxPendingBytes) + " bytes, connection closed");
      self.CloseClient(client);
      return;
    }
    buffer.reset();
    if (!complete.empty()) self.Read(complete, client->id);
  } else if (nread < 0) {
    self.CloseClient(client);
  }
}

void IpcChannel::CloseClient(Client* client) {
  if (client->closing) return;
  client->closing = true;
  clients_.erase(client->id);
  uv_read_stop(reinterpret_cast<uv_stream_t*>(&client->pipe));
  auto close = [](uv_handle_t* handle) {
    uv_close(handle, [](uv_handle_t* closed) { delete static_cast<Client*>(closed->data); });
  };
  auto* request = new uv_shutdown_t;
  const int rc = uv_shutdown(request, reinterpret_cast<uv_stream_t*>(&client->pipe), [](uv_shutdown_t* done, int) {
    uv_handle_t* handle = reinterpret_cast<uv_handle_t*>(done->handle);
    delete done;
    uv_close(handle, [](uv_handle_t* closed) { delete static_cast<Client*>(closed->data); });
  });
  if (rc != 0) {
    delete request;
    close(reinterpret_cast<uv_handle_t*>(&client->pipe));
  }
}

void IpcChannel::Read(const std::string& text, std::uint64_t client) {
  std::unique_lock<std::mutex> lock(handover_lock_);
  if (open_count_.load() == 0) WriteConsole("read content: " + RedactClassToken(text) + "\n");
  // Texts are dispatched in the order they came: wait until the main thread
  // has finished the last one it was given (it raises the flag before it
  // enters the first classroom).
  handover_cv_.wait(lock, [this] { return ready_; });
  if (open_count_.load() > 0) {
    lock.unlock();
    split(text, client);
    return;
  }
  ready_ = false;
  LIVEQOR_LOG(RedactClassToken(text));
  handover_.emplace_back(text, client);
  uv_async_send(&main_async_);
}

void IpcChannel::mainAsyncCb(uv_async_t* handle) {
  auto* self = static_cast<IpcChannel*>(handle->data);
  for (;;) {
    std::pair<std::string, std::uint64_t> item;
    {
      std::lock_guard<std::mutex> guard(self->handover_lock_);
      if (self->handover_.empty()) return;
      item = std::move(self->handover_.front());
      self->handover_.pop_front();
    }
    WriteConsole("mainAsyncCb threadID: " + Tid() + "\n");
    LIVEQOR_LOG(RedactClassToken(item.first));
    self->split(item.first, item.second);
    {
      std::lock_guard<std::mutex> guard(self->handover_lock_);
      self->ready_ = true;
    }
    self->handover_cv_.notify_all();
    if (self->first_pending_) {
      self->first_pending_ = false;
      self->EnterFirstClassroom(self->first_classroom_);
      return;
    }
  }
}

void IpcChannel::EnterFirstClassroom(const std::string& json) {
  WriteConsole(std::string(6, '\n') + "-------first in-------" + std::string(10, '\n'));
  listener_->EnterClassRoomEx(json.c_str());
  {
    std::lock_guard<std::mutex> guard(first_lock_);
    first_over_ = true;
  }
  first_cv_.notify_all();
  WriteConsole(std::string(8, '\n') + "-------first out-------" + std::string(11, '\n'));
  {
    std::lock_guard<std::mutex> guard(reply_lock_);
    if (pipe_running_) uv_async_send(&stop_async_);
  }
  uv_stop(uv_default_loop());
}

void IpcChannel::split(const std::string& text, std::uint64_t client) {
  // A reader per call: this runs on the main and the pipe thread at once.
  std::unique_ptr<Json::CharReader> reader(reader_builder_.newCharReader());
  for (const std::string& piece : liveqor::SplitPieces(text)) {
    Json::Value root;
    std::string type;
    try {
      if (!reader->parse(piece.data(), piece.data() + piece.size(), &root, nullptr) || !root.isObject() ||
          root.empty() || !root.isMember("type") || !root.isMember("data")) {
        continue;
      }
      const Json::Value& type_value = root["type"];
      if (type_value.isObject() || type_value.isArray()) continue;
      type = type_value.asString();
    } catch (const std::exception&) {
      continue;  // refused by the reader (nesting past its limit, say): not a message
    }
    dispatch(type, root["data"], client);
  }
}

void IpcChannel::dispatch(const std::string& type, const Json::Value& data, std::uint64_t client) {
  if (type == "config") {
    if (data.isString()) {
      const std::string text = data.asString();
      std::unique_ptr<Json::CharReader> reader(reader_builder_.newCharReader());
      Json::Value root;
      bool parsed = false;
      try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
      } catch (const std::exception&) {
        parsed = false;  // nesting past the reader's limit: not a record
      }
      if (parsed && root.isObject() && !root.empty()) {
        qor_config config;
        std::string langue;
        if (ReadText(root, "langue", langue) && langue == "0") config.language = "zh_CN";
        ReadText(root, "reserver1", config.reserver1);
        ReadInt32(root, "reserver2", config.reserver2);
        if (listener_) listener_->Initialize(config);
      }
    }
    // Until a classroom is open, the kit's callbacks answer whoever configured it.
    if (open_count_.load() == 0) classroom_client_ = client;
    Send(kReplyConfig, client);
  } else if (type == "openClassroom") {
    // Data the kit cannot enter opens nothing: the next open is still the
    // first, and is entered where the first belongs.
    const bool enterable = listener_ != nullptr && CanBeEntered(data, reader_builder_);
    int count = open_count_.load();
    if (enterable) {
      classroom_client_ = client;
      {
        std::lock_guard<std::mutex> guard(handover_lock_);
        count = ++open_count_;
      }
      handover_cv_.notify_all();
    }
    Send(kReplyOpen, client);
    if (!enterable) return;
    const std::string text = data.asString();
    if (count == 1) {
      // The main thread stays in this call for the classroom's life: first
      // the rest of its text is dispatched.
      first_classroom_ = text;
      first_pending_ = true;
    } else {
      std::lock_guard<std::mutex> guard(classrooms_lock_);
      classrooms_.emplace_back([this, text] {
        std::unique_lock<std::mutex> first(first_lock_);
        first_cv_.wait(first, [this] { return first_answered_ || first_over_; });
        // A first classroom that ended unanswered leaves nothing to join.
        const bool enter = first_answered_;
        first.unlock();
        if (enter) listener_->EnterClassRoomEx(text.c_str());
      });
    }
  } else if (type == "closeClassroom") {
    if (listener_) listener_->LeaveClassRoom();
  }
}

void IpcChannel::Send(int code) { Send(code, classroom_client_.load()); }

void IpcChannel::OnClassroomEntered() {
  {
    std::lock_guard<std::mutex> guard(first_lock_);
    first_answered_ = true;
  }
  first_cv_.notify_all();
}

void IpcChannel::Send(int code, std::uint64_t client) {
  Json::Value reply;
  reply["type"] = "data";
  reply["data"]["type"] = "response";
  reply["data"]["data"] = code;
  const std::string text = Json::writeString(writer_builder_, reply);
  WriteConsole("send context: " + text + "\n");
  LIVEQOR_LOG(text);
  std::string bytes = text + liveqor::kFormFeed;
  if (std::this_thread::get_id() == pipe_thread_id_) {
    FlushReplies();
    WriteToPipe(std::move(bytes), client);
    return;
  }
  std::lock_guard<std::mutex> guard(reply_lock_);
  if (!pipe_running_) {
    WriteConsole("write failed\n");
    return;
  }
  replies_.emplace_back(client, std::move(bytes));
  uv_async_send(&reply_async_);
}

void IpcChannel::FlushReplies() {
  std::deque<std::pair<std::uint64_t, std::string>> replies;
  {
    std::lock_guard<std::mutex> guard(reply_lock_);
    replies.swap(replies_);
  }
  for (auto& reply : replies) WriteToPipe(std::move(reply.second), reply.first);
}

void IpcChannel::WriteToPipe(std::string bytes, std::uint64_t client_id) {
  const auto found = clients_.find(client_id);
  Client* client = found == clients_.end() ? nullptr : found->second;
  if (client == nullptr || client->closing) {
    WriteConsole("write failed\n");
    return;
  }
  auto* request = new WriteRequest{{}, std::move(bytes)};
  request->request.data = request;
  uv_buf_t buf = uv_buf_init(request->bytes.data(), static_cast<unsigned>(request->bytes.size()));
  const int rc = uv_write(&request->request, reinterpret_cast<uv_stream_t*>(&client->pipe), &buf, 1,
                          [](uv_write_t* done, int status) {
                            if (status < 0) {
                              WriteConsole(std::string("uv_write_error: ") + uv_err_name(status) + " " +
                                           uv_strerror(status) + "\n");
                            }
                            delete static_cast<WriteRequest*>(done->data);
                          });
  if (rc != 0) {
    WriteConsole("write failed\n");
    delete request;
  }
}

void IpcChannel::onReplyAsync(uv_async_t* handle) { static_cast<IpcChannel*>(handle->data)->FlushReplies(); }

void IpcChannel::onStopAsync(uv_async_t* handle) {
  auto* self = static_cast<IpcChannel*>(handle->data);
  self->FlushReplies();
  LIVEQOR_LOG("loop count " + std::to_string(uv_loop_alive(&self->pipe_loop_) ? 1 : 0));
  uv_stop(&self->pipe_loop_);
  // Every connection is shut down after the replies queued for it.
  std::vector<Client*> open;
  for (auto& entry : self->clients_) open.push_back(entry.second);
  for (Client* client : open) self->CloseClient(client);
  LIVEQOR_LOG("loop count " + std::to_string(uv_loop_alive(&self->pipe_loop_) ? 1 : 0));
}
