/*
 * Runs one end of a two-party call's attempt to move media onto a direct path, as a state machine
 * guarded by one recursive lock. start_gather_candidate leaves kIdle. Each advance_stat call then
 * takes one step: learn the mapped addresses, send the local candidates, check the far end's, and
 * switch once one table has confirmed both ways. Received packets and messages only record facts
 * in the mapped addresses and the candidate table, and the next step reads them. Methods ending in
 * Locked expect the lock to be held and queue their sends in an Action list, which the public
 * entry runs after releasing the lock.
 */
#include "call/QuvcallP2P.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <netdb.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "Utility/common/JsonNumber.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvcallMediaLayer.h"

namespace vantor {

namespace {

std::string Dotted(uint32_t host_order) {
  in_addr a{};
  a.s_addr = htonl(host_order);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// The id is raw bytes and may contain zeros, so the length is given explicitly. Ids are compared
// in this form; tr_id_text is only for logs.
std::string IdOf(const StunRecord& r) { return std::string(reinterpret_cast<const char*>(r.transactionId), 12); }

uint64_t TieBreaker() { return (static_cast<uint64_t>(stunRandom32()) << 32) | stunRandom32(); }

cJSON* Member(cJSON* object, const char* name) { return cJSON_GetObjectItem(object, name); }  // case-insensitive

// Transaction ids kept per kind of request.
constexpr size_t kRememberedIds = 16;

// Maps a candidate's network number to its row in m_remoteCandidates: 1 gives 0, 2 gives 1.
// Anything else gives -1, which callers must reject before indexing.
int TableOf(int network) { return network == 1 ? 0 : network == 2 ? 1 : -1; }

}  // namespace

void SetMediaLayerStunSender(P2PHooks* hooks, QuvcallMediaLayer* layer, int audioChannel, int videoChannel) {
  if (hooks == nullptr || layer == nullptr) return;
  // The lambda keeps the bare layer pointer and the channel numbers by value. The layer must
  // therefore outlive the hooks, and a later channel change needs a new call here.
  hooks->sendStun = [layer, audioChannel, videoChannel](int stream, const char* data, int length,
                                                         const std::string& ip, uint16_t port) {
    // Streams 1 and 2 are audio and 3 and 4 are video; within each pair the even one is RTCP.
    if (stream <= 2) {
      layer->QuvML_sendRaw(audioChannel, data, length, stream == 2 ? 1 : 0, port, ip.c_str());
      return;
    }
    int sent = 0;
    layer->QuvML_sendUDPPacket(videoChannel, data, length, &sent, stream == 4, port, ip.c_str());
    QUV_LOG_INFO("video QuvML_sendUDPPacket %s,channel=%d transmitted_bytes=%d", stream == 4 ? "rtcp" : "rtp",
                 videoChannel, sent);
  };
}

QuvcallP2P::~QuvcallP2P() { uninit(); }

void QuvcallP2P::setHooks(P2PHooks hooks) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_hooks = std::move(hooks);
}

int64_t QuvcallP2P::Now() const { return m_hooks.now ? m_hooks.now() : static_cast<int64_t>(time(nullptr)); }

void QuvcallP2P::Run(std::vector<Action>* actions) {
  // Must be called after the guard's scope has closed, because the actions call out to the hooks
  // and may take m_lock again through set_stat.
  for (Action& action : *actions) action();
}

std::string QuvcallP2P::tr_id_text(const uint8_t id[12]) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 12; ++i) {
    out.push_back(kHex[id[i] >> 4]);
    out.push_back(kHex[id[i] & 0xF]);
  }
  return out;
}

// Returns a numeric IPv4 address because processResponse compares the packet's source with
// m_stun_server as text. If the lookup fails the host comes back unchanged. Only the first result
// is used.
std::string QuvcallP2P::resolve_stun_server(const std::string& host, uint32_t port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) return host;
  char text[1025] = {};
  getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
  freeaddrinfo(found);
  return text[0] != 0 ? std::string(text) : host;
}

// Copies what the object needs from the call, so the view need not outlive this call. A null view
// changes nothing and still returns 0. The state is left alone; gathering starts separately.
int QuvcallP2P::init(const P2PCallView* call) {
  QUV_LOG_INFO("init");
  if (call == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (call->hasVideo) {
    m_videoRtcp = call->videoRtcpFb;
    m_hasVideo = true;
    m_videoChannel = call->videoChannel;
    m_videoPort = call->videoPort;
  }
  m_isCaller = call->isOffer;
  m_caller = call->caller;
  // m_called is the far end, the receiver of the candidate messages. On the offering side that is
  // the called party; on the answering side it is sdpCaller, or called when sdpCaller is empty.
  m_called = call->isOffer ? call->called : (!call->sdpCaller.empty() ? call->sdpCaller : call->called);
  // Audio RTCP gets its own candidate and check only outside a conference. When the flag is off,
  // stream 2 is neither advertised nor waited for.
  if (call->audioRtcpFb && call->confId.empty()) m_audioRtcp = true;
  m_audioChannel = call->audioChannel;
  m_audioPort = call->audioPort;
  m_localIp = call->localIp;
  if (!call->stunHost.empty()) {
    m_stun_server = resolve_stun_server(call->stunHost, call->stunPort);
    QUV_LOG_INFO("%s m_stun_server=%s, callStunServer=%s", "", m_stun_server.c_str(), call->stunHost.c_str());
  }
  m_stunPort = call->stunPort;
  m_remoteCallId = call->sdpCallid;
  QUV_LOG(m_remoteCallId.empty() ? kTraceErr : kTraceInfo, "RemoteCallId=%s", m_remoteCallId.c_str());
  return 0;
}

// Returns the object to kIdle and forgets addresses, candidates, timers and transaction ids, so
// late answers to an earlier run match nothing. The hooks, names, local ip and resolved STUN
// server stay until they are set again.
void QuvcallP2P::ResetLocked() {
  m_audioPort = m_videoPort = -1;
  for (int i = 0; i < 5; ++i) m_mapped[i] = m_selected[i] = P2PAddress();
  m_timerId = 0;
  m_hasVideo = false;
  m_isCaller = true;
  m_audioRtcp = m_videoRtcp = false;
  m_audioChannel = m_videoChannel = -1;
  m_stunPort = 0;
  for (auto& table : m_remoteCandidates) {
    for (auto& entry : table) entry = P2PCandidate();
  }
  m_stat = kIdle;
  m_stunKeepAliveTime = m_peerKeepAliveTime = m_gatherTime = m_checkTime = 0;
  m_OnSendlocalcandidateTimestamp = 0;
  m_SucceedType = -1;
  m_remoteReceived = false;
  m_gatherIds.clear();
  m_checks.clear();
}

int QuvcallP2P::uninit() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  ResetLocked();
  return 0;
}

void QuvcallP2P::set_stat(uint32_t stat) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_stat = stat;
}

// Copies everything under a single lock, so the ports, mapped and selected addresses belong to the
// same moment.
QuvcallP2P::Addresses QuvcallP2P::addresses() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Addresses out;
  out.localIp = m_localIp;
  out.audioPort = m_audioPort;
  out.videoPort = m_videoPort;
  for (int i = 0; i < 5; ++i) {
    out.mapped[i] = m_mapped[i];
    out.selected[i] = m_selected[i];
  }
  return out;
}

uint32_t QuvcallP2P::stat() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_stat;
}

// Serialises the record at once but only queues the send. The closure owns copies of the bytes,
// address and hook, since the caller's record and this buffer are gone by the time it runs.
// Nothing is queued if the message cannot be written or no sender is set.
void QuvcallP2P::SendStunLocked(std::vector<Action>* out, int stream, const StunRecord& record,
                                const std::string& ip, uint16_t port) {
  char buffer[2048];
  const unsigned int size = stunWriteMessage(&record, buffer, sizeof buffer, nullptr);
  if (size == 0 || !m_hooks.sendStun) return;
  std::string bytes(buffer, size);
  auto send = m_hooks.sendStun;
  out->push_back([send, stream, bytes, ip, port] {
    send(stream, bytes.data(), static_cast<int>(bytes.size()), ip, port);
  });
}

void QuvcallP2P::GatherLocked(std::vector<Action>* out) {
  const int64_t now = Now();
  // Limits passes to one every three seconds however often the step is driven. The time is stored
  // before sending, so an unanswered pass is not repeated sooner.
  if (now - m_gatherTime < 3) return;
  QUV_LOG_INFO("m_stat=%d", m_stat);
  m_gatherTime = now;
  StunRecord request;
  // All streams in a pass share this one request and id. The answers are told apart by the socket
  // they arrive on, which processReceiveStun turns into a stream number.
  stunMakeBindingRequest(&request, nullptr, false, false, 0);
  // Only an idle object enters gathering. In later states a pass may still send requests, but
  // processResponse stores mapped addresses only while the state is kGathering.
  if (m_stat == kIdle) m_stat = kGathering;
  m_gatherIds.push_back(IdOf(request));
  // Answers to older passes are stale; the list stays small.
  if (m_gatherIds.size() > kRememberedIds) m_gatherIds.erase(m_gatherIds.begin());
  QUV_LOG_INFO("%s,Send STUN binding request tr_id[%s]\n", "", tr_id_text(request.transactionId).c_str());
  const uint16_t port = static_cast<uint16_t>(m_stunPort);
  for (int stream = 1; stream <= 4; ++stream) {
    if (stream >= 3 && !m_hasVideo) break;
    // A stream that already has its address is not asked again, so repeat passes cover only the
    // missing ones.
    if (m_mapped[stream].known()) continue;
    SendStunLocked(out, stream, request, m_stun_server, port);
    LogAudioStunServerSend(stream);
  }
}

// The video sends to the STUN server are logged by the media layer's
// sender, which knows the bytes that went out.
void QuvcallP2P::LogAudioStunServerSend(int stream) const {
  if (stream == 1) QUV_LOG_INFO("audio QuvML_sendRaw,rtp,channel=%d", m_audioChannel);
  if (stream == 2) QUV_LOG_INFO("audio QuvML_sendRaw,rtcp,channel=%d", m_audioChannel);
}

int QuvcallP2P::start_gather_candidate() {
  std::vector<Action> actions;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    GatherLocked(&actions);
  }
  Run(&actions);
  return 0;
}

// Entry for STUN packets from the media sockets. Parsing and state changes happen under the lock;
// any answer is queued and sent after it is released. The channel argument is not used, as rtcp
// and video are enough to name the stream.
void QuvcallP2P::processReceiveStun(int, const char* data, int length, const char* source, uint16_t sourcePort,
                                    bool rtcp, bool video) {
  std::vector<Action> actions;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    QUV_LOG_INFO("m_stat=%d", m_stat);
    StunRecord msg;
    if (data == nullptr || length <= 0 ||
        !stunParseMessage_P2P(data, static_cast<unsigned int>(length), &msg)) {
      QUV_LOG_ERR("%s ,false,stunParseMessage_P2P ", "");
      return;
    }
    QUV_LOG_INFO("stunParseMessage_P2P, msgType=0x%04x", msg.type);
    // Audio RTP gives 1, audio RTCP 2, video RTP 3 and video RTCP 4, for example 3 + 1 for video
    // RTCP.
    const int stream = (video ? 3 : 1) + (rtcp ? 1 : 0);
    // Cut to 127 characters, the longest text a P2PCandidate ip can hold, since the two are
    // compared.
    std::string from = source != nullptr ? std::string(source).substr(0, 127) : std::string();
    // These two bits carry the STUN message class. A binding request 0x0001 masks to 0x0000 and a
    // success 0x0101 to 0x0100. Indications (0x0010) and errors (0x0110) are dropped, so a
    // keep-alive from the peer needs no answer.
    switch (msg.type & 0x0110) {
      case 0x0000: processRequst(&actions, msg, from, sourcePort, stream); break;
      case 0x0100: processResponse(msg, from, sourcePort, stream); break;
      default: break;
    }
  }
  Run(&actions);
}

// Handles two kinds of success by state: answers from the STUN server while gathering, and answers
// from the peer while checking. In other states a response changes nothing.
void QuvcallP2P::processResponse(const StunRecord& msg, const std::string& source, uint16_t port, int stream) {
  QUV_LOG_INFO("m_stat=%d ip=%s,port=%d,type=%d ", m_stat, source.c_str(), port, stream);
  const std::string id = IdOf(msg);
  if (m_stat == kGathering && (msg.hasMappedAddress || msg.hasXorMappedAddress)) {
    // Only an answer to our own gathering request, from the STUN server.
    bool ours = false;
    for (const std::string& sent : m_gatherIds) ours = ours || sent == id;
    // The id must be one of the remembered gathering ids and the sender must be the configured
    // server and port. Without this, another host's answer could set the address advertised to the
    // far end.
    if (!ours || source != m_stun_server || port != m_stunPort) return;
    // The plain mapped address wins when both are present; the XOR form is the fallback.
    const StunAddressV4& mapped = msg.hasMappedAddress ? msg.mappedAddress : msg.xorMappedAddress;
    QUV_LOG_INFO("MappedAddress=%s,MappedAddPort=%d,xorMapedip=%s,xorPort=%d", Dotted(msg.mappedAddress.addr).c_str(),
                 msg.mappedAddress.port, Dotted(msg.xorMappedAddress.addr).c_str(), msg.xorMappedAddress.port);
    m_mapped[stream].ip = Dotted(mapped.addr);
    m_mapped[stream].port = mapped.port;
    return;
  }
  if (m_stat == kChecking && msg.hasReflectedFrom) {
    const std::string reflect = Dotted(msg.reflectedFrom.addr);
    const int reflect_port = msg.reflectedFrom.port;
    // The priority attribute carries the candidate's network number here, not an ICE priority. The
    // answering end copies it back, which tells this end which table was checked.
    const int network = msg.hasPriority ? static_cast<int>(msg.priority) : 0;
    QUV_LOG_INFO("ipReflect=%s,portReflect=%d,priority=%d,tr_id_str=%s", reflect.c_str(), reflect_port, network,
                 tr_id_text(msg.transactionId).c_str());
    if (source != reflect || port != reflect_port) {
      QUV_LOG_INFO("Reflect!=udp,ip=%s,port=%d", source.c_str(), port);
    }
    const int table = TableOf(network);
    if (table < 0) return;
    // Only the answer to a check this object sent to that very candidate.
    for (const CheckSent& check : m_checks) {
      if (check.id != id || check.table != table) continue;
      // The id finds the slot the check went to, but its contents are compared as well, because a
      // newer candidate list may have overwritten the slot since the check was sent.
      P2PCandidate& entry = m_remoteCandidates[table][check.index];
      if (entry.type == stream && entry.network == network && entry.port == reflect_port && reflect == entry.ip) {
        entry.responseConfirmed = true;
      }
    }
  }
}

void QuvcallP2P::processRequst(std::vector<Action>* out, const StunRecord& msg, const std::string& source,
                               uint16_t port, int stream) {
  QUV_LOG_INFO("m_stat=%d", m_stat);
  // The far end may start checking before this end does, so requests are answered from
  // kCandidatesSent through kSwitched. Before that the peer has not been sent any candidates.
  if (m_stat < kCandidatesSent || m_stat > kSwitched || !msg.hasResponseAddress) return;
  const std::string response_ip = Dotted(msg.responseAddress.addr);
  const int response_port = msg.responseAddress.port;
  const int network = msg.hasPriority ? static_cast<int>(msg.priority) : 0;
  QUV_LOG_INFO(" ip_response=%s,port_response=%d,priority=%d,tr_id_str=%s", response_ip.c_str(), response_port,
               network, tr_id_text(msg.transactionId).c_str());
  // The response address names the candidate the check was aimed at. If it equals the packet's
  // source, the check came back from the very address it was sent to, and answering would confirm
  // a path to itself.
  if (source == response_ip && port == response_port) {
    QUV_LOG_ERR("self-loop ,send to myself,ip_response==ip,port_response=port");
    return;
  }
  const int table = TableOf(network);
  if (table < 0) return;
  for (int i = 0; i < 4; ++i) {
    P2PCandidate& entry = m_remoteCandidates[table][i];
    if (entry.type != stream || entry.network != network) continue;
    // This is one half of a confirmed pair; the other is responseConfirmed, set in
    // processResponse. PairsConfirmedLocked needs both on the same entry.
    entry.requestReceived = true;
    if (source != entry.ip || port != entry.port) {
      QUV_LOG_INFO("%s,Candidates!=udp,i=%d,pCandidates[i].ip=%s,pCandidates[i].port=%d,ip=%s,port=%d,", "", i,
                   entry.ip, entry.port, source.c_str(), port);
    }
    // The answer goes to the candidate's address, not to the source.
    send_p2p_respose(out, msg, entry, stream);
  }
}

// Builds the success answer to a peer's check and queues it to the candidate's address on the
// stream the check arrived on.
void QuvcallP2P::send_p2p_respose(std::vector<Action>* out, const StunRecord& msg, const P2PCandidate& entry,
                                  int stream) {
  QUV_LOG_INFO("send_p2p_respose");
  const std::string response_ip = Dotted(msg.responseAddress.addr);
  const int response_port = msg.responseAddress.port;
  const int network = msg.hasPriority ? static_cast<int>(msg.priority) : 0;
  StunRecord answer;
  std::memset(&answer, 0, sizeof answer);
  answer.type = kStunBindingSuccess;
  answer.magicCookie = msg.magicCookie;
  // The sender matches its answer by this id, so it must be copied unchanged.
  std::memcpy(answer.transactionId, msg.transactionId, 12);
  answer.hasReflectedFrom = true;
  // Echoes the address and network number from the request. The checking end confirms its
  // candidate only when both match the entry it checked.
  answer.reflectedFrom = msg.responseAddress;
  answer.hasPriority = msg.hasPriority;
  answer.priority = msg.priority;
  // The caller always takes the controlling role and the callee the controlled one, here and in
  // the checks.
  if (m_isCaller) {
    answer.hasIceControlling = true;
    answer.iceControlling = TieBreaker();
  } else {
    answer.hasIceControlled = true;
    answer.iceControlled = TieBreaker();
  }
  answer.hasFingerprint = true;
  QUV_LOG_INFO("type=%d,network=%d,port=%d,ip=%s,ipReflect=%s,portReflect=%d,Send STUN binding respose tr_id[%s]\n",
               stream, network, entry.port, entry.ip, response_ip.c_str(), response_port,
               tr_id_text(answer.transactionId).c_str());
  SendStunLocked(out, stream, answer, entry.ip, static_cast<uint16_t>(entry.port));
}

// Fills the candidate tables from the far end's message. It only stores; advance_stat starts the
// checks once m_remoteReceived is set. Fields that are absent or of the wrong type keep the slot's
// previous value.
int QuvcallP2P::received_remote_candidate(const char* json) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  QUV_LOG_INFO("m_stat=%d", m_stat);
  if (json == nullptr) return 0;
  cJSON* root = cJSON_Parse(json);
  cJSON* candidates = root != nullptr ? Member(root, "candidates") : nullptr;
  if (cJSON_IsArray(candidates)) {
    int counts[2] = {0, 0};
    cJSON* element = nullptr;
    cJSON_ArrayForEach(element, candidates) {
      cJSON* network = Member(element, "network");
      if (!cJSON_IsNumber(network)) continue;
      const int table = TableOf(network->valueint);
      if (table < 0) continue;
      // Each network has its own count, so the order of the list matters only within a network.
      // With five entries of network 1, the first four fill slots 0 to 3 and the fifth is skipped.
      const int index = counts[table]++;
      if (index >= 4) continue;
      P2PCandidate& entry = m_remoteCandidates[table][index];
      entry.network = network->valueint;
      if (cJSON* type = Member(element, "type"); cJSON_IsNumber(type)) entry.type = type->valueint;
      if (cJSON* port = Member(element, "port"); cJSON_IsNumber(port)) {
        // A port past 16 bits would be cut to another one when the checks go out.
        uint16_t number = 0;
        entry.port = vantor::JsonNumberAs(port, &number) ? number : 0;
      }
      // An ip that is not text keeps the old one.
      if (cJSON* ip = Member(element, "ip"); cJSON_IsString(ip) && ip->valuestring != nullptr) {
        // strncpy does not terminate text that fills its limit, so the last byte is set by hand.
        std::strncpy(entry.ip, ip->valuestring, sizeof entry.ip - 1);
        entry.ip[sizeof entry.ip - 1] = 0;
      }
    }
  }
  cJSON_Delete(root);
  m_remoteReceived = true;
  return 0;
}

// Takes the lock itself, which the recursive mutex allows even when SendLocalCandidateLocked
// already holds it. Returns empty text if printing fails.
std::string QuvcallP2P::CandidateJson(int callEvent) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  cJSON* root = cJSON_CreateObject();
  cJSON_AddNumberToObject(root, "callEvent", callEvent);
  cJSON_AddStringToObject(root, "caller", m_caller.c_str());
  cJSON_AddStringToObject(root, "called", m_called.c_str());
  cJSON_AddStringToObject(root, "callid", m_remoteCallId.c_str());
  if (callEvent != 3) {
    cJSON* list = cJSON_AddArrayToObject(root, "candidates");
    auto add = [list](int network, int type, int port, const std::string& ip) {
      cJSON* element = cJSON_CreateObject();
      cJSON_AddNumberToObject(element, "network", network);
      cJSON_AddNumberToObject(element, "type", type);
      cJSON_AddNumberToObject(element, "port", port);
      cJSON_AddStringToObject(element, "ip", ip.c_str());
      cJSON_AddItemToArray(list, element);
    };
    const bool streams[5] = {false, true, m_audioRtcp, m_hasVideo, m_hasVideo && m_videoRtcp};
    // RTCP uses the port after its RTP port: audio on 4000 gives 4000 for stream 1 and 4001 for
    // stream 2. Index 0 is unused so that streams index directly.
    const int ports[5] = {0, m_audioPort, m_audioPort + 1, m_videoPort, m_videoPort + 1};
    for (int stream = 1; stream <= 4; ++stream) {
      if (streams[stream]) add(1, stream, ports[stream], m_localIp);
    }
    for (int stream = 1; stream <= 4; ++stream) {
      // Network 2 lists the addresses learned from the STUN server, so advance_stat waits until
      // each stream in use has one before sending.
      if (streams[stream]) add(2, stream, m_mapped[stream].port, m_mapped[stream].ip);
    }
  }
  char* text = cJSON_Print(root);
  std::string out = text != nullptr ? text : "";
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

// Moves to kCandidatesSent and queues the candidate message. The optional result receives the
// hook's return value when the action runs, so it can be read only after Run.
int QuvcallP2P::SendLocalCandidateLocked(std::vector<Action>* out, std::shared_ptr<int> result) {
  QUV_LOG_INFO("m_stat=%d", m_stat);
  // Makes the message go out once: a second call finds the state already advanced and returns 0.
  if (m_stat != kGathering) return 0;
  m_stat = kCandidatesSent;
  const std::string json = CandidateJson(m_isCaller ? 1 : 2);
  QUV_LOG(m_remoteCallId.empty() ? kTraceErr : kTraceInfo, "RemoteCallId=%s", m_remoteCallId.c_str());
  m_candidateMsgId = m_hooks.nextClientNo ? m_hooks.nextClientNo() : 0;
  if (!m_hooks.sendMessage) return 0;
  auto send = m_hooks.sendMessage;
  const uint32_t client_no = m_candidateMsgId;
  const std::string receiver = m_called;
  out->push_back([this, send, client_no, json, receiver, result] {
    const int ret = send(client_no, json, receiver);
    if (result) *result = ret;
    // Runs without the lock, so the state is changed through set_stat, which takes it again.
    if (ret != 0) set_stat(kStopped);
  });
  return 0;
}

int QuvcallP2P::send_local_candidate() {
  std::vector<Action> actions;
  // Shared with the queued action. It stays 0 when the state was wrong or no message hook is set,
  // so 0 does not prove that something was sent.
  auto result = std::make_shared<int>(0);
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    SendLocalCandidateLocked(&actions, result);
  }
  Run(&actions);
  return *result;
}

// Sends the notice with callEvent 3, which carries no candidates, from whatever state the object
// is in. Only a failed send changes the state.
int QuvcallP2P::send_local_candidate_reconnect() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  QUV_LOG_INFO("send_local_candidate_reconnect");
  const std::string json = CandidateJson(3);
  QUV_LOG_INFO("jsonString=%s", json.c_str());
  m_reconnectMsgId = m_hooks.nextClientNo ? m_hooks.nextClientNo() : 0;
  auto send = m_hooks.sendMessage;
  const uint32_t client_no = m_reconnectMsgId;
  const std::string receiver = m_called;
  // The send must run without the lock. The guard still expects to own it at the end of the scope,
  // so it is taken again before m_stat is touched.
  m_lock.unlock();
  const int ret = send ? send(client_no, json, receiver) : 0;
  m_lock.lock();
  if (ret != 0) m_stat = kStopped;
  return ret;
}

// Takes the delivery status of the candidate message. The timestamp set for 200 is what allows
// checks to begin; any other status stops the attempt.
void QuvcallP2P::onSend_local_candidate(int status) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (status == 200) {
    m_OnSendlocalcandidateTimestamp = Now();
  } else {
    m_stat = kStopped;
  }
  QUV_LOG_INFO("m_stat=%d,m_OnSendlocalcandidateTimestamp=%lld", m_stat,
               static_cast<long long>(m_OnSendlocalcandidateTimestamp));
}

void QuvcallP2P::StartConnectivityLocked(std::vector<Action>* out) {
  const int64_t now = Now();
  // Checks need a delivered candidate message at least two seconds old, which gives the far end
  // time to store it, and at least two seconds between rounds. Delivered at 100, the first round
  // can go at 102 and the next at 104.
  if (now - m_checkTime < 2 || m_OnSendlocalcandidateTimestamp == 0 || now - m_OnSendlocalcandidateTimestamp < 2) {
    return;
  }
  QUV_LOG_INFO("m_stat=%d", m_stat);
  m_checkTime = now;
  if (m_stat == kCandidatesSent) m_stat = kChecking;
  for (int table = 0; table < 2; ++table) {
    for (int i = 0; i < 4; ++i) {
      const P2PCandidate& entry = m_remoteCandidates[table][i];
      // Empty slots have type 0. The range test also keeps a type sent by the peer from indexing
      // outside the five-entry m_mapped array.
      if (entry.type < 1 || entry.type > 4) continue;
      if (entry.network == 2 && entry.ip[0] != 0 && m_mapped[entry.type].ip != entry.ip) continue;
      // Only unanswered candidates are checked again, so rounds shrink as answers arrive.
      if (entry.responseConfirmed) continue;
      StunRecord check;
      stunMakeBindingRequest(&check, nullptr, false, false, 0);
      // Carries the candidate's own address to the peer, which sends it back as the reflected
      // address. That round trip is what processResponse compares with the entry.
      check.hasResponseAddress = true;
      uint32_t addr = 0;
      uint16_t port = 0;
      if (stunParseHostPort(entry.ip, &addr, &port, static_cast<uint16_t>(entry.port))) {
        check.responseAddress.addr = addr;
        check.responseAddress.port = port;
      }
      check.responseAddress.family = 1;
      check.hasPriority = true;
      check.priority = static_cast<uint32_t>(entry.network);
      if (m_isCaller) {
        check.hasIceControlling = true;
        check.iceControlling = TieBreaker();
      } else {
        check.hasIceControlled = true;
        check.iceControlled = TieBreaker();
      }
      check.hasFingerprint = true;
      m_checks.push_back({IdOf(check), table, i});
      // A round sends at most eight checks, two tables of four, so 128 entries remember at least
      // the last 16 rounds. Answers to older ones no longer count.
      if (m_checks.size() > 8 * kRememberedIds) m_checks.erase(m_checks.begin());
      QUV_LOG_INFO("%s,i=%d,type=%d,network=%d,port=%d,ip=%s,Send STUN binding request tr_id[%s]\n", "", i,
                   entry.type, entry.network, entry.port, entry.ip, tr_id_text(check.transactionId).c_str());
      SendStunLocked(out, entry.type, check, entry.ip, static_cast<uint16_t>(entry.port));
    }
  }
}

void QuvcallP2P::start_connectivity() {
  std::vector<Action> actions;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    StartConnectivityLocked(&actions);
  }
  Run(&actions);
}

// A table succeeds only when every stream in use has a single entry that has both answered a check
// and sent one. Audio without RTCP or video needs only stream 1; with video and both RTCP flags
// all four are needed.
bool QuvcallP2P::PairsConfirmedLocked(int table) const {
  auto confirmed = [&](int stream) {
    for (const P2PCandidate& entry : m_remoteCandidates[table]) {
      if (entry.type == stream && entry.responseConfirmed && entry.requestReceived) return true;
    }
    return false;
  };
  if (!confirmed(1)) return false;
  if (m_audioRtcp && !confirmed(2)) return false;
  if (m_hasVideo && (!confirmed(3) || (m_videoRtcp && !confirmed(4)))) return false;
  return true;
}

bool QuvcallP2P::pairs_confirmed(int table) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return table >= 0 && table < 2 && PairsConfirmedLocked(table);
}

// Ends checking: stores the chosen table's addresses in m_selected and starts the switch. It acts
// only in kChecking, so the switch is started once.
int QuvcallP2P::SendReinviteLocked(std::vector<Action>* out) {
  QUV_LOG_INFO("m_stat=%d", m_stat);
  if (m_stat != kChecking) return 0;
  m_stat = kSwitched;
  // Any value other than 1 selects the mapped table, so m_SucceedType must be set before this is
  // called, as advance_stat does.
  const int table = m_SucceedType == 1 ? 0 : 1;
  for (const P2PCandidate& entry : m_remoteCandidates[table]) {
    if (entry.type < 1 || entry.type > 4) continue;
    m_selected[entry.type].ip = entry.ip;
    m_selected[entry.type].port = entry.port;
  }
  // The two ends act differently: the caller sends the P2P re-INVITE, while the callee moves its
  // own media, and only if the session state is 0 or no state hook is set.
  if (m_isCaller) {
    if (m_hooks.sendP2PReinvite) out->push_back(m_hooks.sendP2PReinvite);
  } else if (m_hooks.alterUdpSendP2P) {
    // The session's state is read once this object's lock is released: the
    // session is found under the machine's lock, which is taken before
    // this one where the far end's candidates arrive.
    auto alter = m_hooks.alterUdpSendP2P;
    auto state = m_hooks.p2pState;
    out->push_back([alter, state] {
      if (!state || state() == 0) alter(true);
    });
  }
  return 0;
}

int QuvcallP2P::send_reinvite() {
  std::vector<Action> actions;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    SendReinviteLocked(&actions);
  }
  Run(&actions);
  return 0;
}

// Keeps the bindings towards the STUN server open, at most once every nine seconds. An indication
// gets no answer, so its id is not remembered.
void QuvcallP2P::IndicationStunLocked(std::vector<Action>* out) {
  const int64_t now = Now();
  if (now - m_stunKeepAliveTime < 9) return;
  QUV_LOG_INFO("m_stat=%d", m_stat);
  m_stunKeepAliveTime = now;
  StunRecord indication;
  stunMakeBindingRequest(&indication, nullptr, false, false, 0);
  indication.type = kStunBindingIndication;
  indication.hasFingerprint = true;
  QUV_LOG_INFO("%s,Send STUN indication tr_id[%s]\n", "", tr_id_text(indication.transactionId).c_str());
  for (int stream = 1; stream <= 4; ++stream) {
    if (stream >= 3 && !m_hasVideo) break;
    // The reverse of the test in GatherLocked: streams with a mapped address are kept alive, and
    // those without one are still being asked.
    if (!m_mapped[stream].known()) continue;
    SendStunLocked(out, stream, indication, m_stun_server, static_cast<uint16_t>(m_stunPort));
    LogAudioStunServerSend(stream);
  }
}

void QuvcallP2P::send_indication_stunserver() {
  std::vector<Action> actions;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    IndicationStunLocked(&actions);
  }
  Run(&actions);
}

void QuvcallP2P::IndicationLocked(std::vector<Action>* out, int table) {
  const int64_t now = Now();
  // The table is tested before the time is stored, so a call with a bad table does not use up the
  // nine-second interval.
  if (table < 0 || table > 1 || now - m_peerKeepAliveTime < 9) return;
  QUV_LOG_INFO("m_stat=%d,m_SucceedType=%d", m_stat, m_SucceedType);
  m_peerKeepAliveTime = now;
  for (int i = 0; i < 4; ++i) {
    const P2PCandidate& entry = m_remoteCandidates[table][i];
    StunRecord indication;
    stunMakeBindingRequest(&indication, nullptr, false, false, 0);
    indication.type = kStunBindingIndication;
    indication.hasFingerprint = true;
    QUV_LOG_INFO("%s,i=%d,type=%d,network=%d,port=%d,ip=%s,Send STUN indication tr_id[%s]\n", "", i, entry.type,
                 entry.network, entry.port, entry.ip, tr_id_text(indication.transactionId).c_str());
    if (entry.type < 1 || entry.type > 4) continue;
    SendStunLocked(out, entry.type, indication, entry.ip, static_cast<uint16_t>(entry.port));
  }
}

void QuvcallP2P::send_indication(int table) {
  std::vector<Action> actions;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    IndicationLocked(&actions, table);
  }
  Run(&actions);
}

// Performs at most one state's work per call and relies on being called repeatedly; the time
// limits inside the helpers keep frequent calls from flooding the network. It does nothing in
// kIdle, kStopped and kTimedOut.
void QuvcallP2P::advance_stat() {
  std::vector<Action> actions;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    switch (m_stat) {
      case kGathering: {
        // Stream 1 is always required; the others count only when in use. With video but no RTCP,
        // streams 1 and 3 are enough.
        const bool all = m_mapped[1].known() && (!m_audioRtcp || m_mapped[2].known()) &&
                         (!m_hasVideo || m_mapped[3].known()) && (!m_hasVideo || !m_videoRtcp || m_mapped[4].known());
        if (all) {
          SendLocalCandidateLocked(&actions, nullptr);
        } else {
          GatherLocked(&actions);
          IndicationStunLocked(&actions);
        }
        break;
      }
      case kCandidatesSent:
        // Without the far end's list there is nothing to check, so the state waits here and only
        // keeps the server bindings open.
        if (m_remoteReceived) StartConnectivityLocked(&actions);
        IndicationStunLocked(&actions);
        break;
      case kChecking:
        // Table 0 is tested first, so host addresses win when both tables are confirmed at the
        // same step.
        if (PairsConfirmedLocked(0)) {
          m_SucceedType = 1;
          SendReinviteLocked(&actions);
        } else if (PairsConfirmedLocked(1)) {
          m_SucceedType = 2;
          SendReinviteLocked(&actions);
        } else {
          StartConnectivityLocked(&actions);
          IndicationStunLocked(&actions);
          IndicationLocked(&actions, 0);
          IndicationLocked(&actions, 1);
        }
        break;
      case kSwitched: IndicationLocked(&actions, m_SucceedType == 1 ? 0 : 1); break;
      default: break;
    }
  }
  Run(&actions);
}

}  // namespace vantor
