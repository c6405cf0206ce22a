#pragma once
// The cloud platform on 127.0.0.1 for the file-server client's tests: the
// access system (AppServer with its wob-random body cipher,
// MediaNetProbeServer), the company REST paths, the statistics path, the
// file server's uploads, and an echo of any other request. HTTP/1.1 over
// plain TCP or TLS (a certificate of the test CA), read and answered byte by
// byte so that every request is kept exactly as sent.
//
// Each path answers with its own answer (built in or set by the test), or
// with scripted answers queued for its next requests: a status and body, a
// delay, silence, a close without answer, or an answer written right after
// the head, before the body is read. Signatures (sig and Authorization) are
// checked against the secrets the test registers.
//
// Runs its own threads for the life of the object.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace qortest {

struct CloudRequest {
  std::string method;
  std::string target;  // as on the request line
  std::string path;    // the target without scheme, authority and query
  std::map<std::string, std::string> query;
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string head;   // the raw head through its blank line
  std::string body;   // the raw body
  std::string plain;  // the body after the wob-random cipher (the body without one)
  bool decrypted = false;
  // A sig (and Authorization, when sent) made with a registered secret.
  bool signed_ok = false;
  bool closed_early = false;  // the client closed before the body was complete
  bool Has(const std::string& name) const;
  std::string Header(const std::string& name) const;
};

struct CloudAnswer {
  enum class Kind {
    kAnswer,  // status, headers and body
    kSilent,  // reads on and answers nothing until released or closed
    kClose,   // closes without answering, after the request
    kEarly,   // answers right after the head, then reads the body
  };
  Kind kind = Kind::kAnswer;
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
  // Not empty: the answer waits until the test calls ReleaseHold with it.
  std::string hold;
  // >= 0: the body goes out encrypted with that key, its index in
  // wob-random.
  int encrypt_key = -1;
  // Sent as wob-random as it is, in place of the key's index (for indexes
  // the client must refuse).
  std::string wob_random;
  // Omits Content-Length: the answer ends with the close.
  bool close_delimited = false;

  static CloudAnswer Json(const std::string& body, int status = 200) {
    CloudAnswer a;
    a.status = status;
    a.body = body;
    return a;
  }
  static CloudAnswer Of(Kind kind) {
    CloudAnswer a;
    a.kind = kind;
    return a;
  }
};

class CloudServer {
 public:
  struct Options {
    std::string cert;  // with cert and key the server speaks TLS
    std::string key;
    // The server-balance key table the access system shares with clients.
    std::vector<std::string> keys;
  };

  CloudServer();
  explicit CloudServer(const Options& options);
  ~CloudServer();
  CloudServer(const CloudServer&) = delete;
  CloudServer& operator=(const CloudServer&) = delete;

  int port() const { return port_; }
  // Identities whose signatures verify: id (application, company or REST
  // id) and its secret.
  void AddSecret(const std::string& id, const std::string& secret);
  // The access system's connectors ("ip:port") and user id.
  void SetConnectors(const std::vector<std::string>& addresses, const std::string& user_id = "10001");
  // The path's own answer from now on.
  void SetAnswer(const std::string& path, const CloudAnswer& answer);
  // The next `times` requests of the path get this answer.
  void Script(const std::string& path, const CloudAnswer& answer, int times = 1);
  // Forgets the answers still scripted for the path.
  void ClearScript(const std::string& path);

  // Block uploads: Init hands out this token next (else "T<n>"); Block
  // keeps each block under its token; Complete joins the listed blocks.
  void SetNextToken(const std::string& token);
  std::map<int, std::string> Blocks(const std::string& token) const;
  std::string Assembled(const std::string& token) const;
  // Attach uploads keep their bytes under "attach:<token>" (a Range places
  // them; the isBreak query answers the bytes held so far), log uploads
  // under "log:<fileName>", VTM uploads under "vtm:<fileName>" (answered
  // with a "downloadurl").
  std::string Uploaded(const std::string& key) const;
  // Download/Attach of the company answers with these bytes (200, or 206
  // with a Content-Range for a "Range: bytes=N-" request); without them it
  // answers a JSON "statusCode" that is not 0. With a token, a media
  // download (GET) must carry it as its "token" query value: another one,
  // or none, is refused with 403.
  void SetDownload(const std::string& company_id, const std::string& bytes, const std::string& token = "");

  std::vector<CloudRequest> Requests() const;
  std::vector<CloudRequest> RequestsTo(const std::string& path) const;
  // Waits until n requests arrived (whole or cut off), at most `limit`.
  bool WaitForRequests(std::size_t n, std::chrono::milliseconds limit) const;
  // Ends every silence: those connections close.
  void ReleaseSilences();
  // Lets the answers held under the name go.
  void ReleaseHold(const std::string& hold);

 private:
  struct Connection;
  void Accept();
  void Serve(const std::shared_ptr<Connection>& connection);
  CloudAnswer AnswerFor(CloudRequest& request);
  std::string Encrypt(const std::string& text, int key) const;
  bool Decrypt(const std::string& text, int key, std::string* out) const;
  bool Verify(const CloudRequest& request) const;
  void Keep(CloudRequest request);

  Options options_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;                                     // guarded by lock_
  bool released_ = false;                                     // guarded by lock_
  std::map<std::string, std::string> secrets_;                // guarded by lock_
  std::map<std::string, CloudAnswer> answers_;                // guarded by lock_
  std::map<std::string, std::deque<CloudAnswer>> scripted_;   // guarded by lock_
  std::vector<std::string> connectors_;                       // guarded by lock_
  std::string user_id_ = "10001";                             // guarded by lock_
  std::vector<CloudRequest> requests_;                        // guarded by lock_
  std::string next_token_;                                    // guarded by lock_
  int tokens_ = 0;                                            // guarded by lock_
  std::map<std::string, std::map<int, std::string>> blocks_;  // guarded by lock_
  std::map<std::string, std::string> assembled_;              // guarded by lock_
  std::map<std::string, std::string> uploads_;                // guarded by lock_
  std::map<std::string, std::string> downloads_;              // guarded by lock_
  std::map<std::string, std::string> download_tokens_;        // guarded by lock_
  std::vector<std::shared_ptr<Connection>> connections_;      // guarded by lock_
  std::vector<std::thread> threads_;                          // guarded by lock_
  std::set<std::string> released_holds_;                      // guarded by lock_
};

// A probe server of the network check: echoes whole 32-byte probes, echoes
// them in two pieces, stays silent, or closes each connection at once.
class ProbeEchoServer {
 public:
  // kForged answers each probe with a block whose stamp is no time of the
  // client's: beyond 64 bits, or a delay beyond 32 bits.
  enum class Mode { kEcho, kSplit, kSilent, kClose, kForged };
  explicit ProbeEchoServer(Mode mode = Mode::kEcho);
  ~ProbeEchoServer();
  int port() const { return port_; }
  int accepted() const;

 private:
  void Run();
  const Mode mode_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex lock_;
  int accepted_ = 0;  // guarded by lock_
  std::thread thread_;
};

}  // namespace qortest
