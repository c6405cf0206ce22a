/*
 * Runs two loopback test peers: an HTTP or HTTPS server that scripts, answers and records
 * requests, and a raw TCP server that echoes fixed-size probes. In the first, Accept starts one
 * thread per connection; Serve parses a request, Verify checks its signature, AnswerFor picks the
 * reply and Keep records it before the reply is written, except for early answers. Test code
 * changes the tables from other threads, so they are guarded by lock_, and changed_ wakes waiters.
 * That mutex is not recursive: a method that locks it must not be called with it held. The probe
 * server does its work on one poll thread.
 */
#include "CloudServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "servicecore/ServiceCore.h"

namespace qortest {
namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 0x7f can be.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Strips control characters as well as blanks, as anything up to 0x20 counts; a text made up of
// such bytes comes back empty.
std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it is copied literally, so "%4" stays "%4" while "%41"
    // becomes "A". A '+' is not turned into a space.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Writes each digest byte as two capital hex digits, high half first, so 0xAF gives "AF" and an
// MD5 gives 32 characters. Verify compares this text exactly, so the case matters.
std::string Md5Upper(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string Base64Decode(const std::string& text) {
  // The decoder writes three bytes for four characters, so a buffer longer than the input has room
  // to spare.
  std::string out(text.size() + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  size_t length = static_cast<size_t>(n);
  // EVP_DecodeBlock counts padding as decoded zero bytes. "QQ==" returns 3, and the two '=' bring
  // the length down to the single byte "A".
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --length;
  out.resize(length);
  return out;
}

std::string JsonEscape(const std::string& text) {
  std::string out;
  // Iterating as unsigned char keeps bytes above 0x7f out of the control-character branch, so
  // UTF-8 text passes through unchanged.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A status missing from this table still gets a valid status line with a generic phrase, so
// scripts can use other codes.
const char* Phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 416: return "Requested Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test must come first: with a shorter text the subtraction would wrap around and
  // compare would throw.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Tells a header that is present but empty from one that is absent, which Header cannot do as it
// returns an empty string for both.
bool CloudRequest::Has(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (Lower(key) == Lower(name)) return true;
  }
  return false;
}

// Names compare without regard to case, and the first of several equal headers wins.
std::string CloudRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (Lower(key) == Lower(name)) return value;
  }
  return {};
}

// One accepted socket, with TLS on top when ssl is set. Serve owns both handles and resets them
// under lock_ when it ends, so a thread that holds the lock and sees fd >= 0 can shut the socket
// down without hitting a reused descriptor number.
struct CloudServer::Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  // End of stream and errors both come back as 0, so callers have a single stop condition.
  long Read(char* buffer, size_t size) {
    if (ssl != nullptr) {
      const int n = SSL_read(ssl, buffer, static_cast<int>(size));
      return n > 0 ? n : 0;
    }
    const ssize_t n = recv(fd, buffer, size, 0);
    return n > 0 ? n : 0;
  }
  // Loops because a send may take just part of the bytes; false means the connection failed and
  // part of the data may already be out.
  bool Write(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL covers the plain socket. SSL_write has no such flag, so TLS writes to a
      // closed peer rely on SIGPIPE being ignored by the constructor.
      const long n = ssl != nullptr ? SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                                    : static_cast<long>(send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL));
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
};

CloudServer::CloudServer() : CloudServer(Options()) {}

CloudServer::CloudServer(const Options& options) : options_(options) {
  // This setting applies to the whole process, not just to this server's threads.
  signal(SIGPIPE, SIG_IGN);
  // An empty certificate path leaves ctx_ unset, and Serve then speaks plain HTTP.
  if (!options_.cert.empty()) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx_, options_.cert.c_str());
    SSL_CTX_use_PrivateKey_file(ctx_, options_.key.c_str(), SSL_FILETYPE_PEM);
  }
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, so the kernel picks a free one. getsockname must follow
  // the bind to learn which, so that parallel tests do not clash over a fixed port.
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  listen(listener_, 64);
  // Started last, since the thread uses the listener and the other members at once.
  acceptor_ = std::thread([this] { Accept(); });
}

// The order matters: set stopping_ and shut the open sockets under the lock, wake the waiters, end
// the acceptor, then join the connection threads. Once the acceptor is joined no new thread can
// appear, so the list taken afterwards is complete.
CloudServer::~CloudServer() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    released_ = true;
    for (auto& connection : connections_) {
      if (connection->fd >= 0) shutdown(connection->fd, SHUT_RDWR);
    }
  }
  changed_.notify_all();
  shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    // The list is moved out so that the joins run without the lock, which finishing Serve threads
    // need for their own cleanup; joining with it held would deadlock.
    std::lock_guard<std::mutex> guard(lock_);
    threads.swap(threads_);
  }
  for (auto& thread : threads) thread.join();
  close(listener_);
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
}

void CloudServer::AddSecret(const std::string& id, const std::string& secret) {
  std::lock_guard<std::mutex> guard(lock_);
  secrets_[id] = secret;
}

void CloudServer::SetConnectors(const std::vector<std::string>& addresses, const std::string& user_id) {
  std::lock_guard<std::mutex> guard(lock_);
  connectors_ = addresses;
  user_id_ = user_id;
}

void CloudServer::SetAnswer(const std::string& path, const CloudAnswer& answer) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_[path] = answer;
}

// Queues the answer the given number of times; AnswerFor uses up one per request to that path
// before it looks at SetAnswer or the built-in replies. A count of zero or less adds nothing.
void CloudServer::Script(const std::string& path, const CloudAnswer& answer, int times) {
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < times; ++i) scripted_[path].push_back(answer);
}

// Applies to one "/Upload/Init" request that reaches the built-in reply; later ones go back to
// generated tokens.
void CloudServer::SetNextToken(const std::string& token) {
  std::lock_guard<std::mutex> guard(lock_);
  next_token_ = token;
}

std::map<int, std::string> CloudServer::Blocks(const std::string& token) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = blocks_.find(token);
  return it != blocks_.end() ? it->second : std::map<int, std::string>();
}

std::string CloudServer::Assembled(const std::string& token) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = assembled_.find(token);
  return it != assembled_.end() ? it->second : std::string();
}

// Keys carry the kind of upload as a prefix: "attach:" plus the token, or "log:" or "vtm:" plus
// the file name. An unknown key gives an empty string, the same as an empty upload.
std::string CloudServer::Uploaded(const std::string& key) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = uploads_.find(key);
  return it != uploads_.end() ? it->second : std::string();
}

// Drops the queued answers for the path; an answer given through SetAnswer stays in force.
void CloudServer::ClearScript(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  scripted_.erase(path);
}

// The token is checked on GET requests for this company's download; an empty one turns that check
// off.
void CloudServer::SetDownload(const std::string& company_id, const std::string& bytes, const std::string& token) {
  std::lock_guard<std::mutex> guard(lock_);
  downloads_[company_id] = bytes;
  download_tokens_[company_id] = token;
}

std::vector<CloudRequest> CloudServer::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

std::vector<CloudRequest> CloudServer::RequestsTo(const std::string& path) const {
  std::vector<CloudRequest> out;
  // Works on the copy that Requests makes under the lock, so it takes no lock itself.
  for (auto& request : Requests()) {
    if (request.path == path) out.push_back(request);
  }
  return out;
}

// Counts the requests recorded since the server started, not since the call. Returns false if the
// limit passes first.
bool CloudServer::WaitForRequests(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, limit, [&] { return requests_.size() >= n; });
}

// Shuts down each open connection, not just the silent ones: a silent Serve thread sits in a
// blocking read, which a condition variable cannot wake but a socket shutdown can.
void CloudServer::ReleaseSilences() {
  std::lock_guard<std::mutex> guard(lock_);
  released_ = true;
  for (auto& connection : connections_) {
    if (connection->fd >= 0) shutdown(connection->fd, SHUT_RDWR);
  }
  changed_.notify_all();
}

void CloudServer::ReleaseHold(const std::string& hold) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The name stays in the set, so later answers with the same hold go out without waiting, and a
    // release that comes before the request still counts.
    released_holds_.insert(hold);
  }
  changed_.notify_all();
}

void CloudServer::Accept() {
  for (;;) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // A signal just restarts the wait. Other errors end the thread, including the one caused
      // when the destructor shuts down the listener.
      if (errno == EINTR) continue;
      return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // Checked under the same lock the destructor uses to set it, so a connection is either in the
    // list when the sockets are shut down or is refused here.
    if (stopping_) {
      close(fd);
      return;
    }
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    connections_.push_back(connection);
    // The thread shares ownership of the connection with connections_. Finished threads stay in
    // threads_ until the destructor joins them.
    threads_.emplace_back([this, connection] { Serve(connection); });
  }
}

void CloudServer::Keep(CloudRequest request) {
  std::lock_guard<std::mutex> guard(lock_);
  requests_.push_back(std::move(request));
  changed_.notify_all();
}

// Returns the text unencrypted when the key index is out of range or the encryption fails, so the
// caller sees no error.
std::string CloudServer::Encrypt(const std::string& text, int key) const {
  if (key < 0 || static_cast<size_t>(key) >= options_.keys.size()) return text;
  std::vector<char> out(text.size() * 2 + 64);
  if (vantor::ServiceCore::parlix_core_encrypt_base64(out.data(), static_cast<int>(out.size()), text.c_str(),
                                                      options_.keys[key].c_str()) != 0) {
    return text;
  }
  return out.data();
}

// The key is an index into options_.keys. On failure *out is left untouched.
bool CloudServer::Decrypt(const std::string& text, int key, std::string* out) const {
  if (key < 0 || static_cast<size_t>(key) >= options_.keys.size()) return false;
  std::vector<char> plain(text.size() + 64);
  if (vantor::ServiceCore::parlix_core_decrypt_base64(plain.data(), static_cast<int>(plain.size()), text.c_str(),
                                                      options_.keys[key].c_str()) != 0) {
    return false;
  }
  *out = plain.data();
  return true;
}

// The "sig" query value must be the upper-case MD5 of id + secret + stamp when Authorization holds
// Base64 of "id:stamp", or of id + secret when that header is absent or a bare 14-digit stamp. In
// the second form no id is sent, so each registered pair is tried.
bool CloudServer::Verify(const CloudRequest& request) const {
  const auto sig = request.query.find("sig");
  if (sig == request.query.end()) return false;
  std::lock_guard<std::mutex> guard(lock_);
  const std::string authorization = request.Header("Authorization");
  // The file server's configuration download sends its bare time stamp.
  const bool bare_stamp = authorization.size() == 14 &&
                          authorization.find_first_not_of("0123456789") == std::string::npos;
  if (!authorization.empty() && !bare_stamp) {
    const std::string plain = Base64Decode(authorization);
    const size_t colon = plain.find(':');
    if (colon == std::string::npos) return false;
    const std::string id = plain.substr(0, colon), stamp = plain.substr(colon + 1);
    const auto secret = secrets_.find(id);
    return stamp.size() == 14 && secret != secrets_.end() && Md5Upper(id + secret->second + stamp) == sig->second;
  }
  // The file server's transfers sign with id and secret alone.
  for (const auto& [id, secret] : secrets_) {
    if (Md5Upper(id + secret) == sig->second) return true;
  }
  return false;
}

namespace {

// Whether a JSON answer body's "statusCode" reads as 0.
bool StatusCodeIsZero(const std::string& body) {
  // Both "0" and "000000" count as zero; an empty, missing or unterminated value does not.
  const std::string key = "\"statusCode\":\"";
  const size_t at = body.find(key);
  if (at == std::string::npos) return false;
  const size_t begin = at + key.size();
  const size_t end = body.find('"', begin);
  if (end == std::string::npos || end == begin) return false;
  for (size_t i = begin; i < end; ++i) {
    if (body[i] != '0') return false;
  }
  return true;
}

}  // namespace

// Looks in a fixed order: queued script, fixed answer, then built-in behaviour chosen by path
// ending. The request is not const because reading query with [] adds an empty entry for a missing
// name, and such entries end up in the recorded request.
CloudAnswer CloudServer::AnswerFor(CloudRequest& request) {
  std::lock_guard<std::mutex> guard(lock_);
  auto scripted = scripted_.find(request.path);
  if (scripted != scripted_.end() && !scripted->second.empty()) {
    CloudAnswer answer = scripted->second.front();
    scripted->second.pop_front();
    // A block whose scripted answer accepts it (a delayed success) is kept.
    if (EndsWith(request.path, "/Upload/Block") && answer.kind == CloudAnswer::Kind::kAnswer &&
        answer.status == 200 && StatusCodeIsZero(answer.body)) {
      blocks_[request.query["token"]][std::atoi(request.query["blockId"].c_str())] = request.body;
    }
    return answer;
  }
  const auto own = answers_.find(request.path);
  // A fixed answer bypasses the built-in handling, so nothing is stored for uploads to that path.
  if (own != answers_.end()) return own->second;
  if (EndsWith(request.path, "/AccessSystem/AppServer")) {
    std::string list;
    for (const auto& address : connectors_) {
      if (!list.empty()) list += ",";
      list += "{\"addr\":\"" + JsonEscape(address) + "\"}";
    }
    return CloudAnswer::Json("{\"statusCode\":\"000000\",\"data\":{\"userId\":\"" + JsonEscape(user_id_) +
                             "\",\"connectors\":[" + list + "]}}");
  }
  if (EndsWith(request.path, "/Upload/Init")) {
    std::string token = next_token_.empty() ? "T" + std::to_string(++tokens_) : next_token_;
    next_token_.clear();
    return CloudAnswer::Json("{\"statusCode\":\"000000\",\"token\":\"" + JsonEscape(token) + "\"}");
  }
  if (EndsWith(request.path, "/Upload/Block")) {
    // Sending the same block number again replaces the earlier bytes.
    blocks_[request.query["token"]][std::atoi(request.query["blockId"].c_str())] = request.body;
    return CloudAnswer::Json("{\"statusCode\":\"000000\"}");
  }
  if (EndsWith(request.path, "/Upload/Complete")) {
    // {"token":"T","blocks":"1,2"}
    auto member = [&](const std::string& name) {
      const std::string key = "\"" + name + "\":\"";
      const size_t at = request.body.find(key);
      if (at == std::string::npos) return std::string();
      const size_t begin = at + key.size();
      return request.body.substr(begin, request.body.find('"', begin) - begin);
    };
    const std::string token = member("token");
    std::string joined;
    const std::string list = member("blocks");
    // Joins in the order of the list, not by number: "2,1" puts block 2 first. A number that was
    // not uploaded adds no bytes.
    for (size_t start = 0; start < list.size();) {
      size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      joined += blocks_[token][std::atoi(list.substr(start, comma - start).c_str())];
      start = comma + 1;
    }
    assembled_[token] = joined;
    return CloudAnswer::Json("{\"statusCode\":\"000000\"}");
  }
  if (EndsWith(request.path, "/Upload/Attach")) {
    std::string& kept = uploads_["attach:" + request.query["token"]];
    // With "isBreak" the client asks how much has arrived; nothing is stored, and the offset is
    // the size kept so far.
    if (request.query.count("isBreak") != 0) {
      return CloudAnswer::Json("{\"statusCode\":\"0\",\"offset\":\"" + std::to_string(kept.size()) + "\"}");
    }
    // A resumed upload's Range says where its bytes go.
    size_t at = 0;
    const std::string range = request.Header("Range");
    if (range.rfind("bytes=", 0) == 0) at = std::strtoull(range.c_str() + 6, nullptr, 10);
    // Grows the kept bytes before writing, since replace needs a start within the string. With 5
    // bytes kept, "bytes=5-" and a 3-byte body, the size becomes 8 and bytes 5 to 7 are
    // overwritten; bytes outside that span survive.
    if (kept.size() < at + request.body.size()) kept.resize(at + request.body.size());
    kept.replace(at, request.body.size(), request.body);
    return CloudAnswer::Json("{\"statusCode\":\"0\",\"offset\":\"" + std::to_string(kept.size()) +
                             "\",\"fileUrl\":\"http://files.example/" + JsonEscape(request.query["token"]) + "\"}");
  }
  if (EndsWith(request.path, "/Upload/Log")) {
    uploads_["log:" + request.query["fileName"]] = request.body;
    return CloudAnswer::Json("{\"statusCode\":\"0\"}");
  }
  if (EndsWith(request.path, "/Upload/VTM")) {
    uploads_["vtm:" + request.query["fileName"]] = request.body;
    return CloudAnswer::Json("{\"statusCode\":\"0\",\"downloadurl\":\"http://dl.example/" +
                             JsonEscape(request.query["fileName"]) + "\"}");
  }
  if (EndsWith(request.path, "/Download/Attach")) {
    // /2015-03-26/Corp/<company>/Download/Attach
    const std::string prefix = "/2015-03-26/Corp/";
    std::string company;
    if (request.path.rfind(prefix, 0) == 0) {
      // 16 is the length of "/Download/Attach", so what remains between the prefix and that ending
      // is the company.
      company = request.path.substr(prefix.size(), request.path.size() - prefix.size() - 16);
    }
    const auto found = downloads_.find(company);
    if (found == downloads_.end()) return CloudAnswer::Json("{\"statusCode\":\"171404\"}");
    const std::string& token = download_tokens_[company];
    if (request.method == "GET" && !token.empty() && request.query["token"] != token) {
      return CloudAnswer::Json("{\"statusCode\":\"171403\"}", 403);
    }
    const std::string& bytes = found->second;
    const std::string range = request.Header("Range");
    size_t from = 0;
    // Takes just the start of the range and answers up to the end. For 10 stored bytes, "bytes=4-"
    // gives 6 bytes, status 206 and "bytes 4-9/10".
    if (range.rfind("bytes=", 0) == 0) from = std::strtoull(range.c_str() + 6, nullptr, 10);
    if (from > bytes.size()) return CloudAnswer::Json("", 416);
    CloudAnswer answer = CloudAnswer::Json(bytes.substr(from), range.empty() ? 200 : 206);
    answer.headers.emplace_back("Content-Type", "application/octet-stream");
    if (!range.empty()) {
      answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                       std::to_string(bytes.empty() ? 0 : bytes.size() - 1) + "/" +
                                                       std::to_string(bytes.size()));
    }
    return answer;
  }
  if (request.path == "/Stat/UserDeviceDetail" || EndsWith(request.path, "/Upload/IpSpeed")) {
    return CloudAnswer::Json("{\"statusCode\":\"000000\"}");
  }
  // Unmatched paths get their own request echoed, with the query still percent-encoded and the
  // body after decryption, so a test can check what arrived.
  std::string query = request.target.find('?') != std::string::npos
                          ? request.target.substr(request.target.find('?') + 1)
                          : std::string();
  return CloudAnswer::Json("{\"method\":\"" + JsonEscape(request.method) + "\",\"path\":\"" +
                           JsonEscape(request.path) + "\",\"query\":\"" + JsonEscape(query) + "\",\"body\":\"" +
                           JsonEscape(request.plain) + "\"}");
}

// Handles requests one after another until the peer closes, an answer ends the connection or a
// write fails. Socket reads and writes run without lock_, so a slow client does not block the
// others.
void CloudServer::Serve(const std::shared_ptr<Connection>& connection) {
  bool open = true;
  if (ctx_ != nullptr) {
    connection->ssl = SSL_new(ctx_);
    SSL_set_fd(connection->ssl, connection->fd);
    open = SSL_accept(connection->ssl) == 1;
  }
  // Holds bytes read past what has been parsed, since one read can bring headers, body and the
  // start of the next request together.
  std::string pending;
  // Big enough that a block upload is read in few calls.
  std::vector<char> read_buffer(1 << 18);
  char* const buffer = read_buffer.data();
  const size_t buffer_size = read_buffer.size();
  auto write_answer = [&](const CloudAnswer& given, bool keep_alive) {
    CloudAnswer answer = given;
    std::string wob_random = answer.wob_random;
    if (answer.encrypt_key >= 0) {
      // Must come before the head is built, because Content-Length has to give the size of the
      // encrypted body.
      answer.body = Encrypt(answer.body, answer.encrypt_key);
      // Tells the client which key to use, unless the answer sets its own value, which lets a test
      // send one that does not match.
      if (wob_random.empty()) wob_random = std::to_string(answer.encrypt_key);
    }
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + Phrase(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
    if (!wob_random.empty()) head += "wob-random: " + wob_random + "\r\n";
    // Without a length the client can find the end of the body just by the connection closing,
    // which is why such answers are not kept alive below.
    if (!answer.close_delimited) head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    head += std::string("Connection: ") + (keep_alive ? "keep-alive" : "close") + "\r\n\r\n";
    return connection->Write(head + answer.body);
  };
  while (open) {
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      const long n = connection->Read(buffer, buffer_size);
      if (n <= 0) {
        open = false;
        break;
      }
      pending.append(buffer, static_cast<size_t>(n));
    }
    if (!open) break;
    CloudRequest request;
    request.head = pending.substr(0, end + 4);
    pending.erase(0, end + 4);
    // Request line and headers.
    const size_t line_end = request.head.find("\r\n");
    const std::string line = request.head.substr(0, line_end);
    const size_t space = line.find(' ');
    request.method = line.substr(0, space);
    request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
    // The bound stops at the blank line that ends the head, where at + 2 equals its size. A line
    // without a colon is skipped.
    for (size_t at = line_end + 2; at + 2 < request.head.size();) {
      const size_t next = request.head.find("\r\n", at);
      const std::string header = request.head.substr(at, next - at);
      const size_t colon = header.find(':');
      if (colon != std::string::npos) {
        request.headers.emplace_back(header.substr(0, colon), Trim(header.substr(colon + 1)));
      }
      at = next + 2;
    }
    std::string path = request.target;
    // A client talking to a proxy sends the full URL as target; scheme and host are dropped so
    // that answers match on the path alone, "/" if there is none.
    if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0) {
      const size_t slash = path.find('/', path.find("//") + 2);
      path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    const size_t question = path.find('?');
    if (question != std::string::npos) {
      const std::string query = path.substr(question + 1);
      path.resize(question);
      size_t start = 0;
      while (start <= query.size()) {
        size_t amp = query.find('&', start);
        if (amp == std::string::npos) amp = query.size();
        const std::string pair = query.substr(start, amp - start);
        const size_t equals = pair.find('=');
        if (!pair.empty()) {
          // A name without '=' gets an empty value, and a repeated name keeps its last one:
          // "a=1&b&a=2" gives a as "2" and b as empty.
          request.query[PercentDecode(pair.substr(0, equals))] =
              equals == std::string::npos ? std::string() : PercentDecode(pair.substr(equals + 1));
        }
        start = amp + 1;
      }
    }
    request.path = path;
    const std::string length_text = request.Header("Content-Length");
    const size_t length = length_text.empty() ? 0 : std::strtoull(length_text.c_str(), nullptr, 10);
    // The connection is reused just when the client asks for it by name; the HTTP/1.1 default of
    // staying open is not assumed.
    const bool keep_alive = Lower(request.Header("Connection")) == "keep-alive";

    // An early answer goes out before the body is read.
    CloudAnswer early;
    bool answered_early = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto scripted = scripted_.find(request.path);
      // Looks at the front of the queue alone, so an early answer further back waits until those
      // before it are used up.
      if (scripted != scripted_.end() && !scripted->second.empty() &&
          scripted->second.front().kind == CloudAnswer::Kind::kEarly) {
        early = scripted->second.front();
        scripted->second.pop_front();
        answered_early = true;
      }
    }
    if (answered_early) write_answer(early, false);

    // The body goes straight into the request; only bytes past it stay
    // pending for the next request on the connection.
    const size_t ahead = pending.size() < length ? pending.size() : length;
    // Caps what is reserved up front on the word of the header at 256 MiB; a larger body still
    // grows as it arrives.
    request.body.reserve(std::min<size_t>(length, size_t{1} << 28));
    request.body.assign(pending, 0, ahead);
    pending.erase(0, ahead);
    while (request.body.size() < length) {
      // Asks for no more than the rest of the body, so this loop cannot swallow bytes of the next
      // request.
      const long n = connection->Read(buffer, std::min(buffer_size, length - request.body.size()));
      if (n <= 0) {
        request.closed_early = true;
        break;
      }
      request.body.append(buffer, static_cast<size_t>(n));
    }
    request.plain = request.body;
    const std::string random = request.Header("wob-random");
    if (!random.empty()) {
      std::string plain;
      // The header carries the key index. If decryption fails, plain stays equal to the raw body
      // and decrypted is not set.
      if (Decrypt(request.body, std::atoi(random.c_str()), &plain)) {
        request.plain = plain;
        request.decrypted = true;
      }
    }
    request.signed_ok = Verify(request);
    // The request is still recorded, so a test can see a body that was cut short or one sent after
    // an early answer.
    if (answered_early || request.closed_early) {
      Keep(std::move(request));
      break;
    }
    const CloudAnswer answer = AnswerFor(request);
    // Recorded before the answer is written, so a client that has its reply will find the request
    // in Requests.
    Keep(std::move(request));
    if (answer.kind == CloudAnswer::Kind::kSilent) {
      // Reads and drops input without replying, until the peer closes or ReleaseSilences or the
      // destructor shuts the socket.
      while (connection->Read(buffer, buffer_size) > 0) {
      }
      break;
    }
    if (answer.kind == CloudAnswer::Kind::kClose) break;
    if (!answer.hold.empty()) {
      std::unique_lock<std::mutex> guard(lock_);
      // Waiting on stopping_ too lets the destructor join this thread even if the hold is never
      // released.
      changed_.wait(guard, [&] { return stopping_ || released_holds_.count(answer.hold) > 0; });
    }
    if (answer.delay.count() > 0) {
      std::unique_lock<std::mutex> guard(lock_);
      changed_.wait_for(guard, answer.delay, [&] { return stopping_; });
    }
    const bool again = keep_alive && !answer.close_delimited;
    if (!write_answer(answer, again) || !again) break;
  }
  // Skipped when the handshake or a read for the next request has failed, as there is then no
  // working TLS session to close politely.
  if (connection->ssl != nullptr && open) SSL_shutdown(connection->ssl);
  std::lock_guard<std::mutex> guard(lock_);
  if (connection->ssl != nullptr) SSL_free(connection->ssl);
  connection->ssl = nullptr;
  // SSL_set_fd leaves ownership of the descriptor with the caller, so SSL_free does not close it.
  // Staying under the lock keeps close and the reset to -1 one step for the threads that shut
  // sockets down.
  close(connection->fd);
  connection->fd = -1;
}

ProbeEchoServer::ProbeEchoServer(Mode mode) : mode_(mode) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  listen(listener_, 16);
  // Lets the destructor interrupt a poll that has no timeout; the byte written has no meaning of
  // its own.
  if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { Run(); });
}

ProbeEchoServer::~ProbeEchoServer() {
  if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
  // Run polls the listener and the pipe, so they may be closed just after it has ended.
  thread_.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

int ProbeEchoServer::accepted() const {
  std::lock_guard<std::mutex> guard(lock_);
  return accepted_;
}

void ProbeEchoServer::Run() {
  constexpr size_t kProbe = 32;
  // Slots 0 and 1 stay the wake pipe and the listener; clients follow from index 2, which the
  // loops below rely on.
  std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
  std::map<int, std::string> pending;
  static const char* const kForgedStamps[] = {"-99999999999999999999", "99999999999999999999", "-9223372036854775807",
                                              "4294967296000"};
  size_t forged = 0;
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) <= 0) continue;
    // The byte is left unread, since the loop ends here and the pipe is closed afterwards.
    if (fds[0].revents != 0) break;
    if (fds[1].revents & POLLIN) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        {
          std::lock_guard<std::mutex> guard(lock_);
          ++accepted_;
        }
        if (mode_ == Mode::kClose) {
          close(fd);
        } else {
          // Added with revents 0, so the loop below passes over it until the next poll has filled
          // it in.
          fds.push_back({fd, POLLIN, 0});
        }
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[256];
      const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        // The kernel can give the same descriptor number to a later client, which would otherwise
        // inherit this one's partial probe.
        pending.erase(fds[i].fd);
        close(fds[i].fd);
        // Stepping back makes up for the shift: after erasing index 3, i becomes 2 and the loop's
        // increment returns to 3, now the next client.
        fds.erase(fds.begin() + static_cast<long>(i--));
        continue;
      }
      // The bytes are read and dropped so that poll does not report them again, while the
      // connection stays open unanswered.
      if (mode_ == Mode::kSilent) continue;
      std::string& bytes = pending[fds[i].fd];
      bytes.append(buffer, static_cast<size_t>(n));
      // TCP keeps no message borders, so probes are cut out by size: after 40 bytes one reply goes
      // out and 8 bytes wait for the rest.
      while (bytes.size() >= kProbe) {
        const std::string probe = bytes.substr(0, kProbe);
        bytes.erase(0, kProbe);
        if (mode_ == Mode::kForged) {
          std::string reply(kProbe, '\0');
          // Steps through the table in turn, across connections; the 4 must match its number of
          // entries. The text sits at the start of the reply and zero bytes fill the rest, so it
          // must fit in kProbe.
          const std::string stamp = kForgedStamps[forged++ % 4];
          reply.replace(0, stamp.size(), stamp);
          send(fds[i].fd, reply.data(), kProbe, MSG_NOSIGNAL);
        } else if (mode_ == Mode::kSplit) {
          // Two writes a moment apart arrive as two reads.
          send(fds[i].fd, probe.data(), 10, MSG_NOSIGNAL);
          // Sleeps on the one thread that serves all clients, so the others wait as well.
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          send(fds[i].fd, probe.data() + 10, kProbe - 10, MSG_NOSIGNAL);
        } else {
          send(fds[i].fd, probe.data(), kProbe, MSG_NOSIGNAL);
        }
      }
    }
  }
  for (size_t i = 2; i < fds.size(); ++i) close(fds[i].fd);
}

}  // namespace qortest
