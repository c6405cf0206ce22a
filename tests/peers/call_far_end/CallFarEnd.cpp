#include "CallFarEnd.h"

#include "base/MsgData.pb.h"

namespace qorpeer {

namespace {

std::string Prefixed(const std::string& body) {
  std::string out;
  uint64_t v = body.size();
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    if (v != 0) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (v != 0);
  return out + body;
}

// The body after a varint length prefix; false when the prefix is broken or
// claims more than there is.
bool Unprefix(const std::string& bytes, std::string* body) {
  uint64_t length = 0;
  size_t i = 0;
  for (int shift = 0; i < bytes.size() && shift < 64; shift += 7) {
    const uint8_t b = static_cast<uint8_t>(bytes[i++]);
    length |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) {
      if (length > bytes.size() - i) return false;
      *body = bytes.substr(i, static_cast<size_t>(length));
      return true;
    }
  }
  return false;
}

void AddSsrc(google::protobuf::RepeatedPtrField<MediaAttrInner>* list, uint32_t ssrc, const char* role) {
  MediaAttrInner* a = list->Add();
  a->set_name("ssrc");
  a->set_value(std::to_string(ssrc) + " " + role + "=1");
}

void AddBridgeSsrcs(SessionDesProtocolInner* sdp) {
  AddSsrc(sdp->mutable_audioattributes(), kBridgeAudioSsrc, "self");
  AddSsrc(sdp->mutable_audioattributes(), kBridgeAudioSsrc, "partner");
}

}  // namespace

CallFarEnd::CallFarEnd(SignalServer* server) : server_(server) {
  server_->SetHandler(34, [this](int connection, const MsgLiteInner& request) { Handle(connection, request); });
}

void CallFarEnd::SetScript(const CallScript& script) {
  std::lock_guard<std::mutex> guard(lock_);
  script_ = script;
}

void CallFarEnd::SetBridge(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  bridge_ = on;
}

void CallFarEnd::SetBridgeSsrcs(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  bridge_ssrcs_ = on;
}

void CallFarEnd::SetBridgeInfos(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  bridge_infos_ = on;
}

void CallFarEnd::SetScriptFor(const std::string& call_id, const CallScript& script) {
  std::lock_guard<std::mutex> guard(lock_);
  scripts_[call_id] = script;
}

CallScript CallFarEnd::ScriptOf(const std::string& call_id) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = scripts_.find(call_id);
  return it != scripts_.end() ? it->second : script_;
}

void CallFarEnd::Handle(int connection, const MsgLiteInner& request) {
  std::string inner_bytes, event_bytes;
  comm::MsgDataInner inner;
  FarEndEvent got;
  got.connection = connection;
  got.router = request.protorouter();
  if (!Unprefix(request.protodata(), &inner_bytes) || !inner.ParsePartialFromString(inner_bytes) ||
      !Unprefix(inner.data(), &event_bytes) || !got.event.ParsePartialFromString(event_bytes)) {
    return;
  }
  const std::string call_id = got.event.callid();
  const uint32_t callevent = got.event.callevent();
  bool first_invite = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (callevent == 1) {
      first_invite = connections_.count(call_id) == 0;
      connections_[call_id] = connection;
    }
    received_.push_back(got);
  }
  changed_.notify_all();

  const CallScript script = ScriptOf(call_id);
  bool bridge;
  {
    std::lock_guard<std::mutex> guard(lock_);
    bridge = bridge_;
  }
  if (bridge && HandleBridge(connection, got.event, first_invite, script)) return;
  switch (callevent) {
    case 1:
      for (uint32_t reply : first_invite ? script.invite_replies : script.reinvite_replies) {
        const SessionDesProtocolInner* sdp = nullptr;
        if (reply == 3 || reply == 4) {
          if (first_invite && script.has_answer_sdp) sdp = &script.answer_sdp;
          if (!first_invite && script.has_reinvite_sdp) sdp = &script.reinvite_sdp;
        }
        Send(connection, call_id, reply, script, reply == 10 ? script.refuse_cause : "", "", sdp);
      }
      break;
    case 7:
      if (script.answer_bye) Send(connection, call_id, 4, script, "", "", nullptr);
      break;
    case 8:
      if (script.answer_cancel) Send(connection, call_id, 4, script, "", "", nullptr);
      break;
    default: break;
  }
}

bool CallFarEnd::HandleBridge(int connection, const CallEventDataInner& event, bool first_invite,
                              const CallScript& script) {
  const std::string& call_id = event.callid();
  if (event.callevent() == 1 && first_invite) {
    Held other;
    bool pair = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!holding_) {
        holding_ = true;
        held_ = Held{connection, call_id, event.sdp()};
      } else {
        other = held_;
        holding_ = false;
        pair = true;
        partners_[call_id] = other.call_id;
        partners_[other.call_id] = call_id;
      }
    }
    if (!pair) {
      Send(connection, call_id, 2, script, "", "", nullptr);
      return true;
    }
    // Each answer is the other's offer, with the SSRCs the server gives.
    SessionDesProtocolInner to_held = event.sdp();
    SessionDesProtocolInner to_second = other.sdp;
    bool ssrcs;
    {
      std::lock_guard<std::mutex> guard(lock_);
      ssrcs = bridge_ssrcs_;
    }
    if (ssrcs) {
      AddBridgeSsrcs(&to_held);
      AddBridgeSsrcs(&to_second);
    }
    Send(other.connection, other.call_id, 4, ScriptOf(other.call_id), "", "", &to_held);
    Send(connection, call_id, 4, script, "", "", &to_second);
    return true;
  }
  if (event.callevent() == 7 || event.callevent() == 11) {
    std::string partner;
    bool infos = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = partners_.find(call_id);
      if (it != partners_.end()) partner = it->second;
      infos = bridge_infos_;
    }
    if (event.callevent() == 11) {
      // An INFO reaches the other as the request it is (cause "0").
      if (infos && !partner.empty()) Push(partner, 11, "0", event.customdata());
      return true;
    }
    Send(connection, call_id, 4, script, "", "", nullptr);
    if (!partner.empty()) Push(partner, 7);
    return true;
  }
  return false;
}

bool CallFarEnd::Send(int connection, const std::string& call_id, uint32_t callevent, const CallScript& script,
                      const std::string& cause, const std::string& custom_data, const SessionDesProtocolInner* sdp) {
  CallEventDataInner event;
  event.set_callevent(callevent);
  event.set_callid(call_id);
  if (script.call_type != 0) event.set_calltype(script.call_type);
  if (!cause.empty()) event.set_cause(cause);
  if (!custom_data.empty()) event.set_customdata(custom_data);
  if (callevent == 4 && !script.user_data.empty()) event.set_userdata(script.user_data);
  if (callevent == 4 && script.is_bfcp != 0) event.set_isbfcp(script.is_bfcp);
  if (sdp != nullptr) *event.mutable_sdp() = *sdp;
  comm::MsgDataInner inner;
  inner.set_msgtype(0);
  inner.set_data(Prefixed(event.SerializePartialAsString()));
  MsgLiteInner push;
  push.set_prototype(34);
  push.set_protodata(Prefixed(inner.SerializePartialAsString()));
  if (!script.router.empty()) push.set_protorouter(script.router);
  return server_->SendTo(connection, push);
}

bool CallFarEnd::Push(const std::string& call_id, uint32_t callevent, const std::string& cause,
                      const std::string& custom_data, const SessionDesProtocolInner* sdp) {
  int connection = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = connections_.find(call_id);
    if (it == connections_.end()) return false;
    connection = it->second;
  }
  return Send(connection, call_id, callevent, ScriptOf(call_id), cause, custom_data, sdp);
}

std::vector<FarEndEvent> CallFarEnd::Received() const {
  std::lock_guard<std::mutex> guard(lock_);
  return received_;
}

std::vector<FarEndEvent> CallFarEnd::ReceivedOf(uint32_t callevent) const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<FarEndEvent> out;
  for (const FarEndEvent& e : received_) {
    if (e.event.callevent() == callevent) out.push_back(e);
  }
  return out;
}

bool CallFarEnd::WaitForEvent(uint32_t callevent, size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, timeout, [&] {
    size_t n = 0;
    for (const FarEndEvent& e : received_) n += e.event.callevent() == callevent;
    return n >= count;
  });
}

SessionDesProtocolInner CallFarEnd::AudioAnswer(int port) {
  SessionDesProtocolInner sdp;
  OwnerCreatorInner* owner = sdp.mutable_owner();
  owner->set_sessionid(4242);
  owner->set_sessionversion(1);
  owner->set_address("127.0.0.1");
  owner->set_sessionname("farend");
  ConnInfoInner* connection = sdp.mutable_connection();
  connection->set_nettype("IN");
  connection->set_addrtype("IP4");
  connection->set_address("127.0.0.1");
  MediaDesNameAddrInner* audio = sdp.mutable_audiomedia();
  audio->set_media("audio");
  audio->set_port(std::to_string(port));
  audio->set_transport("RTP/AVP");
  audio->add_formats()->set_format("0");
  MediaAttrInner* pcmu = sdp.add_audioattributes();
  pcmu->set_name("rtpmap");
  pcmu->set_payloadtype(0);
  pcmu->set_encodingname("PCMU");
  pcmu->set_clockrate(8000);
  sdp.add_audioattributes()->set_name("sendrecv");
  return sdp;
}

}  // namespace qorpeer
