/*
 * Runs nginx as a child process on a temporary folder that holds its configuration, logs and
 * served files. The constructor makes the folder and calls Start, which picks ports, writes the
 * configuration and launches nginx. Put and Age change the served files directly on disk, and Log
 * reads back what nginx wrote, so the folder is the only link between test and server while it
 * runs.
 */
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

#include "qortest_free_port.h"
#include "qortest_nginx.h"

namespace qortest {

NginxServer::NginxServer(const Options& options) {
  // mkdtemp replaces the six X characters in place, so it needs a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "qortest-nginx-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "no folder";
    return;
  }
  // Set only once the folder exists; the destructor takes an empty value to mean there is nothing
  // to remove.
  dir_ = pattern;
  std::filesystem::create_directories(dir_ + "/www/slow");
  std::filesystem::create_directories(dir_ + "/tmp");
  // Free ports that another server of the test took meanwhile: once more.
  if (!Start(options) && SaysPortTaken(error_)) Start(options);
}

// Picks new ports and rewrites the configuration on each call, which is what makes a second try
// worthwhile after a port clash.
bool NginxServer::Start(const Options& options) {
  port_ = FreeTcpPort();
  tls_port_ = options.cert.empty() ? 0 : FreeTcpPort();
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
    // A second listener in the same server block, so both ports share the files, the limits and
    // the log.
    conf << "    listen 127.0.0.1:" << tls_port_ << " ssl;\n    ssl_certificate " << options.cert
         << ";\n    ssl_certificate_key " << options.key << ";\n";
  }
  conf << "    root " << dir_ << "/www;\n"
       << "    location /slow/ { limit_rate " << options.slowRate << "; }\n"
       << "    location /held/ { alias " << dir_ << "/www/; limit_rate_after " << options.heldBytes
       << "; limit_rate 1; }\n  }\n}\n";
  // The temporary stream closes at the end of this statement, so the file is complete before nginx
  // reads it.
  std::ofstream(dir_ + "/nginx.conf") << conf.str();
  std::vector<int> ports{port_};
  if (tls_port_ != 0) ports.push_back(tls_port_);
  const NginxStart start = StartNginx(dir_, ports);
  pid_ = start.pid;
  error_ = start.error;
  return pid_ > 0;
}

NginxServer::~NginxServer() {
  // Stops nginx before its folder is removed. The error code keeps a failed removal from throwing
  // out of the destructor.
  StopNginx(pid_, static_cast<uint16_t>(port_));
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

void NginxServer::Age(const std::string& name, int seconds) const {
  const std::string path = dir_ + "/www/" + name;
  // nginx builds its ETag from the modification time in whole seconds and the size, so two files
  // of equal size written within one second would otherwise look the same.
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::seconds(seconds));
}

std::vector<std::string> NginxServer::Log() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadWhole(dir_ + "/access.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool NginxServer::WaitForLog(size_t n) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Reads the whole log again every 5 ms for up to 30 seconds; n counts lines from the start of
  // the log.
  while (Log().size() < n) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace qortest
