#pragma once
// A scriptable HTTP/HTTPS server on 127.0.0.1 and a free port, run on its
// own threads for the life of the object. Each path answers with a script
// (status, body, gzip, delay before the answer, stalls for the first
// requests); every request is recorded with its headers, raw body and, for
// multipart forms, its parts in the order sent.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace qortest {

struct FormPart {
  std::string name;
  std::string filename;  // empty for plain fields
  std::string content_type;
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> query;
  std::multimap<std::string, std::string> headers;  // names as sent
  std::string body;
  std::vector<FormPart> parts;
  bool HasHeader(const std::string& name) const;
  std::string Header(const std::string& name) const;
};

struct Answer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  bool gzip = false;
  std::chrono::milliseconds delay{0};
  // The first `stalls` requests get no answer until the client gives up.
  int stalls = 0;
  // Every request waits for ReleaseHeld (503 if the server stops first).
  bool held = false;
};

class HttpTestServer {
 public:
  // With cert and key files the server speaks TLS. A port other than 0 is
  // the one to serve (for pages at a fixed address); port() is 0 when it
  // cannot be had.
  HttpTestServer(const std::string& cert_file = "", const std::string& key_file = "", int port = 0);
  ~HttpTestServer();

  int port() const { return port_; }
  std::string BaseUrl() const;
  void SetAnswer(const std::string& path, const Answer& answer);
  std::vector<RecordedRequest> Requests() const;
  // Waits until n requests arrived (at most `limit`).
  bool WaitForRequests(std::size_t n, std::chrono::milliseconds limit) const;
  // Lets n held requests (waiting now or later) have their answers.
  void ReleaseHeld(int n = 1);

  // Writes a self-signed certificate for 127.0.0.1 and its key.
  static bool MakeSelfSignedCertificate(const std::string& cert_file, const std::string& key_file);

 private:
  void Handle(const std::string& method, const std::string& path, const std::string& body,
              const std::vector<FormPart>& parts,
              const std::multimap<std::string, std::string>& headers,
              const std::multimap<std::string, std::string>& params, int& status, std::string& out,
              std::string& content_type, bool& gzip);

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> stalled_;
  int releases_ = 0;
  std::vector<RecordedRequest> requests_;
};

}  // namespace qortest
