// The signalling test server's relay of P2P candidate messages: it learns
// which connection is which user from their logins (protoType 20), answers
// each instant message (protoType 1129) with status 200, or the refusal a
// test sets, and pushes a P2P message to its logged-in receiver.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SignalServer.h"
#include "login/PushMsg.pb.h"
#include "login/SendMsg.pb.h"

namespace qorpeer {

class P2PRelay {
 public:
  // Installs the login and instant-message handlers. The login is answered
  // with `login_answer` as protoData (already length-prefixed), status 200.
  P2PRelay(SignalServer* server, std::string login_answer);
  P2PRelay(const P2PRelay&) = delete;
  P2PRelay& operator=(const P2PRelay&) = delete;

  // 0: accept with 200; another value answers every message with it and
  // relays nothing.
  void SetRefusal(uint32_t error_code);
  // The connection a user id (decimal) or user name logged in on; 0 when none.
  int ConnectionOf(const std::string& user) const;
  // Pushes a P2P message (type 13, "P2P") carrying `json` to a logged-in
  // user, as if `sender` had sent it; false when the user is not logged in.
  bool PushTo(const std::string& user, const std::string& sender, const std::string& json);
  // Messages relayed so far.
  std::vector<SendMsgInner> Relayed() const;

 private:
  void OnLogin(int connection, const MsgLiteInner& request);
  void OnMessage(int connection, const MsgLiteInner& request);
  void Deliver(int connection, const PushMsgInner& push);

  SignalServer* server_;
  std::string login_answer_;
  mutable std::mutex lock_;
  uint32_t refusal_ = 0;
  std::map<std::string, int> users_;
  std::map<int, std::string> names_;  // connection -> user id text
  std::vector<SendMsgInner> relayed_;
};

}  // namespace qorpeer
