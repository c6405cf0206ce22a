// The P2P media path of a two-party call: gathering mapped addresses from
// the STUN server on the call's own sockets, exchanging candidates as a JSON
// instant message, checking the far end's candidates, deciding and keeping
// the bindings open. advance_stat drives every step after gathering;
// nothing in the system calls it.
//
// What the object asks of its call (sending STUN on a stream's socket, the
// candidate message, the P2P re-INVITE, moving the media) goes through
// `P2PHooks`, called with no lock held. The object's own lock guards every
// entry: the machine's, the engine's receiving and the signalling service's
// threads reach it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "call/stun/StunMessage.h"

namespace vantor {

struct P2PCandidate {
  int32_t type = 0;     // stream 1-4
  int32_t network = 0;  // 1 host, 2 mapped
  int32_t port = 0;
  char ip[128] = {};
  bool responseConfirmed = false;
  bool requestReceived = false;
};

struct P2PAddress {
  std::string ip;
  int32_t port = 0;
  bool known() const { return !ip.empty() && port > 0; }
};

// What the call gives the object at init.
struct P2PCallView {
  bool hasVideo = false;
  bool audioRtcpFb = false;
  bool videoRtcpFb = false;
  bool isOffer = true;
  std::string confId;
  std::string caller, called, sdpCaller, sdpCallid;
  int audioChannel = -1, videoChannel = -1;
  int audioPort = -1, videoPort = -1;
  std::string localIp;
  std::string stunHost;
  uint32_t stunPort = 0;
};

struct P2PHooks {
  // Stream 1-4: audio RTP, audio RTCP, video RTP, video RTCP.
  std::function<void(int stream, const char* data, int length, const std::string& ip, uint16_t port)> sendStun;
  // Returns the send result (0: handed to the signalling service).
  std::function<int(uint32_t clientNo, const std::string& json, const std::string& receiver)> sendMessage;
  std::function<uint32_t()> nextClientNo;
  std::function<void()> sendP2PReinvite;
  std::function<void(bool)> alterUdpSendP2P;
  std::function<int()> p2pState;  // the session's m_P2PState
  // Whole seconds; the wall clock when empty.
  std::function<int64_t()> now;
};

class QuvcallMediaLayer;

// sendStun through the media layer: audio streams on the voice channel's
// sockets (QuvML_sendRaw), video streams on the video channel's
// (QuvML_sendUDPPacket); results are not looked at.
void SetMediaLayerStunSender(P2PHooks* hooks, QuvcallMediaLayer* layer, int audioChannel, int videoChannel);

class QuvcallP2P {
 public:
  enum Stat : uint32_t { kIdle = 0, kGathering, kCandidatesSent, kChecking, kSwitched, kStopped, kTimedOut };

  QuvcallP2P() = default;
  explicit QuvcallP2P(P2PHooks hooks) : m_hooks(std::move(hooks)) {}
  ~QuvcallP2P();
  QuvcallP2P(const QuvcallP2P&) = delete;
  QuvcallP2P& operator=(const QuvcallP2P&) = delete;

  void setHooks(P2PHooks hooks);
  int init(const P2PCallView* call);
  int uninit();
  int start_gather_candidate();
  void processReceiveStun(int channel, const char* data, int length, const char* source, uint16_t sourcePort,
                          bool rtcp, bool video);
  int received_remote_candidate(const char* json);
  int send_local_candidate();
  int send_local_candidate_reconnect();
  void onSend_local_candidate(int status);
  void start_connectivity();
  bool pairs_confirmed(int table);
  int send_reinvite();
  void send_indication_stunserver();
  void send_indication(int table);
  void advance_stat();
  void set_stat(uint32_t stat);
  uint32_t stat();
  static std::string resolve_stun_server(const std::string& host, uint32_t port);
  static std::string tr_id_text(const uint8_t id[12]);

  // The candidate JSON of this end ("callEvent" 1 or 2, or 3 without
  // candidates for the reconnect notice).
  std::string CandidateJson(int callEvent);

  // A copy of the addresses, taken under the object's lock: what the SDP
  // builders and the media switch read while the object's threads move on.
  struct Addresses {
    std::string localIp;
    int32_t audioPort = -1, videoPort = -1;
    P2PAddress mapped[5];
    P2PAddress selected[5];
  };
  Addresses addresses();

  std::string m_localIp;
  int32_t m_audioPort = -1;
  int32_t m_videoPort = -1;
  uint32_t m_candidateMsgId = 0;
  uint32_t m_reconnectMsgId = 0;
  P2PAddress m_mapped[5];    // by stream 1-4
  P2PAddress m_selected[5];  // by stream 1-4
  uint32_t m_timerId = 0;
  bool m_hasVideo = false;
  bool m_isCaller = true;
  bool m_audioRtcp = false;
  bool m_videoRtcp = false;
  int m_audioChannel = -1;
  int m_videoChannel = -1;
  std::string m_stun_server;
  uint32_t m_stunPort = 0;
  P2PCandidate m_remoteCandidates[2][4];
  std::string m_caller, m_called, m_remoteCallId;
  uint32_t m_stat = kIdle;
  int64_t m_stunKeepAliveTime = 0, m_peerKeepAliveTime = 0, m_gatherTime = 0, m_checkTime = 0;
  int64_t m_OnSendlocalcandidateTimestamp = 0;
  int32_t m_SucceedType = -1;
  bool m_remoteReceived = false;

 private:
  using Action = std::function<void()>;
  int64_t Now() const;
  void Run(std::vector<Action>* actions);
  void SendStunLocked(std::vector<Action>* out, int stream, const StunRecord& record, const std::string& ip,
                      uint16_t port);
  void GatherLocked(std::vector<Action>* out);
  int SendLocalCandidateLocked(std::vector<Action>* out, std::shared_ptr<int> result);
  void StartConnectivityLocked(std::vector<Action>* out);
  bool PairsConfirmedLocked(int table) const;
  int SendReinviteLocked(std::vector<Action>* out);
  void IndicationStunLocked(std::vector<Action>* out);
  void IndicationLocked(std::vector<Action>* out, int table);
  void processResponse(const StunRecord& msg, const std::string& source, uint16_t port, int stream);
  void processRequst(std::vector<Action>* out, const StunRecord& msg, const std::string& source, uint16_t port,
                     int stream);
  void send_p2p_respose(std::vector<Action>* out, const StunRecord& msg, const P2PCandidate& entry, int stream);
  void ResetLocked();
  void LogAudioStunServerSend(int stream) const;

  P2PHooks m_hooks;
  std::recursive_mutex m_lock;
  // Transaction ids of this object's gathering requests and of its checks
  // (with the candidate each went to): a success response counts only as
  // the answer to one of them.
  std::vector<std::string> m_gatherIds;
  struct CheckSent {
    std::string id;
    int table;
    int index;
  };
  std::vector<CheckSent> m_checks;
};

}  // namespace vantor
