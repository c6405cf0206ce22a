// The channel between the browser process and a renderer sub-process.
// Each frame is a 32-bit little-endian length and an encoded value list:
// [0] command, [1] browser id, then the command's arguments.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cef/cef_renderer.h"

extern char** environ;

namespace qor::cef {
namespace {

constexpr std::uint32_t kMaxFrame = 64u << 20;

void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutText(std::string& out, const std::string& text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

void EncodeList(std::string& out, const CefRefPtr<CefListValue>& list);

void EncodeEntry(std::string& out, const CefRefPtr<CefListValue>& list, size_t i) {
  const CefValueType type = list->GetType(i);
  out.push_back(static_cast<char>(type));
  switch (type) {
    case VTYPE_BOOL: out.push_back(list->GetBool(i) ? 1 : 0); break;
    case VTYPE_INT: PutU32(out, static_cast<std::uint32_t>(list->GetInt(i))); break;
    case VTYPE_DOUBLE: {
      double value = list->GetDouble(i);
      char bytes[8];
      std::memcpy(bytes, &value, 8);
      out.append(bytes, 8);
      break;
    }
    case VTYPE_STRING: PutText(out, list->GetString(i)); break;
    case VTYPE_BINARY: {
      auto bytes = list->GetBinary(i);
      PutText(out, std::string(bytes.begin(), bytes.end()));
      break;
    }
    case VTYPE_DICTIONARY: {
      CefRefPtr<CefDictionaryValue> dictionary = list->GetDictionary(i);
      CefDictionaryValue::KeyList keys;
      dictionary->GetKeys(keys);
      PutU32(out, static_cast<std::uint32_t>(keys.size()));
      for (const auto& key : keys) PutText(out, key);
      EncodeList(out, dictionary->GetValues());
      break;
    }
    case VTYPE_LIST: EncodeList(out, list->GetList(i)); break;
    default: break;
  }
}

void EncodeList(std::string& out, const CefRefPtr<CefListValue>& list) {
  PutU32(out, static_cast<std::uint32_t>(list->GetSize()));
  for (size_t i = 0; i < list->GetSize(); ++i) EncodeEntry(out, list, i);
}

class Reader {
 public:
  explicit Reader(const std::string& data) : data_(data) {}
  bool U32(std::uint32_t& value) {
    if (data_.size() - pos_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool Text(std::string& text) {
    std::uint32_t size = 0;
    if (!U32(size) || data_.size() - pos_ < size) return false;
    text = data_.substr(pos_, size);
    pos_ += size;
    return true;
  }
  bool Byte(unsigned char& value) {
    if (pos_ >= data_.size()) return false;
    value = static_cast<unsigned char>(data_[pos_++]);
    return true;
  }
  bool Bytes(char* out, size_t n) {
    if (data_.size() - pos_ < n) return false;
    std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  // Nesting is bounded so that a hostile frame cannot exhaust the stack.
  bool List(CefRefPtr<CefListValue>& list, int depth = 0) {
    std::uint32_t count = 0;
    if (depth > 32 || !U32(count) || count > data_.size() - pos_) return false;
    list = CefListValue::Create();
    for (std::uint32_t i = 0; i < count; ++i) {
      unsigned char type = 0;
      if (!Byte(type)) return false;
      switch (type) {
        case VTYPE_NULL: list->SetNull(i); break;
        case VTYPE_BOOL: {
          unsigned char value = 0;
          if (!Byte(value)) return false;
          list->SetBool(i, value != 0);
          break;
        }
        case VTYPE_INT: {
          std::uint32_t value = 0;
          if (!U32(value)) return false;
          list->SetInt(i, static_cast<int>(value));
          break;
        }
        case VTYPE_DOUBLE: {
          double value = 0;
          if (!Bytes(reinterpret_cast<char*>(&value), 8)) return false;
          list->SetDouble(i, value);
          break;
        }
        case VTYPE_STRING: {
          std::string text;
          if (!Text(text)) return false;
          list->SetString(i, text);
          break;
        }
        case VTYPE_BINARY: {
          std::string text;
          if (!Text(text)) return false;
          list->SetBinary(i, std::vector<unsigned char>(text.begin(), text.end()));
          break;
        }
        case VTYPE_DICTIONARY: {
          std::uint32_t keys = 0;
          if (!U32(keys) || keys > data_.size() - pos_) return false;
          std::vector<std::string> names(keys);
          for (auto& name : names) {
            if (!Text(name)) return false;
          }
          CefRefPtr<CefListValue> values;
          if (!List(values, depth + 1) || values->GetSize() != keys) return false;
          CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
          for (std::uint32_t k = 0; k < keys; ++k) {
            // Rebuild through the typed setters to keep the key order.
            switch (values->GetType(k)) {
              case VTYPE_BOOL: dictionary->SetBool(names[k], values->GetBool(k)); break;
              case VTYPE_INT: dictionary->SetInt(names[k], values->GetInt(k)); break;
              case VTYPE_DOUBLE: dictionary->SetDouble(names[k], values->GetDouble(k)); break;
              case VTYPE_STRING: dictionary->SetString(names[k], values->GetString(k)); break;
              case VTYPE_LIST: dictionary->SetList(names[k], values->GetList(k)); break;
              default: dictionary->SetNull(names[k]); break;
            }
          }
          list->SetDictionary(i, dictionary);
          break;
        }
        case VTYPE_LIST: {
          CefRefPtr<CefListValue> inner;
          if (!List(inner, depth + 1)) return false;
          list->SetList(i, inner);
          break;
        }
        default: return false;
      }
    }
    return true;
  }
  bool AtEnd() const { return pos_ == data_.size(); }

 private:
  const std::string& data_;
  size_t pos_ = 0;
};

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, char* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SendFrame(int fd, std::mutex& lock, const CefRefPtr<CefListValue>& list) {
  std::string body;
  EncodeList(body, list);
  std::string frame;
  PutU32(frame, static_cast<std::uint32_t>(body.size()));
  frame += body;
  std::lock_guard<std::mutex> guard(lock);
  return WriteAll(fd, frame);
}

bool ReadFrame(int fd, CefRefPtr<CefListValue>& list) {
  unsigned char size_bytes[4];
  if (!ReadAll(fd, reinterpret_cast<char*>(size_bytes), 4)) return false;
  std::uint32_t size = size_bytes[0] | (size_bytes[1] << 8) | (size_bytes[2] << 16) |
                       (static_cast<std::uint32_t>(size_bytes[3]) << 24);
  if (size > kMaxFrame) return false;
  std::string body(size, '\0');
  if (!ReadAll(fd, body.data(), size)) return false;
  Reader reader(body);
  return reader.List(list) && reader.AtEnd();
}

CefRefPtr<CefListValue> Command(const char* name, int browser_id) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, name);
  list->SetInt(1, browser_id);
  return list;
}

CefRefPtr<CefListValue> MessageToList(const char* command, int browser_id, CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefListValue> list = Command(command, browser_id);
  list->SetString(2, message->GetName());
  list->SetList(3, message->GetArgumentList());
  return list;
}

CefRefPtr<CefProcessMessage> ListToMessage(const CefRefPtr<CefListValue>& list) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(list->GetString(2));
  CefRefPtr<CefListValue> args = list->GetList(3);
  CefRefPtr<CefListValue> target = message->GetArgumentList();
  if (args) {
    std::string encoded;
    EncodeList(encoded, args);
    Reader reader(encoded);
    CefRefPtr<CefListValue> copy;
    if (reader.List(copy)) {
      for (size_t i = 0; i < copy->GetSize(); ++i) {
        switch (copy->GetType(i)) {
          case VTYPE_NULL: target->SetNull(i); break;
          case VTYPE_BOOL: target->SetBool(i, copy->GetBool(i)); break;
          case VTYPE_INT: target->SetInt(i, copy->GetInt(i)); break;
          case VTYPE_DOUBLE: target->SetDouble(i, copy->GetDouble(i)); break;
          case VTYPE_STRING: target->SetString(i, copy->GetString(i)); break;
          case VTYPE_BINARY: target->SetBinary(i, copy->GetBinary(i)); break;
          case VTYPE_DICTIONARY: target->SetDictionary(i, copy->GetDictionary(i)); break;
          case VTYPE_LIST: target->SetList(i, copy->GetList(i)); break;
          default: break;
        }
      }
    }
  }
  return message;
}

// Renderer side: runs one command on the renderer main thread.
void RunCommand(int fd, std::mutex& lock, const CefRefPtr<CefListValue>& command) {
  const std::string name = command->GetString(0);
  const int id = command->GetInt(1);
  CefRefPtr<CefBrowser> browser = RendererGetBrowser(id);
  if (name == "create") {
    RendererCreateBrowser(id, command->GetBool(2));
  } else if (name == "load" && browser) {
    RendererLoadURL(browser, command->GetString(2));
  } else if (name == "message" && browser) {
    RendererDeliverMessage(browser, ListToMessage(command));
  } else if (name == "remove-frame" && browser) {
    RendererRemoveFrame(browser, command->GetString(2));
  } else if (name == "focus" && browser) {
    RendererFocusNode(browser, command->GetString(2), command->GetBool(3));
  } else if (name == "destroy" && browser) {
    RendererDestroyBrowser(browser);
  } else if (name == "eval" && browser) {
    // Test driver: the JSON of an expression in the n-th frame.
    auto frames = RendererFrames(browser);
    const size_t index = static_cast<size_t>(command->GetInt(2));
    std::string text = "no frame";
    if (index < frames.size()) {
      CefRefPtr<CefV8Value> result;
      CefRefPtr<CefV8Exception> exception;
      CefRefPtr<CefV8Context> context = RendererFrameContext(frames[index]);
      if (context->Eval("JSON.stringify((" + command->GetString(3) + "))", "", 1, result, exception)) {
        text = result->IsString() ? result->GetStringValue() : "undefined";
      } else {
        text = "throw:" + exception->GetMessage();
      }
    }
    CefRefPtr<CefListValue> reply = Command("eval-result", id);
    reply->SetInt(2, command->GetInt(4));
    reply->SetString(3, text);
    SendFrame(fd, lock, reply);
  }
}

}  // namespace

int ServeRendererChannel(int fd, CefRefPtr<CefApp> application) {
  std::mutex write_lock;
  StartRenderer(application, [fd, &write_lock](int browser_id, CefRefPtr<CefProcessMessage> message) {
    SendFrame(fd, write_lock, MessageToList("message", browser_id, message));
  });
  std::atomic<bool> open{true};
  std::thread reader([&] {
    CefRefPtr<CefListValue> command;
    while (ReadFrame(fd, command)) {
      PostRendererTask(MakeTask([fd, &write_lock, command] { RunCommand(fd, write_lock, command); }));
    }
    open = false;
    PostRendererTask(MakeTask([] {}));  // wakes the loop
  });
  while (open) RunRendererTasks(100);
  RunRendererTasks(0);
  StopRenderer();
  reader.join();
  return 0;
}

struct RendererHost::State {
  int fd = -1;
  pid_t pid = -1;
  std::mutex write_lock;
  std::thread reader;
  MessageHandler on_message;
  std::mutex eval_lock;
  std::condition_variable eval_done;
  std::map<int, std::string> eval_results;
  int next_eval = 0;
  bool fd_closed = false;
};

std::unique_ptr<RendererHost> RendererHost::Launch(const std::string& executable,
                                                   const std::vector<std::string>& extra_args,
                                                   MessageHandler on_message) {
  // A socket pair: the child's end is named by its descriptor in the path
  // switch's place, so no file is left behind.
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  std::vector<std::string> args{executable, "--type=renderer", std::string("--") + kChannelSwitch + "=fd:3"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return nullptr;
  }
  std::unique_ptr<RendererHost> host(new RendererHost);
  host->state_->fd = fds[0];
  host->state_->pid = pid;
  host->state_->on_message = std::move(on_message);
  State* state = host->state_.get();
  state->reader = std::thread([state] {
    CefRefPtr<CefListValue> frame;
    while (ReadFrame(state->fd, frame)) {
      const std::string name = frame->GetString(0);
      if (name == "message" && state->on_message) {
        state->on_message(frame->GetInt(1), ListToMessage(frame));
      } else if (name == "eval-result") {
        std::lock_guard<std::mutex> guard(state->eval_lock);
        state->eval_results[frame->GetInt(2)] = frame->GetString(3);
        state->eval_done.notify_all();
      }
    }
    std::lock_guard<std::mutex> guard(state->eval_lock);
    state->fd_closed = true;
    state->eval_done.notify_all();
  });
  return host;
}

RendererHost::RendererHost() : state_(new State) {}

RendererHost::~RendererHost() {
  shutdown(state_->fd, SHUT_RDWR);
  if (state_->reader.joinable()) state_->reader.join();
  close(state_->fd);
  int status = 0;
  if (state_->pid > 0) waitpid(state_->pid, &status, 0);
}

bool RendererHost::Send(CefRefPtr<CefListValue> command) {
  return SendFrame(state_->fd, state_->write_lock, command);
}

bool RendererHost::CreateBrowser(int browser_id, bool is_popup) {
  auto command = Command("create", browser_id);
  command->SetBool(2, is_popup);
  return Send(command);
}

bool RendererHost::LoadURL(int browser_id, const std::string& url) {
  auto command = Command("load", browser_id);
  command->SetString(2, url);
  return Send(command);
}

bool RendererHost::SendProcessMessage(int browser_id, CefRefPtr<CefProcessMessage> message) {
  return Send(MessageToList("message", browser_id, message));
}

bool RendererHost::RemoveFrame(int browser_id, const std::string& frame_name) {
  auto command = Command("remove-frame", browser_id);
  command->SetString(2, frame_name);
  return Send(command);
}

bool RendererHost::FocusNode(int browser_id, const std::string& node_name, bool editable) {
  auto command = Command("focus", browser_id);
  command->SetString(2, node_name);
  command->SetBool(3, editable);
  return Send(command);
}

bool RendererHost::DestroyBrowser(int browser_id) { return Send(Command("destroy", browser_id)); }

std::string RendererHost::Evaluate(int browser_id, int frame_index, const std::string& expression,
                                   std::chrono::milliseconds limit) {
  int serial;
  {
    std::lock_guard<std::mutex> guard(state_->eval_lock);
    serial = ++state_->next_eval;
  }
  auto command = Command("eval", browser_id);
  command->SetInt(2, frame_index);
  command->SetString(3, expression);
  command->SetInt(4, serial);
  if (!Send(command)) return "no renderer";
  std::unique_lock<std::mutex> guard(state_->eval_lock);
  state_->eval_done.wait_for(guard, limit, [&] { return state_->eval_results.count(serial) || state_->fd_closed; });
  auto it = state_->eval_results.find(serial);
  return it == state_->eval_results.end() ? "no answer" : it->second;
}

}  // namespace qor::cef
