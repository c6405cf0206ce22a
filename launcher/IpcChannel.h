#pragma once
// The headless launcher's pipe: a server on a thread of its own with its own
// libuv loop, messages cut at form feeds and parsed as JSON, and replies.
//
// Threads: the pipe thread owns the pipe loop, the server, every connection
// and every write; nothing else touches a libuv handle of that loop except
// through uv_async_send. Until the first "openClassroom" each finished read
// is handed over to the main thread (the default loop) and dispatched there,
// one at a time; from then on the main thread sits in that classroom's enter
// call and the pipe thread dispatches. Each later classroom is entered on a
// thread of its own, so the pipe never waits for a classroom, once the kit
// has answered the first (so that a later one never takes its place).
// Replies made on other threads are queued and written by the pipe thread.
//
// Every reply goes to the connection that carried its request; the kit's
// callback replies go to the connection that opened the classroom. A reply
// whose connection has gone is dropped.

#include <json/json.h>
#include <uv.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "IpcListener.h"

class IpcChannel {
 public:
  static IpcChannel& GetInstance();

  // Not owned; must outlive the pipe thread.
  void SetListener(IpcListener* listener) { listener_ = listener; }

  // On the main thread, once: attaches the hand-over handle to the default
  // loop and starts the pipe thread. Returns once the server listens, or
  // false when it could not start (the thread has then ended).
  bool InitIpc(const std::string& name);
  // Signals the pipe loop to stop (if it runs), joins the pipe thread and
  // the classroom threads.
  void Stop();

  // Pipe thread: finished messages of one read of connection `client`.
  void Read(const std::string& text, std::uint64_t client);
  // Dispatches each piece of the text in order, replying to `client`.
  void split(const std::string& text, std::uint64_t client);
  void dispatch(const std::string& type, const Json::Value& data, std::uint64_t client);
  // Any thread: one reply with the code to the connection that opened the
  // classroom (the kit's callbacks), or to `client`.
  void Send(int code);
  void Send(int code, std::uint64_t client);
  // Any thread: the kit has answered an enter (its slot 0). Later
  // classrooms are entered only once the first has been answered.
  void OnClassroomEntered();

  ~IpcChannel();

 private:
  struct Client;

  IpcChannel();
  IpcChannel(const IpcChannel&) = delete;
  IpcChannel& operator=(const IpcChannel&) = delete;

  void ipcStart(std::string name);
  bool Listen(const std::string& path);
  void CloseLoop();
  void WriteToPipe(std::string bytes, std::uint64_t client);
  void FlushReplies();
  void CloseClient(Client* client);
  // The first classroom's enter call, on the main thread after the text
  // that opened it has been dispatched whole.
  void EnterFirstClassroom(const std::string& json);

  static void mainAsyncCb(uv_async_t* handle);
  static void onStopAsync(uv_async_t* handle);
  static void onReplyAsync(uv_async_t* handle);
  static void onPipeConnection(uv_stream_t* server, int status);
  static void onPipeRead(uv_stream_t* stream, ssize_t nread, const uv_buf_t* buf);

  IpcListener* listener_ = nullptr;
  Json::CharReaderBuilder reader_builder_;
  Json::StreamWriterBuilder writer_builder_;
  std::thread pipe_thread_;
  std::thread::id pipe_thread_id_;

  // Shared by the threads.
  std::atomic<int> open_count_{0};
  std::atomic<std::uint64_t> classroom_client_{0};  // the connection of the last open
  std::mutex handover_lock_;
  std::condition_variable handover_cv_;
  bool ready_ = true;                 // guarded by handover_lock_
  std::deque<std::pair<std::string, std::uint64_t>> handover_;  // guarded by handover_lock_
  std::string first_classroom_;       // main thread: entered once its text is done
  bool first_pending_ = false;        // main thread

  std::mutex reply_lock_;
  std::deque<std::pair<std::uint64_t, std::string>> replies_;  // guarded by reply_lock_
  bool pipe_running_ = false;        // guarded by reply_lock_: the async handles may be signalled

  std::mutex classrooms_lock_;
  std::vector<std::thread> classrooms_;  // guarded by classrooms_lock_: later enter calls
  // The first classroom's answer, which a later enter waits for: until the
  // kit has it, a later enter could become the classroom in its place.
  std::mutex first_lock_;
  std::condition_variable first_cv_;
  bool first_answered_ = false;  // guarded by first_lock_
  bool first_over_ = false;      // guarded by first_lock_: its enter call returned, or the channel stops

  // Main loop.
  uv_async_t main_async_{};
  bool main_async_attached_ = false;

  // Pipe thread only.
  uv_loop_t pipe_loop_{};
  uv_async_t stop_async_{};
  uv_async_t reply_async_{};
  uv_pipe_t server_{};
  std::map<std::uint64_t, Client*> clients_;
  std::uint64_t next_client_ = 0;
  std::string socket_path_;
  int lock_fd_ = -1;  // held while serving socket_path_

  // Start-up result, set once by the pipe thread.
  std::mutex start_lock_;
  std::condition_variable start_cv_;
  int started_ = 0;  // 0 pending, 1 listening, -1 failed
};
