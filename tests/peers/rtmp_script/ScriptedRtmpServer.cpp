#include "ScriptedRtmpServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace qortest {
namespace {

constexpr size_t kHandshakeSize = 1536;
constexpr size_t kWriteBlock = 256 * 1024;

void Be(std::string* out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// AMF0 of the answers.
struct Amf {
  std::string out;
  Amf& Str(const std::string& s) {
    out.push_back(2);
    Be(&out, s.size(), 2);
    out += s;
    return *this;
  }
  Amf& Num(double v) {
    out.push_back(0);
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    Be(&out, bits, 8);
    return *this;
  }
  Amf& Null() {
    out.push_back(5);
    return *this;
  }
  Amf& Begin() {
    out.push_back(3);
    return *this;
  }
  Amf& Key(const std::string& k) {
    Be(&out, k.size(), 2);
    out += k;
    return *this;
  }
  Amf& End() {
    out += std::string("\x00\x00\x09", 3);
    return *this;
  }
};

void BasicHeader(std::string* out, int fmt, uint32_t csid) {
  if (csid < 64) {
    out->push_back(static_cast<char>((fmt << 6) | csid));
  } else if (csid < 320) {
    out->push_back(static_cast<char>(fmt << 6));
    out->push_back(static_cast<char>(csid - 64));
  } else {
    out->push_back(static_cast<char>((fmt << 6) | 1));
    out->push_back(static_cast<char>((csid - 64) & 0xFF));
    out->push_back(static_cast<char>(((csid - 64) >> 8) & 0xFF));
  }
}

// The type-0 header of a message.
std::string MessageHeader(uint32_t csid, uint8_t type, uint32_t timestamp, uint32_t length, uint32_t stream) {
  std::string out;
  BasicHeader(&out, 0, csid);
  const bool extended = timestamp >= 0xFFFFFF;
  Be(&out, extended ? 0xFFFFFF : timestamp, 3);
  Be(&out, length, 3);
  out.push_back(static_cast<char>(type));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((stream >> (8 * i)) & 0xFF));
  if (extended) Be(&out, timestamp, 4);
  return out;
}

uint32_t CsidOf(uint8_t type) {
  switch (type) {
    case 8:
      return 4;
    case 9:
      return 6;
    case 18:
      return 5;
    case 20:
      return 3;
    default:
      return 2;
  }
}

}  // namespace

RtmpScriptSession::RtmpScriptSession(int fd, int index, const std::atomic<bool>* stopping)
    : fd_(fd), index_(index), stopping_(stopping) {}

RtmpScriptSession::~RtmpScriptSession() = default;

bool RtmpScriptSession::Pump(int timeoutMs) {
  if (!alive_) return false;
  pollfd p{fd_, POLLIN, 0};
  const int ready = poll(&p, 1, timeoutMs);
  if (ready <= 0) return !stopping_->load();
  char buffer[65536];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    alive_ = false;
    return false;
  }
  if (n > 0) {
    in_.append(buffer, static_cast<size_t>(n));
    if (handshaken_) Parse();
  }
  return alive_ && !stopping_->load();
}

// Takes whole messages off `in_`: the client's commands are kept, its
// chunk size followed, the rest (acknowledgements, pongs) dropped.
void RtmpScriptSession::Parse() {
  while (true) {
    const auto* p = reinterpret_cast<const uint8_t*>(in_.data());
    const size_t size = in_.size();
    if (size < 1) return;
    const int fmt = p[0] >> 6;
    uint32_t csid = p[0] & 0x3F;
    size_t pos = 1;
    if (csid == 0) {
      if (size < 2) return;
      csid = 64 + p[1];
      pos = 2;
    } else if (csid == 1) {
      if (size < 3) return;
      csid = 64 + p[1] + 256u * p[2];
      pos = 3;
    }
    static const size_t kHeader[4] = {11, 7, 3, 0};
    if (size < pos + kHeader[fmt]) return;
    InChunkStream& stream = inStreams_[csid];
    uint32_t time = fmt < 3 ? (uint32_t(p[pos]) << 16) | (uint32_t(p[pos + 1]) << 8) | p[pos + 2] : 0;
    uint32_t length = stream.length;
    uint8_t type = stream.type;
    if (fmt <= 1) {
      length = (uint32_t(p[pos + 3]) << 16) | (uint32_t(p[pos + 4]) << 8) | p[pos + 5];
      type = p[pos + 6];
    }
    pos += kHeader[fmt];
    if (time == 0xFFFFFF) {
      if (size < pos + 4) return;
      pos += 4;
    }
    const size_t want = std::min<size_t>(inChunkSize_, length - stream.partial.size());
    if (size < pos + want) return;
    stream.length = length;
    stream.type = type;
    stream.partial.append(in_, pos, want);
    in_.erase(0, pos + want);
    if (stream.partial.size() < stream.length) continue;
    const std::string body = std::move(stream.partial);
    stream.partial.clear();
    const auto* b = reinterpret_cast<const uint8_t*>(body.data());
    if (type == 1 && body.size() >= 4) {
      inChunkSize_ = Be32(b) & 0x7FFFFFFF;
    } else if ((type == 20 || type == 17) && !body.empty()) {
      size_t at = type == 17 ? 1 : 0;
      if (body.size() >= at + 3 && b[at] == 2) {
        const size_t n = (size_t(b[at + 1]) << 8) | b[at + 2];
        if (body.size() >= at + 3 + n) {
          const std::string name = body.substr(at + 3, n);
          double transaction = 0;
          at += 3 + n;
          if (body.size() >= at + 9 && b[at] == 0) {
            uint64_t bits = 0;
            for (int i = 1; i <= 8; ++i) bits = (bits << 8) | b[at + i];
            std::memcpy(&transaction, &bits, 8);
          }
          commands_.emplace_back(name, transaction);
        }
      }
    }
  }
}

bool RtmpScriptSession::Write(const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    if (!alive_ || stopping_->load()) return false;
    pollfd p{fd_, POLLOUT | POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !Pump(0)) return false;
    if ((p.revents & POLLOUT) == 0) continue;
    const ssize_t n = send(fd_, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      alive_ = false;
      return false;
    }
    done += static_cast<size_t>(n);
    sent_ += static_cast<uint64_t>(n);
  }
  return true;
}

bool RtmpScriptSession::ReadExactly(uint8_t* out, size_t size) {
  while (in_.size() < size) {
    if (!Pump(100) && !alive_) return false;
    if (stopping_->load()) return false;
  }
  std::memcpy(out, in_.data(), size);
  in_.erase(0, size);
  return true;
}

bool RtmpScriptSession::Handshake() {
  std::vector<uint8_t> c0c1(1 + kHandshakeSize);
  if (!ReadExactly(c0c1.data(), c0c1.size())) return false;
  std::string s(1 + 2 * kHandshakeSize, '\0');
  s[0] = 3;
  std::mt19937 random(7);
  for (size_t i = 9; i < 1 + kHandshakeSize; ++i) s[i] = static_cast<char>(random() & 0xFF);
  std::memcpy(&s[1 + kHandshakeSize], c0c1.data() + 1, kHandshakeSize);
  if (!WriteString(s)) return false;
  std::vector<uint8_t> c2(kHandshakeSize);
  if (!ReadExactly(c2.data(), c2.size())) return false;
  handshaken_ = true;
  Parse();
  return true;
}

bool RtmpScriptSession::AwaitCommand(const std::string& name) {
  while (true) {
    for (const auto& c : commands_) {
      if (c.first == name) return true;
    }
    if (!Pump(100)) {
      if (!alive_ || stopping_->load()) return false;
    }
  }
}

bool RtmpScriptSession::AnswerConnect() {
  if (!AwaitCommand("connect")) return false;
  std::string ack, bandwidth;
  Be(&ack, 2500000, 4);
  Be(&bandwidth, 2500000, 4);
  bandwidth.push_back(2);
  Amf result;
  result.Str("_result").Num(1).Begin().Key("fmsVer").Str("FMS/3,0,1,123").Key("capabilities").Num(31).End();
  result.Begin().Key("level").Str("status").Key("code").Str("NetConnection.Connect.Success").End();
  return Send(5, 0, ack, 2, 0) && Send(6, 0, bandwidth, 2, 0) && SetChunkSize(4096) && Send(20, 0, result.out, 3, 0);
}

bool RtmpScriptSession::RefuseConnect() {
  if (!AwaitCommand("connect")) return false;
  Amf error;
  error.Str("_error").Num(1).Null();
  error.Begin().Key("level").Str("error").Key("code").Str("NetConnection.Connect.Rejected").End();
  return Send(20, 0, error.out, 3, 0);
}

bool RtmpScriptSession::RefusePlay() {
  if (!AwaitCommand("play")) return false;
  Amf status;
  status.Str("onStatus").Num(0).Null();
  status.Begin().Key("level").Str("error").Key("code").Str("NetStream.Play.StreamNotFound").End();
  return Send(20, 0, status.out, 5, 1);
}

bool RtmpScriptSession::AnswerCreateStream() {
  if (!AwaitCommand("createStream")) return false;
  double transaction = 2;
  for (const auto& c : commands_) {
    if (c.first == "createStream") transaction = c.second;
  }
  Amf result;
  result.Str("_result").Num(transaction).Null().Num(1);
  return Send(20, 0, result.out, 3, 0);
}

bool RtmpScriptSession::AnswerPlay() {
  if (!AwaitCommand("play")) return false;
  std::string begin("\x00\x00", 2);
  Be(&begin, 1, 4);
  Amf status;
  status.Str("onStatus").Num(0).Null();
  status.Begin().Key("level").Str("status").Key("code").Str("NetStream.Play.Start").End();
  return Send(4, 0, begin, 2, 0) && Send(20, 0, status.out, 5, 1);
}

bool RtmpScriptSession::SetChunkSize(uint32_t size) {
  std::string body;
  Be(&body, size, 4);
  if (!Send(1, 0, body, 2, 0)) return false;
  outChunkSize_ = size;
  return true;
}

bool RtmpScriptSession::Send(uint8_t type, uint32_t timestamp, const std::string& payload, uint32_t csid,
                             uint32_t stream) {
  if (csid == 0) csid = CsidOf(type);
  const bool extended = timestamp >= 0xFFFFFF;
  std::string block = MessageHeader(csid, type, timestamp, static_cast<uint32_t>(payload.size()), stream);
  size_t pos = 0;
  do {
    if (pos > 0) {
      BasicHeader(&block, 3, csid);
      if (extended) Be(&block, timestamp, 4);
    }
    const size_t n = std::min<size_t>(outChunkSize_, payload.size() - pos);
    block.append(payload, pos, n);
    pos += n;
    if (block.size() >= kWriteBlock || pos >= payload.size()) {
      if (!WriteString(block)) return false;
      block.clear();
    }
  } while (pos < payload.size());
  return true;
}

bool RtmpScriptSession::SendUnfinished(uint32_t csid, uint8_t type, uint32_t length, const std::string& first) {
  std::string block = MessageHeader(csid, type, 0, length, 1);
  block += first.substr(0, std::min<size_t>(first.size(), outChunkSize_));
  return WriteString(block);
}

bool RtmpScriptSession::SendRaw(const std::string& bytes) { return WriteString(bytes); }

bool RtmpScriptSession::Ping(uint32_t time) {
  std::string body("\x00\x06", 2);
  Be(&body, time, 4);
  return Send(4, 0, body, 2, 0);
}

bool RtmpScriptSession::Drip(const std::string& bytes, std::chrono::milliseconds every) {
  for (char c : bytes) {
    if (!Write(&c, 1) || !Wait(every)) return false;
  }
  return true;
}

bool RtmpScriptSession::Wait(std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return alive_ && !stopping_->load();
    if (!Pump(static_cast<int>(std::min<int64_t>(left.count(), 100))) && (!alive_ || stopping_->load())) return false;
  }
}

void RtmpScriptSession::AwaitClose(std::chrono::milliseconds limit) { Wait(limit); }

bool RtmpScriptSession::SendTags(const std::vector<FlvTag>& tags, uint32_t base, bool paced) {
  if (tags.empty()) return true;
  const auto start = std::chrono::steady_clock::now();
  const uint32_t first = tags.front().timestamp;
  for (const FlvTag& tag : tags) {
    if (paced) {
      const auto due = start + std::chrono::milliseconds(tag.timestamp - first);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
      if (left.count() > 0 && !Wait(left)) return false;
    }
    if (!Send(tag.type, base + tag.timestamp, tag.data)) return false;
  }
  return true;
}

void RtmpScriptSession::Close() {
  if (alive_) shutdown(fd_, SHUT_RDWR);
  alive_ = false;
}

ScriptedRtmpServer::ScriptedRtmpServer(Script script) : script_(std::move(script)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] {
    while (true) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR) continue;
        return;  // the listener was shut down
      }
      const int one = 1;
      setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard<std::mutex> guard(lock_);
      if (stopping_) {
        close(client);
        return;
      }
      clients_.push_back(client);
      const int index = connections_++;
      threads_.emplace_back([this, client, index] {
        RtmpScriptSession session(client, index, &stopping_);
        script_(session);
        session.Close();
      });
    }
  });
}

ScriptedRtmpServer::~ScriptedRtmpServer() {
  stopping_ = true;
  if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (int client : clients_) shutdown(client, SHUT_RDWR);
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
  for (int client : clients_) close(client);
  if (listener_ >= 0) close(listener_);
}

std::string ScriptedRtmpServer::Url(const std::string& stream) const {
  return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + stream;
}

bool MakeTestFlv(const std::string& path, int width, int height, int seconds, bool audio) {
  std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                        std::to_string(height) + ":rate=25";
  if (audio) command += " -f lavfi -i sine=f=1000:r=44100";
  command += " -t " + std::to_string(seconds) +
             " -c:v libx264 -preset ultrafast -tune zerolatency -g 25 -bf 0 -pix_fmt yuv420p";
  if (audio) command += " -c:a aac -ac 1";
  command += " -f flv '" + path + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace qortest
