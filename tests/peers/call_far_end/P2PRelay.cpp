#include "P2PRelay.h"

#include <strings.h>

#include "Quvprotobuf/ContentCodec.h"
#include "Utility/common/Scrambler.h"
#include "client/QuvsdkSettings.h"
#include "login/PushMsg.pb.h"
#include "login/UserAuth.pb.h"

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

}  // namespace

P2PRelay::P2PRelay(SignalServer* server, std::string login_answer)
    : server_(server), login_answer_(std::move(login_answer)) {
  server_->SetHandler(20, [this](int connection, const MsgLiteInner& request) { OnLogin(connection, request); });
  server_->SetHandler(1129, [this](int connection, const MsgLiteInner& request) { OnMessage(connection, request); });
}

void P2PRelay::SetRefusal(uint32_t error_code) {
  std::lock_guard<std::mutex> guard(lock_);
  refusal_ = error_code;
}

int P2PRelay::ConnectionOf(const std::string& user) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = users_.find(user);
  return it != users_.end() ? it->second : 0;
}

std::vector<SendMsgInner> P2PRelay::Relayed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return relayed_;
}

void P2PRelay::OnLogin(int connection, const MsgLiteInner& request) {
  std::string body;
  auth::UserAuthInner login;
  if (Unprefix(request.protodata(), &body) && login.ParsePartialFromString(body)) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::string id = std::to_string(login.userid());
    if (login.has_userid()) users_[id] = connection;
    if (!login.username().empty()) users_[login.username()] = connection;
    names_[connection] = login.has_userid() ? id : login.username();
  }
  MsgLiteInner answer;
  answer.set_prototype(20);
  answer.set_protoclientno(request.protoclientno());
  answer.set_protoerrorcode(200);
  answer.set_protodata(login_answer_);
  server_->SendTo(connection, answer);
}

// An SDK's message contents travel enciphered with the message-content key,
// their plain length in protoPlainLen; false when they do not decipher.
static bool PlainData(const MsgLiteInner& request, std::string* data) {
  if (request.protoplainlen() == 0) {
    *data = request.protodata();
    return true;
  }
  const std::string key = quvsdk::GetMessageContentKey();
  const std::string& cipher = request.protodata();
  std::string plain(cipher.size() + 8, '\0');
  const int written = ScrambleDecrypt(reinterpret_cast<const unsigned char*>(cipher.data()),
                                      static_cast<int>(cipher.size()), reinterpret_cast<unsigned char*>(&plain[0]),
                                      key.c_str());
  if (written < 0) return false;
  plain.resize(static_cast<size_t>(written));
  return vantor::proto::TakePlainPayload(plain, request.protoplainlen(), data);
}

void P2PRelay::OnMessage(int connection, const MsgLiteInner& request) {
  std::string data, body;
  SendMsgInner message;
  const bool decoded = PlainData(request, &data) && Unprefix(data, &body) && message.ParsePartialFromString(body);
  uint32_t refusal;
  int receiver = 0;
  std::string sender;
  {
    std::lock_guard<std::mutex> guard(lock_);
    refusal = refusal_;
    auto it = users_.find(message.msgreceiver());
    if (it != users_.end()) receiver = it->second;
    sender = names_[connection];
    if (decoded && refusal == 0) relayed_.push_back(message);
  }
  MsgLiteInner answer;
  answer.set_prototype(1129);
  answer.set_protoclientno(request.protoclientno());
  answer.set_protoerrorcode(refusal != 0 ? refusal : (decoded ? 200 : 400));
  // No answer data: a sender reads the 200's data as the server's word
  // check, which has nothing to say here.
  server_->SendTo(connection, answer);
  // The SDK sends extOpts in Base64; a raw test client may send the text.
  const bool p2p = vantor::proto::IsP2PSignal(message.msgtype(), message.extopts()) ||
                   (message.msgtype() == 13 && strcasecmp(message.extopts().c_str(), "P2P") == 0);
  if (!decoded || refusal != 0 || !p2p || receiver == 0) return;
  PushMsgInner push;
  push.set_msgtype(message.msgtype());
  push.set_msgsender(sender);
  push.set_msgreceiver(message.msgreceiver());
  push.set_msgdomain(message.msgdomain());
  push.set_extopts(message.extopts());
  if (message.has_msgcontent()) push.set_msgcontent(message.msgcontent());
  Deliver(receiver, push);
}

void P2PRelay::Deliver(int connection, const PushMsgInner& push) {
  MsgLiteInner envelope;
  envelope.set_prototype(1129);
  envelope.set_protoerrorcode(200);
  envelope.set_protodata(Prefixed(push.SerializePartialAsString()));
  server_->SendTo(connection, envelope);
}

bool P2PRelay::PushTo(const std::string& user, const std::string& sender, const std::string& json) {
  const int connection = ConnectionOf(user);
  if (connection == 0) return false;
  PushMsgInner push;
  push.set_msgtype(13);
  push.set_msgsender(sender);
  push.set_msgreceiver(user);
  push.set_msgdomain(json);
  push.set_extopts(vantor::proto::Base64Encode("P2P"));
  Deliver(connection, push);
  return true;
}

}  // namespace qorpeer
