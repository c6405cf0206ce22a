/*
 * Carries RTP and RTCP over UDP sockets for receivers that attach to it. A process-wide table
 * shares ownership of the transports made by Create. One thread per transport polls its sockets,
 * reads datagrams in batches and routes each to a receiver, either the first attached or, in
 * conference mode, the one registered for the packet's SSRC group. Receive sockets must be
 * initialised before StartReceiving, and a destination set before the RTP and RTCP sends. lock_
 * guards sockets and destinations, receiversLock_ the receivers and groups.
 */
#include "webrtc/udp_transport.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/uio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "webrtc/trace.h"

namespace vantor_rtc {
namespace {

// Above the largest length a UDP header can state, 65535, so no datagram is cut short.
constexpr size_t kMaxDatagram = 65536;
// Datagrams taken from a socket by one call, and taken from one socket
// before the others get their turn: a flood is read at the cost of a
// system call per batch, so the far end's packets are not lost in the
// socket's queue behind it.
constexpr unsigned kReceiveBatch = 16;
// With 16 datagrams a batch, one socket gives at most 128 before the other is looked at.
constexpr int kBatchesPerTurn = 8;
// The kernel's receive queue of each socket, in bytes.
constexpr int kReceiveBufferBytes = 1 << 20;

// Holds a reference to each transport, so one stays alive until Remove or ReleaseAll even if the
// caller of Create drops its own.
struct Table {
  std::mutex lock;
  std::vector<std::shared_ptr<UdpTransport>> transports;
};

Table& T() {
  static Table* table = new Table();
  return *table;
}

// RFC 5761: RTCP packet types 192-223 sit where RTP has marker and payload
// types 64-95, which RTP here never uses.
bool LooksLikeRtcp(const uint8_t* p, size_t n) { return n >= 2 && p[1] >= 192 && p[1] <= 223; }

// Address and port of two socket addresses of one family.
bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b) {
  if (a.ss_family != b.ss_family) return false;
  if (a.ss_family == AF_INET) {
    const auto* x = reinterpret_cast<const sockaddr_in*>(&a);
    const auto* y = reinterpret_cast<const sockaddr_in*>(&b);
    return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
  }
  if (a.ss_family == AF_INET6) {
    const auto* x = reinterpret_cast<const sockaddr_in6*>(&a);
    const auto* y = reinterpret_cast<const sockaddr_in6*>(&b);
    return x->sin6_port == y->sin6_port && std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0;
  }
  return false;
}

}  // namespace

// Takes numeric addresses only, with no name lookup, and tries IPv4 before IPv6. On a text that is
// neither, out has been cleared and length is left unwritten.
bool ParseUdpAddress(const char* ip, uint16_t port, sockaddr_storage* out, socklen_t* length) {
  if (ip == nullptr || out == nullptr || length == nullptr) return false;
  std::memset(out, 0, sizeof(*out));
  auto* v4 = reinterpret_cast<sockaddr_in*>(out);
  if (inet_pton(AF_INET, ip, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    *length = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
  if (inet_pton(AF_INET6, ip, &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    *length = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

std::shared_ptr<UdpTransport> UdpTransport::Create(int32_t id) {
  auto transport = std::make_shared<UdpTransport>(id);
  std::lock_guard<std::mutex> guard(T().lock);
  T().transports.push_back(transport);
  return transport;
}

int UdpTransport::ReleaseAll() {
  std::vector<std::shared_ptr<UdpTransport>> all;
  {
    // The list is emptied under the lock but closed outside it, because Close joins receive
    // threads, and a receiver running on one of them may itself need the table.
    std::lock_guard<std::mutex> guard(T().lock);
    all.swap(T().transports);
  }
  for (auto& t : all) t->Close();
  return 0;
}

void UdpTransport::Remove(const std::shared_ptr<UdpTransport>& transport) {
  if (!transport) return;
  // Closed before the table lock is taken, for Close may wait for the receive thread. Other
  // holders of the pointer keep a valid but closed transport.
  transport->Close();
  std::lock_guard<std::mutex> guard(T().lock);
  auto& all = T().transports;
  all.erase(std::remove(all.begin(), all.end(), transport), all.end());
}

size_t UdpTransport::TableSize() {
  std::lock_guard<std::mutex> guard(T().lock);
  return T().transports.size();
}

UdpTransport::UdpTransport(int32_t id) : id_(id) {}

UdpTransport::~UdpTransport() { Close(); }

// Returns a bound descriptor that the caller must close, or -1 with nothing left open. A null or
// empty ip binds to all interfaces, and then ipv6_ alone picks the family for a null ip. The
// callers hold lock_.
int UdpTransport::OpenSocket(const char* ip, uint16_t port, uint16_t* bound) {
  const bool v6 = ipv6_ || (ip != nullptr && std::strchr(ip, ':') != nullptr);
  const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (port != 0) {
    // As RTP sockets commonly are: a fixed port (the microphone test's, for
    // one) stays usable while an earlier socket on it is still closing.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  }
  sockaddr_storage addr{};
  socklen_t length = 0;
  if (ip != nullptr && ip[0] != '\0') {
    if (!ParseUdpAddress(ip, port, &addr, &length)) {
      close(fd);
      return -1;
    }
  } else if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_any;
    a->sin6_port = htons(port);
    length = sizeof(*a);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_ANY);
    a->sin_port = htons(port);
    length = sizeof(*a);
  }
  const int queue = kReceiveBufferBytes;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &queue, sizeof(queue));
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
    VANTOR_TRACE(kTraceError, kTraceTransport, id_, "UdpTransport: cannot bind port %u (%s)", port,
                 std::strerror(errno));
    close(fd);
    return -1;
  }
  sockaddr_storage local{};
  socklen_t localLength = sizeof(local);
  // Asks the kernel for the port really bound, which is the only way to learn it when port is 0.
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength);
  if (bound != nullptr) {
    *bound = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  }
  int size = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  return fd;
}

int UdpTransport::InitializeReceiveSockets(UdpTransportReceiver* receiver, uint16_t rtpPort, uint16_t rtcpPort,
                                           const char* ip) {
  std::lock_guard<std::mutex> guard(lock_);
  // The receive thread copies the descriptors once at its start, so they must not be replaced
  // under it.
  if (receiving_) return -1;
  // Zero asks for the port after RTP's, so 5004 gives 5005.
  if (rtcpPort == 0) rtcpPort = static_cast<uint16_t>(rtpPort + 1);
  uint16_t boundRtp = 0, boundRtcp = 0;
  const int rtp = OpenSocket(ip, rtpPort, &boundRtp);
  if (rtp < 0) return -1;
  int rtcp = rtp;
  // Equal ports mean one socket for both kinds, with the same descriptor in both fields. The
  // receive loop then tells RTCP from RTP by packet type.
  if (rtcpPort != rtpPort) {
    rtcp = OpenSocket(ip, rtcpPort, &boundRtcp);
    if (rtcp < 0) {
      close(rtp);
      return -1;
    }
  } else {
    boundRtcp = boundRtp;
  }
  // The old sockets go only after the new ones are open, so a failure above leaves the transport
  // as it was. A shared descriptor is closed once, since a second close could hit an unrelated
  // file that got the same number.
  if (rtcpFd_ >= 0 && rtcpFd_ != rtpFd_) close(rtcpFd_);
  if (rtpFd_ >= 0) close(rtpFd_);
  rtpFd_ = rtp;
  rtcpFd_ = rtcp;
  localRtpPort_ = boundRtp;
  localRtcpPort_ = boundRtcp;
  receiver_ = receiver;
  std::lock_guard<std::mutex> receivers(receiversLock_);
  // A new receiver goes to the front because Route gives everything to the first one outside
  // conference mode. One that is already attached keeps its place.
  if (receiver != nullptr && std::find(receivers_.begin(), receivers_.end(), receiver) == receivers_.end()) {
    receivers_.insert(receivers_.begin(), receiver);
  }
  return 0;
}

// Sets where SendRTPPacket and SendRTCPPacket send to. Both addresses are parsed into locals
// first, so a bad one leaves the earlier destination in force. A missing RTCP address falls back
// to the RTP one, and RTCP port 0 to the next port up.
int UdpTransport::InitializeSendSockets(const char* rtpIp, uint16_t rtpPort, const char* rtcpIp, uint16_t rtcpPort,
                                        uint16_t sourcePort) {
  std::lock_guard<std::mutex> guard(lock_);
  sockaddr_storage rtp{}, rtcp{};
  socklen_t rtpLength = 0, rtcpLength = 0;
  if (!ParseUdpAddress(rtpIp, rtpPort, &rtp, &rtpLength)) return -1;
  if (rtcpPort == 0) rtcpPort = static_cast<uint16_t>(rtpPort + 1);
  if (!ParseUdpAddress(rtcpIp != nullptr && rtcpIp[0] != '\0' ? rtcpIp : rtpIp, rtcpPort, &rtcp, &rtcpLength)) {
    return -1;
  }
  // A socket for sending is opened only when there is none to send from. With receive sockets
  // present packets leave from those, and sourcePort has no effect.
  if (rtpFd_ < 0 && sendFd_ < 0) {
    const bool v6 = rtp.ss_family == AF_INET6;
    const bool was = ipv6_;
    // With no ip to look at, OpenSocket takes the family from ipv6_, so the field is set to the
    // destination's family for this one call and put back before the result is tested.
    ipv6_ = v6;
    sendFd_ = OpenSocket(nullptr, sourcePort, nullptr);
    ipv6_ = was;
    if (sendFd_ < 0) return -1;
  }
  rtpTo_ = rtp;
  rtpToLength_ = rtpLength;
  rtcpTo_ = rtcp;
  rtcpToLength_ = rtcpLength;
  return 0;
}

bool UdpTransport::ReceiveSocketsInitialized() const {
  std::lock_guard<std::mutex> guard(lock_);
  return rtpFd_ >= 0;
}

bool UdpTransport::SendSocketsInitialized() const {
  std::lock_guard<std::mutex> guard(lock_);
  // A zero length doubles as the mark for no destination; Close sets it back.
  return rtpToLength_ != 0;
}

int UdpTransport::StartReceiving() {
  std::lock_guard<std::mutex> guard(lock_);
  if (rtpFd_ < 0) return -1;
  if (receiving_) return 0;
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) return -1;
  // Set before the thread exists, because the loop tests it and would otherwise leave at once.
  receiving_ = true;
  thread_ = std::thread([this] { ReceiveLoop(); });
  return 0;
}

// Stops the loop and waits for it, except when called on the receive thread itself. The thread and
// wake descriptor are moved out under lock_, so of two callers only one finds receiving_ set and
// does the work. The join happens without lock_, which the loop's start and a receiver that sends
// both need.
int UdpTransport::StopReceiving() {
  std::thread thread;
  int wake = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!receiving_) return 0;
    receiving_ = false;
    thread.swap(thread_);
    wake = wakeFd_;
    wakeFd_ = -1;
  }
  const uint64_t one = 1;
  // The loop polls without a timeout, so clearing receiving_ alone would leave it asleep until the
  // next datagram.
  if (write(wake, &one, sizeof(one)) < 0) {
  }
  // A receiver may stop the transport from inside its callback. A thread cannot join itself, so
  // there it is detached and ends when the loop next tests receiving_.
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  else if (thread.joinable()) thread.detach();
  close(wake);
  return 0;
}

void UdpTransport::ReceiveLoop() {
  pthread_setname_np(pthread_self(), "UdpTransport");
  // Left uninitialised: only what datagrams fill is ever touched.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kMaxDatagram * kReceiveBatch]);
  int rtp = -1, rtcp = -1, wake = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    rtp = rtpFd_;
    rtcp = rtcpFd_;
    wake = wakeFd_;
  }
  while (receiving_) {
    pollfd fds[3] = {{wake, POLLIN, 0}, {rtp, POLLIN, 0}, {rtcp, POLLIN, 0}};
    // A shared socket is polled once. Entered twice, it would be read a second time as if it were
    // an RTCP socket.
    const nfds_t n = rtcp != rtp ? 3 : 2;
    if (poll(fds, n, -1) < 0) {
      // A signal only interrupts the wait; other poll errors end the thread.
      if (errno == EINTR) continue;
      break;
    }
    // The wake descriptor is looked at first, so a stop is not held up by datagrams still queued.
    if (fds[0].revents != 0 || !receiving_) break;
    if (fds[1].revents & POLLIN) Deliver(rtp, false, n == 2, buffer.get());
    if (n == 3 && (fds[2].revents & POLLIN)) Deliver(rtcp, true, false, buffer.get());
  }
}

// Reads one socket until it is empty or its turn is used up; anything left makes the next poll
// return at once. The packet and ip pointers given to Route point into buffers reused here, so
// they hold good only during the callback.
void UdpTransport::Deliver(int fd, bool rtcpSocket, bool shared, uint8_t* buffer) {
  mmsghdr messages[kReceiveBatch];
  iovec parts[kReceiveBatch];
  sockaddr_storage from[kReceiveBatch];
  // The text of the last sender's address, made once for its run.
  sockaddr_storage named{};
  char ip[INET6_ADDRSTRLEN] = {};
  uint16_t port = 0;
  for (int turn = 0; turn < kBatchesPerTurn && receiving_; ++turn) {
    for (unsigned i = 0; i < kReceiveBatch; ++i) {
      parts[i] = {buffer + i * kMaxDatagram, kMaxDatagram};
      // Built anew for each batch, as recvmmsg writes the received lengths and address sizes into
      // these headers.
      messages[i] = {};
      messages[i].msg_hdr.msg_name = &from[i];
      messages[i].msg_hdr.msg_namelen = sizeof(from[i]);
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    // Does not block. An empty queue and an error both end the turn, and the loop goes back to
    // poll.
    const int got = recvmmsg(fd, messages, kReceiveBatch, MSG_DONTWAIT, nullptr);
    if (got <= 0) return;
    for (int i = 0; i < got; ++i) {
      const size_t n = messages[i].msg_len;
      const uint8_t* packet = buffer + static_cast<size_t>(i) * kMaxDatagram;
      if (n == 0) continue;
      // Port 0 means that no sender has been named yet. While datagrams keep coming from one
      // address, its text is made only once.
      if (port == 0 || !SameAddress(from[i], named)) {
        named = from[i];
        if (from[i].ss_family == AF_INET6) {
          const auto* a = reinterpret_cast<const sockaddr_in6*>(&from[i]);
          inet_ntop(AF_INET6, &a->sin6_addr, ip, sizeof(ip));
          port = ntohs(a->sin6_port);
        } else {
          const auto* a = reinterpret_cast<const sockaddr_in*>(&from[i]);
          inet_ntop(AF_INET, &a->sin_addr, ip, sizeof(ip));
          port = ntohs(a->sin_port);
        }
      }
      // A separate RTCP socket settles the kind by itself. On a shared one the second byte
      // decides: 200, a sender report, goes as RTCP, while 96 goes as RTP.
      Route(rtcpSocket || (shared && LooksLikeRtcp(packet, n)), packet, n, ip, port);
    }
    // A batch that is not full means the queue was drained, which saves a call that would find
    // nothing.
    if (static_cast<unsigned>(got) < kReceiveBatch) return;
  }
}

namespace {
// Reads network byte order: 00 01 02 03 gives 66051. The first byte is widened to unsigned before
// its shift, since 128 or more moved up 24 bits does not fit a signed int.
uint32_t Be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
}  // namespace

void UdpTransport::Route(bool rtcp, const uint8_t* packet, size_t length, const char* ip, uint16_t port) {
  // Held through the callback, so when DetachReceiver returns, the receiver is no longer being
  // called and can go away. In return, a callback must not attach, detach or change groups on this
  // transport, because the mutex is not recursive.
  std::lock_guard<std::mutex> guard(receiversLock_);
  UdpTransportReceiver* to = nullptr;
  // A conference channel alone on its socket holds no SSRC group (a member
  // video asked of the media server by datagram): what arrives is its own,
  // the server's answer first.
  if (!conference_ || (groups_.empty() && receivers_.size() == 1)) {
    to = receivers_.empty() ? nullptr : receivers_.front();
  } else if (!rtcp) {
    // The fixed RTP header is 12 bytes and holds the SSRC in the last four of them.
    if (length < 12) return;
    auto it = groups_.find(SsrcGroup(Be32(packet + 8)));
    if (it == groups_.end()) return;
    to = it->second;
  } else {
    // Feedback names the media source: transport-layer feedback in bytes
    // 8..11, payload-specific feedback in 12..15; other reports their
    // sender in 4..7.
    const int type = length >= 2 ? packet[1] : 0;
    // The packet must reach four bytes past this offset: 12 bytes for type 205, 16 for 206 and 8
    // for the rest. A shorter one matches no group and is logged with ssrc 0.
    const size_t at = type == 205 ? 8 : type == 206 ? 12 : 4;
    const uint32_t ssrc = length >= at + 4 ? Be32(packet + at) : 0;
    auto it = length >= at + 4 ? groups_.find(SsrcGroup(ssrc)) : groups_.end();
    if (it == groups_.end()) {
      VANTOR_TRACE(kTraceWarning, kTraceTransport, id_, "Incoming RTCP packet ssrc:%d can't find channel. type:%d",
                   static_cast<int>(ssrc), type);
      return;
    }
    to = it->second;
  }
  if (to == nullptr) return;
  if (rtcp) {
    to->IncomingRTCPPacket(packet, length, ip, port);
  } else {
    to->IncomingRTPPacket(packet, length, ip, port);
  }
}

// Copies bytes that are put before each later RTP or RTCP packet. An empty prefix is refused, so
// this call can replace one but not clear it.
int UdpTransport::SetSocks5SendData(const void* data, int length, bool rtcp) {
  if (data == nullptr || length <= 0) return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::lock_guard<std::mutex> guard(lock_);
  (rtcp ? rtcpPrefix_ : rtpPrefix_).assign(bytes, bytes + length);
  return 0;
}

void UdpTransport::AttachReceiver(UdpTransportReceiver* receiver) {
  if (receiver == nullptr) return;
  std::lock_guard<std::mutex> guard(receiversLock_);
  // Appended at the end, so attaching never takes over from the receiver that Route treats as
  // first. A repeated attach changes nothing.
  if (std::find(receivers_.begin(), receivers_.end(), receiver) == receivers_.end()) receivers_.push_back(receiver);
}

// Removes the receiver from the list and from every SSRC group that points to it, so Route is left
// with no pointer to it. Returns how many stay attached; zero tells the caller that the list is
// empty.
size_t UdpTransport::DetachReceiver(UdpTransportReceiver* receiver) {
  std::lock_guard<std::mutex> guard(receiversLock_);
  receivers_.erase(std::remove(receivers_.begin(), receivers_.end(), receiver), receivers_.end());
  for (auto it = groups_.begin(); it != groups_.end();) it = it->second == receiver ? groups_.erase(it) : std::next(it);
  return receivers_.size();
}

void UdpTransport::SetConferenceMode(bool on) { conference_ = on; }

// Registers by SsrcGroup(ssrc), not by the bare ssrc, so a second stream of a group already
// present is refused. The receiver is not added to receivers_, and the groups count only in
// conference mode.
bool UdpTransport::AddReceiveChannel(uint32_t ssrc, UdpTransportReceiver* receiver) {
  if (receiver == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceTransport, id_, "add recieve channel failed, the input recieveChannel is NULL");
    return false;
  }
  const uint32_t group = SsrcGroup(ssrc);
  std::lock_guard<std::mutex> guard(receiversLock_);
  if (groups_.count(group) != 0) {
    VANTOR_TRACE(kTraceError, kTraceTransport, id_, "add recieve channel failed, the ssrc %u already exist", group);
    return false;
  }
  groups_[group] = receiver;
  VANTOR_TRACE(kTraceStateInfo, kTraceTransport, id_, "AddRecieveChannel add recieve channel ssrc %u, port %d\n", group,
               static_cast<int>(localRtpPort_));
  return true;
}

bool UdpTransport::SubReceiveChannel(uint32_t ssrc) {
  const uint32_t group = SsrcGroup(ssrc);
  std::lock_guard<std::mutex> guard(receiversLock_);
  if (groups_.erase(group) == 0) {
    VANTOR_TRACE(kTraceError, kTraceTransport, id_, "sub recieve channel failed, the ssrc %u not exist", group);
    return false;
  }
  return true;
}

UdpTransportReceiver* UdpTransport::ReceiverOfGroup(uint32_t ssrc) {
  std::lock_guard<std::mutex> guard(receiversLock_);
  auto it = groups_.find(SsrcGroup(ssrc));
  // The lock is gone once this returns, so the caller itself must see to it that the receiver
  // lives on.
  return it == groups_.end() ? nullptr : it->second;
}

// The caller must hold lock_. The port is left to the kernel, and the socket is kept for later
// sends.
int UdpTransport::EnsureSendSocket() {
  if (rtpFd_ >= 0 || sendFd_ >= 0) return 0;
  sendFd_ = OpenSocket(nullptr, 0, nullptr);
  return sendFd_ >= 0 ? 0 : -1;
}

int UdpTransport::SendTo(int fd, const sockaddr_storage& to, socklen_t toLength, const void* data, size_t length,
                         const std::vector<uint8_t>* prefix) {
  // Sending before a destination is set ends here, because its length is still zero.
  if (fd < 0 || toLength == 0 || data == nullptr) return -1;
  // Prefix and packet leave as one datagram.
  iovec parts[2];
  int count = 0;
  if (prefix != nullptr && !prefix->empty()) {
    parts[count++] = {const_cast<uint8_t*>(prefix->data()), prefix->size()};
  }
  parts[count++] = {const_cast<void*>(data), length};
  msghdr message{};
  // The casts are needed because msghdr has no const pointers; sendmsg only reads through them.
  message.msg_name = const_cast<sockaddr_storage*>(&to);
  message.msg_namelen = toLength;
  message.msg_iov = parts;
  message.msg_iovlen = static_cast<size_t>(count);
  const ssize_t sent = sendmsg(fd, &message, 0);
  // The count includes the prefix: 10 bytes of prefix and a packet of 100 return 110.
  return sent < 0 ? -1 : static_cast<int>(sent);
}

int UdpTransport::SendRTPPacket(const void* data, size_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  // The receive socket is preferred, so the far end sees packets come from the port on which this
  // side listens.
  return SendTo(rtpFd_ >= 0 ? rtpFd_ : sendFd_, rtpTo_, rtpToLength_, data, length, &rtpPrefix_);
}

int UdpTransport::SendRTCPPacket(const void* data, size_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  return SendTo(rtcpFd_ >= 0 ? rtcpFd_ : sendFd_, rtcpTo_, rtcpToLength_, data, length, &rtcpPrefix_);
}

// Sends to an address given for this call alone, without the stored destination or prefix, and so
// works before InitializeSendSockets. It opens a send socket if there is none.
int UdpTransport::SendRaw(const void* data, size_t length, bool rtcpSocket, uint16_t port, const char* ip) {
  sockaddr_storage to{};
  socklen_t toLength = 0;
  if (!ParseUdpAddress(ip, port, &to, &toLength)) return -1;
  std::lock_guard<std::mutex> guard(lock_);
  if (EnsureSendSocket() != 0) return -1;
  const int fd = rtcpSocket ? (rtcpFd_ >= 0 ? rtcpFd_ : sendFd_) : (rtpFd_ >= 0 ? rtpFd_ : sendFd_);
  return SendTo(fd, to, toLength, data, length);
}

void UdpTransport::Close() {
  // Comes before the lock, which StopReceiving takes itself, and before the descriptors are
  // closed, since the loop still polls them.
  StopReceiving();
  std::lock_guard<std::mutex> guard(lock_);
  if (rtcpFd_ >= 0 && rtcpFd_ != rtpFd_) close(rtcpFd_);
  if (rtpFd_ >= 0) close(rtpFd_);
  if (sendFd_ >= 0) close(sendFd_);
  // With the fields back at -1 a second Close does nothing, as happens when the destructor follows
  // Remove.
  rtpFd_ = rtcpFd_ = sendFd_ = -1;
  localRtpPort_ = localRtcpPort_ = 0;
  rtpToLength_ = rtcpToLength_ = 0;
}

}  // namespace vantor_rtc
