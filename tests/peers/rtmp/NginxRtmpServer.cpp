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

namespace qortest {
namespace {

constexpr const char* kRtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

NginxRtmpServer::NginxRtmpServer() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qortest-rtmp-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "no folder";
    return;
  }
  dir_ = pattern;
  std::filesystem::create_directories(dir_ + "/record");
  // The chosen port can be taken between the look and nginx's bind.
  for (int attempt = 0; attempt < 3 && !Start(); ++attempt) {
  }
}

bool NginxRtmpServer::Start(int port) {
  port_ = port > 0 ? port : FreePort();
  std::ostringstream conf;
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
  std::remove((dir_ + "/error.log").c_str());

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    error_ = "fork failed";
    return false;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    const std::string confPath = dir_ + "/nginx.conf";
    const std::string errorPath = dir_ + "/error.log";
    execlp("nginx", "nginx", "-p", dir_.c_str(), "-c", confPath.c_str(), "-e", errorPath.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      error_ = "nginx exited: " + ReadAll(dir_ + "/error.log");
      return false;
    }
    if (Accepts(port_)) {
      pid_ = pid;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  error_ = "nginx did not listen";
  return false;
}

bool NginxRtmpServer::Restart() {
  Stop();
  return Start(port_);
}

void NginxRtmpServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

NginxRtmpServer::~NginxRtmpServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

std::string NginxRtmpServer::Url(const std::string& stream) const {
  return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + stream;
}

std::string NginxRtmpServer::AccessLog() const { return ReadAll(dir_ + "/rtmp_access.log"); }
std::string NginxRtmpServer::ErrorLog() const { return ReadAll(dir_ + "/error.log"); }

}  // namespace qortest
