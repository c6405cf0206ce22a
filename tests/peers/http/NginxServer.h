#pragma once
// Debian's nginx on 127.0.0.1 for download tests: one plain and, given a
// certificate, one TLS listener on free ports, serving the files of its own
// folder (a "slow/" sub-folder at a limited rate, so that a small file
// arrives in several pieces; under "held/" the same files as the root, whose
// answers stop after their first bytes, so that a transfer can be cut short
// however late its reader comes). Each request is logged as
// "<method> <uri> \"<Range header>\" <status>". Runs as a child process for
// the life of the object; the child dies with the test program.

#include <string>
#include <vector>

namespace qortest {

class NginxServer {
 public:
  struct Options {
    std::string cert;  // with cert and key a TLS listener is added
    std::string key;
    int slowRate = 600;  // bytes per second under "slow/"
    // Bytes of an answer under "held/", its header included, sent at once;
    // the rest follows at a byte a second.
    int heldBytes = 1024;
  };

  explicit NginxServer(const Options& options);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // False when nginx could not be started (the reason in error()).
  bool ok() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  int tlsPort() const { return tls_port_; }
  // Places a file to serve at `name` (may contain "/").
  void Put(const std::string& name, const std::string& bytes) const;
  // Moves the file's modification time `seconds` back, so that a later Put
  // of the same name carries another validator.
  void Age(const std::string& name, int seconds) const;
  // The request log lines so far.
  std::vector<std::string> Log() const;
  // Waits until the log has at least n lines (nginx writes a line once it
  // finished a request); false after a generous limit.
  bool WaitForLog(size_t n) const;

 private:
  bool Start(const Options& options);
  std::string dir_;
  std::string error_;
  int pid_ = -1;
  int port_ = 0;
  int tls_port_ = 0;
};

}  // namespace qortest
