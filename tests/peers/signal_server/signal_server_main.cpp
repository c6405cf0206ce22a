// Runs the signalling test server by hand:
//   signal_server [--no-echo] [--split] [--login] [--until-killed] [--control]
// Prints the port it listens on, then serves until standard input closes
// (with --until-killed, until it is killed). --login accepts every sign-in.
//
// --control lets a test in another process drive the server through
// standard input and read what it received from standard output, one line
// each (bytes as lower-case hex, "-" for none):
//   in:  <seq> rule  <type> <kind> <code> <delay-ms> <wrong-type> <payload>
//        <seq> queue <type> <kind> <code> <delay-ms> <wrong-type> <payload>
//        <seq> push <enciphered 0|1> <frame>
//        <seq> sendto <connection> <enciphered 0|1> <frame>
//        <seq> close <abrupt 0|1>
//   out: done <seq> <result>      (after the command took effect; -1 refused)
//        recv <connection> <enciphered 0|1> <frame>
// kind is ok, ack, silence, error or wrong (as qorpeer::AnswerRule); a frame
// is an encoded MsgLiteInner. Enciphered frames travel with the SDK's
// message-content key: pushes are enciphered here, and received ones are
// shown deciphered with protoPlainLen cleared.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include <unistd.h>

#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "Utility/common/Scrambler.h"
#include "client/QuvsdkSettings.h"
#include "login/UserAuthResp.pb.h"

namespace {

std::mutex g_out_lock;

void Line(const std::string& text) {
  std::lock_guard<std::mutex> guard(g_out_lock);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string ToHex(const std::string& bytes) {
  if (bytes.empty()) return "-";
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

bool FromHex(const std::string& text, std::string* bytes) {
  bytes->clear();
  if (text == "-") return true;
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int value = 0;
    for (size_t j = i; j < i + 2; ++j) {
      const char c = text[j];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    bytes->push_back(static_cast<char>(value));
  }
  return true;
}

bool Encipher(MsgLiteInner* frame) {
  const std::string key = quvsdk::GetMessageContentKey();
  const std::string& plain = frame->protodata();
  const int n = static_cast<int>(plain.size());
  std::string cipher(static_cast<size_t>(ScramblePaddedLength(n)), '\0');
  const int written = ScrambleEncrypt(reinterpret_cast<const unsigned char*>(plain.data()), n,
                                      reinterpret_cast<unsigned char*>(&cipher[0]), key.c_str());
  if (written < 0) return false;
  cipher.resize(static_cast<size_t>(written));
  frame->set_protodata(cipher);
  frame->set_protoplainlen(static_cast<uint32_t>(n));
  return true;
}

bool Decipher(MsgLiteInner* frame) {
  const std::string key = quvsdk::GetMessageContentKey();
  const std::string& cipher = frame->protodata();
  std::string plain(cipher.size() + 8, '\0');
  const int written = ScrambleDecrypt(reinterpret_cast<const unsigned char*>(cipher.data()),
                                      static_cast<int>(cipher.size()), reinterpret_cast<unsigned char*>(&plain[0]),
                                      key.c_str());
  if (written < 0) return false;
  plain.resize(static_cast<size_t>(written));
  std::string payload;
  if (!vantor::proto::TakePlainPayload(plain, frame->protoplainlen(), &payload)) return false;
  frame->set_protodata(payload);
  frame->clear_protoplainlen();
  return true;
}

void Record(int connection, const MsgLiteInner& request) {
  MsgLiteInner frame = request;
  const bool enciphered = frame.protoplainlen() != 0 && Decipher(&frame);
  Line("recv " + std::to_string(connection) + (enciphered ? " 1 " : " 0 ") + ToHex(frame.SerializeAsString()));
}

bool ParseFrame(const std::string& hex, const std::string& enciphered, MsgLiteInner* frame) {
  std::string bytes;
  return FromHex(hex, &bytes) && frame->ParseFromString(bytes) && (enciphered != "1" || Encipher(frame));
}

// One command; its result, -1 when it is refused.
long Run(qorpeer::SignalServer& server, std::istringstream& in, const std::string& verb) {
  if (verb == "rule" || verb == "queue") {
    uint32_t type = 0, code = 0, wrong = 0;
    long delay = 0;
    std::string kind, payload;
    if (!(in >> type >> kind >> code >> delay >> wrong >> payload)) return -1;
    qorpeer::AnswerRule rule;
    if (kind == "ok") {
      rule.kind = qorpeer::AnswerRule::Kind::kOk;
    } else if (kind == "ack") {
      rule.kind = qorpeer::AnswerRule::Kind::kAckThenOk;
    } else if (kind == "silence") {
      rule.kind = qorpeer::AnswerRule::Kind::kSilence;
    } else if (kind == "error") {
      rule.kind = qorpeer::AnswerRule::Kind::kError;
    } else if (kind == "wrong") {
      rule.kind = qorpeer::AnswerRule::Kind::kWrongType;
    } else {
      return -1;
    }
    if (!FromHex(payload, &rule.payload)) return -1;
    rule.error_code = code;
    rule.wrong_type = wrong;
    rule.delay = std::chrono::milliseconds(delay);
    if (verb == "rule") {
      server.SetRule(type, rule);
    } else {
      server.QueueRule(type, rule);
    }
    return 0;
  }
  if (verb == "push") {
    std::string enciphered, hex;
    MsgLiteInner frame;
    if (!(in >> enciphered >> hex) || !ParseFrame(hex, enciphered, &frame)) return -1;
    return server.Push(frame);
  }
  if (verb == "sendto") {
    int connection = 0;
    std::string enciphered, hex;
    MsgLiteInner frame;
    if (!(in >> connection >> enciphered >> hex) || !ParseFrame(hex, enciphered, &frame)) return -1;
    return server.SendTo(connection, frame) ? 1 : 0;
  }
  if (verb == "close") {
    int abrupt = 0;
    if (!(in >> abrupt)) return -1;
    server.CloseConnections(abrupt != 0);
    return 0;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  qorpeer::SignalServer server;
  bool until_killed = false;
  bool control = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-echo") == 0) {
      server.SetEchoKeepAlive(false);
    } else if (std::strcmp(argv[i], "--split") == 0) {
      server.SetSplitWrites(true);
    } else if (std::strcmp(argv[i], "--login") == 0) {
      auth::UserAuthRespInner answer;
      answer.set_authstate(0);
      answer.set_connectorid("c-1");
      qorpeer::AnswerRule login;
      login.payload = vantor::proto::EncodeDelimited(answer);
      server.SetRule(20, login);
    } else if (std::strcmp(argv[i], "--until-killed") == 0) {
      until_killed = true;
    } else if (std::strcmp(argv[i], "--control") == 0) {
      control = true;
    } else {
      std::fprintf(stderr, "usage: %s [--no-echo] [--split] [--login] [--until-killed] [--control]\n", argv[0]);
      return 2;
    }
  }
  if (control) server.SetObserver(&Record);
  if (!server.Start()) {
    std::perror("signal_server");
    return 1;
  }
  Line("listening 127.0.0.1:" + std::to_string(server.port()));
  while (until_killed) pause();
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!control) continue;
    std::istringstream in(line);
    std::string seq, verb;
    if (!(in >> seq >> verb)) continue;
    Line("done " + seq + " " + std::to_string(Run(server, in, verb)));
  }
  server.Stop();
  return 0;
}
