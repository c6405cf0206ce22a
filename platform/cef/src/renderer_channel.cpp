// The channel between the browser process and a renderer sub-process.
// Each frame is a 32-bit little-endian length and an encoded value list:
// [0] command, [1] browser id, then the command's arguments.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cef/cef_renderer.h"
#include "cef/cef_scheme.h"
#include "renderer_internal.h"

// POSIX leaves this declaration to the program. Launch passes it on, so the renderer inherits the
// environment.
extern char** environ;

namespace qor::cef {
namespace {

// 67,108,864 bytes. ReadFrame compares the announced length with it before allocating the body.
constexpr std::uint32_t kMaxFrame = 64u << 20;

// Lowest byte first, whatever the host's byte order: 258 is written as 02 01 00 00.
void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutText(std::string& out, const std::string& text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

void EncodeList(std::string& out, const CefRefPtr<CefListValue>& list);

// Writes a type byte and then the payload that Reader::List expects for it; the two must change
// together. Null is the type byte alone. A list holding just the integer 5 takes nine bytes: four
// for the count, one for the type and four for the value.
void EncodeEntry(std::string& out, const CefRefPtr<CefListValue>& list, size_t i) {
  const CefValueType type = list->GetType(i);
  out.push_back(static_cast<char>(type));
  switch (type) {
    case VTYPE_BOOL: out.push_back(list->GetBool(i) ? 1 : 0); break;
    case VTYPE_INT: PutU32(out, static_cast<std::uint32_t>(list->GetInt(i))); break;
    case VTYPE_DOUBLE: {
      double value = list->GetDouble(i);
      char bytes[8];
      // Copied in the host's own byte order, unlike the integers. Both ends run on the same
      // machine, so they agree.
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
      // The values follow as a list in the order of the keys just written, and the reader pairs
      // them by position.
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

// A forward cursor over a decoded frame. pos_ does not pass the end, because each read checks the
// remaining bytes before it advances; that is why data_.size() - pos_ cannot wrap around. A false
// result means a malformed frame, and the caller gives the frame up.
class Reader {
 public:
  explicit Reader(const std::string& data) : data_(data) {}
  bool U32(std::uint32_t& value) {
    if (data_.size() - pos_ < 4) return false;
    value = 0;
    // Goes through unsigned char first: a plain char of FF would widen to a negative number and
    // set the higher bits too.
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
    // An entry takes at least its type byte, so a count above the bytes left cannot be true: with
    // 10 left, 11 is refused before anything is built. The outermost list has depth 0, so 33
    // levels pass and the next fails.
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
          // Negative numbers survive the trip: -1 travels as FFFFFFFF and turns back into -1.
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
          // Limits the size of the vector below. A key needs four bytes for its length alone, so a
          // true count is well under the bytes left.
          if (!U32(keys) || keys > data_.size() - pos_) return false;
          std::vector<std::string> names(keys);
          for (auto& name : names) {
            if (!Text(name)) return false;
          }
          CefRefPtr<CefListValue> values;
          // Dictionaries add to the depth just as lists do. The sizes must match, or names[k] and
          // value k would no longer belong together.
          if (!List(values, depth + 1) || values->GetSize() != keys) return false;
          CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
          for (std::uint32_t k = 0; k < keys; ++k) {
            // Through the typed setters, which keep the key order.
            const std::string& name = names[k];
            switch (values->GetType(k)) {
              case VTYPE_BOOL: dictionary->SetBool(name, values->GetBool(k)); break;
              case VTYPE_INT: dictionary->SetInt(name, values->GetInt(k)); break;
              case VTYPE_DOUBLE: dictionary->SetDouble(name, values->GetDouble(k)); break;
              case VTYPE_STRING: dictionary->SetString(name, values->GetString(k)); break;
              case VTYPE_BINARY: dictionary->SetBinary(name, values->GetBinary(k)); break;
              case VTYPE_DICTIONARY: dictionary->SetDictionary(name, values->GetDictionary(k)); break;
              case VTYPE_LIST: dictionary->SetList(name, values->GetList(k)); break;
              default: dictionary->SetNull(name); break;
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
        // The payload length of an unknown type is unknown too, so it cannot be skipped and the
        // frame is refused.
        default: return false;
      }
    }
    return true;
  }
  bool AtEnd() const { return pos_ == data_.size(); }

 private:
  // Only a reference: the string must outlive the reader, as body does in ReadFrame.
  const std::string& data_;
  size_t pos_ = 0;
};

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // A stream socket may take part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer
    // show up as an error here, where SIGPIPE would by default end the process.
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
    // Zero means that the peer closed its end; bytes read up to then do not count as success.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Encodes before taking the lock, so a large message does not hold up other senders. Length and
// body go out under one lock, because several threads may send on the same socket and interleaved
// pieces would ruin the stream.
bool SendFrame(int fd, std::mutex& lock, const CefRefPtr<CefListValue>& list) {
  std::string body;
  EncodeList(body, list);
  std::string frame;
  PutU32(frame, static_cast<std::uint32_t>(body.size()));
  frame += body;
  std::lock_guard<std::mutex> guard(lock);
  return WriteAll(fd, frame);
}

// False covers both a closed channel and a bad frame. The reader threads stop at either, as a
// stream has no mark from which to pick up the next frame.
bool ReadFrame(int fd, CefRefPtr<CefListValue>& list) {
  unsigned char size_bytes[4];
  if (!ReadAll(fd, reinterpret_cast<char*>(size_bytes), 4)) return false;
  // The top byte is widened to unsigned first, since shifting 128 or more by 24 would overflow a
  // signed int.
  std::uint32_t size = size_bytes[0] | (size_bytes[1] << 8) | (size_bytes[2] << 16) |
                       (static_cast<std::uint32_t>(size_bytes[3]) << 24);
  if (size > kMaxFrame) return false;
  std::string body(size, '\0');
  if (!ReadAll(fd, body.data(), size)) return false;
  Reader reader(body);
  // Bytes left over after the list also make the frame invalid.
  return reader.List(list) && reader.AtEnd();
}

// Starts the two slots shared by the commands. Those not tied to a browser, such as "fetch", put 0
// in the id slot.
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

// The frame was decoded into fresh values: the message takes them over.
CefRefPtr<CefProcessMessage> ListToMessage(const CefRefPtr<CefListValue>& list) {
  // The new message brings its own argument list, so the entries are moved across one by one
  // through the setter of their type. Positions are kept, and a missing list leaves the message
  // without arguments.
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(list->GetString(2));
  CefRefPtr<CefListValue> args = list->GetList(3);
  CefRefPtr<CefListValue> target = message->GetArgumentList();
  for (size_t i = 0; args && i < args->GetSize(); ++i) {
    switch (args->GetType(i)) {
      case VTYPE_BOOL: target->SetBool(i, args->GetBool(i)); break;
      case VTYPE_INT: target->SetInt(i, args->GetInt(i)); break;
      case VTYPE_DOUBLE: target->SetDouble(i, args->GetDouble(i)); break;
      case VTYPE_STRING: target->SetString(i, args->GetString(i)); break;
      case VTYPE_BINARY: target->SetBinary(i, args->GetBinary(i)); break;
      case VTYPE_DICTIONARY: target->SetDictionary(i, args->GetDictionary(i)); break;
      case VTYPE_LIST: target->SetList(i, args->GetList(i)); break;
      default: target->SetNull(i); break;
    }
  }
  return message;
}

// Renderer side: runs one command on the renderer main thread.
void RunCommand(int fd, std::mutex& lock, const CefRefPtr<CefListValue>& command) {
  // The slot numbers read here must match those written by the RendererHost methods. A command for
  // a browser that does not exist is ignored, except "create", which makes it, and "eval", which
  // still replies so that Evaluate is not left waiting. Unknown names are ignored.
  const std::string name = command->GetString(0);
  const int id = command->GetInt(1);
  CefRefPtr<CefBrowser> browser = RendererGetBrowser(id);
  if (name == "create") {
    RendererCreateBrowser(id, command->GetBool(2));
  } else if (name == "load" && browser) {
    RendererLoadURL(browser, command->GetString(2));
  } else if (name == "load-string" && browser) {
    RendererLoadString(browser, command->GetString(2), command->GetString(3));
  } else if (name == "execute" && browser) {
    browser->GetMainFrame()->ExecuteJavaScript(command->GetString(2), command->GetString(3), 1);
  } else if (name == "message" && browser) {
    RendererDeliverMessage(browser, ListToMessage(command));
  } else if (name == "remove-frame" && browser) {
    RendererRemoveFrame(browser, command->GetString(2));
  } else if (name == "focus" && browser) {
    RendererFocusNode(browser, command->GetString(2), command->GetBool(3));
  } else if (name == "destroy" && browser) {
    RendererDestroyBrowser(browser);
  } else if (name == "eval") {
    // Test driver: the JSON of an expression in the n-th frame.
    auto frames = browser ? RendererFrames(browser) : std::vector<CefRefPtr<CefFrame>>();
    // A negative index becomes a very large one here and ends as "no frame".
    const size_t index = static_cast<size_t>(command->GetInt(2));
    std::string text = "no frame";
    if (index < frames.size()) {
      CefRefPtr<CefV8Value> result;
      CefRefPtr<CefV8Exception> exception;
      // Not null: RendererFrames lists only frames that have a context.
      CefRefPtr<CefV8Context> context = RendererFrameContext(frames[index]);
      // The inner parentheses make text such as {a:1} an object rather than a block. For an
      // undefined value JSON.stringify gives no string, which is reported as "undefined".
      if (context->Eval("JSON.stringify((" + command->GetString(3) + "))", "", 1, result, exception)) {
        text = result->IsString() ? result->GetStringValue() : "undefined";
      } else {
        text = "throw:" + exception->GetMessage();
      }
    }
    CefRefPtr<CefListValue> reply = Command("eval-result", id);
    // Returns the caller's serial, by which Evaluate finds its own answer.
    reply->SetInt(2, command->GetInt(4));
    reply->SetString(3, text);
    SendFrame(fd, lock, reply);
  }
}

// Renderer side: resources of the browser's own schemes are asked of the
// browser process, whose handler factories decide what may be read.
struct FetchWaits {
  // Guards the fields below, which the reader thread fills and the fetching thread empties.
  std::mutex lock;
  std::condition_variable done;
  std::map<int, CefRefPtr<CefListValue>> answers;
  int next = 0;
  // Set when the channel has ended, so that a waiting fetch gives up at once instead of running to
  // its time limit.
  bool closed = false;
};

constexpr auto kFetchLimit = std::chrono::seconds(30);

// Makes a blocking call out of two one-way frames: sends "fetch" with a new serial, then sleeps
// until the reader thread files the answer under that serial. The body is written only on success;
// a failed send, a timeout, a closed channel and a refusal by the browser process all give false.
bool FetchThroughBrowser(int fd, std::mutex& write_lock, FetchWaits& waits, const std::string& url,
                         std::string& body) {
  int serial;
  {
    std::lock_guard<std::mutex> guard(waits.lock);
    serial = ++waits.next;
  }
  CefRefPtr<CefListValue> request = Command("fetch", 0);
  request->SetInt(2, serial);
  request->SetString(3, url);
  if (!SendFrame(fd, write_lock, request)) return false;
  // Taken after sending. An answer that is quicker than this is already in the map, and the
  // predicate sees it before sleeping.
  std::unique_lock<std::mutex> guard(waits.lock);
  waits.done.wait_for(guard, kFetchLimit, [&] { return waits.answers.count(serial) || waits.closed; });
  // Looks for the answer itself instead of the reason for waking, so one that came in just before
  // the channel closed is still used.
  auto it = waits.answers.find(serial);
  if (it == waits.answers.end()) return false;
  CefRefPtr<CefListValue> answer = it->second;
  waits.answers.erase(it);
  if (!answer->GetBool(3)) return false;
  auto bytes = answer->GetBinary(4);
  body.assign(bytes.begin(), bytes.end());
  return true;
}

// Browser side: the answer to a renderer's fetch.
CefRefPtr<CefListValue> AnswerFetch(const CefRefPtr<CefListValue>& request) {
  CefRefPtr<CefListValue> answer = Command("fetch-result", 0);
  // The renderer matches the answer to its waiting call by this serial.
  answer->SetInt(2, request->GetInt(2));
  CefRefPtr<CefResourceHandler> handler = ResolveSchemeRequest(request->GetString(3));
  // A status of 400 or more, like a missing handler, is answered with false and no body, so the
  // renderer need not wait for its limit.
  const bool ok = handler && handler->GetStatus() < 400;
  answer->SetBool(3, ok);
  if (ok) {
    const std::string body = handler->ReadAll();
    answer->SetBinary(4, std::vector<unsigned char>(body.begin(), body.end()));
  }
  return answer;
}

cef_termination_status_t TerminationOf(int status) {
  // The signal number has meaning only after WIFSIGNALED. SIGKILL counts as killed and other
  // signals, such as SIGSEGV, as a crash; an ordinary exit falls through to abnormal termination.
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL ? TS_PROCESS_WAS_KILLED : TS_PROCESS_CRASHED;
  return TS_ABNORMAL_TERMINATION;
}

}  // namespace

// Runs a whole renderer on the calling thread, which becomes its main thread, and returns once the
// channel has ended. The reader thread only receives: it queues commands as tasks, so page work
// stays on the main thread. The callbacks refer to local variables here, so they must be removed
// and the thread joined before returning.
int ServeRendererChannel(int fd, CefRefPtr<CefApp> application) {
  std::mutex write_lock;
  FetchWaits waits;
  SetRendererSchemeFetcher([fd, &write_lock, &waits](const std::string& url, std::string& body) {
    return FetchThroughBrowser(fd, write_lock, waits, url, body);
  });
  StartRenderer(application, [fd, &write_lock](int browser_id, CefRefPtr<CefProcessMessage> message) {
    SendFrame(fd, write_lock, MessageToList("message", browser_id, message));
  });
  std::atomic<bool> open{true};
  std::thread reader([&] {
    CefRefPtr<CefListValue> command;
    while (ReadFrame(fd, command)) {
      if (command->GetString(0) == "fetch-result") {
        // The main thread waits for it: handed over here, not queued.
        std::lock_guard<std::mutex> guard(waits.lock);
        // Queued as a task, the answer would sit behind the very fetch that blocks the main
        // thread, until that fetch timed out.
        waits.answers[command->GetInt(2)] = command;
        waits.done.notify_all();
        continue;
      }
      // Captures the command by value. Reader::List creates a new list for each frame, so the next
      // read does not alter a command still in the queue.
      PostRendererTask(MakeTask([fd, &write_lock, command] { RunCommand(fd, write_lock, command); }));
    }
    {
      std::lock_guard<std::mutex> guard(waits.lock);
      waits.closed = true;
      waits.done.notify_all();
    }
    // Cleared before the empty task is posted. The other way round, the loop could use up the
    // wake-up, still see open as true and sleep through another round.
    open = false;
    PostRendererTask(MakeTask([] {}));  // wakes the loop
  });
  while (open) RunRendererTasks(100);
  // Runs commands that arrived just before the channel closed.
  RunRendererTasks(0);
  // Comes before the fetcher is removed, so tasks that run during shutdown can still call it; with
  // the channel closed they fail quickly.
  StopRenderer();
  SetRendererSchemeFetcher(nullptr);
  reader.join();
  // After the join, so the number cannot be reused for another file while the reader might still
  // read from it.
  close(fd);
  return 0;
}

// Held apart from the host so that the reader thread can work with a plain pointer to it. The
// destructor joins that thread before the state goes away.
struct RendererHost::State {
  int fd = -1;
  pid_t pid = -1;
  std::mutex write_lock;
  std::thread reader;
  MessageHandler on_message;
  ExitHandler on_exit;
  // Marks an end asked for by the host; the reader then neither waits for the process nor reports
  // its exit.
  std::atomic<bool> closing{false};
  // Set once the reader has collected the exit status. The pid may belong to another process
  // afterwards, so the destructor must not wait for it or kill it.
  std::atomic<bool> reaped{false};
  std::mutex eval_lock;
  std::condition_variable eval_done;
  std::map<int, std::string> eval_results;
  int next_eval = 0;
  // Means that the reader has stopped, not that fd was closed; guarded by eval_lock so that
  // Evaluate can wait on it.
  bool fd_closed = false;
};

std::unique_ptr<RendererHost> RendererHost::Launch(const std::string& executable,
                                                   const std::vector<std::string>& extra_args,
                                                   MessageHandler on_message, ExitHandler on_exit) {
  // A socket pair: the child's end is named by its descriptor in the path
  // switch's place, so no file is left behind.
  int fds[2];
  // Close-on-exec keeps the host's end out of the child. If the child held a copy of it, it would
  // not see the channel close when the host goes away.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate does not inherit close-on-exec, so descriptor 3 survives into the new program,
  // where the fd:3 switch names it.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  std::vector<std::string> args{executable, "--type=renderer", std::string("--") + kChannelSwitch + "=fd:3"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change until posix_spawn has
  // returned.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy. Left open here, this one would keep the reader from seeing the end
  // of the stream when the renderer exits.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return nullptr;
  }
  std::unique_ptr<RendererHost> host(new RendererHost);
  host->state_->fd = fds[0];
  host->state_->pid = pid;
  host->state_->on_message = std::move(on_message);
  host->state_->on_exit = std::move(on_exit);
  State* state = host->state_.get();
  // Started after the fields are filled in, since it reads them at once. It captures the state and
  // not the host, whose owner changes when Launch returns.
  state->reader = std::thread([state] {
    CefRefPtr<CefListValue> frame;
    while (ReadFrame(state->fd, frame)) {
      const std::string name = frame->GetString(0);
      if (name == "message" && state->on_message) {
        // Runs on the reader thread, so a slow handler also delays fetches and evaluations. A
        // handler that calls Evaluate waits out the limit, as this thread would have to deliver
        // the answer.
        state->on_message(frame->GetInt(1), ListToMessage(frame));
      } else if (name == "fetch") {
        SendFrame(state->fd, state->write_lock, AnswerFetch(frame));
      } else if (name == "eval-result") {
        std::lock_guard<std::mutex> guard(state->eval_lock);
        state->eval_results[frame->GetInt(2)] = frame->GetString(3);
        state->eval_done.notify_all();
      }
    }
    {
      std::lock_guard<std::mutex> guard(state->eval_lock);
      // Releases callers of Evaluate, whose answers can no longer come.
      state->fd_closed = true;
      state->eval_done.notify_all();
    }
    if (state->closing) return;
    // The renderer went away on its own: it closed its end as it ended.
    int status = 0;
    if (waitpid(state->pid, &status, 0) == state->pid) {
      state->reaped = true;
      const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      // An exit status of 0 is not reported. The handler runs on this thread and must not destroy
      // the host, whose destructor joins it.
      if (!clean && state->on_exit) state->on_exit(TerminationOf(status));
    }
  });
  return host;
}

RendererHost::RendererHost() : state_(new State) {}

RendererHost::~RendererHost() {
  // Set before the shutdown, so the reader already knows on waking that this end was intended.
  state_->closing = true;
  // Wakes the reader out of its blocking read and shows the renderer an end of stream. The
  // descriptor itself stays open until the reader has been joined.
  shutdown(state_->fd, SHUT_RDWR);
  if (state_->reader.joinable()) state_->reader.join();
  close(state_->fd);
  if (state_->pid <= 0 || state_->reaped) return;
  // The renderer ends once it sees its channel close; one stuck in a page
  // script is ended.
  int status = 0;
  // 200 rounds of 10 ms give the renderer about two seconds to finish by itself.
  for (int i = 0; i < 200; ++i) {
    if (waitpid(state_->pid, &status, WNOHANG) == state_->pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(state_->pid, SIGKILL);
  // Collects the killed process, which would otherwise stay behind as a zombie.
  waitpid(state_->pid, &status, 0);
}

// True means written to the socket, not carried out: the renderer runs the command later and sends
// no confirmation.
bool RendererHost::Send(CefRefPtr<CefListValue> command) {
  return SendFrame(state_->fd, state_->write_lock, command);
}

bool RendererHost::CreateBrowser(int browser_id, bool is_popup) {
  // Here and in the methods below, arguments start at slot 2, after the name and browser id, in
  // the order in which RunCommand reads them.
  auto command = Command("create", browser_id);
  command->SetBool(2, is_popup);
  return Send(command);
}

bool RendererHost::LoadURL(int browser_id, const std::string& url) {
  auto command = Command("load", browser_id);
  command->SetString(2, url);
  return Send(command);
}

bool RendererHost::LoadString(int browser_id, const std::string& html, const std::string& url) {
  auto command = Command("load-string", browser_id);
  command->SetString(2, html);
  command->SetString(3, url);
  return Send(command);
}

bool RendererHost::ExecuteJavaScript(int browser_id, const std::string& code, const std::string& script_url) {
  auto command = Command("execute", browser_id);
  command->SetString(2, code);
  command->SetString(3, script_url);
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

int RendererHost::ProcessId() const { return state_->pid; }

// Blocks until the renderer answers or the limit passes. The index counts frames that have a
// context, 0 being the first. The text is the JSON of the value, so 1+1 gives "2", but failures
// come back as text as well: "no frame", "no answer", "no renderer", or "throw:" and the message.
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
  // Sent without holding eval_lock, which the reader thread needs in order to store results.
  if (!Send(command)) return "no renderer";
  std::unique_lock<std::mutex> guard(state_->eval_lock);
  // Also ends when the channel closes; an answer stored before that is still found below.
  state_->eval_done.wait_for(guard, limit, [&] { return state_->eval_results.count(serial) || state_->fd_closed; });
  auto it = state_->eval_results.find(serial);
  return it == state_->eval_results.end() ? "no answer" : it->second;
}

}  // namespace qor::cef
