#pragma once
// The whiteboard's file server on 127.0.0.1 and a free port: page images
// served by the file name its Base64 "Wob-Params" carry, uploads answered
// with a scripted JSON text. Request heads are kept byte for byte. A file
// can answer 404, close after half its body or stall for its first requests.
// Runs a thread per connection for the life of the object.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qortest {

class WobFileServer {
 public:
  struct Request {
    std::string head;     // as sent, through the empty line
    std::string body;     // the bytes after the head
    std::string path;     // of the request target, without the host
    std::string wobJson;  // the decoded Wob-Params
    std::string fileName; // its "fileName"
  };
  // How a file answers: its first `notFound` requests get 404, the next
  // `cutHalf` half the body then a close, the next `stall` half the body and
  // then nothing until the client leaves.
  struct File {
    std::string body;
    int notFound = 0;
    int cutHalf = 0;
    int stall = 0;
  };

  WobFileServer();
  ~WobFileServer();
  WobFileServer(const WobFileServer&) = delete;
  WobFileServer& operator=(const WobFileServer&) = delete;

  int port() const { return port_; }
  void SetFile(const std::string& name, const File& file);
  // The answer to every upload from now on.
  void SetUploadAnswer(int status, const std::string& body);
  // Each download answer waits this long before its head, so downloads overlap.
  void SetDownloadHold(std::chrono::milliseconds hold) { holdMs_ = static_cast<int>(hold.count()); }

  std::vector<Request> Requests();
  bool WaitForRequests(size_t n);
  // Most download connections open at one time.
  int MaxConcurrentDownloads() const { return maxActive_.load(); }

  static std::string Base64Decode(const std::string& text);
  static std::string JsonText(const std::string& json, const std::string& name);

 private:
  void AcceptLoop();
  void Serve(int fd);

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> holdMs_{0};
  std::atomic<int> active_{0};
  std::atomic<int> maxActive_{0};
  std::thread acceptor_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::thread> workers_;
  std::vector<int> open_;
  std::map<std::string, File> files_;
  std::map<std::string, int> served_;
  int uploadStatus_ = 200;
  std::string uploadBody_ = "{\"statusCode\":\"0\",\"docId\":\"1\"}";
  std::vector<Request> requests_;
};

}  // namespace qortest
