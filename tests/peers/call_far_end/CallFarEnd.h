// A call's far end played by the signalling test server: a protoType 34
// handler that decodes each call event with the generated messages (never
// through the SDK's call layer), records it and answers as the test's script
// says, on the connection the event came from. Tests push further events
// (release, INFO, ping, floor control) to a call's connection.
//
// Answers and pushes carry no client number, as the server's own events do.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SignalServer.h"
#include "base/MsgLite.pb.h"
#include "call/CallEventData.pb.h"

namespace qorpeer {

// The bridge's audio SSRC. A caller takes its "self" SSRC for sending and
// receives only its "self" with bit 0x40 set, so with the bit set both ends
// get the same value, as "self" and "partner": each sends what the other
// receives. Video goes without SSRCs.
constexpr uint32_t kBridgeAudioSsrc = 0x11110040;

struct FarEndEvent {
  int connection = 0;
  std::string router;  // the envelope's protoRouter
  CallEventDataInner event;
};

struct CallScript {
  // Call events pushed in order on a first invite (2 alerting, 3 call
  // proceeding 183, 4 200 OK, 10 refusal, 13 call proceeding 100); empty:
  // silence.
  std::vector<uint32_t> invite_replies{2, 4};
  // On a further invite of the same call (a re-INVITE in talk).
  std::vector<uint32_t> reinvite_replies{4};
  // The SDP of 183 and 200 OK; none when has_answer_sdp is false.
  SessionDesProtocolInner answer_sdp;
  bool has_answer_sdp = true;
  SessionDesProtocolInner reinvite_sdp;
  bool has_reinvite_sdp = true;
  std::string refuse_cause = "486";
  bool answer_bye = true;     // 200 OK to a release
  bool answer_cancel = true;  // 200 OK to a cancel
  uint32_t call_type = 0;     // callType of every event sent; 0: absent
  std::string user_data;      // userData of 200 OK; empty: absent
  uint32_t is_bfcp = 0;       // isBfcp of 200 OK; 0: absent
  std::string router;         // protoRouter of every event sent
};

class CallFarEnd {
 public:
  // Installs itself as the server's protoType 34 handler.
  explicit CallFarEnd(SignalServer* server);
  CallFarEnd(const CallFarEnd&) = delete;
  CallFarEnd& operator=(const CallFarEnd&) = delete;

  void SetScript(const CallScript& script);
  // Bridge mode: two callers are each other's far end. The first invite is
  // answered with alerting and held until a second arrives; then each gets
  // a 200 OK carrying the other's offer. A release from one is answered
  // with 200 OK and reaches the other as a release; an INFO reaches the
  // other as an INFO request.
  void SetBridge(bool on);
  // Bridge answers carry the audio SSRCs (on by default). Both ends get the
  // same one, which SRTP cannot take: one end's session would hold the
  // other's stream under its own sending SSRC.
  void SetBridgeSsrcs(bool on);
  // Bridge INFOs reach the other end (on by default); off, they are only
  // recorded.
  void SetBridgeInfos(bool on);
  void SetScriptFor(const std::string& call_id, const CallScript& script);

  // Pushes one event of the call to the connection its invite came from.
  // False when no invite of the call arrived or the connection is gone.
  bool Push(const std::string& call_id, uint32_t callevent, const std::string& cause = "",
            const std::string& custom_data = "", const SessionDesProtocolInner* sdp = nullptr);

  std::vector<FarEndEvent> Received() const;
  // The received events of one kind, in order.
  std::vector<FarEndEvent> ReceivedOf(uint32_t callevent) const;
  bool WaitForEvent(uint32_t callevent, size_t count, std::chrono::milliseconds timeout) const;

  // A default answer: audio PCMU on 127.0.0.1 and the given port.
  static SessionDesProtocolInner AudioAnswer(int port);

 private:
  void Handle(int connection, const MsgLiteInner& request);
  bool Send(int connection, const std::string& call_id, uint32_t callevent, const CallScript& script,
            const std::string& cause, const std::string& custom_data, const SessionDesProtocolInner* sdp);
  CallScript ScriptOf(const std::string& call_id) const;
  // True when bridge mode took the event.
  bool HandleBridge(int connection, const CallEventDataInner& event, bool first_invite, const CallScript& script);

  SignalServer* server_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  CallScript script_;
  std::map<std::string, CallScript> scripts_;
  std::map<std::string, int> connections_;  // call id -> connection of its invite
  std::vector<FarEndEvent> received_;
  bool bridge_ = false;
  bool bridge_ssrcs_ = true;
  bool bridge_infos_ = true;
  struct Held {
    int connection = 0;
    std::string call_id;
    SessionDesProtocolInner sdp;
  };
  bool holding_ = false;
  Held held_;
  std::map<std::string, std::string> partners_;  // call id -> the other's
};

}  // namespace qorpeer
