/*
 * Runs an httplib server on a thread of its own and answers each GET or POST from a table keyed by
 * path. A request goes from the httplib handler through respond to Handle, which records it, looks
 * up its answer and may wait before returning. Test threads and handler threads share the answers,
 * the recorded requests and the release count under lock_. The one condition variable changed_
 * signals new requests, releases and shutdown alike, so each waiter checks its own condition.
 */
#include "HttpTestServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>

namespace qortest {
namespace {

// How long a stalled request waits at most before it gives up itself.
constexpr auto kStallLimit = std::chrono::seconds(10);

std::string Gzip(const std::string& text) {
  z_stream z{};
  // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
  // own.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets a single deflate call with Z_FINISH write everything.
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool RecordedRequest::HasHeader(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (Lower(key) == Lower(name)) return true;
  }
  return false;
}

// Names match without regard to case, and the first match wins. An absent header and an empty one
// both give an empty string; HasHeader tells them apart.
std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (Lower(key) == Lower(name)) return value;
  }
  return {};
}

HttpTestServer::HttpTestServer(const std::string& cert_file, const std::string& key_file, int port) {
  if (!cert_file.empty()) {
    server_ = std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str());
    tls_ = true;
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  auto respond = [this](const httplib::Request& req, httplib::Response& res, const std::string& body,
                        const std::vector<FormPart>& parts) {
    int status = 200;
    std::string out, content_type;
    bool gzip = false;
    Handle(req.method, req.path, body, parts, {req.headers.begin(), req.headers.end()}, req.params, status, out,
           content_type, gzip);
    res.status = status;
    if (gzip) {
      res.set_header("Content-Encoding", "gzip");
      out = Gzip(out);
    }
    res.set_content(out, content_type.c_str());
  };
  server_->Get(".*", [respond](const httplib::Request& req, httplib::Response& res) { respond(req, res, "", {}); });
  server_->Post(".*", [respond](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) {
    std::string body;
    std::vector<FormPart> parts;
    if (req.is_multipart_form_data()) {
      // The first callback opens a part and the second may run several times for it, so data is
      // appended to the last part. The body stays empty for such forms.
      reader(
          [&](const httplib::MultipartFormData& file) {
            parts.push_back(FormPart{file.name, file.filename, file.content_type, ""});
            return true;
          },
          [&](const char* data, size_t length) {
            parts.back().content.append(data, length);
            return true;
          });
    } else {
      reader([&](const char* data, size_t length) {
        body.append(data, length);
        return true;
      });
    }
    respond(req, res, body, parts);
  });
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = server_->bind_to_port("127.0.0.1", port) ? port : 0;
    // No thread was started, so the destructor has nothing to join.
    if (port_ == 0) return;
  }
  // The constructor then waits until the server runs, so a caller can connect as soon as it
  // returns.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpTestServer::~HttpTestServer() {
  {
    // Set under the lock so that a handler about to wait cannot miss it. Held requests wait
    // without a limit, and the join below would hang if they were not woken first.
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string HttpTestServer::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void HttpTestServer::SetAnswer(const std::string& path, const Answer& answer) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_[path] = answer;
  // A new answer starts its stalls afresh, even when the path was already in use.
  stalled_[path] = 0;
}

std::vector<RecordedRequest> HttpTestServer::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

bool HttpTestServer::WaitForRequests(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> guard(lock_);
  // Counts all requests since the server started, not just those after this call.
  return changed_.wait_for(guard, limit, [&] { return requests_.size() >= n; });
}

void HttpTestServer::ReleaseHeld(int n) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Releases add up and are kept: ReleaseHeld(2) before any request lets the next two held ones
    // straight through.
    releases_ += n;
  }
  changed_.notify_all();
}

void HttpTestServer::Handle(const std::string& method, const std::string& path, const std::string& body,
                            const std::vector<FormPart>& parts,
                            const std::multimap<std::string, std::string>& headers,
                            const std::multimap<std::string, std::string>& params, int& status, std::string& out,
                            std::string& content_type, bool& gzip) {
  RecordedRequest request;
  request.method = method;
  request.path = path;
  // A repeated query key keeps its last value.
  for (const auto& [key, value] : params) request.query[key] = value;
  request.headers = headers;
  request.body = body;
  request.parts = parts;

  Answer answer;
  bool stall = false;
  {
    std::unique_lock<std::mutex> guard(lock_);
    // Recorded before any wait, so that WaitForRequests can see a request that is still stalled or
    // held.
    requests_.push_back(request);
    changed_.notify_all();
    auto it = answers_.find(path);
    if (it == answers_.end()) {
      answer.status = 404;
      answer.body = "{}";
    } else {
      answer = it->second;
      // With stalls at 2 the counts 0 and 1 stall, and the third request is answered. Each request
      // for a known path counts.
      stall = stalled_[path]++ < answer.stalls;
    }
    if (stall) {
      // The waits give up the lock while they sleep, so other requests and the test go on. A stall
      // takes precedence over held, and held over delay.
      changed_.wait_for(guard, kStallLimit, [&] { return stopping_; });
      answer.status = 503;
    } else if (answer.held) {
      changed_.wait(guard, [&] { return stopping_ || releases_ > 0; });
      // Shutdown answers 503 and uses up no release; otherwise each request takes exactly one.
      if (stopping_) answer.status = 503;
      else --releases_;
    } else if (answer.delay.count() > 0) {
      changed_.wait_for(guard, answer.delay, [&] { return stopping_; });
    }
  }
  status = answer.status;
  out = answer.body;
  content_type = answer.content_type;
  gzip = answer.gzip;
}

bool HttpTestServer::MakeSelfSignedCertificate(const std::string& cert_file, const std::string& key_file) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago, which tolerates a small clock difference, until a day from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    // Issuer equal to subject makes it self-signed. The name is copied, so the common name has to
    // be in place already.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // Clients check an IP address against the alternative name; the CA mark lets the certificate
    // serve as its own trust root.
    for (const auto& [nid, value] : {std::pair<int, const char*>{NID_subject_alt_name, "IP:127.0.0.1"},
                                     {NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      ok = ok && ext && X509_add_ext(cert, ext, -1);
      // The certificate holds its own copy, so the extension is freed on success and failure
      // alike.
      X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers every field set above.
    ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (ok) {
    FILE* c = std::fopen(cert_file.c_str(), "wb");
    FILE* k = std::fopen(key_file.c_str(), "wb");
    ok = c && k && PEM_write_X509(c, cert) && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    if (c) std::fclose(c);
    if (k) std::fclose(k);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

}  // namespace qortest
