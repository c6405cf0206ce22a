#pragma once
// Debian's nginx with its RTMP module on a free port of 127.0.0.1, for every
// RTMP test: the application "live" (live on, meta copy) records each
// published stream whole to "<recordDir()>/<stream>.flv" (closed when the
// publisher leaves), and nginx's RTMP access log has one line per ended
// session. Runs as a child process in its own temporary folder (config,
// pid, logs) until Stop or the object's end; the child dies with the test
// program.

#include <string>

namespace qortest {

class NginxRtmpServer {
 public:
  NginxRtmpServer();
  ~NginxRtmpServer();
  NginxRtmpServer(const NginxRtmpServer&) = delete;
  NginxRtmpServer& operator=(const NginxRtmpServer&) = delete;

  // False when nginx could not be started (the reason in error()).
  bool ok() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  // "rtmp://127.0.0.1:<port>/live/<stream>".
  std::string Url(const std::string& stream) const;
  std::string recordDir() const { return dir_ + "/record"; }
  std::string RecordedFile(const std::string& stream) const { return recordDir() + "/" + stream + ".flv"; }
  // The RTMP access log so far (one line per ended session).
  std::string AccessLog() const;
  std::string ErrorLog() const;
  // Ends nginx at once (SIGKILL), so that its clients see the connection
  // drop; the folder stays until the object's end.
  void Stop();
  // Stops nginx if it runs and starts it again on the same port.
  bool Restart();

 private:
  bool Start(int port = 0);
  std::string dir_;
  std::string error_;
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace qortest
