// Runs the signalling test server by hand:
//   signal_server [--no-echo] [--split] [--login] [--until-killed] [--control]
//                 [--access USER-ID] [--room]
// Prints the port it listens on, then serves until standard input closes
// (with --until-killed, until it is killed). --login accepts every sign-in.
// --access also answers the SDK's access-server look-up over HTTP on a port
// of its own, printed as "access 127.0.0.1:<port>": every look-up names
// USER-ID as the user and this server as the only connector.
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
// --room adds the whiteboard room test server behind the route hooks: a room
// core on module 32 and the H5 front end (modules 44 and 48), driven by
//   in:  <seq> core <wb|h5> rule <request name> <answer|silence|error|routeerror|malformed> <code>
//        <seq> core <wb|h5> member <room> <user>
//        <seq> core <wb|h5> play <room> <user> <message name> <text format...>
//        <seq> cw answer <msgType> <framed message>
//        <seq> cw push <msgType> <framed message>
//   out: room <connection> <module> <msgType> <message name> <text format>
// (rules are queued: each answers one request, in order).
// kind is ok, ack, silence, error or wrong (as qorpeer::AnswerRule); a frame
// is an encoded MsgLiteInner. Enciphered frames travel with the SDK's
// message-content key: pushes are enciphered here, and received ones are
// shown deciphered with protoPlainLen cleared.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include <atomic>
#include <memory>
#include <thread>

#include "CallFarEnd.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageFraming.h"
#include "H5Route.h"
#include "ProtobufCoder.h"
#include "RoomCore.h"
#include "RoomRoute.h"
#include "SignalServer.h"
#include "base/MsgData.pb.h"
#include "protocodec/ProtoCodec.h"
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

// The room test server behind the route hooks (--room).
struct Rooms {
  explicit Rooms(qorpeer::SignalServer& server) : route(server, wb), h5route(server, h5) {}
  qorpeer::RoomCore wb;
  qorpeer::RoomCore h5;
  qorpeer::RoomRoute route;
  qorpeer::H5Route h5route;
};
Rooms* g_rooms = nullptr;

// A room request as the room core reads it, in text form.
void RecordRoomRequest(int connection, const MsgLiteInner& request) {
  comm::MsgDataInner wrapper;
  const std::string& payload = request.protodata();
  if (vantor::TProtobufCoder::DecodeMessage(&wrapper, payload.data(), static_cast<int>(payload.size())) != 0) return;
  tavla::ProtoCodec codec;
  codec.decode(reinterpret_cast<const uint8_t*>(wrapper.data().data()), static_cast<int32_t>(wrapper.data().size()));
  if (codec.message == nullptr) return;
  std::string text = codec.message->ShortDebugString();
  for (char& c : text)
    if (c == '\n') c = ' ';
  Line("room " + std::to_string(connection) + " " + std::to_string(request.prototype()) + " " +
       std::to_string(wrapper.has_msgtype() ? static_cast<int32_t>(wrapper.msgtype()) : -1) + " " +
       codec.message->GetDescriptor()->name() + " " + text);
}

void Record(int connection, const MsgLiteInner& request) {
  MsgLiteInner frame = request;
  const bool enciphered = frame.protoplainlen() != 0 && Decipher(&frame);
  Line("recv " + std::to_string(connection) + (enciphered ? " 1 " : " 0 ") + ToHex(frame.SerializeAsString()));
  if (g_rooms != nullptr && (request.prototype() == qorpeer::RoomRoute::kRequestModule ||
                             request.prototype() == qorpeer::H5Route::kWhiteBoardModule)) {
    RecordRoomRequest(connection, request);
  }
}

// A message of the room protocol by name, from its text form.
std::unique_ptr<google::protobuf::Message> RoomMessage(const std::string& name, const std::string& text) {
  const google::protobuf::Descriptor* type =
      google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name);
  if (type == nullptr) return nullptr;
  std::unique_ptr<google::protobuf::Message> message(
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
  google::protobuf::TextFormat::Parser parser;
  parser.AllowPartialMessage(true);
  if (!parser.ParseFromString(text, message.get())) return nullptr;
  return message;
}

long RunRoom(std::istringstream& in, const std::string& verb) {
  if (g_rooms == nullptr) return -1;
  if (verb == "cw") {
    std::string what, hex, body;
    int32_t type = 0;
    if (!(in >> what >> type >> hex) || !FromHex(hex, &body)) return -1;
    if (what == "answer") {
      g_rooms->h5route.QueueCourseWareAnswerBytes(type, body);
      return 0;
    }
    return what == "push" ? g_rooms->h5route.PushCourseWareBytes(type, body) : -1;
  }
  std::string which, what;
  if (!(in >> which >> what) || (which != "wb" && which != "h5")) return -1;
  qorpeer::RoomCore& core = which == "wb" ? g_rooms->wb : g_rooms->h5;
  if (what == "rule") {
    std::string name, kind;
    int32_t code = 0;
    if (!(in >> name >> kind >> code)) return -1;
    qorpeer::RoomRule rule;
    rule.code = code;
    if (kind == "answer") {
      rule.kind = qorpeer::RoomRule::Kind::kAnswer;
    } else if (kind == "silence") {
      rule.kind = qorpeer::RoomRule::Kind::kSilence;
    } else if (kind == "error") {
      rule.kind = qorpeer::RoomRule::Kind::kError;
    } else if (kind == "routeerror") {
      rule.kind = qorpeer::RoomRule::Kind::kRouteError;
    } else if (kind == "malformed") {
      rule.kind = qorpeer::RoomRule::Kind::kMalformed;
    } else {
      return -1;
    }
    core.QueueRule(name, rule);
    return 0;
  }
  int64_t room = 0;
  std::string user;
  if (!(in >> room >> user)) return -1;
  if (what == "member") {
    core.EnsureRoom(room);
    core.PlayMember(room, user);
    return 0;
  }
  if (what == "play") {
    std::string name, text;
    if (!(in >> name)) return -1;
    std::getline(in, text);
    std::unique_ptr<google::protobuf::Message> message = RoomMessage(name, text);
    if (!message) return -1;
    core.PlayRequest(room, user, *message);
    return 0;
  }
  return -1;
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
  if (verb == "core" || verb == "cw") return RunRoom(in, verb);
  if (verb == "close") {
    int abrupt = 0;
    if (!(in >> abrupt)) return -1;
    server.CloseConnections(abrupt != 0);
    return 0;
  }
  return -1;
}

// The access-server look-up: one POST per connection, answered with the
// user id and this server's connector.
class AccessServer {
 public:
  bool Start(const std::string& user_id, uint16_t connector_port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return false;
    }
    port_ = ntohs(addr.sin_port);
    body_ = "{\"statusCode\":0,\"data\":{\"userId\":\"" + user_id + "\",\"connectors\":[{\"addr\":\"127.0.0.1:" +
            std::to_string(connector_port) + "\"}]}}";
    thread_ = std::thread([this] { Serve(); });
    return true;
  }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  void Serve() {
    while (running_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      Answer(client);
      close(client);
    }
  }
  void Answer(int client) {
    std::string request;
    char buf[4096];
    size_t header_end = std::string::npos;
    size_t wanted = 0;
    while (header_end == std::string::npos || request.size() < header_end + 4 + wanted) {
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return;
      const ssize_t n = recv(client, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, static_cast<size_t>(n));
      if (header_end == std::string::npos && (header_end = request.find("\r\n\r\n")) != std::string::npos) {
        std::string head = request.substr(0, header_end);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = head.find("content-length:");
        if (at != std::string::npos) wanted = std::strtoul(head.c_str() + at + 15, nullptr, 10);
      }
    }
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
    for (size_t sent = 0; sent < answer.size();) {
      const ssize_t n = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  std::string body_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  qorpeer::SignalServer server;
  bool until_killed = false;
  bool control = false;
  const char* access_user = nullptr;
  bool room = false;
  bool refuse_calls = false;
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
    } else if (std::strcmp(argv[i], "--room") == 0) {
      room = true;
    } else if (std::strcmp(argv[i], "--refuse-calls") == 0) {
      refuse_calls = true;
    } else if (std::strcmp(argv[i], "--access") == 0 && i + 1 < argc) {
      access_user = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--no-echo] [--split] [--login] [--until-killed] [--control] [--access USER-ID]"
                   " [--room] [--refuse-calls]\n",
                   argv[0]);
      return 2;
    }
  }
  std::unique_ptr<Rooms> rooms;
  if (room) {
    rooms = std::make_unique<Rooms>(server);
    g_rooms = rooms.get();
  }
  // Every call's far end refuses its invite (486).
  std::unique_ptr<qorpeer::CallFarEnd> far_end;
  if (refuse_calls) {
    far_end = std::make_unique<qorpeer::CallFarEnd>(&server);
    qorpeer::CallScript script;
    script.invite_replies = {10};
    far_end->SetScript(script);
  }
  if (control) server.SetObserver(&Record);
  if (!server.Start()) {
    std::perror("signal_server");
    return 1;
  }
  AccessServer access;
  if (access_user != nullptr) {
    if (!access.Start(access_user, server.port())) {
      std::perror("signal_server access");
      return 1;
    }
    Line("access 127.0.0.1:" + std::to_string(access.port()));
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
  access.Stop();
  server.Stop();
  return 0;
}
