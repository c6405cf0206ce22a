/*
 * Runs the client side of an RTMP session over TCP, behind C functions that take an opaque handle.
 * The set-up calls move a session through Phase in order (connect, handshake, connect app, then
 * publish or play) and refuse a call made in the wrong phase. Incoming bytes pass from Fill
 * through ReadFully to the chunk reader, and RecvMessage answers control messages itself before
 * handing on the rest. Media that arrives while a command answer is awaited waits in a queue that
 * srs_rtmp_read_packet empties first. Outgoing data is chunked by SendMessage and written by
 * WriteFully; the raw H.264 and AAC writers build FLV tag bodies on top of that.
 */
#include "srs_librtmp.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "amf0.h"
#include "rtmp_chunk.h"

using srs_internal::Amf0Type;
using srs_internal::Amf0Value;
using srs_internal::Amf0Writer;
using srs_internal::ChunkReader;
using srs_internal::RtmpMessage;

namespace {

// The size of C1, S1, S2 and C2 alike, without the version byte: the client first sends 1 + 1536
// bytes and then reads 1 + 2 * 1536 = 3073.
constexpr int kHandshakeSize = 1536;
constexpr int kDefaultTimeoutMs = 30000;
// Media read while a command answer is awaited is kept for the reader, up
// to this many messages and bytes (older ones are dropped): a server sends
// at most a few pictures before its answer.
constexpr size_t kMaxPendingMessages = 256;
// Both limits hold at once, so a few large key frames can reach this one long before 256 messages
// are queued.
constexpr size_t kMaxPendingBytes = 8 * 1024 * 1024;
constexpr uint32_t kPlayBufferMs = 3000;
// Socket reads go through a buffer of the connection.
constexpr size_t kReadBufferBytes = 64 * 1024;

// Chunk streams of what the client sends.
constexpr uint32_t kCsidControl = 2;
constexpr uint32_t kCsidCommand = 3;
constexpr uint32_t kCsidAudio = 4;
constexpr uint32_t kCsidScript = 5;
constexpr uint32_t kCsidVideo = 6;
// For commands that act on a created stream (publish, play); connect and createStream go out on
// kCsidCommand with stream id 0.
constexpr uint32_t kCsidStream = 8;

// Phases only move forward, and a failed call leaves the phase as it was. kPublishing and kPlaying
// are alternative ends, both entered from kConnected, so one handle either publishes or plays.
enum class Phase { kCreated, kHandshaken, kConnected, kPublishing, kPlaying };

struct Rtmp {
  std::string host;
  int port = 1935;
  std::string app;
  std::string stream;
  std::string tcUrl;
  int recvTimeoutMs = kDefaultTimeoutMs;
  // Bounds the connect wait for each address and, through the socket option set at connect, each
  // send call; recvTimeoutMs instead bounds a whole read call.
  int sendTimeoutMs = kDefaultTimeoutMs;

  // The resolved addresses, kept between resolve and connect.
  std::vector<sockaddr_storage> addresses;
  // Runs parallel to addresses and addressFamilies: index i describes the same address in all
  // three, so they must be filled and cleared together.
  std::vector<socklen_t> addressLengths;
  std::vector<int> addressFamilies;

  std::mutex fdLock;  // fd against srs_rtmp_close_socket from another thread
  int fd = -1;
  // Set once and not cleared, so a closed handle cannot connect again. It is atomic because the
  // read and write loops test it without taking fdLock.
  std::atomic<bool> closed{false};
  // Each read call (the handshake, a command's answer, one media message)
  // must end by this time, however the peer trickles bytes or pings.
  std::chrono::steady_clock::time_point deadline{};
  // A failed read leaves the chunk stream somewhere inside a message: the
  // error stays for every later read.
  int readError = SRS_SUCCESS;
  std::vector<uint8_t> in = std::vector<uint8_t>(kReadBufferBytes);
  // The unread bytes are in[inPos, inEnd). When the two are equal the buffer is empty and Fill may
  // overwrite it.
  size_t inPos = 0, inEnd = 0;

  Phase phase = Phase::kCreated;
  // Must match what the server was last told, since it cuts the incoming chunks by that size.
  uint32_t outChunkSize = srs_internal::kDefaultChunkSize;
  // Counts bytes handed out by ReadFully, not those still waiting in the buffer.
  uint64_t bytesRead = 0;
  uint64_t lastAck = 0;
  // Zero until the server announces a window; no acknowledgements are sent before that.
  uint32_t ackWindow = 0;
  uint32_t streamId = 0;
  // The connect command uses 1 itself; later calls increment first, so the next id is 2.
  double transaction = 1;
  std::deque<RtmpMessage> pending;
  size_t pendingBytes = 0;
  // The lambda keeps this pointer, so the object has to stay at the address where it was built.
  ChunkReader reader{[this](uint8_t* out, size_t size) { return ReadFully(out, size); }};

  // What the H.264 writer sent as sequence header, and what is to send.
  std::string sps, pps;
  bool avcHeaderSent = false;
  // True while a stored SPS or PPS has not yet reached the server in a sequence header.
  bool avcHeaderDirty = false;
  std::string aacConfig;  // the AudioSpecificConfig sent, empty before

  void StartDeadline() { deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(recvTimeoutMs); }
  int Fill();
  int ReadFully(uint8_t* out, size_t size);
  int WriteFully(const char* data, size_t size);
  int SendMessage(uint32_t csid, uint8_t type, uint32_t timestamp, uint32_t sid, const std::string& payload);
  int RecvMessage(RtmpMessage* out);
  int HandleControl(const RtmpMessage& message);
  int SendCommand(uint32_t csid, uint32_t sid, const Amf0Writer& command) {
    return SendMessage(csid, srs_internal::kAmf0Command, 0, sid, command.bytes());
  }
  // Reads until a command answers: `match` sees every decoded command and
  // returns 0 to go on, SRS_SUCCESS + 1 to accept, or an error number.
  template <typename Match>
  int AwaitCommand(Match match);
  int CreateStream();
};

// "rtmp://host[:port]/app[/...]/stream": the stream is the last segment.
bool ParseUrl(const std::string& url, Rtmp* out) {
  static const std::string kScheme = "rtmp://";
  if (url.compare(0, kScheme.size(), kScheme) != 0) return false;
  const size_t hostStart = kScheme.size();
  const size_t slash = url.find('/', hostStart);
  if (slash == std::string::npos) return false;
  std::string authority = url.substr(hostStart, slash - hostStart);
  const size_t colon = authority.rfind(':');
  if (colon != std::string::npos) {
    const std::string portText = authority.substr(colon + 1);
    // At most five digits keeps atoi within int; a value such as 99999 passes here and fails the
    // range check below.
    if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    out->port = std::atoi(portText.c_str());
    if (out->port <= 0 || out->port > 65535) return false;
    authority.resize(colon);
  }
  if (authority.empty()) return false;
  out->host = authority;
  const std::string path = url.substr(slash + 1);
  const size_t last = path.rfind('/');
  // Refuses a path with no stream segment ("app"), an empty app ("/stream") and an empty stream
  // ("app/").
  if (last == std::string::npos || last == 0 || last + 1 >= path.size()) return false;
  out->app = path.substr(0, last);
  out->stream = path.substr(last + 1);
  out->tcUrl = url.substr(0, slash + 1 + last);
  return true;
}

// Takes the result of a failed recv. For a negative n it reads errno, so it must run before any
// other call can change that.
int SocketError(ssize_t n) {
  if (n == 0) return ERROR_SOCKET_CLOSED;
  if (errno == EAGAIN || errno == EWOULDBLOCK) return ERROR_SOCKET_TIMEOUT;
  return ERROR_SOCKET_READ;
}

// Waits for bytes until the deadline and reads what is there.
int Rtmp::Fill() {
  while (true) {
    if (closed) return ERROR_SOCKET_CLOSED;
    // The remaining time is worked out again on every turn, so a signal or an empty wake-up does
    // not restart the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ERROR_SOCKET_TIMEOUT;
    pollfd p{fd, POLLIN, 0};
    // The cast to milliseconds rounds down, so one is added: with 2.7 ms left, poll waits 3 ms
    // instead of waking early and looping again.
    const int ready = poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count() + 1, INT32_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return ERROR_SOCKET_READ;
    if (ready == 0) continue;
    // poll can report readiness and recv still find nothing. On this blocking socket a plain recv
    // could then sleep past the deadline; with MSG_DONTWAIT the loop goes back to poll.
    const ssize_t n = recv(fd, in.data(), in.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // Once srs_rtmp_close_socket has run, a failure is reported as a closed socket, not as a read
    // error.
    if (n <= 0) return closed ? ERROR_SOCKET_CLOSED : SocketError(n);
    inPos = 0;
    inEnd = static_cast<size_t>(n);
    return SRS_SUCCESS;
  }
}

// Delivers exactly size bytes or an error. A request larger than the 64 KiB buffer simply takes
// several Fill calls.
int Rtmp::ReadFully(uint8_t* out, size_t size) {
  if (readError != SRS_SUCCESS) return readError;
  size_t done = 0;
  while (done < size) {
    if (inPos == inEnd) {
      if (const int ret = Fill(); ret != SRS_SUCCESS) {
        // Bytes already copied to out are gone from the buffer, so a retry could not resume at the
        // right place.
        readError = ret;
        return ret;
      }
    }
    const size_t n = std::min(size - done, inEnd - inPos);
    std::memcpy(out + done, in.data() + inPos, n);
    inPos += n;
    done += n;
  }
  bytesRead += size;
  return SRS_SUCCESS;
}

int Rtmp::WriteFully(const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    if (closed) return ERROR_SOCKET_CLOSED;
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a broken
    // connection into an error return; otherwise SIGPIPE would by default end the process.
    const ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // On the blocking socket EAGAIN means that the SO_SNDTIMEO limit ran out.
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? ERROR_SOCKET_TIMEOUT : ERROR_SOCKET_WRITE;
    done += static_cast<size_t>(n);
  }
  return SRS_SUCCESS;
}

int Rtmp::SendMessage(uint32_t csid, uint8_t type, uint32_t timestamp, uint32_t sid, const std::string& payload) {
  RtmpMessage message;
  message.type = type;
  message.timestamp = timestamp;
  message.streamId = sid;
  message.payload = payload;
  const std::string bytes = srs_internal::EncodeMessage(csid, message, outChunkSize);
  return WriteFully(bytes.data(), bytes.size());
}

uint32_t BigEndian32(const std::string& payload, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(payload.data()) + at;
  // The first byte is widened to unsigned before the shift, because 0x80 or more shifted by 24
  // would not fit a signed int. The caller must make sure that four bytes exist at this offset.
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

std::string Be32(uint32_t value) {
  std::string out(4, '\0');
  // The shifts run 24, 16, 8, 0, so 3000 (0x0BB8) becomes 00 00 0B B8.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  return out;
}

int Rtmp::HandleControl(const RtmpMessage& message) {
  // A payload too short for its type is passed over without an error, as are control types that
  // need no action here.
  if (message.type == srs_internal::kWindowAckSize && message.payload.size() >= 4) {
    ackWindow = BigEndian32(message.payload, 0);
  } else if (message.type == srs_internal::kUserControl && message.payload.size() >= 6) {
    const uint16_t event = static_cast<uint16_t>((static_cast<uint8_t>(message.payload[0]) << 8) |
                                                 static_cast<uint8_t>(message.payload[1]));
    if (event == 6) {  // ping request: answer with the same time
      // The length 2 is given because the literal starts with a zero byte and would otherwise
      // become an empty string. The four bytes copied after it are the time from the ping.
      std::string pong = std::string("\x00\x07", 2) + message.payload.substr(2, 4);
      return SendMessage(kCsidControl, srs_internal::kUserControl, 0, 0, pong);
    }
  }
  return SRS_SUCCESS;
}

int Rtmp::RecvMessage(RtmpMessage* out) {
  while (true) {
    if (readError != SRS_SUCCESS) return readError;
    if (const int ret = reader.ReadMessage(out); ret != SRS_SUCCESS) {
      // Errors the reader finds in the chunk data are kept as well, not just socket errors, so no
      // later call tries to parse from the middle of a message.
      readError = ret;
      return ret;
    }
    // Checked after each complete message and before control messages are handled, so a newly
    // announced window first counts for the next message. The total sent is cut to 32 bits and
    // wraps after 4 GiB.
    if (ackWindow > 0 && bytesRead - lastAck >= ackWindow) {
      lastAck = bytesRead;
      const int ret =
          SendMessage(kCsidControl, srs_internal::kAcknowledgement, 0, 0, Be32(static_cast<uint32_t>(bytesRead)));
      if (ret != SRS_SUCCESS) return ret;
    }
    // A numeric range test over the protocol control types. These messages end here, so the
    // callers of RecvMessage do not see them.
    if (out->type >= srs_internal::kSetChunkSize && out->type <= srs_internal::kSetPeerBandwidth) {
      if (const int ret = HandleControl(*out); ret != SRS_SUCCESS) return ret;
      continue;
    }
    return SRS_SUCCESS;
  }
}

bool DecodeCommand(const RtmpMessage& message, std::vector<Amf0Value>* values) {
  size_t skip = 0;
  if (message.type == srs_internal::kAmf3Command) {
    skip = 1;  // AMF3 commands carry AMF0 after one format byte
  } else if (message.type != srs_internal::kAmf0Command) {
    return false;
  }
  // An empty AMF3 payload would make size - skip wrap around to a huge length.
  if (message.payload.size() < skip) return false;
  // Demands that the first value is a string, which lets the match functions and StatusOf read
  // values[0].text without checking.
  return srs_internal::Amf0DecodeAll(reinterpret_cast<const uint8_t*>(message.payload.data()) + skip,
                                     message.payload.size() - skip, values) &&
         !values->empty() && values->front().type == Amf0Type::kString;
}

template <typename Match>
int Rtmp::AwaitCommand(Match match) {
  // One deadline covers the whole wait, however many unrelated messages come in before the answer.
  StartDeadline();
  while (true) {
    RtmpMessage message;
    if (const int ret = RecvMessage(&message); ret != SRS_SUCCESS) return ret;
    std::vector<Amf0Value> values;
    if (DecodeCommand(message, &values)) {
      const int verdict = match(values);
      // Accepting needs its own value because 0, which equals SRS_SUCCESS, already means keep
      // reading.
      if (verdict == SRS_SUCCESS + 1) return SRS_SUCCESS;
      if (verdict != 0) return verdict;
      // A command that match does not want is dropped here, such as a late reply to releaseStream.
      continue;
    }
    if (message.type == srs_internal::kAudio || message.type == srs_internal::kVideo ||
        message.type == srs_internal::kAmf0Data) {
      // The size is added before the move, since the payload's size cannot be relied on after it.
      pendingBytes += message.payload.size();
      pending.push_back(std::move(message));
      // One large message may push out several old ones. A single message above 8 MiB removes even
      // itself, leaving an empty queue and a count of 0, which ends the loop.
      while (pending.size() > kMaxPendingMessages || pendingBytes > kMaxPendingBytes) {
        pendingBytes -= pending.front().payload.size();
        pending.pop_front();
      }
    }
  }
}

// The answer of a call with transaction id `id`: 1 accept, 2 refused, 0 other.
int ResultOf(const std::vector<Amf0Value>& values, double id) {
  // Comparing doubles exactly works because the ids are small whole numbers, which a double holds
  // without rounding.
  if (values.size() < 2 || values[1].type != Amf0Type::kNumber || values[1].number != id) return 0;
  if (values[0].text == "_result") return 1;
  if (values[0].text == "_error") return 2;
  return 0;
}

int Rtmp::CreateStream() {
  const double id = ++transaction;
  Amf0Writer command;
  command.String("createStream");
  command.Number(id);
  command.Null();
  if (const int ret = SendCommand(kCsidCommand, 0, command); ret != SRS_SUCCESS) return ret;
  return AwaitCommand([&](const std::vector<Amf0Value>& values) {
    const int result = ResultOf(values, id);
    if (result == 2) return ERROR_RTMP_CREATE_STREAM;
    if (result == 1) {
      // The answer is laid out as name, transaction id, command object, stream id, so the new id
      // is the fourth value. An accepted call without a numeric id counts as a failure.
      if (values.size() < 4 || values[3].type != Amf0Type::kNumber) return ERROR_RTMP_CREATE_STREAM;
      streamId = static_cast<uint32_t>(values[3].number);
      return SRS_SUCCESS + 1;
    }
    return 0;
  });
}

// The code and level of an onStatus command, empty when it is none.
void StatusOf(const std::vector<Amf0Value>& values, std::string* code, std::string* level) {
  code->clear();
  level->clear();
  if (values[0].text != "onStatus") return;
  // Takes the fields from whichever argument is an object, without relying on its position; if
  // several have them, the last one wins.
  for (size_t i = 1; i < values.size(); ++i) {
    if (values[i].type != Amf0Type::kObject && values[i].type != Amf0Type::kEcmaArray) continue;
    if (const Amf0Value* v = values[i].Get("code"); v != nullptr) *code = v->text;
    if (const Amf0Value* v = values[i].Get("level"); v != nullptr) *level = v->text;
  }
}

Rtmp* Of(srs_rtmp_t handle) { return static_cast<Rtmp*>(handle); }

int Resolve(Rtmp* r) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(r->host.c_str(), std::to_string(r->port).c_str(), &hints, &list) != 0 || list == nullptr) {
    return ERROR_SYSTEM_DNS_RESOLVE;
  }
  // Cleared only after a successful lookup, so a failed one leaves an earlier result in place.
  r->addresses.clear();
  r->addressLengths.clear();
  r->addressFamilies.clear();
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    // An address longer than the storage is passed over, because the copy below would overrun it.
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    sockaddr_storage storage{};
    std::memcpy(&storage, a->ai_addr, a->ai_addrlen);
    r->addresses.push_back(storage);
    r->addressLengths.push_back(a->ai_addrlen);
    r->addressFamilies.push_back(a->ai_family);
  }
  freeaddrinfo(list);
  return r->addresses.empty() ? ERROR_SYSTEM_DNS_RESOLVE : SRS_SUCCESS;
}

// Tries the addresses in resolver order and stops at the first that connects. If none does, the
// caller gets the error of the last attempt.
int ConnectResolved(Rtmp* r) {
  int ret = ERROR_SOCKET_CONNECT;
  for (size_t i = 0; i < r->addresses.size(); ++i) {
    // Non-blocking so that poll can limit the connect time. SOCK_CLOEXEC keeps the descriptor from
    // programs the process may exec.
    const int fd = socket(r->addressFamilies[i], SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      ret = ERROR_SOCKET_CREATE;
      continue;
    }
    {
      std::lock_guard<std::mutex> guard(r->fdLock);
      // Testing closed and storing fd under one lock leaves no gap: srs_rtmp_close_socket either
      // finds the descriptor and shuts it down, or has already set closed and is noticed here.
      if (r->closed) {
        close(fd);
        return ERROR_SOCKET_CLOSED;
      }
      r->fd = fd;
    }
    bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&r->addresses[i]), r->addressLengths[i]) == 0;
    if (!connected && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int n;
      do {
        // The limit applies to each address: two unresponsive addresses at 30 seconds each take
        // about a minute.
        n = poll(&p, 1, r->sendTimeoutMs);
      } while (n < 0 && errno == EINTR);
      // A socket also becomes writable when its connect fails, so only SO_ERROR tells success from
      // failure.
      int error = 0;
      socklen_t length = sizeof error;
      if (n == 0) {
        ret = ERROR_SOCKET_TIMEOUT;
      } else if (n > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
        connected = true;
      }
    }
    if (connected && !r->closed) {
      // Back to blocking mode, which WriteFully relies on: it has no poll of its own, and the
      // timeouts below work only on a blocking socket.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
      timeval rcv{r->recvTimeoutMs / 1000, (r->recvTimeoutMs % 1000) * 1000};
      timeval snd{r->sendTimeoutMs / 1000, (r->sendTimeoutMs % 1000) * 1000};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &rcv, sizeof rcv);
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &snd, sizeof snd);
      const int one = 1;
      // Turns off Nagle's algorithm, so small commands and audio frames are not held back to be
      // merged.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return SRS_SUCCESS;
    }
    // Closing and resetting fd under the lock keeps srs_rtmp_close_socket from shutting down a
    // descriptor number that the system has already given to something else.
    std::lock_guard<std::mutex> guard(r->fdLock);
    close(fd);
    r->fd = -1;
    if (r->closed) {
      ret = ERROR_SOCKET_CLOSED;
      break;
    }
  }
  return ret;
}

std::string U16(size_t value) {
  return std::string{static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// Start code lengths: 3 or 4 at `i`, 0 when none starts there.
size_t StartCodeAt(const uint8_t* p, size_t size, size_t i) {
  if (i + 3 <= size && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return 3;
  // Matching the longer code at its first zero keeps that zero out of the unit before it.
  if (i + 4 <= size && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0 && p[i + 3] == 1) return 4;
  return 0;
}

// The NAL units of an Annex B buffer; false when it does not begin with a
// start code.
bool SplitAnnexB(const uint8_t* p, size_t size, std::vector<std::pair<const uint8_t*, size_t>>* units) {
  // The units found point into p and are valid only as long as that buffer. For 00 00 00 01 67 AA
  // 00 00 01 68 the first unit starts at 4 and ends at 6 (67 AA), and the second is the single
  // byte at 9.
  size_t code = StartCodeAt(p, size, 0);
  if (code == 0) return false;
  size_t start = code;
  size_t i = start;
  while (i < size) {
    const size_t next = StartCodeAt(p, size, i);
    if (next == 0) {
      ++i;
      continue;
    }
    size_t end = i;
    // Start codes that follow each other directly yield no unit, so every unit has at least one
    // byte and its type can be read unchecked.
    if (end > start) units->emplace_back(p + start, end - start);
    start = i + next;
    i = start;
  }
  if (size > start) units->emplace_back(p + start, size - start);
  return true;
}

}  // namespace

extern "C" {

// Only parses the URL and touches no network. Returns null for a null or malformed URL; otherwise
// the caller owns the handle and must release it with srs_rtmp_destroy.
srs_rtmp_t srs_rtmp_create(const char* url) {
  if (url == nullptr) return nullptr;
  auto* r = new Rtmp;
  if (!ParseUrl(url, r)) {
    delete r;
    return nullptr;
  }
  return r;
}

// No other thread may still be using the handle, srs_rtmp_close_socket included, because the lock
// is freed along with it. A null handle is ignored.
void srs_rtmp_destroy(srs_rtmp_t rtmp) {
  Rtmp* r = Of(rtmp);
  if (r == nullptr) return;
  if (r->fd >= 0) close(r->fd);
  delete r;
}

int srs_rtmp_set_timeout(srs_rtmp_t rtmp, int recv_timeout_ms, int send_timeout_ms) {
  Rtmp* r = Of(rtmp);
  if (r == nullptr) return ERROR_RTMP_STATE;
  // Zero or a negative value selects the 30 second default. Call this before connecting if the
  // send limit is to change: the socket gets it only at connect, while the receive limit is read
  // afresh for every deadline.
  r->recvTimeoutMs = recv_timeout_ms > 0 ? recv_timeout_ms : kDefaultTimeoutMs;
  r->sendTimeoutMs = send_timeout_ms > 0 ? send_timeout_ms : kDefaultTimeoutMs;
  return SRS_SUCCESS;
}

void srs_rtmp_close_socket(srs_rtmp_t rtmp) {
  Rtmp* r = Of(rtmp);
  if (r == nullptr) return;
  std::lock_guard<std::mutex> guard(r->fdLock);
  // Set before the shutdown, so that a thread woken by it already finds the flag.
  r->closed = true;
  // shutdown wakes a thread blocked on the socket but keeps the descriptor number reserved;
  // srs_rtmp_destroy closes it later.
  if (r->fd >= 0) shutdown(r->fd, SHUT_RDWR);
}

int srs_rtmp_handshake(srs_rtmp_t rtmp) {
  // The three steps can also be called one by one. The first one rejects a null handle for all of
  // them.
  if (const int ret = srs_rtmp_dns_resolve(rtmp); ret != SRS_SUCCESS) return ret;
  if (const int ret = srs_rtmp_connect_server(rtmp); ret != SRS_SUCCESS) return ret;
  return srs_rtmp_do_simple_handshake(rtmp);
}

int srs_rtmp_dns_resolve(srs_rtmp_t rtmp) {
  Rtmp* r = Of(rtmp);
  if (r == nullptr || r->phase != Phase::kCreated || r->fd >= 0) return ERROR_RTMP_STATE;
  return Resolve(r);
}

int srs_rtmp_connect_server(srs_rtmp_t rtmp) {
  Rtmp* r = Of(rtmp);
  // A failed attempt puts fd back to -1, so connecting can be tried again, while a second call on
  // a connected handle is refused.
  if (r == nullptr || r->phase != Phase::kCreated || r->fd >= 0) return ERROR_RTMP_STATE;
  if (r->addresses.empty()) {
    if (const int ret = Resolve(r); ret != SRS_SUCCESS) return ret;
  }
  return ConnectResolved(r);
}

int srs_rtmp_do_simple_handshake(srs_rtmp_t rtmp) {
  Rtmp* r = Of(rtmp);
  if (r == nullptr || r->phase != Phase::kCreated || r->fd < 0) return ERROR_RTMP_STATE;
  // C0 and C1: version 3, time, zero version (the simple handshake), random.
  std::string c0c1(1 + kHandshakeSize, '\0');
  c0c1[0] = 3;
  std::mt19937 random(std::random_device{}());
  // Byte 0 is the version, 1 to 4 the time and 5 to 8 the zero version; random data therefore
  // starts at 9 and the time stays zero.
  for (size_t i = 9; i < c0c1.size(); ++i) c0c1[i] = static_cast<char>(random() & 0xFF);
  if (const int ret = r->WriteFully(c0c1.data(), c0c1.size()); ret != SRS_SUCCESS) return ret;
  std::vector<uint8_t> s0s1s2(1 + 2 * kHandshakeSize);
  r->StartDeadline();
  if (const int ret = r->ReadFully(s0s1s2.data(), s0s1s2.size()); ret != SRS_SUCCESS) return ret;
  if (s0s1s2[0] != 3) return ERROR_RTMP_HANDSHAKE;
  // C2 echoes S1.
  if (const int ret = r->WriteFully(reinterpret_cast<const char*>(s0s1s2.data()) + 1, kHandshakeSize);
      ret != SRS_SUCCESS) {
    return ret;
  }
  // Acknowledgements count from after the handshake. Bytes already buffered beyond S2 are still
  // counted later, when ReadFully hands them out.
  r->bytesRead = 0;
  r->phase = Phase::kHandshaken;
  return SRS_SUCCESS;
}

int srs_rtmp_connect_app(srs_rtmp_t rtmp) {
  Rtmp* r = Of(rtmp);
  if (r == nullptr || r->phase != Phase::kHandshaken) return ERROR_RTMP_STATE;
  if (const int ret =
          r->SendMessage(kCsidControl, srs_internal::kSetChunkSize, 0, 0, Be32(srs_internal::kOutChunkSize));
      ret != SRS_SUCCESS) {
    return ret;
  }
  // Raised only after the message has gone out, since that message itself must still be cut by the
  // old size.
  r->outChunkSize = srs_internal::kOutChunkSize;
  Amf0Writer command;
  command.String("connect");
  // Fixed at 1, the value the answer is matched against below.
  command.Number(1);
  command.ObjectStart();
  command.Property("app");
  command.String(r->app);
  command.Property("flashVer");
  command.String("FMLE/3.0 (compatible; FMSc/1.0)");
  command.Property("tcUrl");
  command.String(r->tcUrl);
  command.Property("fpad");
  command.Boolean(false);
  command.Property("capabilities");
  command.Number(239);
  command.Property("audioCodecs");
  command.Number(3575);
  command.Property("videoCodecs");
  command.Number(252);
  command.Property("videoFunction");
  command.Number(1);
  // Asks for AMF0, the encoding the command decoder reads.
  command.Property("objectEncoding");
  command.Number(0);
  command.ObjectEnd();
  if (const int ret = r->SendCommand(kCsidCommand, 0, command); ret != SRS_SUCCESS) return ret;
  const int ret = r->AwaitCommand([](const std::vector<Amf0Value>& values) {
    const int result = ResultOf(values, 1);
    if (result == 1) return SRS_SUCCESS + 1;
    return result == 2 ? ERROR_RTMP_CONNECT_REFUSED : 0;
  });
  if (ret == SRS_SUCCESS) r->phase = Phase::kConnected;
  return ret;
}

int srs_rtmp_publish_stream(srs_rtmp_t rtmp) {
  Rtmp* r = Of(rtmp);
  if (r == nullptr || r->phase != Phase::kConnected) return ERROR_RTMP_STATE;
  // As a live encoder does: releaseStream and FCPublish go unanswered.
  for (const char* name : {"releaseStream", "FCPublish"}) {
    Amf0Writer call;
    call.String(name);
    // Unanswered calls use up ids too: after connect (1) these take 2 and 3, and createStream gets
    // 4. A server that does reply to them is thus not mistaken for the createStream answer.
    call.Number(++r->transaction);
    call.Null();
    call.String(r->stream);
    if (const int ret = r->SendCommand(kCsidCommand, 0, call); ret != SRS_SUCCESS) return ret;
  }
  if (const int ret = r->CreateStream(); ret != SRS_SUCCESS) return ret;
  Amf0Writer command;
  command.String("publish");
  // With transaction id 0 the outcome is expected as an onStatus command, so the code below goes
  // by the status code and not by ResultOf.
  command.Number(0);
  command.Null();
  command.String(r->stream);
  command.String("live");
  if (const int ret = r->SendCommand(kCsidStream, r->streamId, command); ret != SRS_SUCCESS) return ret;
  const int ret = r->AwaitCommand([](const std::vector<Amf0Value>& values) {
    std::string code, level;
    StatusOf(values, &code, &level);
    if (code == "NetStream.Publish.Start") return SRS_SUCCESS + 1;
    if (level == "error" || values[0].text == "_error") return ERROR_RTMP_PUBLISH_REFUSED;
    return 0;
  });
  if (ret == SRS_SUCCESS) r->phase = Phase::kPublishing;
  return ret;
}

int srs_rtmp_play_stream(srs_rtmp_t rtmp) {
  Rtmp* r = Of(rtmp);
  if (r == nullptr || r->phase != Phase::kConnected) return ERROR_RTMP_STATE;
  if (const int ret = r->CreateStream(); ret != SRS_SUCCESS) return ret;
  Amf0Writer command;
  command.String("play");
  command.Number(0);
  command.Null();
  command.String(r->stream);
  if (const int ret = r->SendCommand(kCsidStream, r->streamId, command); ret != SRS_SUCCESS) return ret;
  // Set buffer length: event 3, the stream id, the milliseconds.
  std::string buffer = std::string("\x00\x03", 2) + Be32(r->streamId) + Be32(kPlayBufferMs);
  if (const int ret = r->SendMessage(kCsidControl, srs_internal::kUserControl, 0, 0, buffer); ret != SRS_SUCCESS) {
    return ret;
  }
  // Media that arrives before Play.Start is not lost: AwaitCommand queues it for
  // srs_rtmp_read_packet.
  const int ret = r->AwaitCommand([](const std::vector<Amf0Value>& values) {
    std::string code, level;
    StatusOf(values, &code, &level);
    if (code == "NetStream.Play.Start") return SRS_SUCCESS + 1;
    if (level == "error" || values[0].text == "_error") return ERROR_RTMP_PLAY_REFUSED;
    return 0;
  });
  if (ret == SRS_SUCCESS) r->phase = Phase::kPlaying;
  return ret;
}

// Returns the next audio, video or script message. On success *data is a malloc block that the
// caller must free.
int srs_rtmp_read_packet(srs_rtmp_t rtmp, char* type, uint32_t* timestamp, char** data, int* size) {
  Rtmp* r = Of(rtmp);
  if (r == nullptr || type == nullptr || timestamp == nullptr || data == nullptr || size == nullptr) {
    return ERROR_RTMP_STATE;
  }
  RtmpMessage message;
  r->StartDeadline();
  while (true) {
    // Queued messages arrived before whatever is still on the socket, so they go first to keep the
    // order.
    if (!r->pending.empty()) {
      message = std::move(r->pending.front());
      r->pending.pop_front();
      r->pendingBytes -= message.payload.size();
    } else if (const int ret = r->RecvMessage(&message); ret != SRS_SUCCESS) {
      return ret;
    }
    // Anything else, such as a later status command, is dropped and reading goes on under the same
    // deadline.
    if (message.type == srs_internal::kAudio || message.type == srs_internal::kVideo ||
        message.type == srs_internal::kAmf0Data) {
      break;
    }
  }
  *type = static_cast<char>(message.type);
  *timestamp = message.timestamp;
  *size = static_cast<int>(message.payload.size());
  *data = static_cast<char*>(std::malloc(message.payload.empty() ? 1 : message.payload.size()));
  // An empty payload gets a one-byte block, because malloc(0) may return null and would look like
  // a failure here.
  if (*data == nullptr) return ERROR_RTMP_MESSAGE_SIZE;
  std::memcpy(*data, message.payload.data(), message.payload.size());
  return SRS_SUCCESS;
}

int srs_rtmp_write_packet(srs_rtmp_t rtmp, char type, uint32_t timestamp, const char* data, int size) {
  Rtmp* r = Of(rtmp);
  if (r == nullptr || r->phase != Phase::kPublishing) return ERROR_RTMP_STATE;
  if (size < 0 || (size > 0 && data == nullptr)) return ERROR_RTMP_MESSAGE_SIZE;
  const uint8_t t = static_cast<uint8_t>(type);
  // Every type other than audio and video travels on the script chunk stream.
  const uint32_t csid = t == srs_internal::kAudio ? kCsidAudio : t == srs_internal::kVideo ? kCsidVideo : kCsidScript;
  return r->SendMessage(csid, t, timestamp, r->streamId, std::string(data, static_cast<size_t>(size)));
}

srs_bool srs_rtmp_readable(srs_rtmp_t rtmp) {
  Rtmp* r = Of(rtmp);
  if (r == nullptr || r->readError != SRS_SUCCESS || r->fd < 0) return 0;
  // Fill may take in several messages at once, and poll cannot see bytes that have already left
  // the socket. A 1 means that some data is there, not a whole message, so a read may still wait.
  if (!r->pending.empty() || r->inPos < r->inEnd) return 1;
  pollfd p{r->fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0 ? 1 : 0;
}

srs_bool srs_rtmp_is_onMetaData(char type, const char* data, int size) {
  if (static_cast<uint8_t>(type) != srs_internal::kAmf0Data || data == nullptr || size <= 0) return 0;
  size_t pos = 0;
  Amf0Value name;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  if (!srs_internal::Amf0Decode(p, static_cast<size_t>(size), &pos, &name) || name.type != Amf0Type::kString) {
    return 0;
  }
  // Publishers may wrap the metadata as "@setDataFrame", "onMetaData", values. pos already stands
  // behind the first string, so the same call decodes the second.
  if (name.text == "@setDataFrame") {
    if (!srs_internal::Amf0Decode(p, static_cast<size_t>(size), &pos, &name) || name.type != Amf0Type::kString) {
      return 0;
    }
  }
  return name.text == "onMetaData" ? 1 : 0;
}

int srs_h264_write_raw_frames(srs_rtmp_t rtmp, const char* frames, int frames_size, uint32_t dts, uint32_t pts) {
  Rtmp* r = Of(rtmp);
  if (r == nullptr || r->phase != Phase::kPublishing) return ERROR_RTMP_STATE;
  if (frames == nullptr || frames_size <= 0) return ERROR_H264_FRAME;
  std::vector<std::pair<const uint8_t*, size_t>> units;
  if (!SplitAnnexB(reinterpret_cast<const uint8_t*>(frames), static_cast<size_t>(frames_size), &units)) {
    return ERROR_H264_FRAME;
  }
  // A repeated SPS or PPS does not stop the call: the pictures are still sent, and the notice is
  // returned at the end.
  int notice = SRS_SUCCESS;
  std::string picture;
  bool key = false;
  for (const auto& unit : units) {
    const std::string nal(reinterpret_cast<const char*>(unit.first), unit.second);
    // The low five bits hold the type: 0x67 & 0x1F is 7, an SPS.
    const int nalType = unit.first[0] & 0x1F;
    if (nalType == 7 || nalType == 8) {
      std::string& stored = nalType == 7 ? r->sps : r->pps;
      // Counts as a duplicate only when the server already has the current header; before that the
      // unit is stored again.
      if (nal == stored && r->avcHeaderSent && !r->avcHeaderDirty) {
        notice = nalType == 7 ? ERROR_H264_DUPLICATED_SPS : ERROR_H264_DUPLICATED_PPS;
      } else {
        stored = nal;
        r->avcHeaderDirty = true;
      }
      continue;
    }
    if (nalType == 9) continue;  // access unit delimiters are not carried in FLV
    if (nalType == 5) key = true;
    // FLV carries a four-byte length in place of each start code. All the units of one call are
    // joined into a single picture, so the caller passes one access unit at a time.
    picture += Be32(static_cast<uint32_t>(nal.size())) + nal;
  }
  // Waits until both sets are present, and the flag stays up until then. The SPS needs four bytes
  // because three are copied from behind its first.
  if (r->avcHeaderDirty && r->sps.size() >= 4 && !r->pps.empty()) {
    // AVC decoder configuration record with one SPS and one PPS.
    std::string header("\x17\x00\x00\x00\x00\x01", 6);
    header += r->sps.substr(1, 3);
    // The low two bits of FF mean four-byte unit lengths, matching the Be32 prefixes of the
    // pictures; the low bits of E1 announce one SPS.
    header += "\xFF\xE1";
    header += U16(r->sps.size()) + r->sps;
    header += '\x01';
    header += U16(r->pps.size()) + r->pps;
    if (const int ret = r->SendMessage(kCsidVideo, srs_internal::kVideo, dts, r->streamId, header);
        ret != SRS_SUCCESS) {
      return ret;
    }
    // The flags change only after a successful send, so a failed header is tried again on the next
    // call.
    r->avcHeaderSent = true;
    r->avcHeaderDirty = false;
  }
  if (!picture.empty()) {
    if (!r->avcHeaderSent) return ERROR_H264_DROP_BEFORE_SPS_PPS;
    // The offset of display from decoding time, of which 24 bits are sent. With pts 80 and dts 40
    // it is 40 (00 00 28); with the two swapped it wraps to FF FF D8, which is -40 as a signed
    // 24-bit number.
    const uint32_t cts = pts - dts;
    std::string tag;
    // The high four bits are 1 for a key frame and 2 for other frames, the low four are 7 for AVC.
    // The next byte is 1 for pictures, where the sequence header has 0.
    tag.push_back(key ? '\x17' : '\x27');
    tag.push_back('\x01');
    tag.push_back(static_cast<char>((cts >> 16) & 0xFF));
    tag.push_back(static_cast<char>((cts >> 8) & 0xFF));
    tag.push_back(static_cast<char>(cts & 0xFF));
    tag += picture;
    if (const int ret = r->SendMessage(kCsidVideo, srs_internal::kVideo, dts, r->streamId, tag); ret != SRS_SUCCESS) {
      return ret;
    }
  }
  return notice;
}

srs_bool srs_h264_is_dvbsp_error(int error_code) { return error_code == ERROR_H264_DROP_BEFORE_SPS_PPS; }
srs_bool srs_h264_is_duplicated_sps_error(int error_code) { return error_code == ERROR_H264_DUPLICATED_SPS; }
srs_bool srs_h264_is_duplicated_pps_error(int error_code) { return error_code == ERROR_H264_DUPLICATED_PPS; }

int srs_audio_write_raw_frame(srs_rtmp_t rtmp, char sound_format, char sound_rate, char sound_size, char sound_type,
                              const char* frame, int frame_size, uint32_t timestamp) {
  Rtmp* r = Of(rtmp);
  if (r == nullptr || r->phase != Phase::kPublishing) return ERROR_RTMP_STATE;
  if (frame == nullptr || frame_size <= 0) return ERROR_AUDIO_FORMAT;
  // Packs the FLV audio byte: format 10, rate 3, size 1 and type 1 give 0xAF.
  const char flags = static_cast<char>(((sound_format & 0x0F) << 4) | ((sound_rate & 3) << 2) |
                                       ((sound_size & 1) << 1) | (sound_type & 1));
  // Only AAC is unpacked; other formats go out unchanged behind the flag byte.
  if (sound_format != 10) {
    return r->SendMessage(kCsidAudio, srs_internal::kAudio, timestamp, r->streamId,
                          std::string(1, flags) + std::string(frame, static_cast<size_t>(frame_size)));
  }
  const auto* p = reinterpret_cast<const uint8_t*>(frame);
  const size_t size = static_cast<size_t>(frame_size);
  size_t pos = 0;
  // The buffer may hold several ADTS frames. Each becomes a message of its own with the caller's
  // timestamp, and those before a malformed one have already been sent when the error returns.
  while (pos < size) {
    if (size - pos < 7 || p[pos] != 0xFF || (p[pos + 1] & 0xF0) != 0xF0) return ERROR_AAC_ADTS_HEADER;
    const uint8_t* h = p + pos;
    // A cleared protection bit means that a two-byte checksum follows the seven header bytes.
    const size_t headerSize = (h[1] & 1) ? 7 : 9;
    // A 13-bit length that includes the header: the low bits of h[3] at 0, h[4] = 0x10 and h[5] =
    // 0x5F give 128 + 2 = 130, so 123 bytes of audio after a 7-byte header.
    const size_t length = ((h[3] & 3u) << 11) | (static_cast<size_t>(h[4]) << 3) | (h[5] >> 5);
    if (length <= headerSize || length > size - pos) return ERROR_AAC_ADTS_HEADER;
    // ADTS stores the object type less one, so a stored 1 means type 2, AAC LC.
    const uint8_t objectType = static_cast<uint8_t>((h[2] >> 6) + 1);
    const uint8_t frequency = (h[2] >> 2) & 0x0F;
    const uint8_t channels = static_cast<uint8_t>(((h[2] & 1) << 2) | (h[3] >> 6));
    // Builds the two-byte AudioSpecificConfig: object type 2, frequency index 4 and 2 channels
    // give 12 10.
    std::string config{static_cast<char>((objectType << 3) | (frequency >> 1)),
                       static_cast<char>(((frequency & 1) << 7) | (channels << 3))};
    // Sent before the first frame and again whenever the stream's parameters change. It is
    // remembered only after a successful send, so a failure leads to another try.
    if (config != r->aacConfig) {
      const int ret =
          r->SendMessage(kCsidAudio, srs_internal::kAudio, timestamp, r->streamId, std::string{flags, '\x00'} + config);
      if (ret != SRS_SUCCESS) return ret;
      r->aacConfig = config;
    }
    // The ADTS header is left out, since the configuration already tells the receiver what it
    // held.
    const int ret = r->SendMessage(
        kCsidAudio, srs_internal::kAudio, timestamp, r->streamId,
        std::string{flags, '\x01'} + std::string(reinterpret_cast<const char*>(h + headerSize), length - headerSize));
    if (ret != SRS_SUCCESS) return ret;
    pos += length;
  }
  return SRS_SUCCESS;
}

const char* srs_human_format_time() {
  // Each thread has its own buffer. The returned pointer must not be freed, and its text is
  // overwritten by the same thread's next call.
  thread_local char text[64];
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Taken from the same clock reading as the seconds, so the two parts cannot disagree.
  const int millis =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  tm local{};
  localtime_r(&seconds, &local);
  snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d.%03d", 1900 + local.tm_year, 1 + local.tm_mon, local.tm_mday,
           local.tm_hour, local.tm_min, local.tm_sec, millis);
  return text;
}

void srs_utils_usleep(int64_t micro_seconds) {
  // Zero and negative durations return at once.
  if (micro_seconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(micro_seconds));
}

}  // extern "C"
