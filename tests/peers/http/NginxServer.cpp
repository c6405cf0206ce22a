#include "NginxServer.h"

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

// A port nothing listens on now.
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

NginxServer::NginxServer(const Options& options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qortest-nginx-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "no folder";
    return;
  }
  dir_ = pattern;
  std::filesystem::create_directories(dir_ + "/www/slow");
  std::filesystem::create_directories(dir_ + "/tmp");
  // The chosen ports can be taken between the look and nginx's bind.
  for (int attempt = 0; attempt < 3 && !Start(options); ++attempt) {
  }
}

bool NginxServer::Start(const Options& options) {
  port_ = FreePort();
  tls_port_ = options.cert.empty() ? 0 : FreePort();
  std::ostringstream conf;
  conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir_ << "/nginx.pid;\n"
       << "error_log " << dir_ << "/error.log;\n"
       << "events { worker_connections 64; }\n"
       << "http {\n"
       << "  log_format requests '$request_method $request_uri \"$http_range\" $status';\n"
       << "  access_log " << dir_ << "/access.log requests;\n"
       << "  client_body_temp_path " << dir_ << "/tmp/body;\n  proxy_temp_path " << dir_ << "/tmp/proxy;\n"
       << "  fastcgi_temp_path " << dir_ << "/tmp/fastcgi;\n  uwsgi_temp_path " << dir_ << "/tmp/uwsgi;\n"
       << "  scgi_temp_path " << dir_ << "/tmp/scgi;\n"
       << "  default_type application/octet-stream;\n  types { }\n"
       << "  server {\n    listen 127.0.0.1:" << port_ << ";\n";
  if (tls_port_ != 0) {
    conf << "    listen 127.0.0.1:" << tls_port_ << " ssl;\n    ssl_certificate " << options.cert
         << ";\n    ssl_certificate_key " << options.key << ";\n";
  }
  conf << "    root " << dir_ << "/www;\n"
       << "    location /slow/ { limit_rate " << options.slowRate << "; }\n  }\n}\n";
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
    const std::string conf_path = dir_ + "/nginx.conf";
    const std::string error_path = dir_ + "/error.log";
    execlp("nginx", "nginx", "-p", dir_.c_str(), "-c", conf_path.c_str(), "-e", error_path.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // Ready once both listeners accept; failed once the child is gone.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      error_ = "nginx exited: " + ReadAll(dir_ + "/error.log");
      return false;
    }
    if (Accepts(port_) && (tls_port_ == 0 || Accepts(tls_port_))) {
      pid_ = pid;
      // The probes above are no requests: nothing was logged for them.
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  error_ = "nginx did not listen";
  return false;
}

NginxServer::~NginxServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

void NginxServer::Put(const std::string& name, const std::string& bytes) const {
  const std::string path = dir_ + "/www/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> NginxServer::Log() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadAll(dir_ + "/access.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool NginxServer::WaitForLog(size_t n) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Log().size() < n) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace qortest
