/*
 * Writes an nginx configuration into a fresh temporary folder, runs nginx on it and keeps the
 * process id, port and error text of the latest start. The constructor and Restart both go through
 * Start; Stop kills the child but leaves the folder, which the destructor removes last.
 */
#include "NginxRtmpServer.h"

#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "qortest_free_port.h"
#include "qortest_nginx.h"

namespace qortest {
namespace {

constexpr const char* kRtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

}  // namespace

NginxRtmpServer::NginxRtmpServer() {
  // mkdtemp writes the final name over the X's, so the pattern has to be a modifiable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "qortest-rtmp-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "no folder";
    return;
  }
  dir_ = pattern;
  std::filesystem::create_directories(dir_ + "/record");
  // A free port that another server of the test took meanwhile: once more.
  if (!Start() && SaysPortTaken(error_)) Start();
}

bool NginxRtmpServer::Start(int port) {
  // Restart passes the old port, so that URLs handed out before it still lead here; 0 asks for a
  // free one.
  port_ = port > 0 ? port : FreeTcpPort();
  std::ostringstream conf;
  // Without daemon and master process the started process is itself the one that serves, so
  // killing pid_ ends the service.
  conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
       << "load_module " << kRtmpModule << ";\n"
       << "pid " << dir_ << "/nginx.pid;\n"
       << "error_log " << dir_ << "/error.log;\n"
       << "events { worker_connections 64; }\n"
       << "rtmp {\n"
       << "  access_log " << dir_ << "/rtmp_access.log;\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << port_ << ";\n"
       << "    application live {\n"
       << "      live on;\n      meta copy;\n"
       << "      record all;\n      record_path " << dir_ << "/record;\n      record_unique off;\n"
       << "    }\n  }\n}\n";
  std::ofstream(dir_ + "/nginx.conf") << conf.str();
  const NginxStart start = StartNginx(dir_, {port_});
  pid_ = start.pid;
  error_ = start.error;
  return pid_ > 0;
}

bool NginxRtmpServer::Restart() {
  Stop();
  return Start(port_);
}

void NginxRtmpServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // Once the child is reaped its listening socket is closed, and Restart can bind the port
    // again.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

NginxRtmpServer::~NginxRtmpServer() {
  StopNginx(pid_, static_cast<uint16_t>(port_));
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

std::string NginxRtmpServer::Url(const std::string& stream) const {
  return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + stream;
}

std::string NginxRtmpServer::AccessLog() const { return ReadWhole(dir_ + "/rtmp_access.log"); }
std::string NginxRtmpServer::ErrorLog() const { return ReadWhole(dir_ + "/error.log"); }

}  // namespace qortest
